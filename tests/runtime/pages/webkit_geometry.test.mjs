// The same element boxes in a second engine: each geometry fixture in
// WebKitGTK, at rest and while animated, against the model's placement
// within half a pixel.

import { test } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { exportPage } from '../support/export_page.mjs';
import { GEOMETRY_CASES, expectBoxes, modelBoxes, pageBoxesSource } from '../support/geometry_cases.mjs';
import { FIXTURES } from '../support/page_case.mjs';
import { serveFolder } from '../support/server.mjs';
import { launchWebKit } from '../support/webkit.mjs';

// Pauses, seeks, waits two frames and answers with every element's box
// against the scene's.
const SAMPLE = `
const [t, done] = arguments;
const boxes = ${pageBoxesSource.toString()};
const wait = () => {
  const doc = window.BrenxKesmo && BrenxKesmo.topDocs[0];
  if (!doc || !doc.getScene()) return setTimeout(wait, 10);
  doc.pause();
  doc.getTimeline().seek(t);
  requestAnimationFrame(() => requestAnimationFrame(() => done(boxes())));
};
wait();`;

test('WebKitGTK places the elements of every geometry fixture where the model does', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-webkit-'));
  const server = await serveFolder(folder);
  const browser = await launchWebKit();
  try {
    for (const { name, document: make, times } of GEOMETRY_CASES) {
      const document = make();
      const expected = modelBoxes(document, times);
      const caseFolder = path.join(folder, name);
      fs.mkdirSync(caseFolder);
      const { page } = exportPage(caseFolder, { document, fixture: path.join(FIXTURES, name) });
      await browser.goto(`${server.origin}/${name}/${page}`);
      for (const [i, t] of times.entries()) expectBoxes(`${name} at ${t}`, await browser.run(SAMPLE, t), expected[i]);
    }
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
