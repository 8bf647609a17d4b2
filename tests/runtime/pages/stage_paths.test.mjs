// Path editing on the stage page in Chromium, held by a stand-in document
// page: what each path tool, key and path-menu row sends, the path
// clipboard's placements, and the answers to the page's conversions. The
// commands of an anchor drag, and the key it sends on a keyed path, are the
// fixture rows the model test replays.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';
import { count, flushed, messagesFrom, openStage, serveStage, waitForMessage } from '../support/stage_page.mjs';

const corner = (x, y, flag = {}) => ({ x, y, x1: x, y1: y, x2: x, y2: y, ...flag });
// A closed square path drawn 1:1 in its 100 x 100 box, with the pen (593).
const freeform = (id, l, t) =>
  box(id, {
    l, t, w: 100, h: 100, type: 11, name: `Path ${id}`,
    values: { autoshapeType: 593, bzpath: { pathW: 100, pathH: 100, points: [corner(0, 0, { startpoint: true }), corner(100, 0), corner(100, 100), corner(0, 100, { closepath: true })] } },
  });

const fixture = (name) => JSON.parse(fs.readFileSync(new URL(`../../fixtures/project/stage/${name}`, import.meta.url), 'utf8'));
const FIXTURE = fixture('paths.json');
const CONVERSION = fixture('conversion.json');
const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [[1, 0]], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  const doc = project([scene(1, [freeform(1, 100, 100), freeform(2, 400, 100)], { timelines: [timeline({ duration: 2000 })] })]);
  served = await serveStage(canvasDocument(doc));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

const UNASKED = ['pasteViewport', 'canvasFocus', 'selection'];
const asked = (messages) => messages.filter((m) => !UNASKED.some((name) => name in m));

async function boardAt(frame) {
  const b = await frame.locator('#board').boundingBox();
  return [b.x, b.y];
}

// A stage with freeform `target` being edited with `tool`.
async function editing(target = [1, 0], tool = 1, sync = SYNC) {
  const opened = await openStage(browser, served, { ...sync, selection: [target] });
  const { page } = opened;
  await page.evaluate(() => window.send({ canvasView: { snap: false } }));
  const from = await count(page);
  await page.evaluate((t) => window.send({ pathControl: { action: 'tool', tool: t.tool, scene: 1, timeline: 1, target: t.target } }), { tool, target });
  await waitForMessage(page, (m) => m.pathEditing?.tool >= 1, from);
  return { ...opened, at: await boardAt(opened.frame) };
}

// The one command `act` sends, its actions as plain values.
async function commandOf(page, act) {
  const from = await count(page);
  await act();
  const sent = asked(await flushed(page, undefined, from)).filter((m) => m.command);
  assert.equal(sent.length, 1, JSON.stringify(await messagesFrom(page, from)));
  const { actions, text } = sent[0].command;
  return { text, actions: actions.map((a) => ({ cmd: a.cmd, values: a.params.map((p) => p.value) })) };
}

async function drag(page, [x0, y0], [dx, dy]) {
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(x0 + (dx * i) / 8, y0 + (dy * i) / 8);
  await page.mouse.up();
}

// The command is the fixture row's, which the model test replays.
function expectRow(command, name) {
  const row = FIXTURE.rows.find((r) => r.name === name);
  assert.ok(row, name);
  assert.equal(command.text, row.text, name);
  assert.deepEqual(command.actions.map((a) => a.cmd), [1000, 1038], name);
  assert.deepEqual(command.actions[0].values.slice(4), [row.codes, ...row.values], name);
  assert.deepEqual(pointsOf(command), row.points, name);
  assert.deepEqual(command.actions[1].values[2], row.size, name);
}

const pointsOf = (command) => JSON.parse(command.actions.find((a) => a.cmd === 1038).values[1]);

test('an anchor dragged on an unkeyed freeform sends the new box and path as one "Change Path" command, the rows the model replays', async () => {
  const { page, at } = await editing();
  expectRow(await commandOf(page, () => drag(page, [at[0] + 200, at[1] + 100], [20, -10])), 'anchor drag');
  // The path still being edited, on the stored path once redrawn.
  assert.equal(await page.frame({ url: /index\.html$/ }).locator('.path-anchor').count(), 4);
  await page.close();
});

