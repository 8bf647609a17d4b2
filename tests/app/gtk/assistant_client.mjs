// The assistant's side of the windowed tests: the endpoint switched on in a
// test home before Kesmo starts, and the official MCP client over kesmo-mcp
// once the endpoint has written its discovery record.

import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

import { kesmoEnv, waitFor } from './kesmo_gtk.mjs';

export function enableAssistant(home) {
  fs.mkdirSync(path.dirname(home.ini), { recursive: true, mode: 0o700 });
  fs.writeFileSync(home.ini, '[MCPServer]\r\nEnabled=true\r\nPort=0\r\n', { mode: 0o600 });
}

// A connected client; what the bridge said on its error stream is in the
// error when the connection fails.
export async function connectAssistant(home, name) {
  await waitFor(() => fs.existsSync(path.join(path.dirname(home.ini), 'mcp-server.json')), 'the assistant endpoint');
  const client = new Client({ name, version: '1.0.0' });
  const transport = new StdioClientTransport({
    command: path.join(process.env.KESMO_BIN_DIR ?? 'build', 'bridge', 'kesmo-mcp'), args: [], env: kesmoEnv(home), stderr: 'pipe',
  });
  let said = '';
  transport.stderr?.on('data', (chunk) => { said += chunk; });
  try {
    await client.connect(transport);
  } catch (error) {
    throw new Error(`${error.message}: ${said}`);
  }
  return client;
}

// A tool's answer read as JSON; a tool that answers with an error fails
// the test with its text.
export async function toolAnswer(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content.map((part) => part.text).join('');
  if (result.isError === true) throw new Error(`${name}: ${text}`);
  return JSON.parse(text);
}
