// The MCP conformance suite's server scenarios against the running headless
// Kesmo. The suite's client sends no bearer token and has no option for
// headers, so it talks to a small loopback forwarder here that adds the
// token; the endpoint keeps every check it has.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startKesmo } from './kesmo_process.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const suite = path.join(root, 'node_modules', '@modelcontextprotocol', 'conformance', 'dist', 'index.js');

// Scenarios that test what this endpoint serves. The suite's other server
// scenarios call its own fixture tools, resources and prompts
// ("test_simple_text", "test://static-text", ...), or methods the endpoint
// does not offer (logging, completion, subscriptions, prompts).
const applicable = ['server-initialize', 'ping', 'tools-list', 'resources-list'];

// These want a session id and a GET stream, which the endpoint never gives:
// they may warn about that, but nothing they send may fail.
const sessionless = ['server-sse-polling', 'server-sse-multiple-streams'];

async function startForwarder(t, target, token) {
  const server = http.createServer((request, response) => {
    const headers = { ...request.headers, host: target.host, authorization: `Bearer ${token}` };
    const upstream = http.request(
      { host: target.hostname, port: target.port, method: request.method, path: request.url, headers },
      (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
      });
    upstream.on('error', (error) => response.destroy(error));
    request.pipe(upstream);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  t.after(() => server.close());
  return `http://127.0.0.1:${server.address().port}/mcp`;
}

async function runScenario(url, scenario, output) {
  const folder = path.join(output, scenario);
  // The suite's exit status only says that some check failed; the checks
  // themselves are read back below.
  await promisify(execFile)(process.execPath, [suite, 'server', '--url', url, '--scenario', scenario, '-o', folder],
    { timeout: 60000 }).catch((error) => {
    if (error.killed || error.code === null) throw error;
  });
  const [run] = fs.readdirSync(folder);
  assert.ok(run, `${scenario} saved its results`);
  return JSON.parse(fs.readFileSync(path.join(folder, run, 'checks.json'), 'utf8'));
}

const summary = (checks) => checks.map((check) => `${check.id} ${check.status} ${check.errorMessage ?? ''}`).join('\n');

test('the conformance scenarios that apply pass, and the sessionless ones fail nothing', async (t) => {
  const kesmo = await startKesmo(t);
  const url = await startForwarder(t, new URL(kesmo.record.url), kesmo.record.authToken);
  const output = fs.mkdtempSync(path.join(kesmo.root, 'conformance-'));

  for (const scenario of applicable) {
    const checks = await runScenario(url, scenario, output);
    assert.ok(checks.some((check) => check.status === 'SUCCESS'), `${scenario}:\n${summary(checks)}`);
    for (const check of checks)
      assert.ok(['SUCCESS', 'INFO'].includes(check.status), `${scenario}:\n${summary(checks)}`);
  }
  for (const scenario of sessionless) {
    const checks = await runScenario(url, scenario, output);
    assert.ok(checks.length > 0, scenario);
    for (const check of checks) assert.notEqual(check.status, 'FAILURE', `${scenario}:\n${summary(checks)}`);
  }
});