// The message is the fixture's, which the model test keys at the playhead.
test('with a keyed path the drag sends shapePathKey at the playhead instead of a command', async () => {
  const { page, at } = await editing([1, 0], 1, { ...SYNC, time: 500, pathKeyed: true });
  const from = await count(page);
  await drag(page, [at[0] + 200, at[1] + 100], [20, -10]);
  const sent = asked(await flushed(page, undefined, from));
  assert.deepEqual(sent.filter((m) => m.command), []);
  const keys = sent.filter((m) => m.shapePathKey);
  assert.deepEqual(keys, [FIXTURE.keyed], JSON.stringify(sent));
  await page.close();
});

test('tools 2 to 6 remove and insert anchors and change their kind', async () => {
  const { page, at } = await editing([1, 0], 2);
  const removed = await commandOf(page, () => page.mouse.click(at[0] + 200, at[1] + 200));
  assert.deepEqual(pointsOf(removed), [[0, 0, 0, 0, 0, 0, 1], [100, 0, 100, 0, 100, 0], [0, 100, 0, 100, 0, 100, 2]]);
  const inserted = await commandOf(page, () => page.mouse.click(at[0] + 150, at[1] + 100));
  assert.equal(pointsOf(inserted).length, 4);
  assert.deepEqual(pointsOf(inserted)[1].slice(0, 2), [50, 0]);

  const kinds = [];
  for (const tool of [5, 6, 3]) {
    const other = await editing([1, 0], tool);
    kinds.push(pointsOf(await commandOf(other.page, () => other.page.mouse.click(other.at[0] + 200, other.at[1] + 200)))[2]);
    await other.page.close();
  }
  // Smooth: handles along the neighbours' direction; straight and corner:
  // handles on the anchor.
  assert.deepEqual(kinds[0], [100, 100, 116.667, 83.333, 83.333, 116.667]);
  assert.deepEqual(kinds[1], [100, 100, 100, 100, 100, 100]);
  assert.deepEqual(kinds[2], [100, 100, 100, 100, 100, 100]);
  await page.close();
});

test('Escape ends path editing and Tab moves it to the next freeform', async () => {
  const { page, frame } = await editing();
  await frame.locator('#viewport').focus();
  let from = await count(page);
  await page.keyboard.press('Tab');
  const moved = await waitForMessage(page, (m) => 'pathEditing' in m, from);
  assert.deepEqual([moved.pathEditing.target, moved.pathEditing.tool], [[2, 0], 1]);
  from = await count(page);
  await page.keyboard.press('Escape');
  assert.deepEqual(await waitForMessage(page, (m) => 'pathEditing' in m, from), { pathEditing: null });
  assert.equal(await frame.locator('.path-anchor').count(), 0);
  await page.close();
});

// Opens the path menu and presses the row `label`.
async function menuRow(page, frame, at, label) {
  await page.mouse.click(at[0] + 150, at[1] + 150, { button: 'right' });
  await frame.locator(`.path-menu-row[data-label="${label}"]`).click();
}

test('Copy Path sends the path and its box; Paste Path reads the clipboard and places the packet as the menu says', async () => {
  const { page, frame, at } = await editing();
  let from = await count(page);
  await menuRow(page, frame, at, 'Copy Path');
  const copy = (await waitForMessage(page, (m) => m.pathClipboard?.action === 'copy', from)).pathClipboard;
  assert.deepEqual(copy.target, [1, 0]);
  assert.deepEqual(copy.packet.rect, [100, 100, 100, 100]);
  assert.equal(copy.packet.points.length, 4);
  assert.deepEqual([copy.time, copy.revision], [0, 1]);

  // A packet copied from a 50 x 20 path at (10, 10).
  const packet = { points: [[0, 0, 0, 0, 0, 0, 1], [50, 20, 50, 20, 50, 20]], rect: [10, 10, 50, 20] };
  const placements = [
    ['Paste Path', [100, 100, 100, 100]],
    ['Paste Path (Keep Source Size)', [100, 100, 50, 20]],
    ['Top Left', [100, 100, 100, 40]],
    ['Bottom Right', [100, 160, 100, 40]],
    ['Center', [100, 130, 100, 40]],
    ['Keep Source Position', [10, 10, 50, 20]],
  ];
  for (const [label, [x, y, w, h]] of placements) {
    from = await count(page);
    await menuRow(page, frame, at, label);
    const read = (await waitForMessage(page, (m) => m.pathClipboard?.action === 'read', from)).pathClipboard;
    const sent = await commandOf(page, () => page.evaluate((s) => window.send({ pathClipboard: { packet: s.packet, serial: s.serial } }), { packet, serial: read.serial }));
    assert.equal(sent.text, 'Paste Path', label);
    assert.deepEqual(sent.actions[0].values.slice(4), [[0, 2, 4, 5], x, y, w, h], label);
    assert.deepEqual(sent.actions[1].values[2], [w, h], label);
    if (label === 'Paste Path') expectRow(sent, 'paste path');
  }
  // Nothing copied: nothing pasted.
  from = await count(page);
  await menuRow(page, frame, at, 'Paste Path');
  const read = (await waitForMessage(page, (m) => m.pathClipboard?.action === 'read', from)).pathClipboard;
  from = await count(page);
  await page.evaluate((serial) => window.send({ pathClipboard: { packet: null, serial } }), read.serial);
  assert.deepEqual(asked(await flushed(page, undefined, from)).filter((m) => m.command), []);

  // The page's answer redraws the stored path, which the edit goes on with.
  from = await count(page);
  await page.evaluate((s) => window.send({ ...s, reset: false, refreshScenes: true, revision: 2 }), SYNC);
  await waitForMessage(page, (m) => 'loaded' in m, from);
  const fit = await commandOf(page, () => menuRow(page, frame, at, 'Fit Size to Path'));
  expectRow(fit, 'fit size');
  await page.close();
});

