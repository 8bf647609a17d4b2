// The stage's refresh after an edit: only the elements whose records
// changed get new nodes, and after every edit the drawing is the very
// markup a stage opened afresh on the same scene draws.

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { animation, box, project, scene, timeline, track } from '../support/project.mjs';
import { count, openStage, serveStage, waitForMessage } from '../support/stage_page.mjs';

const SYNC = { time: 250, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 1, pathKeyed: false, scene: 1 };

const text = (id, html) => box(id, { l: 20, t: 260, w: 200, h: 40, type: 4, values: { text: { html, fontSize: 14, color: -16777216 } } });

// The scene as the edits leave it: `elements` in order, each a made box;
// element 2 moves until `moving` ms, on a timeline twice as long.
function stageProject({ elements, across, layout = 1 }, moving = 1000) {
  const animations = [animation(2, [track(84, 'px', [[0, 0], [moving, 100]]), track(14, '%', [[0, 1], [moving, 0.5]])])];
  return project([scene(1, elements, { timelines: [timeline({ duration: 2 * moving, animations })] })], {
    acrossScenes: [scene(100, across, { type: 9, name: 'Across', timelines: [timeline({ duration: 2 * moving })] })],
    layoutBreakpoints: { responsiveMode: true, hCurrentId: layout, vCurrentId: 0, nextId: 3, h: [[1, 0], [2, 600]] },
  });
}

const group = (children, extra = {}) => ({ ...box(6, { type: 6, l: 300, t: 20, w: 300, h: 200 }), children, ...extra });

// Each edit: the scene after it, and the ids whose nodes survive it
// (scene layer; the across-scene layer's in `acrossKept`).
const BASE = {
  elements: [box(1, { l: 10, t: 10 }), box(2, { l: 10, t: 100 }), group([box(61, { l: 0, t: 0, w: 40, h: 40 }), box(62, { l: 50, t: 0, w: 40, h: 40 })]), text(7, 'Hello')],
  across: [box(101, { l: 600, t: 300, w: 80, h: 40 })],
};
const EDITS = [
  { name: 'a fill changes', change: (s) => (s.elements[0] = box(1, { l: 10, t: 10, color: -2354116 })), kept: [2, 6, 61, 62, 7], acrossKept: [101] },
  { name: 'an element is added', change: (s) => s.elements.push(box(8, { l: 400, t: 300 })), kept: [1, 2, 6, 61, 62, 7], acrossKept: [101] },
  { name: 'a keyed element is deleted', change: (s) => s.elements.splice(1, 1), kept: [1, 6, 61, 62, 7, 8], acrossKept: [101] },
  { name: 'elements change places', change: (s) => s.elements.push(s.elements.shift()), kept: [1, 6, 61, 62, 7, 8], acrossKept: [101] },
  {
    name: "a group's child changes",
    change: (s) => (s.elements[0] = group([box(61, { l: 0, t: 0, w: 40, h: 40 }), box(62, { l: 60, t: 10, w: 40, h: 40, color: -16711936 }), box(63, { l: 0, t: 100 })])),
    kept: [1, 6, 61, 7, 8],
    acrossKept: [101],
  },
  { name: 'a text changes', change: (s) => (s.elements[1] = text(7, 'Hello <b>there</b>')), kept: [1, 6, 61, 62, 63, 8], acrossKept: [101] },
  { name: 'an across-scene element changes', change: (s) => (s.across[0] = box(101, { l: 600, t: 320, w: 80, h: 40 })), kept: [1, 6, 61, 62, 63, 7, 8], acrossKept: [] },
  { name: 'an element is hidden', change: (s) => (s.elements[2] = { ...s.elements[2], isVisible: false }), kept: [1, 6, 61, 62, 63, 7], acrossKept: [101] },
  { name: 'the layout switches', change: (s) => (s.layout = 2), kept: [], acrossKept: [] },
];

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  served = await serveStage(canvasDocument(stageProject(BASE)));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

