// Element boxes on the stage against the model's placement
// (location_matrix): at time 0, at key times and at seeded times, every
// element's box on the page is the box of the outer corners the model
// gives, within half a pixel.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { askOracle } from '../support/oracle.mjs';
import { fixtureDocument, withPage } from '../support/page_case.mjs';
import { seeded } from '../support/random.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

function boundsOf(corners) {
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => c[1]);
  return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
}

// The page's boxes of every element of the first scene, relative to the
// scene's box, by element id.
async function pageBoxes(page) {
  return page.evaluate(() => {
    const scene = document.querySelector('.ks-slot[data-scene] > .ks-scene');
    const origin = scene.getBoundingClientRect();
    const boxes = {};
    for (const node of scene.querySelectorAll('.ks-element')) {
      const r = node.getBoundingClientRect();
      boxes[node.dataset.id] = { left: r.left - origin.left, top: r.top - origin.top, right: r.right - origin.left, bottom: r.bottom - origin.top };
    }
    return boxes;
  });
}

test('boxes follow the model at rest and while animated', async () => {
  const document = fixtureDocument('geometry');
  const random = seeded(3112);
  const times = [0, 500, 1000, 1500, 2000, ...[1, 2, 3].map(() => random.integer(1, 1999))];
  const { results } = askOracle({ task: 'geometry', document, scene_index: 0, layer: 'main', layout: [0, 0], times });
  await withPage(browser, 'geometry', async ({ page }) => {
    await opened(page);
    for (const [i, t] of times.entries()) {
      await sampleAt(page, t);
      const boxes = await pageBoxes(page);
      for (const { id, corners } of results[i]) {
        const expected = boundsOf(corners);
        const actual = boxes[id];
        assert.ok(actual, `element ${id} is on the page`);
        for (const side of ['left', 'top', 'right', 'bottom']) {
          assert.ok(Math.abs(actual[side] - expected[side]) <= 0.5, `element ${id} at ${t}: ${side} ${actual[side]} against ${expected[side]}`);
        }
      }
    }
    assert.deepEqual(page.errors, []);
  });
});
