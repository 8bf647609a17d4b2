// Transforms on the page against the model: with 3D transforms in the
// scene, every element's computed transform equals the model's matrix
// within 1e-3; along a motion path an auto-oriented element turns with
// the route while its twin without the marker does not.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { askOracle } from '../support/oracle.mjs';
import { withPage } from '../support/page_case.mjs';
import { animation, box, project, scene, timeline, track } from '../support/project.mjs';
import { seeded } from '../support/random.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// The computed transform as a column-major 4 × 4 ("none" is the identity).
async function computedMatrices(page, ids) {
  const texts = await page.evaluate((list) => list.map((id) => getComputedStyle(document.querySelector(`.ks-element[data-id="${id}"]`)).transform), ids);
  return texts.map((text) => {
    if (text === 'none') return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
    const values = text.slice(text.indexOf('(') + 1, -1).split(',').map(Number);
    if (text.startsWith('matrix3d')) return values;
    const [a, b, c, d, e, f] = values;
    return [a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, e, f, 0, 1];
  });
}

const transformed = (id, transform, options = {}) => {
  const element = box(id, options);
  element.respProps[0].values.transform = transform;
  return element;
};

function threeDimensional() {
  const children = [
    transformed(2, { rotateX: 30, rotateY: -20, translateZ: 40, originX: 0.5, originY: 0.5 }, { l: 40, t: 40 }),
    transformed(3, { rotate: 15, scaleX: 1.2, scaleY: 0.9, scaleZ: 2, translateX: 12, translateY: -6, translateZ: -30 }, { l: 200, t: 40 }),
    transformed(4, { skewX: 12, skewY: -8, rotateY: 50, originX: 0, originY: 1 }, { l: 40, t: 200 }),
    transformed(5, { originX: 0.5, originY: 0.5 }, { l: 240, t: 220 }),
  ];
  const animations = [
    animation(5, [track(87, 'deg', [[0, 0], [1000, 60], [2000, -40]], 3), track(88, 'deg', [[0, 10], [2000, 80]], 34), track(86, 'px', [[0, 0], [2000, 120]], 2)]),
    animation(2, [track(11, 'deg', [[500, 0], [1500, 90]], 0)]),
  ];
  return project([scene(1, children, { timelines: [timeline({ duration: 2000, animations })] })]);
}

test('3D transforms equal the model within 1e-3', async () => {
  const document = threeDimensional();
  const player = askOracle({ task: 'export', document });
  assert.equal(player.scenes[0].t3d, true, 'the export marks the scene as 3D');
  const random = seeded(3115);
  const times = [0, 500, 1000, 1500, 2000, ...[1, 2, 3].map(() => random.integer(1, 1999))];
  const { results } = askOracle({ task: 'geometry', document, scene_index: 0, layer: 'main', layout: [0, 0], times });
  await withPage(
    browser,
    'three-d',
    async ({ page }) => {
      await opened(page);
      for (const [i, t] of times.entries()) {
        await sampleAt(page, t);
        const actual = await computedMatrices(page, results[i].map((r) => r.id));
        results[i].forEach(({ id, matrix }, j) => {
          matrix.forEach((want, k) => {
            assert.ok(Math.abs(actual[j][k] - want) <= 1e-3, `element ${id} at ${t}: entry ${k} is ${actual[j][k]}, the model's ${want}`);
          });
        });
      }
      assert.deepEqual(page.errors, []);
    },
    { document },
  );
});

// A curved route (channel 6 with a motion path) for two boxes, one of them
// oriented along it.
function oriented() {
  const anchor = (time, x, y, x1 = x, y1 = y, x2 = x, y2 = y) => ({ time, x, y, x1, y1, x2, y2 });
  const key = (time, x, y) => ({ time, value: { x, y }, valueMinus: { x, y } });
  const route = {
    type: 6,
    unit: '',
    keyValues: [key(0, 50, 300), key(1000, 300, 100), key(2000, 600, 300)],
    keyframeSegments: [
      { hasTransition: true, easingCurve: 3 },
      { hasTransition: true, easingCurve: 0 },
    ],
    motionPath: { points: [anchor(0, 50, 300, 50, 300, 80, 100), anchor(1000, 300, 100, 200, 60, 420, 140), anchor(2000, 600, 300, 640, 200)] },
  };
  const animations = [{ ...animation(2, [route]), auto_orient: true }, animation(3, [structuredClone(route)])];
  return { document: project([scene(1, [box(2, { w: 40, h: 20 }), box(3, { w: 40, h: 20 })], { timelines: [timeline({ duration: 2000, animations })] })]), route };
}

test('an auto-oriented element turns with its route; without the marker it does not', async () => {
  const { document, route } = oriented();
  const times = [100, 400, 999, 1000, 1300, 1700, 1990];
  // The route's direction from the model's points a millisecond either side.
  const around = times.flatMap((t) => [t - 1, t + 1]);
  const [{ points }] = askOracle({ task: 'motion', tracks: [{ track: route, times: around }] }).results;
  await withPage(
    browser,
    'auto-orient',
    async ({ page }) => {
      await opened(page);
      for (const [i, t] of times.entries()) {
        await sampleAt(page, t);
        const [turned, plain] = await computedMatrices(page, [2, 3]);
        const [a, b] = [points[2 * i], points[2 * i + 1]];
        const want = (Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI;
        const angle = (Math.atan2(turned[1], turned[0]) * 180) / Math.PI;
        const off = Math.abs(((angle - want + 540) % 360) - 180);
        assert.ok(off <= 0.5, `at ${t} the oriented box is at ${angle}°, the route at ${want}°`);
        assert.ok(Math.abs(plain[1]) <= 1e-9 && Math.abs(plain[0] - 1) <= 1e-9, `at ${t} the plain box does not turn (${plain})`);
      }
      assert.deepEqual(page.errors, []);
    },
    { document },
  );
});
