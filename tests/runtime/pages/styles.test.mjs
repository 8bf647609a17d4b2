// The style groups of a record as the page computes them: each row sets
// groups on one element of the player document and names the computed
// CSS the element (or its text block) must show.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, opened } from '../support/browser.mjs';
import { withPage } from '../support/page_case.mjs';
import { box, project, scene } from '../support/project.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

const ROWS = [
  ['a solid fill', 5, { f: [1, 10, 20, 30, 128] }, { 'background-color': 'rgba(10, 20, 30, 0.5)' }],
  ['a linear gradient', 5, { f: [2, 0, 90, [[0, 255, 0, 0, 255], [100, 0, 0, 255, 255]]] }, { 'background-image': 'linear-gradient(90deg, rgb(255, 0, 0) 0%, rgb(0, 0, 255) 100%)' }],
  ['a radial gradient', 5, { f: [2, 1, 25, 75, [[0, 255, 0, 0, 255], [100, 0, 0, 255, 255]], 0, 0] }, { 'background-image': 'radial-gradient(circle closest-side at 25% 75%, rgb(255, 0, 0) 0%, rgb(0, 0, 255) 100%)' }],
  ...['stretch', 'center', 'fit', 'tile', 'fill'].map((fit, type) => [
    `an image fill: ${fit}`,
    5,
    { f: [3, 9, type, 10, 10] },
    {
      'background-image': /url\(".*\/resources\/pic\.png"\)/,
      'background-size': ['100% 100%', '10px 10px', 'contain', '10px 10px', 'cover'][type],
      'background-repeat': type === 3 ? 'repeat' : 'no-repeat',
    },
  ]),
  ['no fill', 5, { f: [0] }, { 'background-color': 'rgba(0, 0, 0, 0)', 'background-image': 'none' }],
  ['a dashed border', 5, { l: ['dashed', 3, 0, 128, 0, 255] }, { 'border-top-style': 'dashed', 'border-top-width': '3px', 'border-top-color': 'rgb(0, 128, 0)' }],
  ['a custom dash on a box', 5, { l: ['6,2', 2, 0, 0, 0, 255] }, { 'border-top-style': 'dashed', 'border-top-width': '2px' }],
  ['corner radii', 5, { lr: [4, '10%', 0, 8] }, { 'border-top-left-radius': '4px', 'border-top-right-radius': '10%', 'border-bottom-right-radius': '8px', 'border-bottom-left-radius': '0px' }],
  ['filters', 5, { fe: [10, 90, 120, 80, 150, 20, 30, 2] }, { filter: 'invert(0.1) hue-rotate(90deg) contrast(1.2) brightness(0.8) saturate(1.5) sepia(0.2) grayscale(0.3) blur(2px)' }],
  ['a shadow on a box', 5, { sh: [4, 0, 10, 0, 0, 0, 255] }, { 'box-shadow': 'rgb(0, 0, 0) 10px 0px 4px 0px' }],
  ['a shadow on a shape', 11, { s: [1], sh: [4, 90, 10, 0, 0, 0, 255] }, { filter: 'drop-shadow(rgb(0, 0, 0) 0px 10px 4px)', 'box-shadow': 'none' }],
  ['half opacity', 5, { o: 50 }, { opacity: '0.5' }],
  ['a hidden element', 5, { d: 0 }, { visibility: 'hidden' }],
  ['overflow hidden', 5, { of: 1 }, { 'overflow-x': 'hidden', 'overflow-y': 'hidden' }],
  ['overflow scroll', 5, { of: 2 }, { 'overflow-x': 'scroll' }],
  ['a rectangle clip', 5, { wc: [1, 5, 10, 15, 20] }, { 'clip-path': 'inset(5px 10px 15px 20px)' }],
  ['a circle clip', 5, { wc: [2, 20] }, { 'clip-path': 'circle(20px at 50% 50%)' }],
  ['a cursor', 5, { c: 'pointer' }, { cursor: 'pointer' }],
  [
    'text with generic fonts unquoted',
    4,
    { txt: ['<p>Hi</p>', "'Lato', sans-serif", 18, [255, 0, 0, 255], null, 'bold', 1, 1, 0, 4, 32, 150, 0, 2, 1] },
    { text: { 'font-family': 'Lato, sans-serif', 'font-size': '18px', color: 'rgb(255, 0, 0)', 'font-weight': '700', 'font-style': 'italic', 'text-decoration-line': 'underline', 'text-align': 'center', 'line-height': '27px', 'word-spacing': '2px', 'letter-spacing': '1px' } },
  ],
];

