// The same element boxes in a second engine: the geometry fixture in
// WebKitGTK, at rest and while animated, against the model's placement
// within half a pixel.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { askOracle } from '../support/oracle.mjs';
import { exportPage } from '../support/export_page.mjs';
import { FIXTURES, fixtureDocument } from '../support/page_case.mjs';
import { serveFolder } from '../support/server.mjs';
import { launchWebKit } from '../support/webkit.mjs';

// Pauses, seeks, waits two frames and gives every element's box against
// the scene's.
const SAMPLE = `
const [t, done] = arguments;
const wait = () => {
  const doc = window.BrenxKesmo && BrenxKesmo.topDocs[0];
  if (!doc || !doc.getScene()) return setTimeout(wait, 10);
  doc.pause();
  doc.getTimeline().seek(t);
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const scene = document.querySelector('.ks-slot[data-scene] > .ks-scene');
    const o = scene.getBoundingClientRect();
    const boxes = {};
    for (const node of scene.querySelectorAll('.ks-element')) {
      const r = node.getBoundingClientRect();
      boxes[node.dataset.id] = { left: r.left - o.left, top: r.top - o.top, right: r.right - o.left, bottom: r.bottom - o.top };
    }
    done(boxes);
  }));
};
wait();`;

test('WebKitGTK places the elements where the model does', async () => {
  const document = fixtureDocument('geometry');
  const times = [0, 500, 1000, 1500, 2000];
  const { results } = askOracle({ task: 'geometry', document, scene_index: 0, layer: 'main', layout: [0, 0], times });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-webkit-'));
  const server = await serveFolder(folder);
  const browser = await launchWebKit();
  try {
    const { page } = exportPage(folder, { document, fixture: path.join(FIXTURES, 'geometry') });
    await browser.goto(`${server.origin}/${page}`);
    for (const [i, t] of times.entries()) {
      const boxes = await browser.run(SAMPLE, t);
      for (const { id, corners } of results[i]) {
        const xs = corners.map((c) => c[0]);
        const ys = corners.map((c) => c[1]);
        const want = { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
        assert.ok(boxes[id], `element ${id} is on the page`);
        for (const side of Object.keys(want)) assert.ok(Math.abs(boxes[id][side] - want[side]) <= 0.5, `element ${id} at ${t}: ${side} ${boxes[id][side]} against ${want[side]}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
