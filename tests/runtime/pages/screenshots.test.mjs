// Reviewed screenshots: the 42 AutoShapes, freeform lines with arrow
// heads 1 to 5 at sizes 0 and 8, and radial gradients of both shapes and
// the four sizes on boxes and on shapes, drawn by the page and compared with the
// stored picture (pixelmatch). KESMO_UPDATE_SCREENSHOTS=1 writes the
// picture anew, to be looked at before it is committed.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';

import { launchBrowser, opened } from '../support/browser.mjs';
import { FIXTURES, withPage } from '../support/page_case.mjs';
import { project, scene } from '../support/project.mjs';
import { SHAPE_TYPES } from '../../../web/runtime/player/shapes.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

const STROKE = { style: 1, width: 2, color: -16777216, joinType: 0, capType: 0, drawingMode: 0 };

function shape(id, type, l, t) {
  return {
    id,
    type: 9,
    name: `Shape ${type}`,
    respProps: [
      {
        hLayoutId: 0,
        vLayoutId: 0,
        values: {
          path: { l, t, w: 70, h: 50, unitX: 0, unitY: 0, unitW: 0, unitH: 0, coordinateType: 0 },
          border: STROKE,
          background: { fillStyle: 1, solidColor: -13668389 },
          autoshapeType: type,
        },
      },
    ],
  };
}

// A straight freeform line across its box.
function line(id, l, t) {
  return {
    id,
    type: 11,
    name: 'Line',
    respProps: [
      {
        hLayoutId: 0,
        vLayoutId: 0,
        values: {
          path: { l, t, w: 120, h: 20, unitX: 0, unitY: 0, unitW: 0, unitH: 0, coordinateType: 0 },
          border: { ...STROKE, width: 3 },
          background: { fillStyle: 0 },
          autoshapeType: 593,
          bzpath: {
            pathW: 120,
            pathH: 20,
            points: [
              { x: 0, y: 10, x1: 0, y1: 10, x2: 0, y2: 10, startpoint: true },
              { x: 120, y: 10, x1: 120, y1: 10, x2: 120, y2: 10 },
            ],
          },
        },
      },
    ],
  };
}

// Compares the first scene's picture with the reviewed one of
// tests/fixtures/runtime/<name>/expected.png (or writes it anew).
async function matchesReviewed(page, name) {
  const stage = await page.$('.ks-scene');
  const actual = PNG.sync.read(await stage.screenshot());
  const file = path.join(FIXTURES, name, 'expected.png');
  if (process.env.KESMO_UPDATE_SCREENSHOTS === '1') {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, PNG.sync.write(actual));
    return;
  }
  const expected = PNG.sync.read(fs.readFileSync(file));
  assert.deepEqual([actual.width, actual.height], [expected.width, expected.height]);
  const diff = new PNG({ width: actual.width, height: actual.height });
  const differing = pixelmatch(actual.data, expected.data, diff.data, actual.width, actual.height, { threshold: 0.1 });
  assert.ok(differing <= 50, `${name}: ${differing} pixels differ from the reviewed picture`);
}

const ARROWS = [1, 2, 3, 4, 5].flatMap((type) => [0, 8].map((size) => [type, size]));

test('the AutoShapes and arrow heads look as reviewed', async () => {
  const shapes = SHAPE_TYPES.map((type, i) => shape(2 + i, type, 10 + (i % 8) * 90, 10 + Math.floor(i / 8) * 70));
  const lines = ARROWS.map((_, i) => line(100 + i, 10 + (i % 2) * 160, 440 + Math.floor(i / 2) * 30));
  const document = project([scene(1, [...shapes, ...lines])], { width: 740, height: 600 });
  const patch = (player) => {
    for (const record of player.scenes[0].elems) {
      if (record.id < 100) continue;
      const [type, size] = ARROWS[record.id - 100];
      const s = record.rp[0][2].s;
      s[2] = type;
      s[3] = size;
      s[4] = type;
      s[5] = size;
    }
  };
  await withPage(
    browser,
    'screenshots',
    async ({ page }) => {
      await opened(page);
      await matchesReviewed(page, 'shapes');
      assert.deepEqual(page.errors, []);
    },
    { document, patch, viewport: { width: 800, height: 700 } },
  );
});

test('radial gradients of every shape and size look as reviewed', async () => {
  // [shape, size] of every radial fill, centred off the middle so that the
  // sizes differ, once on a box and once on an ellipse.
  const forms = [0, 1].flatMap((form) => [0, 1, 2, 3].map((size) => [form, size]));
  const boxes = forms.map((_, i) => ({ ...shape(2 + i, 21, 10 + i * 90, 10), type: 5 }));
  const ellipses = forms.map((_, i) => shape(20 + i, 21, 10 + i * 90, 80));
  const document = project([scene(1, [...boxes, ...ellipses])], { width: 740, height: 140 });
  const patch = (player) => {
    for (const record of player.scenes[0].elems) {
      const [form, size] = forms[record.id < 20 ? record.id - 2 : record.id - 20];
      record.rp[0][2].f = [2, 1, 30, 35, [[0, 255, 220, 0, 255], [60, 200, 0, 60, 255], [100, 20, 20, 120, 255]], form, size];
    }
  };
  await withPage(
    browser,
    'radial',
    async ({ page }) => {
      await opened(page);
      await matchesReviewed(page, 'radial');
      assert.deepEqual(page.errors, []);
    },
    { document, patch, viewport: { width: 800, height: 300 } },
  );
});

test('a partial line draws its share of the outline, from the end when negative', async () => {
  // Red outlines of one ellipse: whole, its first quarter, its last quarter.
  const parts = [null, 25, -25];
  const ellipses = parts.map((part, i) => {
    const element = shape(2 + i, 21, 10 + i * 120, 10);
    element.respProps[0].values.background = { fillStyle: 0 };
    element.respProps[0].values.border = { ...STROKE, width: 6, color: -65536, ...(part === null ? {} : { drawingMode: 1, lineLength: part }) };
    return element;
  });
  await withPage(
    browser,
    'partial-line',
    async ({ page }) => {
      await opened(page);
      // The red pixels of each ellipse's box, as a mask.
      const masks = [];
      for (const id of [2, 3, 4]) {
        const picture = PNG.sync.read(await (await page.$(`.ks-element[data-id="${id}"]`)).screenshot());
        const mask = [];
        for (let i = 0; i < picture.data.length; i += 4) mask.push(picture.data[i] > 180 && picture.data[i + 1] < 90 && picture.data[i + 2] < 90);
        masks.push(mask);
      }
      const [whole, first, last] = masks.map((m) => m.filter(Boolean).length);
      assert.ok(whole > 200, `the whole outline is drawn (${whole} pixels)`);
      for (const [name, count] of [['first', first], ['last', last]]) {
        assert.ok(Math.abs(count / whole - 0.25) < 0.05, `the ${name} quarter has ${count} of ${whole} pixels`);
      }
      const shared = masks[1].filter((red, i) => red && masks[2][i]).length;
      assert.ok(shared < first * 0.1, `the first and the last quarter are apart (${shared} pixels shared)`);
      assert.deepEqual(page.errors, []);
    },
    { document: project([scene(1, ellipses)], { width: 400, height: 100 }) },
  );
});
