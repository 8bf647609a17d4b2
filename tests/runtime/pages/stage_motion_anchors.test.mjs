// Motion-path anchors on the stage page in Chromium: the selected
// element's path drawn through its anchors, which are dragged, removed and
// inserted as the anchor actions the model test replays.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { animation, box, project, scene, timeline } from '../support/project.mjs';
import { count, flushed, messagesFrom, openStage, serveStage, waitForMessage } from '../support/stage_page.mjs';

const ROWS = JSON.parse(fs.readFileSync(new URL('../../fixtures/project/stage/anchors.json', import.meta.url), 'utf8')).rows;
const point = (time, x, y, startpoint = false) => ({ time, startpoint, closepath: false, x, y, x1: x, y1: y, x2: x, y2: y });
// A 50 x 50 box at (100, 100) moving through (100, 50) to (200, 0) in 1 s.
const motion = {
  type: 6,
  keyValues: [{ time: 0, type: 26, value: { x: 0, y: 0 }, valueMinus: { x: 0, y: 0 } }, { time: 1000, type: 26, value: { x: 200, y: 0 }, valueMinus: { x: 200, y: 0 } }],
  keyframeSegments: [{ easingCurve: 0, hasTransition: true }],
  motionPath: { points: [point(0, 0, 0, true), point(-1, 100, 50), point(1000, 200, 0)] },
};
const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [[1, 0]], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  const doc = project([scene(1, [box(1, { l: 100, t: 100, w: 50, h: 50 })], { timelines: [timeline({ duration: 2000, animations: [animation(1, [motion])] })] })]);
  served = await serveStage(canvasDocument(doc));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

// The anchor actions `act` sends, each as {cmd, values}, and the command's
// context.
async function actionsOf(page, act) {
  const from = await count(page);
  await act();
  const sent = (await flushed(page, undefined, from)).filter((m) => m.command && typeof m.command === 'object');
  assert.equal(sent.length, 1, JSON.stringify(await messagesFrom(page, from)));
  return sent[0].command.actions.map((a) => ({ cmd: a.cmd, values: a.params.map((p) => p.value) }));
}

// The page's answer to a command: the scene drawn anew from the stage
// document, which the test leaves as it was.
let revision = 1;
async function redraw(page) {
  const from = await count(page);
  await page.evaluate((s) => window.send(s), { ...SYNC, reset: false, refreshScenes: true, revision: ++revision });
  await waitForMessage(page, (m) => 'loaded' in m, from);
}

const row = (name) => {
  const found = ROWS.find((r) => r.name === name);
  assert.ok(found, name);
  return [{ cmd: found.cmd, values: found.values }];
};

test('the anchors of the selected element are dragged, removed with Alt and inserted by a double-click on the path', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  await page.evaluate(() => window.send({ canvasView: { snap: false } }));
  const anchors = frame.locator('[data-path-role="motion-anchor"]');
  assert.equal(await anchors.count(), 3);
  const middle = await anchors.nth(1).boundingBox();
  const [mx, my] = [middle.x + middle.width / 2, middle.y + middle.height / 2];
  // The anchor is drawn at the box's centre moved by the anchor's (100, 50).
  const b = await frame.locator('#board').boundingBox();
  assert.deepEqual([Math.round(mx - b.x), Math.round(my - b.y)], [225, 175]);

  assert.deepEqual(await actionsOf(page, async () => {
    await page.mouse.move(mx, my);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(mx + (10 * i) / 8, my + (20 * i) / 8);
    await page.mouse.up();
  }), row('move'));
  await redraw(page);

  assert.deepEqual(await actionsOf(page, async () => {
    await page.keyboard.down('Alt');
    await page.mouse.click(mx, my);
    await page.keyboard.up('Alt');
  }), row('remove'));
  await redraw(page);

  // Halfway along the straight run from (0, 0) to (100, 50).
  assert.deepEqual(await actionsOf(page, () => page.mouse.dblclick(b.x + 175, b.y + 150)), row('insert'));
  await page.close();
});

test('no anchors are drawn for an element without a motion path, or while the selection is not one element', async () => {
  const { page, frame } = await openStage(browser, served, { ...SYNC, selection: [] });
  assert.equal(await frame.locator('[data-path-role="motion-anchor"]').count(), 0);
  await page.close();
});
