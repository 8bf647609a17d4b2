// The Insert menu in the real document window, with the real pointer and
// keys (xdotool) and the assistant's tools over kesmo-mcp: Insert > Text
// lands in the middle of the 800 × 450 container; Insert > Shape > Oval,
// dragged out on the stage, adds an oval; Ctrl+Z takes both back to the
// opened file byte for byte. The import dialog passes axe's WCAG 2.1 A and
// AA rules in the window's engine.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { axeScript, axeViolations } from '../../web/ui/menu_walk.mjs';
import { connectAssistant, enableAssistant, toolAnswer } from './assistant_client.mjs';
import { Kesmo, clickElement, fixtures, makeHome, pointAt, waitFor, watchOf, xdotool } from './kesmo_gtk.mjs';

let kesmo;
let client;
let route;
let project;
before(async () => {
  const home = makeHome();
  enableAssistant(home);
  project = path.join(home.root, 'Show', 'Stage.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Stage.kesmo'), project);
  kesmo = await Kesmo.start({ home, args: [project] });
  route = await kesmo.editorRoute('editor-1');
  await waitFor(() => kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    return page.stageLoads() >= 1 && document.querySelector('#insert-shape-menu') !== null;`), 'the stage and the menu bar');
  client = await connectAssistant(home, 'kesmo-insert-menu');
});
after(async () => {
  await client?.close();
  await kesmo?.stop();
});

const tool = (name, args = {}) => toolAnswer(client, name, args);
const shown = () => kesmo.evaluate('editor-1', `
  const info = (await import('kesmo://localhost/editor/editor.js')).snapshot();
  return { sequence: info.state_sequence, undo: info.undo_name ?? null, ids: info.scenes[0].tree.map((node) => node.id),
    focus: document.activeElement?.id ?? '', status: document.getElementById('editor-status').textContent };`);
const save = async () => {
  const saved = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
  assert.equal(saved.resolved, true, JSON.stringify(saved.value));
  return fs.readFileSync(project, 'utf8');
};
const press = (key) => xdotool('key', '--clearmodifiers', key);
const until = watchOf(shown);

test('Insert > Text lands centred, Insert > Shape > Oval is dragged out on the stage, and Ctrl+Z takes both back', async () => {
  const opened = await save();
  const before = await shown();
  const ids = (rows) => rows.map((row) => row.element_id);
  const listed = await tool('list_elements', { scene_id: 1 });

  await clickElement(kesmo, 'editor-1', '#insert-menu > summary');
  await clickElement(kesmo, 'editor-1', '#insert-menu #text');
  const text = await until((now) => now.undo === 'Insert Text' && now.ids.length === before.ids.length + 1, 'the text inserted');
  const [added] = (await tool('list_elements', { scene_id: 1 })).filter((row) => !ids(listed).includes(row.element_id));
  assert.equal(added.type, 'text');
  const placed = await tool('get_element', { scene_id: 1, element_id: added.element_id });
  assert.deepEqual([placed.x, placed.y, placed.width, placed.height], [300, 200, 200, 50]);

  // The Shape submenu's Oval, then a drag over the middle of the stage.
  await clickElement(kesmo, 'editor-1', '#insert-menu > summary');
  await clickElement(kesmo, 'editor-1', '#insert-shape-menu > summary');
  const oval = await kesmo.evaluate('editor-1', `
    const entries = [...document.querySelectorAll('#insert-shape-menu > .commands > button')];
    return entries.findIndex((entry) => entry.textContent === 'Oval') + 1;`);
  assert.ok(oval > 0);
  await clickElement(kesmo, 'editor-1', `#insert-shape-menu > .commands > button:nth-of-type(${oval})`);
  await until((now) => now.focus === 'canvas-frame', 'the stage given the focus');
  await pointAt(kesmo, 'editor-1', '#canvas-frame');
  await xdotool('mousemove_relative', '--sync', '--', '-40', '-30');
  await xdotool('mousedown', '1');
  for (const step of [20, 40, 60, 80]) await xdotool('mousemove_relative', '--sync', '--', '20', String(step === 80 ? 0 : 20));
  await xdotool('mouseup', '1');
  const drawn = await until((now) => now.ids.length === text.ids.length + 1, 'the oval inserted');
  const shapes = (await tool('list_elements', { scene_id: 1 })).filter((row) => !ids(listed).includes(row.element_id) && row.type === 'shape');
  assert.equal(shapes.length, 1, JSON.stringify(shapes));
  assert.equal((await tool('get_element', { scene_id: 1, element_id: shapes[0].element_id })).shape_name, 'oval');

  // Back to the opened document, one step at a time.
  await press('ctrl+z');
  await until((now) => now.ids.length === text.ids.length && now.sequence > drawn.sequence, 'the oval undone');
  await press('ctrl+z');
  await until((now) => now.ids.length === before.ids.length && now.undo === before.undo, 'the text undone');
  assert.equal(await save(), opened);
});

test('the import dialog passes the WCAG 2.1 A and AA rules in the real window', async () => {
  const found = await kesmo.evaluate('editor-1', `${axeScript}
    let finish = null;
    const running = window.kesmoResourceImport(() => new Promise((resolve) => { finish = resolve; }));
    window.kesmoInsertProgress(2, 5, false);
    const found = await (${axeViolations})(['dialog.resource-import-progress']);
    const open = document.querySelector('dialog.resource-import-progress').open;
    finish(null);
    await running;
    return { found, open, after: document.querySelector('dialog.resource-import-progress').open };`);
  assert.deepEqual(found, { found: [], open: true, after: false });
});