test('each style group shows as its computed CSS', async () => {
  const document = project([scene(1, ROWS.map((row, i) => box(10 + i, { l: 10, t: 10 + i * 20, w: 100, h: 40 })))]);
  const patch = (player) => {
    player.scenes[0].elems.forEach((record, i) => {
      const [, kind, groups] = ROWS[i];
      record.k = kind;
      Object.assign(record.rp[0][2], groups);
      if (!('f' in groups)) delete record.rp[0][2].f;
    });
    player.resources.push([9, 0, 'Picture', 'pic.png']);
  };
  const writePicture = ({ folder }) => {
    fs.mkdirSync(path.join(folder, 'resources'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'resources', 'pic.png'), PNG);
  };
  await withPage(
    browser,
    'styles',
    async ({ page }) => {
      await opened(page);
      for (const [i, [name, , , want]] of ROWS.entries()) {
        const actual = await page.evaluate(
          ({ id, want }) => {
            const node = document.querySelector(`.ks-element[data-id="${id}"]`);
            const read = (element, props) => Object.fromEntries(Object.keys(props).map((p) => [p, getComputedStyle(element).getPropertyValue(p)]));
            const { text, ...own } = want;
            const out = read(node, own);
            if (text) out.text = read(node.querySelector('.ks-text') ?? node, text);
            return out;
          },
          { id: 10 + i, want },
        );
        for (const [property, value] of Object.entries(want)) {
          if (value instanceof RegExp) {
            assert.match(actual[property], value, name);
            actual[property] = want[property];
          }
        }
        assert.deepEqual(actual, want, name);
      }
      assert.deepEqual(page.errors, []);
    },
    { document, patch, setup: writePicture },
  );
});

test("a layout's resets give its groups their defaults over the base layout's values", async () => {
  // The base layout sets every group that a layout may reset; layout 1
  // (600 px and wider) resets them all.
  const base = { t: [[0, 0, 20]], sh: [4, 0, 10, 0, 0, 0, 255], wc: [2, 20], o: 50, of: 1, d: 0, cl: 'special', tb: 3, c: 'pointer', tl: 'Tip' };
  const element = box(2, { w: 100, h: 60 });
  element.respProps.push({ ...box(2, { w: 100, h: 60 }).respProps[0], hLayoutId: 1 });
  const s = scene(1, [element]);
  s.respProps.push({ ...s.respProps[0], hLayoutId: 1 });
  const document = project([s], { layoutBreakpoints: { h: [[0, 0], [1, 600]], v: [[0, 0]] } });
  const patch = (player) => {
    const rp = player.scenes[0].elems[0].rp;
    Object.assign(rp[0][2], base);
    const wide = rp.find((entry) => entry[0] === 1);
    if (wide) wide[2] = { or: Object.keys(base) };
    else rp.push([1, 0, { or: Object.keys(base) }]);
  };
  const read = (page) =>
    page.evaluate(() => {
      const node = document.querySelector('.ks-element[data-id="2"]');
      const style = getComputedStyle(node);
      return {
        transform: style.transform,
        shadow: style.boxShadow,
        clip: style.clipPath,
        opacity: style.opacity,
        overflow: style.overflowX,
        visibility: style.visibility,
        special: node.classList.contains('special'),
        tabindex: node.getAttribute('tabindex'),
        cursor: style.cursor,
        title: node.getAttribute('title'),
      };
    });
  const defaults = { transform: 'none', shadow: 'none', clip: 'none', opacity: '1', overflow: 'visible', visibility: 'visible', special: false, tabindex: null, cursor: 'auto', title: null };
  await withPage(
    browser,
    'resets',
    async ({ page }) => {
      await opened(page);
      assert.deepEqual(await read(page), defaults);
      await page.setViewportSize({ width: 500, height: 700 });
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.ks-element[data-id="2"]')).opacity === '0.5');
      const narrow = await read(page);
      assert.match(narrow.transform, /^matrix\(0\.93/);
      assert.deepEqual(
        { ...narrow, transform: null },
        { transform: null, shadow: 'rgb(0, 0, 0) 10px 0px 4px 0px', clip: 'circle(20px at 50% 50%)', opacity: '0.5', overflow: 'hidden', visibility: 'hidden', special: true, tabindex: '3', cursor: 'pointer', title: 'Tip' },
      );
      assert.deepEqual(page.errors, []);
    },
    { document, patch },
  );
});
