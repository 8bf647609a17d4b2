// The Scenes pane in the real document window, with the real pointer and
// keys (xdotool) and the assistant's tools over kesmo-mcp: "Blank Scene"
// from the pane's context menu adds a scene whose thumbnail WebKitGTK draws,
// the first thumbnail dropped on the last one's right half moves its scene
// to the end, and Ctrl+Z takes both back to the opened file byte for byte; a
// width typed into the scene form commits on Return; a save writes the
// welcome picture of the first scene, held to a reviewed image
// (KESMO_REBASELINE=1 writes it anew); axe finds no WCAG 2.1 A or AA
// violation in the pane, its context menu and the scene form, in either
// theme.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { PNG } from 'pngjs';

import { axeScript, axeViolations } from '../../web/ui/menu_walk.mjs';
import { connectAssistant, enableAssistant, toolAnswer } from './assistant_client.mjs';
import { Kesmo, clickElement, fixtures, makeHome, waitFor, watchOf, withinTolerance, xdotool } from './kesmo_gtk.mjs';

const reviewedPicture = path.join(fixtures, 'app', 'gtk', 'welcome-scenes.png');

let kesmo;
let client;
let route;
let project;
let pictures;
before(async () => {
  const home = makeHome();
  enableAssistant(home);
  pictures = path.join(path.dirname(home.ini), 'welcome-thumbnails');
  // Two scenes of 400 × 300: Intro (a blue band, a red disc, a title), whose
  // record leaves out its type as older documents do, and an empty black
  // Outro.
  project = path.join(home.root, 'Show', 'Scenes.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Scenes.kesmo'), project);
  kesmo = await Kesmo.start({ home, args: [project] });
  route = await kesmo.editorRoute('editor-1');
  await waitFor(() => kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    return page.stageLoads() >= 1 && document.querySelectorAll('#scene-list .scene-item').length === 2
      && document.getElementById('scene-field-width') !== null;`), 'the stage, the scenes and the scene form');
  // Every thumbnail report from here on, with the item whose frame sent it.
  await kesmo.evaluate('editor-1', `
    window.drawnThumbnails = [];
    addEventListener('message', (event) => {
      const drawn = event.data?.thumbnailDrawn;
      if (!drawn) return;
      const frame = [...document.querySelectorAll('#scene-list iframe')].find((node) => node.contentWindow === event.source);
      window.drawnThumbnails.push({ ...drawn, item: Number(frame?.closest('.scene-item')?.dataset.scene), origin: event.origin });
    });
    return true;`);
  client = await connectAssistant(home, 'kesmo-scenes-pane');
});
after(async () => {
  await client?.close();
  await kesmo?.stop();
});

const tool = (name, args = {}) => toolAnswer(client, name, args);
const listedIds = async () => (await tool('list_scenes')).map((row) => row.scene_id);

const shown = () => kesmo.evaluate('editor-1', `
  const info = (await import('kesmo://localhost/editor/editor.js')).snapshot();
  const items = [...document.querySelectorAll('#scene-list .scene-item')].sort((a, b) => Number(a.style.order) - Number(b.style.order));
  return {
    sequence: info.state_sequence, undo: info.undo_name ?? null, order: info.scenes.map((scene) => scene.id), selection: info.scene_selection,
    items: items.map((item) => Number(item.dataset.scene)),
    ratios: Object.fromEntries(items.map((item) => [item.dataset.scene, item.querySelector('.scene-thumbnail').style.getPropertyValue('--scene-ratio')])),
    frames: Object.fromEntries(items.map((item) => [item.dataset.scene, [...item.querySelectorAll('iframe')].map((frame) => frame.src)])),
    drawn: window.drawnThumbnails,
    width: info.scenes.map((scene) => scene.settings?.width ?? null),
    focus: document.activeElement?.id ?? '',
    menu: document.getElementById('scene-context')?.getClientRects().length > 0,
    status: document.getElementById('editor-status').textContent,
  };`);
const until = watchOf(shown);

const save = async () => {
  const saved = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
  assert.equal(saved.resolved, true, JSON.stringify(saved.value));
  return fs.readFileSync(project, 'utf8');
};
const press = async (key) => {
  const { xid } = await kesmo.window('editor-1');
  await xdotool('windowfocus', '--sync', xid);
  await xdotool('key', '--clearmodifiers', key);
};

// A point of the window's page (CSS pixels) on the screen.
async function screenPoint([x, y]) {
  const { xid } = await kesmo.window('editor-1');
  const [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
  const scale = await kesmo.evaluate('editor-1', 'return devicePixelRatio');
  return [Number(left) + Math.round(x * scale), Number(top) + Math.round(y * scale)];
}
const itemBox = (id) => kesmo.evaluate('editor-1', `
  const r = document.getElementById('scene-item-${id}').getBoundingClientRect();
  return [r.x, r.y, r.width, r.height];`);

test('"Blank Scene" from the context menu adds a scene that WebKitGTK draws, a drag moves a thumbnail, and Ctrl+Z takes both back', async () => {
  const opened = await save();
  const start = await until((now) => now.ratios[1] !== '' && now.ratios[5] !== '', 'both thumbnails drawn');
  assert.deepEqual(await listedIds(), [1, 5]);

  // The menu of the current scene's item, and its "Blank Scene" entry.
  await clickElement(kesmo, 'editor-1', '#scene-item-1', 3);
  await until((now) => now.menu, 'the scenes context menu');
  const entry = await kesmo.evaluate('editor-1', `
    const rows = [...document.querySelectorAll('#scene-context .popup-menu-row')];
    return rows.findIndex((row) => row.querySelector('.popup-menu-label').textContent === 'Blank Scene') + 1;`);
  assert.ok(entry > 0);
  await clickElement(kesmo, 'editor-1', `#scene-context .popup-menu-row:nth-of-type(${entry})`);
  const added = await until((now) => now.order.length === 3 && now.items.length === 3 && !now.menu, 'the blank scene');
  const [fresh] = added.order.filter((id) => !start.order.includes(id));
  assert.deepEqual(await listedIds(), added.order);
  assert.deepEqual(added.items, added.order);

  // Its thumbnail, drawn by the stage's page in the window's engine: the
  // report comes from the item's own frame, on the stage's loopback origin,
  // and the item takes the scene's proportions (400 × 300).
  const drawn = await until((now) => now.drawn.some((report) => report.item === fresh && report.scene === fresh) && now.ratios[fresh] !== '', 'the new thumbnail drawn');
  const report = drawn.drawn.find((entry) => entry.item === fresh);
  assert.match(report.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.ok(drawn.frames[fresh].every((address) => address.startsWith(`${report.origin}/`) && address.endsWith(`#${fresh}`)), JSON.stringify(drawn.frames));
  assert.ok(Math.abs(report.width / report.height - 4 / 3) < 0.02, JSON.stringify(report));

  // The first thumbnail dragged onto the right half of the last one.
  const [first, last] = [added.items[0], added.items.at(-1)];
  const [fx, fy, fw, fh] = await itemBox(first);
  const [lx, ly, lw, lh] = await itemBox(last);
  const from = await screenPoint([fx + fw / 2, fy + fh / 2]);
  const to = await screenPoint([lx + lw * 0.75, ly + lh / 2]);
  await xdotool('mousemove', '--sync', ...from);
  await xdotool('mousedown', '1');
  for (let step = 1; step <= 8; step += 1)
    await xdotool('mousemove', '--sync', Math.round(from[0] + ((to[0] - from[0]) * step) / 8), Math.round(from[1] + ((to[1] - from[1]) * step) / 8));
  await xdotool('mouseup', '1');
  const moved = [...added.order.filter((id) => id !== first), first];
  const dropped = await until((now) => now.order.join() === moved.join() && now.items.join() === moved.join(), 'the dragged order');
  assert.deepEqual(await listedIds(), moved);
  assert.equal(dropped.focus, `scene-item-${first}`);

  // Back to the opened document, one step at a time.
  await press('ctrl+z');
  await until((now) => now.order.join() === added.order.join() && now.items.join() === added.order.join(), 'the move undone');
  await press('ctrl+z');
  await until((now) => now.order.join() === start.order.join() && now.items.length === 2 && now.undo === start.undo, 'the blank scene undone');
  assert.deepEqual(await listedIds(), [1, 5]);
  assert.equal(await save(), opened);
});

test('a width typed into the scene form commits on Return, once, as its box fixes it, and Ctrl+Z takes each back', async () => {
  const opened = await save();
  const before = await until((now) => now.selection.join() === '1' && now.width[0] === 400, 'Intro selected, 400 wide');
  // [typed, what the box shows once fixed to its step and bounds]
  const rows = [['320', 320], ['240.4', 240], ['20000', 10000]];
  for (const [text, width] of rows) {
    await clickElement(kesmo, 'editor-1', '#scene-field-width');
    await until((now) => now.focus === 'scene-field-width', 'the width field focused');
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '40', text);
    const sent = await kesmo.dispatched('layout_command');
    await xdotool('key', '--clearmodifiers', 'Return');
    const typed = await until((now) => now.width[0] === width, `the width typed as ${text}`);
    assert.equal(typed.focus, 'scene-field-width', text);
    assert.equal(await kesmo.evaluate('editor-1', `return document.getElementById('scene-field-width').value;`), String(width), text);
    // Leaving the field sends nothing more: whatever the page queued before
    // the probe call is dispatched before it ends.
    await xdotool('key', '--clearmodifiers', 'Tab');
    await until((now) => now.focus !== 'scene-field-width', 'the focus moved on');
    await kesmo.evaluate('editor-1', `await (await import('kesmo://localhost/editor/editor.js')).run('editor_info'); return true;`);
    assert.equal(await kesmo.dispatched('layout_command'), sent + 1, text);
  }

  for (const [, width] of rows.slice(0, -1).reverse()) {
    await press('ctrl+z');
    await until((now) => now.width[0] === width, `back to ${width}`);
  }
  await press('ctrl+z');
  await until((now) => now.width[0] === 400 && now.undo === before.undo, 'the widths undone');
  assert.equal(await save(), opened);
});

