// Outside content pasted on the stage in Chromium: SVG markup becomes
// freeform items at the paste point, or one image when vector images stay
// whole; anything else becomes a text. Pasted markup is read inertly:
// nothing in it runs on the stage, and HTML gives its plain text alone.

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';
import { count, flushed, openStage, serveStage } from '../support/stage_page.mjs';

const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 7, pathKeyed: false, scene: 1 };

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  served = await serveStage(canvasDocument(project([scene(1, [box(1)], { timelines: [timeline()] })])));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

// The stage's answer to one outside paste at (100, 50).
async function pasted(page, value, { freeform = true, scene = 1 } = {}) {
  const from = await count(page);
  await page.evaluate((r) => window.send({ externalPaste: r }), { scene, revision: 7, point: [100, 50], value, freeform });
  const answers = (await flushed(page, undefined, from)).filter((m) => 'externalPasteResult' in m);
  assert.ok(answers.length <= 1);
  return answers[0]?.externalPasteResult ?? null;
}

const SVG = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
  <defs><rect id="unused" width="5" height="5"/></defs>
  <path d="M0 0 L50 0 L50 50 Z" fill="#ff0000"/>
  <g transform="translate(10 20)"><rect x="0" y="0" width="30" height="40" fill="none" stroke="blue" stroke-width="2"/></g>
  <circle cx="100" cy="50" r="10" style="fill: rgb(0, 128, 0)"/>
</svg>`;

test('SVG with a path, a rect and a circle gives three freeform items at the point, with their paint', async () => {
  const { page } = await openStage(browser, served, SYNC);
  const result = await pasted(page, SVG);
  assert.equal(result.scene, 1);
  assert.equal(result.revision, 7);
  assert.equal(result.kind, 'shapes');
  const boxes = result.items.map(({ x, y, width, height }) => [x, y, width, height]);
  assert.deepEqual(boxes, [
    [100, 50, 50, 50],
    [110, 70, 30, 40],
    [190, 90, 20, 20],
  ]);
  const [path, rect, circle] = result.items;
  assert.deepEqual(path.path.points.map((p) => [p.x, p.y, p.startpoint, p.closepath]), [
    [0, 0, true, false],
    [50, 0, false, false],
    [50, 50, false, true],
  ]);
  assert.deepEqual([path.background, path.border], [{ fill: 'solid', color: '#ff0000' }, { style: 'none' }]);
  assert.deepEqual([rect.background, rect.border], [{ fill: 'none' }, { style: 'solid', width: 2, color: '#0000ff' }]);
  assert.deepEqual(circle.background, { fill: 'solid', color: '#008000' });
  // The circle is four curves, closed, its handles inside its box.
  assert.equal(circle.path.points.length, 4);
  assert.equal(circle.path.points.at(-1).closepath, true);
  assert.deepEqual([circle.path.path_width, circle.path.path_height], [20, 20]);
  await page.close();
});

test('kept whole, SVG is one image; unparsable SVG and plain text give a text at the point; another scene gets no answer', async () => {
  const { page } = await openStage(browser, served, SYNC);
  assert.deepEqual(await pasted(page, SVG, { freeform: false }), { scene: 1, revision: 7, kind: 'image', value: SVG });
  const broken = '<svg xmlns="http://www.w3.org/2000/svg"><rect width="10"</svg>';
  assert.deepEqual(await pasted(page, broken), { scene: 1, revision: 7, kind: 'text', value: broken, x: 100, y: 50 });
  assert.deepEqual(await pasted(page, 'Hello, 1 < 2'), { scene: 1, revision: 7, kind: 'text', value: 'Hello, 1 < 2', x: 100, y: 50 });
  // An SVG without any shape is kept as an image.
  assert.equal((await pasted(page, '<svg xmlns="http://www.w3.org/2000/svg"><text>hi</text></svg>')).kind, 'image');
  assert.equal(await pasted(page, SVG, { scene: 2 }), null);
  await page.close();
});

test('pasted markup runs nothing on the stage: HTML gives its text without scripts, handlers, script links or frames', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  await frame.evaluate(() => {
    window.ran = [];
    window.addEventListener('message', (e) => e.data?.ran && window.ran.push(e.data.ran));
  });
  const html = `<p>Hello <b>big</b></p><script>window.ran.push('script');parent.postMessage({ran:'script'},'*')</script>
<img src="x" onerror="window.ran.push('onerror')"><a href="javascript:window.ran.push('link')">world</a>
<iframe srcdoc="<script>parent.ran.push('iframe')</script>"></iframe>`;
  const text = await pasted(page, html);
  assert.equal(text.kind, 'text');
  assert.equal(text.value, 'Hello big\nworld');
  for (const bad of ['script', 'onerror', 'javascript', 'iframe', '<']) assert.ok(!text.value.includes(bad), bad);

  const svg = `<svg xmlns="http://www.w3.org/2000/svg" onload="window.ran.push('svg onload')"><script>window.ran.push('svg script')</script>
<rect width="10" height="10" onclick="window.ran.push('click')"/><foreignObject><iframe xmlns="http://www.w3.org/1999/xhtml" src="javascript:window.ran.push('frame')"/></foreignObject></svg>`;
  const shapes = await pasted(page, svg);
  assert.equal(shapes.kind, 'shapes');
  assert.equal(shapes.items.length, 1);
  // Nothing of the markup is in the items, which are numbers and colours.
  assert.ok(!JSON.stringify(shapes).match(/script|onload|onclick|iframe/));
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await frame.evaluate(() => window.ran), []);
  assert.equal(await frame.evaluate(() => document.querySelectorAll('iframe, script:not([src])').length), 0);
  assert.deepEqual(await page.evaluate(() => window.received.filter((m) => m?.ran)), []);
  await page.close();
});
