// The stage's scene at zoom 1, rulers off and nothing selected, looks as
// the exported page of the same scene at the same time (pixelmatch
// threshold 0.1, at most 0.5 % of the pixels apart).

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';
import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';

import { frames, launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { withPage } from '../support/page_case.mjs';
import { animation, box, project, scene, timeline, track } from '../support/project.mjs';
import { flushed, openStage, serveStage } from '../support/stage_page.mjs';

const STROKE = { style: 1, width: 4, color: -16777216, joinType: 0, capType: 0, drawingMode: 0 };

function pictureProject() {
  const shape = (id, type, l, t) => box(id, { l, t, w: 140, h: 100, values: { border: STROKE, autoshapeType: type } });
  const shapes = [shape(2, 21, 40, 40), { ...shape(3, 82, 220, 40), type: 9 }, { ...shape(4, 56, 400, 60), type: 9 }];
  shapes[0].type = 9;
  const turned = box(5, { l: 560, t: 200, w: 160, h: 60, color: -16744448, values: { transform: { rotate: 20, originX: 0.5, originY: 0.5 } } });
  const moving = box(6, { l: 40, t: 260, w: 100, h: 80, color: -65536 });
  const animations = [animation(6, [track(0, 'px', [[0, 40], [1000, 440]], 0), track(14, '%', [[0, 1], [1000, 0.4]], 0)])];
  return project([scene(1, [...shapes, turned, moving], { color: -2039584, timelines: [timeline({ duration: 1000, animations })] })], { width: 800, height: 450 });
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the stage draws the scene as the exported page does', async () => {
  const document = pictureProject();
  const served = await serveStage(canvasDocument(document));
  let stagePicture;
  try {
    const { page, frame } = await openStage(browser, served, { time: 500, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 1, pathKeyed: false, scene: 1 });
    await page.evaluate(() => window.send({ canvasView: { factor: 1, fit: false, rulers: false, snap: true } }));
    await flushed(page);
    await frame.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    stagePicture = PNG.sync.read(await frame.locator('#scene-host .ks-top').screenshot());
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await served.close();
  }
  let pagePicture;
  await withPage(
    browser,
    'stage-picture',
    async ({ page }) => {
      await opened(page);
      await sampleAt(page, 500);
      await frames(page, 2);
      pagePicture = PNG.sync.read(await (await page.$('.ks-top')).screenshot());
    },
    { document },
  );
  assert.deepEqual([stagePicture.width, stagePicture.height], [pagePicture.width, pagePicture.height]);
  const { width, height } = stagePicture;
  const differing = pixelmatch(stagePicture.data, pagePicture.data, null, width, height, { threshold: 0.1 });
  assert.ok(differing <= width * height * 0.005, `${differing} of ${width * height} pixels differ`);
  // The moving box is half way on both: the pictures are not blank alike.
  const at = (png, x, y) => Array.from(png.data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
  assert.deepEqual(at(stagePicture, 290, 300), at(pagePicture, 290, 300));
  assert.notDeepEqual(at(stagePicture, 290, 300), at(stagePicture, 60, 300));
});
