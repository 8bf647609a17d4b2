// The stage's drawing interface: each stage entry drawn with
// BrenxKesmo.canvas.render places every element where the model does (the
// geometry fixtures, still and at animated times), draws symbols from
// their own layout records, and leaves out what it cannot draw.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { GEOMETRY_CASES, expectBoxes, modelBoxes, pageBoxesSource } from '../support/geometry_cases.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';
import { serveFolder } from '../support/server.mjs';

let browser;
let folder;
let server;
before(async () => {
  browser = await launchBrowser();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-canvas-page-'));
  fs.copyFileSync(process.env.KESMO_PLAYER_BUNDLE, path.join(folder, 'ksplayer.js'));
  fs.writeFileSync(path.join(folder, 'index.html'), '<!doctype html><html><body style="margin:0"><div id="host"></div><script src="ksplayer.js"></script></body></html>');
  server = await serveFolder(folder);
});
after(async () => {
  await server?.close();
  await browser?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

async function stagePage() {
  const page = await browser.page();
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction(() => typeof window.BrenxKesmo?.canvas?.render === 'function');
  return page;
}

// Draws the entry at the time (a view kept in window.view) and gives the
// boxes of its elements against the scene.
async function drawnBoxes(page, entry, time) {
  return page.evaluate(
    ([e, t, boxes]) => {
      window.view?.destroy();
      window.view = BrenxKesmo.canvas.render(document.getElementById('host'), e, { time: t, canvas: true });
      return new Function(`return (${boxes})()`)();
    },
    [entry, time, pageBoxesSource.toString()],
  );
}

for (const { name, document: make, times } of GEOMETRY_CASES) {
  test(`${name}: the stage draws every box where the model places it`, async () => {
    const document = make();
    const [entry] = canvasDocument(document);
    const expected = modelBoxes(document, times);
    const page = await stagePage();
    for (const [i, t] of times.entries()) expectBoxes(`${name} at ${t}`, await drawnBoxes(page, entry, t), expected[i]);
    // Moving the shown view's playhead gives the same places as drawing anew.
    const last = times.length - 1;
    const moved = await page.evaluate(
      ([t, boxes]) => {
        window.view.seek(0);
        window.view.seek(t);
        return new Function(`return (${boxes})()`)();
      },
      [times[last], pageBoxesSource.toString()],
    );
    expectBoxes(`${name} after seeking to ${times[last]}`, moved, expected[last]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('symbols draw from their layout records, hidden elements not at all, and an element it cannot draw is left out once', async () => {
  const inner = box(2, { l: 30, t: 20, w: 40, h: 30 });
  const symbolData = { width: 200, height: 100, scenes: [scene(1, [inner], { timelines: [timeline()] })] };
  const hidden = { ...box(4, { l: 0, t: 0, w: 10, h: 10 }), isVisible: false };
  const instance = { id: 3, type: 7, name: 'Clip', resourceId: 9, respProps: [{ hLayoutId: 0, vLayoutId: 0, values: { path: { l: 100, t: 50, w: 200, h: 100, unitX: 0, unitY: 0, unitW: 0, unitH: 0 } } }] };
  const document = project([scene(1, [box(1, { l: 10, t: 10, w: 50, h: 40 }), instance, hidden])], { resources: [{ id: 9, type: 3, name: 'clip', symbolData }] });
  const [entry] = canvasDocument(document);
  const symbol = entry.resources.find((r) => r[1] === 3);
  assert.ok(symbol, 'the stage document lists the symbol');
  assert.ok(Array.isArray(symbol[3].scenes[0].elems[0].rp), 'the symbol keeps its layout records');
  // A kind no runtime knows, twice, among the drawable ones.
  entry.scene.elems.push({ id: 77, k: 42, l: 0, t: 0 }, { id: 78, k: 42 });

  const page = await stagePage();
  const found = await page.evaluate((e) => {
    const view = BrenxKesmo.canvas.render(document.getElementById('host'), e, { time: 0, canvas: true });
    const of = (id) => {
      const r = view.box(id, 0);
      return r && [r.x, r.y, r.width, r.height];
    };
    const symbolNode = view.node(3, 0);
    const child = symbolNode.querySelector('.ks-element[data-id="2"]').getBoundingClientRect();
    const s = symbolNode.getBoundingClientRect();
    return {
      plain: of(1),
      instance: of(3),
      child: [child.left - s.left, child.top - s.top, child.width, child.height],
      hidden: view.node(4, 0),
      unknown: view.node(77, 0),
    };
  }, entry);
  assert.deepEqual(found.plain, [10, 10, 50, 40]);
  assert.deepEqual(found.instance, [100, 50, 200, 100]);
  assert.deepEqual(found.child, [30, 20, 40, 30]);
  assert.equal(found.hidden, null);
  assert.equal(found.unknown, null);
  const lines = page.messages.filter((m) => /kind 42/.test(m.text));
  assert.equal(lines.length, 1, JSON.stringify(page.messages));
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the geometry helpers answer as the engine draws', async () => {
  const page = await stagePage();
  const answers = await page.evaluate(() => {
    const K = BrenxKesmo.canvas;
    return {
      outline: K.pathToSvg(K.shapeOutline(11, [], 40, 20)),
      path: K.pathToSvg([[[0, 0, 0, 0, 0, 0, 1], [10, 0, 10, 0, 10, 0], [10, 10, 10, 10, 10, 10, 2]], 10, 10]),
      none: K.pathToSvg(null),
      easing: [K.evaluateEasing(0, 0.25), K.evaluateEasing(0, 1)],
      motion: K.sampleMotion([{ t: 0, d: 1000, s: [0, 0], e: [100, 0], es: 0 }], 500),
      broken: K.sampleMotion('no records', 0),
    };
  });
  assert.match(answers.outline, /^M0 0/);
  assert.match(answers.outline, /40/);
  assert.equal(answers.path, 'M0 0C0 0 10 0 10 0C10 0 10 10 10 10C10 10 0 0 0 0Z');
  assert.equal(answers.none, '');
  assert.deepEqual(answers.easing, [0.25, 1]);
  assert.equal(answers.motion.x, 50);
  assert.equal(answers.motion.y, 0);
  assert.equal(answers.broken, null);
  await page.close();
});
