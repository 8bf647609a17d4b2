// Snapshots of a page as straight sRGB pixels: a page of solid and
// half-transparent blocks, drawn through the style object, matches a
// hand-made PNG, at the normal and at the double scale.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { Kesmo, fixtures } from './kesmo_gtk.mjs';

const block = 50; // CSS pixels of one PNG pixel

// An 8-bit RGBA PNG whose rows are stored unfiltered, as the fixture is.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.deepEqual([body[8], body[9]], [8, 6], 'an 8-bit RGBA fixture');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    assert.equal(raw[y * (width * 4 + 1)], 0, 'unfiltered rows');
    raw.copy(pixels, y * width * 4, y * (width * 4 + 1) + 1, (y + 1) * (width * 4 + 1));
  }
  return { width, height, pixels };
}

const expected = readPng(path.join(fixtures, 'app', 'gtk', 'snapshot-blocks.png'));

// Replaces the page with the fixture's blocks on a transparent page.
const drawBlocks = `
  const pixels = ${JSON.stringify([...expected.pixels])};
  for (const node of [document.documentElement, document.body]) {
    node.style.background = 'transparent';
    node.style.margin = '0';
  }
  document.body.replaceChildren();
  for (let y = 0; y < ${expected.height}; y++)
    for (let x = 0; x < ${expected.width}; x++) {
      const at = (y * ${expected.width} + x) * 4;
      if (pixels[at + 3] === 0) continue;
      const box = document.createElement('div');
      Object.assign(box.style, {
        position: 'fixed', left: x * ${block} + 'px', top: y * ${block} + 'px',
        width: '${block}px', height: '${block}px',
        background: 'rgba(' + pixels.slice(at, at + 3).join(',') + ',' + pixels[at + 3] / 255 + ')',
      });
      document.body.append(box);
    }
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return { width: innerWidth, height: innerHeight };`;

async function checkSnapshot(env) {
  const kesmo = await Kesmo.start({ env });
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    const view = await kesmo.evaluate('shell', drawBlocks);
    const shot = await kesmo.request({ op: 'snapshot', label: 'shell', width: view.width,
      height: view.height });
    assert.ok(!('error' in shot), shot.error);
    assert.deepEqual([shot.width, shot.height], [view.width, view.height]);
    assert.equal(shot.icc_mark, 'acsp');
    assert.ok(shot.icc_size > 128);
    const rgba = Buffer.from(shot.rgba, 'base64');
    assert.equal(rgba.length, view.width * view.height * 4);
    let compared = 0;
    for (let y = 0; y < view.height; y++)
      for (let x = 0; x < view.width; x++) {
        // A block's edge may take a little of its neighbour when scaled.
        if (x % block === 0 || x % block === block - 1 || y % block === 0 || y % block === block - 1)
          continue;
        const bx = Math.floor(x / block);
        const by = Math.floor(y / block);
        const want = bx < expected.width && by < expected.height
          ? [...expected.pixels.subarray((by * expected.width + bx) * 4, (by * expected.width + bx) * 4 + 4)]
          : [0, 0, 0, 0];
        const at = (y * view.width + x) * 4;
        const got = [...rgba.subarray(at, at + 4)];
        const where = `(${x}, ${y}) ${got} for ${want}`;
        if (want[3] === 0) {
          assert.equal(got[3], 0, where);
        } else if (want[3] === 255) {
          assert.deepEqual(got, want, where);
        } else {
          for (let c = 0; c < 4; c++) assert.ok(Math.abs(got[c] - want[c]) <= 1, where);
        }
        compared++;
      }
    assert.ok(compared > expected.width * expected.height * (block - 2) ** 2);
    const wrong = await kesmo.request({ op: 'snapshot', label: 'nobody', width: 4, height: 4 });
    assert.deepEqual(wrong, { error: 'No window labelled nobody' });
  } finally {
    await kesmo.stop();
  }
}

test('a snapshot gives the page\'s straight sRGB pixels', () => checkSnapshot({}));

test('a snapshot at the double scale gives the same pixels', () => checkSnapshot({ GDK_SCALE: '2' }));
