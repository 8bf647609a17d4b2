// Reviewed screenshots: the 42 AutoShapes, and freeform lines with arrow
// heads 1 to 5 at sizes 0 and 8, drawn by the page and compared with the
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
      const stage = await page.$('.ks-scene');
      const actual = PNG.sync.read(await stage.screenshot());
      const file = path.join(FIXTURES, 'shapes', 'expected.png');
      if (process.env.KESMO_UPDATE_SCREENSHOTS === '1') {
        fs.writeFileSync(file, PNG.sync.write(actual));
        return;
      }
      const expected = PNG.sync.read(fs.readFileSync(file));
      assert.deepEqual([actual.width, actual.height], [expected.width, expected.height]);
      const diff = new PNG({ width: actual.width, height: actual.height });
      const differing = pixelmatch(actual.data, expected.data, diff.data, actual.width, actual.height, { threshold: 0.1 });
      assert.ok(differing <= 50, `${differing} pixels differ from the reviewed picture`);
      assert.deepEqual(page.errors, []);
    },
    { document, patch, viewport: { width: 800, height: 700 } },
  );
});