test('a save writes the welcome picture of the first scene', async () => {
  fs.rmSync(pictures, { recursive: true, force: true });
  await save();
  const file = await waitFor(() => {
    const names = fs.existsSync(pictures) ? fs.readdirSync(pictures).filter((name) => name.endsWith('.png')) : [];
    return names.length === 1 ? path.join(pictures, names[0]) : null;
  }, 'the welcome picture');
  const picture = PNG.sync.read(fs.readFileSync(file));
  if (process.env.KESMO_REBASELINE === '1') fs.writeFileSync(reviewedPicture, PNG.sync.write(picture, { colorType: 2 }));
  const reviewed = PNG.sync.read(fs.readFileSync(reviewedPicture));
  // Intro's 400 × 300 fitted into 480 × 270.
  assert.deepEqual([picture.width, picture.height], [360, 270]);
  const { within, differ } = withinTolerance(picture, reviewed);
  assert.ok(within, `${differ} pixels differ from ${reviewedPicture}`);
});

test('axe finds no WCAG 2.1 A or AA violation in the pane, its context menu and the scene form, in either theme', async () => {
  for (const theme of ['Dark', 'Royal Blue']) {
    assert.equal((await kesmo.call('editor-1', 'choose_appearance', { theme })).resolved, true);
    await kesmo.evaluate('editor-1', 'await window.kesmoInterface.refreshTheme(); return true;');
    await clickElement(kesmo, 'editor-1', '#scene-item-1', 3);
    await until((now) => now.menu, `the scenes context menu in ${theme}`);
    const found = await kesmo.evaluate('editor-1', `${axeScript}
      return (${axeViolations})(['#workspace-scenes', '#scene-context', '#scene-properties']);`);
    await press('Escape');
    await until((now) => !now.menu, 'the menu closed');
    assert.deepEqual(found, [], theme);
  }
});
