// Symbols laid out in their instance boxes: the content placed by the
// symbol's autofit and alignment, and its layout chosen by the instance's
// size with the symbol's own breakpoints.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { withPage } from '../support/page_case.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// A symbol whose 200 × 100 stage is filled by box 2, in 400 × 400
// instances: where the box lands shows how the content is placed.
function placedStage(align, autofit) {
  const inside = scene(1, [box(2, { w: 200, h: 100 })], { name: 'Inside', timelines: [timeline({ duration: 1000 })] });
  inside.respProps[0].values.path = { l: 0, t: 0, w: 200, h: 100, unitX: 0, unitY: 0, unitW: 0, unitH: 0, coordinateType: 0 };
  return { id: 1, type: 3, name: 'Stage', symbolData: { align, autofit, scenes: [inside] } };
}

test('symbol content is placed in the instance box by its autofit and alignment', async () => {
  // [align, autofit, the box's left, top, width, height in the instance]
  const rows = [
    [0, false, 0, 0, 200, 100],
    [4, false, 100, 0, 200, 100],
    [128, false, 0, 150, 200, 100],
    [132, false, 100, 150, 200, 100],
    [0, true, 0, 0, 400, 200],
    [132, true, 0, 100, 400, 200],
  ];
  for (const [align, autofit, ...want] of rows) {
    const document = project([scene(1, [{ ...box(10, { l: 20, t: 20, w: 400, h: 400 }), type: 7, resourceId: 1, autoplay: true }])], { resources: [placedStage(align, autofit)] });
    await withPage(
      browser,
      'symbol-placement',
      async ({ page }) => {
        await opened(page);
        await sampleAt(page, 0);
        const got = await page.evaluate(() => {
          const outer = document.querySelector('.ks-element[data-id="10"]').getBoundingClientRect();
          const inner = document.querySelector('.ks-element[data-id="10"] .ks-element[data-id="2"]').getBoundingClientRect();
          return [inner.left - outer.left, inner.top - outer.top, inner.width, inner.height];
        });
        got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= 0.5, `align ${align}, autofit ${autofit}: ${got} against ${want}`));
        assert.deepEqual(page.errors, []);
      },
      { document },
    );
  }
});

test('a symbol with breakpoints lays out by its instance size', async () => {
  // Layout 0: 50 px wide and red; layout 1 (instances 300 px and wider):
  // 150 px wide and green.
  const narrow = box(2, { w: 50, color: -65536 }).respProps[0];
  const wide = { ...box(2, { w: 150, color: -16711936, values: { inherit: [0, 2, 4, 5, 40, 50] } }).respProps[0], hLayoutId: 1 };
  const inside = scene(1, [{ ...box(2), respProps: [narrow, wide] }], { name: 'Inside', timelines: [timeline({ duration: 1000 })] });
  inside.respProps.push({ ...inside.respProps[0], hLayoutId: 1 });
  const symbol = { id: 1, type: 3, name: 'Responsive', symbolData: { align: 0, autofit: false, scenes: [inside], layoutBreakpoints: { h: [[0, 0], [1, 300]], v: [[0, 0]] } } };
  const instance = (id, t, w) => ({ ...box(id, { t, w, h: 100 }), type: 7, resourceId: 1, autoplay: true });
  const document = project([scene(1, [instance(10, 0, 200), instance(11, 150, 400)])], { resources: [symbol] });
  await withPage(
    browser,
    'symbol-breakpoints',
    async ({ page }) => {
      await opened(page);
      await sampleAt(page, 0);
      const looks = await page.evaluate(() =>
        [10, 11].map((id) => {
          const node = document.querySelector(`.ks-element[data-id="${id}"] .ks-element[data-id="2"]`);
          return [node.getBoundingClientRect().width, getComputedStyle(node).backgroundColor];
        }),
      );
      assert.deepEqual(looks, [
        [50, 'rgb(255, 0, 0)'],
        [150, 'rgb(0, 255, 0)'],
      ]);
      assert.deepEqual(page.errors, []);
    },
    { document },
  );
});
