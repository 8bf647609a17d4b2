// get_project_info round trips against the running headless Kesmo: through
// kesmo-mcp (newline-delimited JSON-RPC on its standard input and output)
// and posted straight to the endpoint over one keep-alive connection, in
// alternating rounds of one run. Prints p50 and p95 of each and the ratio of
// the medians (bridge over direct).
//
//   node bench/app/mcp_round_trips.mjs [build folder] [calls per path]

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const binDir = path.resolve(process.argv[2] ?? 'build');
const total = Number(process.argv[3] ?? 1000);
const rounds = 20;
const perRound = Math.ceil(total / rounds);

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-bench-'));
const data = path.join(root, 'data');
const settings = path.join(data, 'Brenx', 'Kesmo Studio');
fs.mkdirSync(settings, { recursive: true, mode: 0o700 });
fs.mkdirSync(path.join(root, 'run'), { mode: 0o700 });
fs.writeFileSync(path.join(settings, 'Kesmo Studio.ini'), '[MCPServer]\r\nEnabled=true\r\nPort=0\r\n', { mode: 0o600 });
const env = { ...process.env, XDG_DATA_HOME: data, XDG_RUNTIME_DIR: path.join(root, 'run'), KESMO_PLATFORM: 'headless' };
const kesmo = spawn(path.join(binDir, 'bin', 'Kesmo'), ['--accept-agreement'], { cwd: root, env, stdio: 'ignore' });
const started = [kesmo];
// A failed run still ends what it started.
process.on('exit', () => { for (const child of started) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); });

const recordFile = path.join(settings, 'mcp-server.json');
for (let i = 0; !fs.existsSync(recordFile); i += 1) {
  if (i > 500) throw new Error('Kesmo published no discovery record');
  await new Promise((resolve) => setTimeout(resolve, 20));
}
const record = JSON.parse(fs.readFileSync(recordFile, 'utf8'));
const url = new URL(record.url);

// Direct: one keep-alive connection.
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
let nextId = 1;
function post(message) {
  return new Promise((resolve, reject) => {
    const body = JSON.stringify(message);
    const request = http.request({
      agent, host: url.hostname, port: url.port, path: url.pathname, method: 'POST',
      headers: {
        Authorization: `Bearer ${record.authToken}`,
        Accept: 'application/json, text/event-stream',
        'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body),
      },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(text));
    });
    request.on('error', reject);
    request.end(body);
  });
}

// Through the bridge: requests on its input, answers line by line.
const bridge = spawn(path.join(binDir, 'bridge', 'kesmo-mcp'), [], { env, stdio: ['pipe', 'pipe', 'ignore'] });
started.push(bridge);
const lines = readline.createInterface({ input: bridge.stdout });
const waiting = new Map();
lines.on('line', (line) => {
  const message = JSON.parse(line);
  const done = waiting.get(message.id);
  if (done) { waiting.delete(message.id); done(message); }
});
function relay(message) {
  return new Promise((resolve) => {
    waiting.set(message.id, resolve);
    bridge.stdin.write(`${JSON.stringify(message)}\n`);
  });
}

const initialize = { protocolVersion: '2025-03-26', capabilities: {}, clientInfo: { name: 'bench', version: '1' } };
await post({ jsonrpc: '2.0', id: nextId++, method: 'initialize', params: initialize });
await relay({ jsonrpc: '2.0', id: nextId++, method: 'initialize', params: initialize });
bridge.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' })}\n`);
const created = await post({ jsonrpc: '2.0', id: nextId++, method: 'tools/call', params: { name: 'new_project', arguments: { width: 800, height: 600, scenes: 2 } } });
if (!created.includes('scene_count')) throw new Error(`new_project: ${created}`);

const info = () => ({ jsonrpc: '2.0', id: nextId++, method: 'tools/call', params: { name: 'get_project_info', arguments: {} } });
const times = { bridge: [], direct: [] };
async function timed(list, send) {
  const start = process.hrtime.bigint();
  const answer = await send(info());
  list.push(Number(process.hrtime.bigint() - start) / 1e6);
  const text = typeof answer === 'string' ? answer : JSON.stringify(answer);
  if (!text.includes('scene_count')) throw new Error(`get_project_info: ${text}`);
}
// A warm-up call on each path, then the rounds, alternating.
await timed([], relay);
await timed([], post);
for (let round = 0; round < rounds; round += 1) {
  const order = round % 2 === 0 ? ['bridge', 'direct'] : ['direct', 'bridge'];
  for (const name of order)
    for (let i = 0; i < perRound; i += 1) await timed(times[name], name === 'bridge' ? relay : post);
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const report = {};
for (const [name, list] of Object.entries(times))
  report[name] = { calls: list.length, p50_ms: +quantile(list, 0.5).toFixed(3), p95_ms: +quantile(list, 0.95).toFixed(3) };
report.ratio_of_medians = +(report.bridge.p50_ms / report.direct.p50_ms).toFixed(2);
console.log(JSON.stringify(report, null, 2));

// Kesmo refuses to quit over an unsaved project: close the one made here.
const closed = await post({ jsonrpc: '2.0', id: nextId++, method: 'tools/call', params: { name: 'close_project', arguments: { save_changes: false } } });
if (closed.includes('"isError":true')) throw new Error(`close_project: ${closed}`);
bridge.stdin.end();
await once(bridge, 'exit');
agent.destroy();
const exited = once(kesmo, 'exit');
kesmo.kill('SIGTERM');
await exited;
fs.rmSync(root, { recursive: true, force: true });
