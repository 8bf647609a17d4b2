// Easing curves, rounding and colour blending against the model.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { evaluateEasing, transitionEasing } from '../../../web/runtime/player/easing.mjs';
import { interpolateColour } from '../../../web/runtime/player/colour.mjs';
import { roundHalfAway } from '../../../web/runtime/player/numbers.mjs';
import { CHANNELS } from '../../../web/runtime/player/channels.mjs';
import { Track } from '../../../web/runtime/player/tracks.mjs';
import { askOracle } from '../support/oracle.mjs';
import { seeded } from '../support/random.mjs';

const codes = Array.from({ length: 41 }, (_, i) => i);
const xs = Array.from({ length: 121 }, (_, i) => (i - 10) / 100);

test('every curve matches the model from x = -0.1 to 1.1 and at NaN', () => {
  const { values } = askOracle({ task: 'easing', codes: [...codes, -1, 41], xs: [...xs, null] });
  [...codes, -1, 41].forEach((code, row) => {
    [...xs, NaN].forEach((x, column) => {
      const expected = values[row][column];
      const actual = evaluateEasing(code, x);
      assert.ok(Math.abs(actual - expected) <= 1e-12, `code ${code} at ${x}: ${actual} against ${expected}`);
    });
  });
});

test('the permille previews of the pages come out equal', () => {
  const permille = xs.slice(10, 111);
  const { values } = askOracle({ task: 'easing', codes, xs: permille });
  for (const code of codes) {
    const ours = permille.map((x) => roundHalfAway(evaluateEasing(code, x) * 1000));
    const model = values[code].map((v) => roundHalfAway(v * 1000));
    assert.deepEqual(ours, model, `code ${code}`);
  }
  const inQuad = permille.slice(0, 12).map((x) => roundHalfAway(evaluateEasing(1, x) * 1000));
  assert.deepEqual(inQuad, [0, 0, 0, 1, 2, 3, 4, 5, 6, 8, 10, 12]);
});

test('a negative code holds a track but a transition plays it linear', () => {
  assert.equal(evaluateEasing(-1, 0.5), 0);
  assert.equal(evaluateEasing(-1, 1), 1);
  assert.equal(transitionEasing(-1, 0.25), 0.25);
  assert.equal(transitionEasing(3, 0.25), evaluateEasing(3, 0.25));
});

test('integer channels round halves away from zero', () => {
  assert.equal(roundHalfAway(-12.5), -13);
  assert.equal(Math.round(-12.5), -12, 'the case shows the difference');
  // The linear gradient angle is an integer channel: halfway from 0 to
  // -25 it is -12.5, stored as -13.
  const track = new Track(CHANNELS.get('ga'), [{ t: 0, d: 1000, s: 0, e: -25, es: 0 }]);
  assert.equal(track.valueAt(500).value, -13);
  // Opacity is not: it keeps its fraction.
  const opacity = new Track(CHANNELS.get('o'), [{ t: 0, d: 1000, s: 0, e: -25, es: 0 }]);
  assert.equal(opacity.valueAt(500).value, -12.5);
});

const toBytes = (c) => [(c >>> 16) & 255, (c >>> 8) & 255, c & 255, (c >>> 24) & 255];
const toStored = ([r, g, b, a]) => ((a << 24) | (r << 16) | (g << 8) | b) | 0;

test('colours blend as the model blends them', () => {
  const edge = [
    [0xff000000 | 0, 0x00ffffff, 0.5], // opaque black to transparent white
    [0x00ff0000, 0xff0000ff | 0, 0], // a transparent start is kept at 0
    [0x00ff0000, 0xff0000ff | 0, 0.000009],
    [0xff0000ff | 0, 0x0000ff00, 1], // a transparent end is kept at 1
    [0xff0000ff | 0, 0x0000ff00, 0.999995],
    [0x00000000, 0x00000000, 0.5], // both transparent: alpha 0, divisor 1
    [0x80ff8040 | 0, 0xff204060 | 0, 1.4], // overshoot clamps
    [0x80ff8040 | 0, 0xff204060 | 0, -0.3],
  ];
  const random = seeded(2102);
  const word = () => (random.integer(0, 0xffff) << 16) | random.integer(0, 0xffff);
  const cases = [...edge];
  for (let i = 0; i < 1000; i++) cases.push([word(), word(), random() * 1.4 - 0.2]);
  const { results } = askOracle({ task: 'colours', cases });
  cases.forEach(([a, b, e], i) => {
    const ours = toStored(interpolateColour(toBytes(a), toBytes(b), e));
    assert.equal(ours, results[i], `case ${i}: ${a} ${b} ${e}`);
  });
  assert.equal(results[0], -2147483648);
});