test('the page\'s conversions are answered with outlines at each layout\'s exact size, and shapes in stage pixels', async () => {
  const { page } = await openStage(browser, served, SYNC);
  let from = await count(page);
  await page.evaluate((l) => window.send({ pathControl: { action: 'convert', scene: 1, timeline: 1, target: [1, 0], time: 0, revision: 1, layouts: l } }), CONVERSION.layouts);
  const { convertedShape } = await waitForMessage(page, (m) => 'convertedShape' in m, from);
  assert.deepEqual([convertedShape.scene, convertedShape.target, convertedShape.revision, convertedShape.timeline, convertedShape.time], [1, [1, 0], 1, 1, 0]);
  assert.deepEqual(convertedShape.paths, CONVERSION.paths);
  assert.ok(convertedShape.paths.every((p) => p.points.length >= 2));

  from = await count(page);
  const req = { scene: 1, time: 0, revision: 1, timeline_id: 1, elements: [[1, 0]], source: [2, 0] };
  await page.evaluate((r) => window.send({ motionPathSource: { req: r, layouts: [] } }), req);
  assert.deepEqual(await waitForMessage(page, (m) => 'motionPathShape' in m, from), { motionPathShape: { ...req, paths: [] } });

  from = await count(page);
  const shapesReq = { scene: 1, time: 0, revision: 1, elements: [[1, 0]], timeline_id: 1, label: 'x' };
  await page.evaluate((r) => window.send({ motionShapePaths: { req: r, paths: [[[10, 20, 10, 20, 10, 20, 1], [110, 70, 110, 70, 110, 70]]] } }), shapesReq);
  const { motionShapeResult } = await waitForMessage(page, (m) => 'motionShapeResult' in m, from);
  const [shape] = motionShapeResult.shapes;
  assert.deepEqual([shape.x, shape.y, shape.width, shape.height], [10, 20, 100, 50]);
  assert.deepEqual(shape.path.points.map((p) => [p.x, p.y, p.startpoint]), [[0, 0, true], [100, 50, false]]);
  await page.close();
});

test('path editing that the page begins on an element the stage has not drawn yet starts once a redraw brings it', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const entry = JSON.parse(JSON.stringify(served.state.entries[0]));
  entry.scene.elems.find((e) => e.id === 2).id = 50;
  let from = await count(page);
  await page.evaluate(() => window.send({ pathControl: { action: 'begin', scene: 1, timeline: 1, target: [50, 0] } }));
  assert.deepEqual(asked(await flushed(page, undefined, from)).filter((m) => 'pathEditing' in m), []);
  served.state.answers.set('scene-1.json', { status: 200, body: JSON.stringify(entry) });
  try {
    from = await count(page);
    await page.evaluate((s) => window.send({ ...s, reset: false, refreshScenes: true, revision: 2, selection: [[50, 0]] }), SYNC);
    const begun = await waitForMessage(page, (m) => 'pathEditing' in m, from);
    assert.deepEqual([begun.pathEditing.target, begun.pathEditing.tool, begun.pathEditing.revision], [[50, 0], 1, 2]);
    assert.equal(await frame.locator('.path-anchor').count(), 4);
  } finally {
    served.state.answers.delete('scene-1.json');
  }
  await page.close();
});
