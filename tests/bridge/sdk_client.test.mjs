// Drives the built kesmo-mcp with the official MCP TypeScript SDK's stdio
// client: connect and list tools from the offline snapshot, then call a tool
// through a small endpoint on loopback that answers like the application's.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ToolListChangedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';

const binDir = process.env.KESMO_BIN_DIR;
assert.ok(binDir, 'KESMO_BIN_DIR names the build folder');

const snapshotTools = [
  { name: 'list_scenes', description: 'List the scenes', inputSchema: { type: 'object', properties: {} } },
  { name: 'undo', description: 'Undo the last edit', inputSchema: { type: 'object', properties: {} } },
];
const offlineMessage = 'Kesmo Studio is not running. Open it and retry.';

function setUpFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-sdk-'));
  const program = path.join(dir, 'kesmo-mcp');
  fs.copyFileSync(path.join(binDir, 'bridge', 'kesmo-mcp'), program);
  fs.chmodSync(program, 0o755);
  fs.writeFileSync(path.join(dir, 'kesmo-mcp.json'), JSON.stringify({
    discoveryFile: 'Brenx/Kesmo Studio/mcp-server.json',
    offlineMessage,
    snapshotFile: 'snapshot.json',
  }));
  fs.writeFileSync(path.join(dir, 'snapshot.json'), JSON.stringify({
    initialize: {
      protocolVersion: '2025-03-26',
      capabilities: { tools: {} },
      serverInfo: { name: 'kesmo-studio', version: '4.1.0' },
      instructions: 'Use the tools.',
    },
    tools: snapshotTools,
  }));
  return { dir, program, data: path.join(dir, 'data') };
}

// The endpoint: bearer token, path "/mcp", POST only, one server-sent event
// for requests, 202 for notifications.
async function startEndpoint(token, tools) {
  const seen = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      if (req.url !== '/mcp') return res.writeHead(404).end();
      if (req.headers.authorization !== `Bearer ${token}`) return res.writeHead(401).end();
      if (req.method !== 'POST') return res.writeHead(405, { Allow: 'POST, OPTIONS' }).end();
      let message;
      try {
        message = JSON.parse(body);
      } catch {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        return res.end('{"error":{"code":-32700,"message":"Parse error: the body is not JSON"},"id":null,"jsonrpc":"2.0"}');
      }
      seen.push(message.method);
      if (!('id' in message)) return res.writeHead(202, { 'Content-Type': 'application/json' }).end();
      let result;
      if (message.method === 'initialize') {
        result = {
          protocolVersion: '2025-03-26',
          capabilities: { tools: {} },
          serverInfo: { name: 'kesmo-studio', version: '4.1.0' },
          instructions: 'Use the tools.',
        };
      } else if (message.method === 'tools/list') {
        result = { tools };
      } else if (message.method === 'tools/call') {
        result = { content: [{ type: 'text', text: `${message.params.name}: Scene 1, Scene 2` }], isError: false };
      }
      const reply = result
        ? { id: message.id, jsonrpc: '2.0', result }
        : { error: { code: -32601, message: 'Method not found' }, id: message.id, jsonrpc: '2.0' };
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      res.end(`event: message\ndata: ${JSON.stringify(reply)}\n\n`);
    });
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, seen, port: server.address().port };
}

test('the SDK stdio client lists tools offline and calls one through the endpoint', async (t) => {
  const folder = setUpFolder();
  t.after(() => fs.rmSync(folder.dir, { recursive: true, force: true }));

  const transport = new StdioClientTransport({
    command: folder.program,
    args: [],
    env: { ...process.env, XDG_DATA_HOME: folder.data },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'kesmo-sdk-test', version: '1.0.0' });
  await client.connect(transport);

  assert.deepEqual(client.getServerVersion(), { name: 'kesmo-studio', version: '4.1.0' });
  assert.equal(client.getServerCapabilities().tools.listChanged, true);
  assert.equal(client.getInstructions(), 'Use the tools.');

  const offline = await client.listTools();
  assert.deepEqual(offline.tools.map((tool) => tool.name), ['list_scenes', 'undo']);
  const refused = await client.callTool({ name: 'list_scenes', arguments: {} });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: offlineMessage }]);

  // The application starts: its record appears, and its tools differ from
  // the snapshot by one.
  const token = '3f2a9c4e8b1d4f6a9e0c2b4d6f8a1c3e';
  const tools = [...snapshotTools, { name: 'redo', inputSchema: { type: 'object' } }];
  const endpoint = await startEndpoint(token, tools);
  t.after(() => endpoint.server.close());
  const recordFolder = path.join(folder.data, 'Brenx', 'Kesmo Studio');
  fs.mkdirSync(recordFolder, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(recordFolder, 'mcp-server.json'), JSON.stringify({
    authToken: token,
    pid: 4242,
    protocolVersion: '2025-03-26',
    url: `http://127.0.0.1:${endpoint.port}/mcp`,
    version: '1.0.0',
  }), { mode: 0o600 });

  const changed = new Promise((resolve) => {
    client.setNotificationHandler(ToolListChangedNotificationSchema, () => resolve(true));
  });
  const result = await client.callTool({ name: 'list_scenes', arguments: {} });
  assert.equal(result.isError, false);
  assert.deepEqual(result.content, [{ type: 'text', text: 'list_scenes: Scene 1, Scene 2' }]);
  assert.equal(await changed, true);
  assert.deepEqual(endpoint.seen, ['initialize', 'notifications/initialized', 'tools/list', 'tools/call']);

  const online = await client.listTools();
  assert.deepEqual(online.tools.map((tool) => tool.name), ['list_scenes', 'undo', 'redo']);

  // Closing ends the bridge's input: it ends by itself with status 0.
  const child = transport._process;
  const exited = once(child, 'exit');
  await client.close();
  const [code] = await exited;
  assert.equal(code, 0);
});

test('the shipped configuration serves the application\'s catalogue offline', async (t) => {
  // The built program as it ships: its configuration and the snapshot that
  // the application's snapshot mode wrote beside it; no discovery file.
  const program = path.join(binDir, 'bridge', 'kesmo-mcp');
  const config = JSON.parse(fs.readFileSync(path.join(binDir, 'bridge', 'kesmo-mcp.json'), 'utf8'));
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-sdk-shipped-'));
  t.after(() => fs.rmSync(data, { recursive: true, force: true }));

  const transport = new StdioClientTransport({
    command: program,
    args: [],
    env: { ...process.env, XDG_DATA_HOME: data },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'kesmo-sdk-test', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());

  assert.deepEqual(client.getServerVersion(), { name: 'kesmo-studio-mcp', version: '1.0.0' });
  assert.equal(client.getInstructions().split('\n').length, 11);

  const { tools } = await client.listTools();
  assert.equal(tools.length, 78);
  assert.equal(tools[0].name, 'get_project_info');
  assert.equal(tools.at(-1).name, 'show_in_editor');
  const ajv = new Ajv({ strict: true });
  for (const tool of tools) assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);

  const refused = await client.callTool({ name: 'get_project_info', arguments: {} });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: config.offlineMessage }]);
});
