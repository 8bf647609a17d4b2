// Documents the player cannot play, or plays around: each fault is logged
// once, raises no page error and is not repeated while the page runs on.
// The document-wide faults leave the container empty; the others leave out
// only what they touch.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { frames, launchBrowser } from '../support/browser.mjs';
import { withPage } from '../support/page_case.mjs';
import { animation, box, opacity, project, scene, timeline } from '../support/project.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

const DOCUMENT = project([
  scene(1, [box(2), box(3, { l: 200 }), box(4, { l: 400 })], {
    timelines: [timeline({ animations: [animation(2, [opacity([[0, 0], [1000, 1]])])] })],
  }),
]);
const DATA = 'kesmo-studio.js';

// The element records of the first scene of a player document.
const elements = (player) => player.scenes[0].elems;

function nest(depth) {
  let record = { id: 900, k: 6, n: 'Level', rp: [], elems: [] };
  for (let i = 1; i < depth; i++) record = { id: 900 + i, k: 6, n: 'Level', rp: [], elems: [record] };
  return record;
}

const EMPTY = Symbol('draws nothing');
const cases = [
  { name: 'a missing data script', setup: ({ folder }) => fs.rmSync(path.join(folder, DATA)), error: `Cannot load the player document ${DATA}`, draws: EMPTY },
  { name: 'a data script that pushes nothing', dataScript: 'var nothing = 1;\n', error: `The player document ${DATA} did not load`, draws: EMPTY },
  { name: 'a data script that throws', dataScript: 'throw new Error("broken data");\n', error: `The player document ${DATA} did not load`, draws: EMPTY },
  { name: 'a newer format', patch: (p) => (p.mpv = 3), error: 'This document needs a newer player', draws: EMPTY },
  { name: 'no scenes', patch: (p) => delete p.scenes, error: 'The player document is damaged: scenes', draws: EMPTY },
  { name: 'an empty scene list', patch: (p) => (p.scenes = []), error: 'The player document is damaged: scenes', draws: EMPTY },
  { name: 'scenes that are no list', patch: (p) => (p.scenes = { 0: p.scenes[0] }), error: 'The player document is damaged: scenes', draws: EMPTY },
  { name: 'elements nested 600 deep', patch: (p) => elements(p).push(nest(600)), error: 'The player document is damaged: elements nest too deeply', draws: EMPTY },
  {
    name: 'no element with the container id',
    setup: ({ folder, file }) => {
      const page = path.join(folder, file);
      fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('<div id="stage"', '<div id="elsewhere"'));
    },
    error: 'No element with the id stage holds the player',
    draws: EMPTY,
  },
  { name: 'an unknown element kind', patch: (p) => (elements(p)[1].k = 10), warning: 'Unknown element kind 10', draws: ['2', '4'] },
  {
    name: 'a number channel with an object value',
    patch: (p) => (p.scenes[0].timelines[0].ra[0][2][0][1][0][1][0].s = { x: 1 }),
    warning: 'Animation of element 2 left out',
    draws: ['2', '3', '4'],
    // Drawn as it stands, not animated.
    check: (page) => page.evaluate(() => getComputedStyle(document.querySelector('.ks-element[data-id="2"]')).opacity),
    checked: '0',
  },
  {
    name: 'a missing image file',
    patch: (p) => {
      p.resources.push([9, 0, 'Gone', 'gone.png']);
      elements(p).push({ ...elements(p)[2], id: 50, k: 0, n: 'Image', rs: 9 }, { ...elements(p)[2], id: 51, k: 0, n: 'Image', rs: 9 });
    },
    warning: 'Cannot load resources/gone.png',
    draws: ['2', '3', '4', '50', '51'],
  },
  {
    name: 'an image naming no resource',
    patch: (p) => elements(p).push({ ...elements(p)[2], id: 52, k: 0, n: 'Image', rs: 77 }),
    warning: 'Cannot load resource 77',
    draws: ['2', '3', '4', '52'],
  },
];

for (const c of cases) {
  test(`bad input: ${c.name}`, async () => {
    await withPage(
      browser,
      'bad',
      async ({ page }) => {
        await page.waitForFunction((text) => window.__said?.includes(text), c.error ?? c.warning, { polling: 20 });
        await frames(page, 120);
        const own = page.messages.filter((m) => m.text === (c.error ?? c.warning));
        assert.deepEqual(own, [{ type: c.error ? 'error' : 'warning', text: c.error ?? c.warning }]);
        // Nothing else complains but the browser about a file it could not fetch.
        const others = page.messages.filter((m) => m !== own[0] && (m.type === 'error' || m.type === 'warning') && !m.text.startsWith('Failed to load resource'));
        assert.deepEqual(others, []);
        assert.deepEqual(page.errors, []);
        const drawn = await page.evaluate(() => {
          const container = document.querySelector('#stage, #elsewhere');
          return { children: container.children.length, ids: [...container.querySelectorAll('.ks-element')].map((n) => n.dataset.id) };
        });
        if (c.draws === EMPTY) assert.equal(drawn.children, 0);
        else assert.deepEqual(drawn.ids.sort(), c.draws);
        if (c.check) assert.equal(await c.check(page), c.checked);
      },
      {
        document: DOCUMENT,
        clock: true,
        patch: c.patch,
        dataScript: c.dataScript,
        setup: async (context) => {
          await context.page.addInitScript(() => {
            window.__said = [];
            for (const level of ['warn', 'error']) {
              const write = console[level].bind(console);
              console[level] = (...args) => {
                window.__said.push(args.join(' '));
                write(...args);
              };
            }
          });
          if (c.setup) await c.setup(context);
        },
      },
    );
  });
}
