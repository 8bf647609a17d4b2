// The stage page as an effect dialog's preview, in Chromium under the
// stage's own content policy: attached like any page, it plays the entry
// it is sent once from 0, fitted to its frame and without rulers, handles
// or editing, then says it is done; an entry it cannot draw is reported.

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { animation, box, opacity, project, scene, timeline } from '../support/project.mjs';
import { count, messagesFrom, openStage, serveStage, waitForMessage } from '../support/stage_page.mjs';

// One box fading in over 400 ms, selected, as the preview's scene would be
// if the editor had it selected.
const SELECTED = { time: 0, timeline: 1, selection: [[1, 0]], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
let entry;
before(async () => {
  browser = await launchBrowser();
  const doc = project([scene(1, [box(1, { l: 100, t: 100, w: 120, h: 80 })], { timelines: [timeline({ duration: 400, animations: [animation(1, [opacity([[0, 0], [400, 1]])])] })] })]);
  [entry] = canvasDocument(doc);
  served = await serveStage([entry], { policy: true, size: [900, 600] });
});
after(async () => {
  await served?.close();
  await browser?.close();
});

// Records the box's opacity on every frame of the stage page.
function recordOpacity() {
  window.seen = [];
  const look = () => {
    const node = document.querySelector('.ks-element[data-id="1"]');
    if (node) window.seen.push(Number(getComputedStyle(node).opacity));
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

test('an effect preview plays its entry once from 0, fitted and bare, then is done', async () => {
  const { page, frame } = await openStage(browser, served);
  await frame.evaluate(recordOpacity);
  const from = await count(page);
  await page.evaluate((e) => window.send({ effectPreview: e }), entry);
  await waitForMessage(page, (m) => m.effectPreviewDone === true, from);
  // The last picture stays after the end: the effect's end value.
  const seen = await frame.evaluate(() => window.seen);
  assert.ok(seen.length > 2, `frames seen: ${seen}`);
  assert.ok(seen[0] < 0.5, `the first frame is near the start: ${seen[0]}`);
  assert.equal(seen.at(-1), 1);
  assert.ok(seen.every((value, i) => i === 0 || value >= seen[i - 1]), `played once, never over again: ${seen}`);
  const look = await frame.evaluate(() => ({
    rulers: getComputedStyle(document.querySelector('#ruler-h')).display,
    overlay: getComputedStyle(document.querySelector('#overlay')).display,
    board: document.querySelector('#board').getBoundingClientRect().width,
  }));
  assert.equal(look.rulers, 'none');
  assert.equal(look.overlay, 'none');
  // 800 × 450 in a 900 × 600 frame with 20 pixels of room: 860 wide.
  assert.ok(Math.abs(look.board - 860) <= 1, `fitted board width ${look.board}`);
  // Nothing on it answers the pointer or the keys.
  const before = await count(page);
  await page.mouse.click(160 + 20 * 1.075, 140 + 20 * 1.075);
  await page.keyboard.press('Delete');
  await page.evaluate(() => window.send({ flushCanvas: 'after-clicks' }));
  await waitForMessage(page, (m) => m.flushedCanvas === 'after-clicks', before);
  // (The frame taking the focus is only bookkeeping.)
  const sent = (await messagesFrom(page, before)).filter((m) => !('canvasFocus' in m));
  assert.deepEqual(sent, [{ flushedCanvas: 'after-clicks' }]);
  await page.close();
});

test('a stage that was editing turns into a preview: the selection loses its handles', async () => {
  const { page, frame } = await openStage(browser, served, SELECTED);
  assert.ok(await frame.evaluate(() => document.querySelector('#overlay').children.length > 0), 'the selected box has handles first');
  const from = await count(page);
  await page.evaluate((e) => window.send({ effectPreview: e }), entry);
  await waitForMessage(page, (m) => m.effectPreviewDone === true, from);
  assert.equal(await frame.evaluate(() => getComputedStyle(document.querySelector('#overlay')).display), 'none');
  // A new page attaching is answered as every page is.
  const again = await count(page);
  await page.evaluate(() => window.attach());
  assert.deepEqual(await waitForMessage(page, (m) => m.ready === true, again), { ready: true });
  await page.close();
});

test('an entry the stage cannot draw is reported, never done', async () => {
  for (const [name, bad] of [
    ['no entry', null],
    ['no scene', { containerW: 800, containerH: 450 }],
    ['a scene without a timeline', { ...entry, scene: { ...entry.scene, timelines: [] } }],
  ]) {
    const { page } = await openStage(browser, served);
    const from = await count(page);
    await page.evaluate((e) => window.send({ effectPreview: e }), bad);
    const answer = await waitForMessage(page, (m) => 'error' in m || 'effectPreviewDone' in m, from);
    assert.deepEqual(answer, { error: 'The effect preview cannot be shown' }, name);
    await page.close();
  }
});