const drawn = (frame) => frame.evaluate(() => document.querySelector('#scene-host').innerHTML);

test('a refresh draws only what changed, and draws the same markup as a fresh stage', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const state = structuredClone(BASE);
  let revision = 1;
  for (const edit of EDITS) {
    edit.change(state);
    served.state.entries = canvasDocument(stageProject(state));
    // Marks every drawn element node; a node built again has no mark.
    await frame.evaluate(() => document.querySelectorAll('.ks-element').forEach((n) => (n.kesmoMark = true)));
    const from = await count(page);
    await page.evaluate((s) => window.send(s), { ...SYNC, reset: false, refreshScenes: true, revision: ++revision });
    assert.deepEqual(await waitForMessage(page, (m) => 'loaded' in m, from), { loaded: 1 }, edit.name);
    const kept = await frame.evaluate(() =>
      [0, 1].map((layer) =>
        [...document.querySelectorAll(layer === 1 ? '.ks-across .ks-element' : '.ks-slot:not(.ks-across) .ks-element')]
          .filter((n) => n.kesmoMark === true)
          .map((n) => Number(n.dataset.id))
          .sort((a, b) => a - b),
      ),
    );
    const sorted = (ids) => [...ids].sort((a, b) => a - b);
    assert.deepEqual(kept, [sorted(edit.kept), sorted(edit.acrossKept)], `${edit.name}: the nodes kept`);

    const fresh = await openStage(browser, served, SYNC);
    assert.equal(await drawn(frame), await drawn(fresh.frame), `${edit.name}: the markup of a fresh stage`);
    await fresh.page.close();
  }
  await page.close();
});

test('a gesture whose answer leaves its element unchanged leaves no preview behind', async () => {
  served.state.entries = canvasDocument(stageProject(BASE));
  const { page, frame } = await openStage(browser, served, SYNC);
  const before = await drawn(frame);
  const b = await frame.locator('.ks-element[data-id="1"]').boundingBox();
  await page.mouse.move(b.x + 20, b.y + 20);
  await page.mouse.down();
  await page.mouse.move(b.x + 60, b.y + 50, { steps: 5 });
  await page.mouse.up();
  await waitForMessage(page, (m) => 'command' in m);
  // The page refused the move: the same scene again, on a new revision.
  const from = await count(page);
  await page.evaluate((s) => window.send(s), { ...SYNC, reset: false, refreshScenes: true, revision: 2, selection: [] });
  await waitForMessage(page, (m) => 'loaded' in m, from);
  assert.equal(await drawn(frame), before);
  await page.close();
});

// The element still moves when the test looks again, however slow the machine.
test('a refresh while the preview plays draws the new scene and goes on playing', async () => {
  const moving = 60000;
  served.state.entries = canvasDocument(stageProject(BASE, moving));
  const { page, frame } = await openStage(browser, served, { ...SYNC, time: 0 });
  const moved = () => frame.evaluate(() => getComputedStyle(document.querySelector('.ks-element[data-id="2"]')).transform);
  await page.evaluate(() => window.send({ playback: { playing: true, time: 0 } }));
  await frame.waitForFunction(() => getComputedStyle(document.querySelector('.ks-element[data-id="2"]')).transform !== 'none');
  const state = structuredClone(BASE);
  EDITS[0].change(state);
  served.state.entries = canvasDocument(stageProject(state, moving));
  const from = await count(page);
  await page.evaluate((s) => window.send(s), { ...SYNC, time: 0, reset: false, refreshScenes: true, revision: 2 });
  await waitForMessage(page, (m) => 'loaded' in m, from);
  assert.equal(await frame.evaluate(() => getComputedStyle(document.querySelector('.ks-element[data-id="1"]')).backgroundColor), 'rgb(220, 20, 60)');
  const first = await moved();
  await frame.waitForFunction((was) => getComputedStyle(document.querySelector('.ks-element[data-id="2"]')).transform !== was, first);
  await page.close();
});
