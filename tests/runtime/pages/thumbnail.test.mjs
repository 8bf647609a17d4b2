// The thumbnail page of the stage folder: a scene drawn at a time as the
// exported page draws it, fitted to its frame from the top-left, reported
// in its title and to its parent once its images are in; a scene that
// cannot be read reports nothing.

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';
import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';

import { frames, launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { withPage } from '../support/page_case.mjs';
import { animation, box, project, scene, timeline, track } from '../support/project.mjs';
import { serveStage } from '../support/stage_page.mjs';

// Scene 7 (the first, which the exported page starts on): a still box and
// one moving across in 2 s; scene 3 after it.
function thumbnailProject() {
  const still = box(2, { l: 40, t: 40, w: 160, h: 100, color: -16744448 });
  const moving = box(3, { l: 40, t: 260, w: 100, h: 80, color: -65536 });
  const animations = [animation(3, [track(0, 'px', [[0, 40], [2000, 640]], 0)])];
  return project([
    scene(7, [still, moving], { color: -2039584, timelines: [timeline({ duration: 2000, animations })] }),
    scene(3, [box(4, { l: 0, t: 0, w: 50, h: 50 })]),
  ], { width: 800, height: 450 });
}

// A 20 × 20 opaque blue PNG.
function bluePng() {
  const png = new PNG({ width: 20, height: 20 });
  for (let i = 0; i < png.data.length; i += 4) png.data.set([0, 0, 255, 255], i);
  return PNG.sync.write(png);
}

// The entries with an image element of that PNG on scene 7.
function withImage(entries) {
  return entries.map((entry) => {
    if (entry.scene.id !== 7) return entry;
    const image = { id: 90, n: 'Photo', k: 0, rs: 50, it: 1, r: [600, 20, 100, 100, 0], f: [0], fe: [0, 0, 100, 100, 100, 0, 0, 0], l: ['none'], selected: false, locked: false, visible: true, aspectRatioLocked: false };
    return { ...entry, resources: [[50, 0, 'photo', 'resources/photo.png']], scene: { ...entry.scene, elems: [...entry.scene.elems, image] } };
  });
}

let browser;
let entries;
before(async () => {
  browser = await launchBrowser();
  entries = canvasDocument(thumbnailProject());
});
after(async () => {
  await browser?.close();
});

const drawnTitle = (frame) => frame.waitForFunction(() => document.title.startsWith('welcome-thumbnail ') && document.title, null, { polling: 20 }).then((h) => h.jsonValue());
const postedDrawn = (page) => page.waitForFunction(() => window.posted.find((m) => m && m.thumbnailDrawn), null, { polling: 20 }).then((h) => h.jsonValue());

test('a scene at a time is drawn as the exported page draws it, and reported to the parent and in the title', async () => {
  const served = await serveStage(entries, { policy: true, frame: 'thumbnail.html?revision=3&time=1500#7', size: [800, 450] });
  let picture;
  try {
    const page = await browser.page();
    await page.goto(served.hostUrl);
    const frame = page.frame({ url: /thumbnail\.html/ });
    const posted = await postedDrawn(page);
    assert.deepEqual(posted, { thumbnailDrawn: { scene: 7, width: 800, height: 450 } });
    assert.equal(await drawnTitle(frame), 'welcome-thumbnail 7 800 450');
    picture = PNG.sync.read(await page.locator('#canvas-frame').screenshot());
    assert.deepEqual(page.errors, []);
    assert.deepEqual(page.messages.filter((m) => m.type === 'error'), []);
    assert.ok(served.state.requests.includes('scene-7.json'));
    assert.ok(!served.state.requests.includes('scenes.json'), 'only the one scene is fetched');
    await page.close();
  } finally {
    await served.close();
  }
  let exported;
  await withPage(browser, 'thumbnail-picture', async ({ page }) => {
    await opened(page);
    await sampleAt(page, 1500);
    await frames(page, 2);
    exported = PNG.sync.read(await (await page.$('.ks-top')).screenshot());
  }, { document: thumbnailProject() });
  assert.deepEqual([picture.width, picture.height], [exported.width, exported.height]);
  const { width, height } = picture;
  const differing = pixelmatch(picture.data, exported.data, null, width, height, { threshold: 0.1 });
  assert.ok(differing <= width * height * 0.005, `${differing} of ${width * height} pixels differ`);
  // At 1500 ms the moving box is three quarters of the way: x 490 to 590.
  const at = (png, x, y) => Array.from(png.data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
  assert.deepEqual(at(picture, 540, 300), [255, 0, 0]);
  assert.notDeepEqual(at(picture, 90, 300), [255, 0, 0]);
});

// A square 400 × 400 project: in the 480 × 270 welcome view it is drawn
// 270 × 270 at the left, its image at (300, 20) 80 × 80 scaled by 0.675.
function squareEntries() {
  const document = project([scene(7, [box(2, { l: 0, t: 300, w: 400, h: 100, color: -16744448 })], { color: -1 })], { width: 400, height: 400 });
  return withImage(canvasDocument(document)).map((entry) => {
    const elems = entry.scene.elems.map((e) => (e.id === 90 ? { ...e, r: [300, 20, 80, 80, 0] } : e));
    return { ...entry, scene: { ...entry.scene, elems } };
  });
}

test('the welcome picture is drawn from the top-left within 480 × 270, once a late image is in', async () => {
  const served = await serveStage(squareEntries(), { policy: true });
  served.state.answers.set('resources/photo.png', { status: 200, body: bluePng(), type: 'image/png', delay: 500 });
  try {
    const page = await browser.page();
    await page.setViewportSize({ width: 480, height: 270 });
    await page.goto(`${served.stageOrigin}/thumbnail.html?welcome#7`);
    assert.equal(await drawnTitle(page), 'welcome-thumbnail 7 270 270');
    assert.deepEqual(served.state.answered, ['resources/photo.png'], 'the report waited for the image');
    const picture = PNG.sync.read(await page.screenshot());
    const at = (x, y) => Array.from(picture.data.subarray((y * 480 + x) * 4, (y * 480 + x) * 4 + 3));
    assert.deepEqual(at(229, 40), [0, 0, 255], 'the late image is in the picture');
    assert.deepEqual(at(135, 250), [0, 128, 0], 'the bottom box, scaled');
    assert.notDeepEqual(at(400, 250), [0, 128, 0], 'nothing drawn right of the scene');
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await served.close();
  }
});

test('a scene that cannot be read reports nothing and throws nothing', async () => {
  const rows = [
    { name: 'an unknown scene', hash: '#99', request: 'scene-99.json' },
    { name: 'a scene answering 404', hash: '#7', request: 'scene-7.json', answer: { status: 404, body: '' } },
    { name: 'a scene that is not JSON', hash: '#7', request: 'scene-7.json', answer: { status: 200, body: '{"scene": {"id": 7' } },
    { name: 'another scene\'s entry', hash: '#7', request: 'scene-7.json', answer: { status: 200, body: JSON.stringify(entries[1]) } },
  ];
  for (const row of rows) {
    await test(row.name, async () => {
      const served = await serveStage(entries, { frame: `thumbnail.html${row.hash}`, size: [320, 180] });
      if (row.answer) served.state.answers.set(row.request, row.answer);
      try {
        const page = await browser.page();
        await page.goto(served.hostUrl);
        const frame = page.frame({ url: /thumbnail\.html/ });
        await page.waitForFunction(() => true);
        await waitFor(() => served.state.requests.includes(row.request));
        // Give the page a few frames to act on the answer.
        await frame.evaluate(() => new Promise((resolve) => {
          let left = 10;
          const next = () => (--left === 0 ? resolve() : requestAnimationFrame(next));
          requestAnimationFrame(next);
        }));
        assert.equal(await frame.evaluate(() => document.title), 'Thumbnail');
        assert.deepEqual(await page.evaluate(() => window.posted), []);
        assert.deepEqual(page.errors, []);
        await page.close();
      } finally {
        await served.close();
      }
    });
  }
});

async function waitFor(check) {
  while (!check()) await new Promise((resolve) => setImmediate(resolve));
}
