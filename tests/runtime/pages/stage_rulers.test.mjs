// The stage page's rulers and colours in Chromium: ticks and labels in stage
// units at their stage positions, following the zoom and the scroll; and the
// stage painted only in the theme it is sent, its pasteboard apart from it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { box, project, scene } from '../support/project.mjs';
import { flushed, openStage, serveStage } from '../support/stage_page.mjs';
import { paintPlan } from '../../../web/ui/shared/interface.js';
import { paintedOutsideTheme, probeColours, probeTheme } from '../../web/ui/theme_probe.mjs';

const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [[1, 0]], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  served = await serveStage(canvasDocument(project([scene(1, [box(1, { l: 100, t: 100, w: 120, h: 80 })])])));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

// Each ruler's labels as [stage value, text, where its tick is on the
// screen], with the board's corner and the zoom seen from its box.
async function scales(frame) {
  return frame.evaluate(() => {
    const board = document.getElementById('board-space').getBoundingClientRect();
    const read = (ruler, side) => [...document.querySelectorAll(`${ruler} .ruler-label`)].map((label) => {
      const tick = label.previousElementSibling.getBoundingClientRect();
      return [Number(label.dataset.value), label.textContent, tick[side]];
    });
    const zoom = board.width / 800;
    return { origin: [board.left, board.top], zoom, h: read('#ruler-h', 'left'), v: read('#ruler-v', 'top') };
  });
}

// Every label reads its stage value and sits where that value is on the
// stage; consecutive labels are `step` units apart.
function checkScale({ origin, zoom, h, v }, step) {
  for (const [axis, labels] of [[0, h], [1, v]]) {
    assert.ok(labels.length >= 3, `axis ${axis}: ${JSON.stringify(labels)}`);
    for (const [value, text, at] of labels) {
      assert.equal(text, String(value));
      assert.ok(Math.abs(at - (origin[axis] + value * zoom)) <= 1, `axis ${axis}: ${value} at ${at}, zoom ${zoom}, origin ${origin[axis]}`);
    }
    for (let i = 1; i < labels.length; i += 1) assert.equal(labels[i][0] - labels[i - 1][0], step);
  }
}

test('the rulers label stage units where they lie, and follow the zoom and the scroll', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const view = (factor) => page.evaluate((f) => window.send({ canvasView: { factor: f, fit: false, rulers: true, snap: true } }), factor);

  await view(1);
  await flushed(page);
  const one = await scales(frame);
  assert.equal(one.zoom, 1);
  checkScale(one, 50);
  assert.ok(one.h.some(([value]) => value === 0) && one.h.some(([value]) => value === 100));

  // Zoomed in, the labels stay stage units at twice the distance.
  await view(2);
  await flushed(page);
  const two = await scales(frame);
  assert.equal(two.zoom, 2);
  checkScale(two, 50);
  const hundred = two.h.find(([value]) => value === 100);
  assert.ok(Math.abs(hundred[2] - two.origin[0] - 200) <= 1);

  // Zoomed out, they are further apart in stage units.
  await view(0.5);
  await flushed(page);
  checkScale(await scales(frame), 100);

  // Scrolled, the labels run on from where the stage now lies.
  await view(2);
  await flushed(page);
  await frame.evaluate(() => {
    const viewport = document.getElementById('viewport');
    viewport.scrollLeft = 300;
    viewport.scrollTop = 200;
  });
  await frame.waitForFunction(() => Number(document.querySelector('#ruler-h .ruler-label')?.dataset.value) > 100);
  const scrolled = await scales(frame);
  checkScale(scrolled, 50);
  assert.ok(scrolled.v[0][0] > 50, JSON.stringify(scrolled.v[0]));

  // Without rulers there is nothing to draw on.
  await page.evaluate(() => window.send({ canvasView: { rulers: false } }));
  await flushed(page);
  assert.equal(await frame.locator('.ruler-tick').count(), 0);
  await page.close();
});

test('the stage paints only the colours of the theme it is sent', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const probe = probeTheme();
  // The roles as the document page sends them.
  await page.evaluate((theme) => window.send({ theme }), paintPlan(probe).canvas);
  await flushed(page);
  const found = await frame.evaluate(paintedOutsideTheme, [probeColours(probe), 'body', '#scene-host']);
  assert.deepEqual(found, []);
  // The pasteboard, the stage and the rulers each in their own role.
  const painted = await frame.evaluate(() => ['#stage-root', '#board', '#ruler-h'].map((selector) => getComputedStyle(document.querySelector(selector)).backgroundColor));
  const rgb = (role) => `rgb(${[1, 3, 5].map((at) => parseInt(probe.colors[role].slice(at, at + 2), 16)).join(', ')})`;
  assert.deepEqual(painted, [rgb('stage.pasteboard'), rgb('stage.background'), rgb('ruler.background')]);
  await page.close();
});
