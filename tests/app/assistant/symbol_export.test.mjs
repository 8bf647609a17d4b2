// export_symbol through kesmo-mcp against the headless Kesmo: the symbol
// file's entries and manifest read back with unzip and jq, a nested symbol,
// the project's unsaved state, replacing only when asked, and refusals that
// leave no temporary folder behind.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

import { binDir, callTool, startKesmo, textOf } from './kesmo_process.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const fixture = path.join(source, 'tests/fixtures/project/symbol_export');

const entries = (file) => execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trim().split('\n');
const entry = (file, name) => execFileSync('unzip', ['-p', file, name]);
const jq = (bytes, filter) => JSON.parse(execFileSync('jq', ['-c', filter], { input: bytes, encoding: 'utf8' }));
const manifest = (file, filter) => jq(entry(file, 'kesmo-studio.kesmo'), filter);

test('a symbol exports as a file of its own', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-symbol-export-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  fs.cpSync(fixture, path.join(folder, 'parent'), { recursive: true });
  const out = path.join(folder, 'out');
  fs.mkdirSync(out);

  const kesmo = await startKesmo(t);
  const client = new Client({ name: 'kesmo-symbol-export', version: '1.0.0' });
  await client.connect(new StdioClientTransport({
    command: path.join(binDir, 'bridge', 'kesmo-mcp'), args: [], env: kesmo.env, stderr: 'pipe',
  }));
  t.after(() => client.close());
  const call = (name, args) => callTool(client, name, args);
  const refused = async (args) => {
    const result = await client.callTool({ name: 'export_symbol', arguments: args });
    assert.equal(result.isError, true, `export_symbol ${JSON.stringify(args)} is refused`);
    return textOf(result);
  };

  await call('open_project', { path: path.join(folder, 'parent', 'Parent.kesmo') });
  // Unsaved: the logo's new name goes with the export.
  await call('update_resource', { resource_id: 12, changes: { name: 'Brand' } });
  const card = path.join(out, 'Card.kesmosym');
  assert.deepEqual(await call('export_symbol', { resource_id: 5, path: card }),
    { name: 'Card', path: card, resource_id: 5, type: 'symbol' });

  // The manifest and the two images the symbol shows, under their own names.
  assert.deepEqual(entries(card),
    ['kesmo-studio.kesmo', 'kesmo-studio_res/logo.svg', 'kesmo-studio_res/photo.png']);
  assert.deepEqual(entry(card, 'kesmo-studio_res/photo.png'), fs.readFileSync(path.join(fixture, 'Parent_res', 'photo.png')));
  assert.deepEqual(manifest(card, '[has("locations"), has("htmlExportConfig"), .videoConfig]'), [false, false, {}]);
  // Resources 12 and 40 are 1 and 2, and the references follow.
  assert.deepEqual(manifest(card, '[.document.resources[] | [.id, .name, .fileName]]'),
    [[1, 'Brand', 'logo.svg'], [2, 'photo', 'photo.png']]);
  assert.deepEqual(manifest(card, '[.document.scenes[0].children[].resourceId]'), [1, 2]);
  assert.deepEqual(manifest(card, '.document.scripts'), { current_id: 0, functions: [] });
  assert.deepEqual(manifest(card, '.document.scenes[0].timelines.timelines[0] | [.grid_size, .pixel_per_second, .loop_timeline, .next_preset_id]'),
    [1, 50, false, 2000]);

  // The same symbol again gives the same bytes; an existing file is kept
  // unless `overwrite` says otherwise, and then replaced.
  const again = path.join(out, 'Again.kesmosym');
  await call('export_symbol', { resource_id: 5, path: again });
  assert.equal(spawnSync('cmp', [card, again]).status, 0);
  fs.writeFileSync(again, 'older');
  assert.match(await refused({ resource_id: 5, path: again }), /The target symbol already exists/);
  assert.match(await refused({ resource_id: 5, path: again, overwrite: false }), /The target symbol already exists/);
  assert.equal(fs.readFileSync(again, 'utf8'), 'older');
  await call('export_symbol', { resource_id: 5, path: again, overwrite: true });
  assert.equal(spawnSync('cmp', [card, again]).status, 0);

  // A nested symbol goes with its document, rewritten to the new ids.
  const frame = path.join(out, 'Frame.kesmosym');
  await call('export_symbol', { resource_id: 6, path: frame });
  assert.deepEqual(entries(frame),
    ['kesmo-studio.kesmo', 'kesmo-studio_res/Inner.kesmosym', 'kesmo-studio_res/photo.png']);
  assert.deepEqual(manifest(frame, '[[.document.resources[] | [.id, .type]], .document.scenes[0].children[0].resourceId]'),
    [[[1, 3], [2, 0]], 1]);
  assert.deepEqual(manifest(frame, '.document.scripts | [.current_id, [.functions[] | [.id, .name]]]'), [1, [[1, 'greet']]]);
  assert.deepEqual(jq(entry(frame, 'kesmo-studio_res/Inner.kesmosym'),
    '.scenes[0].children[0] | [.resourceId, .actions[0].action_data.function_id]'), [2, 1]);

  assert.match(await refused({ resource_id: 12, path: path.join(out, 'Logo.kesmosym') }), /Resource is not a symbol/);
  assert.match(await refused({ resource_id: 9, path: path.join(out, 'Gone.kesmosym') }), /Resource is not a symbol/);
  assert.match(await refused({ resource_id: 5, path: path.join(out, 'missing', 'Card.kesmosym') }),
    /No such file or directory/);
  assert.deepEqual(fs.readdirSync(out).sort(), ['Again.kesmosym', 'Card.kesmosym', 'Frame.kesmosym']);
  await call('close_project', { save_changes: false });
});
