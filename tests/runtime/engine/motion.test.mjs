// Motion paths against the model's sample_track_at, through the records
// the export makes of the same tracks.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { CHANNELS } from '../../../web/runtime/player/channels.mjs';
import { Track } from '../../../web/runtime/player/tracks.mjs';
import { askOracle } from '../support/oracle.mjs';
import { seeded } from '../support/random.mjs';

const anchor = (time, x, y, x1 = x, y1 = y, x2 = x, y2 = y) => ({ time, x, y, x1, y1, x2, y2 });
const key = (time, [x, y], [mx, my] = [x, y]) => ({ time, value: { x, y }, valueMinus: { x: mx, y: my } });
const moving = (easingCurve = 0) => ({ hasTransition: true, easingCurve });
const track = (keyValues, keyframeSegments, points) => ({
  type: 6,
  unit: '',
  keyValues,
  keyframeSegments,
  motionPath: { points },
});

const cases = {
  straight: track([key(0, [0, 0]), key(1000, [100, 0])], [moving()], [anchor(0, 0, 0), anchor(1000, 100, 0)]),
  curved: track(
    [key(0, [0, 0]), key(1000, [120, 40]), key(2000, [200, 200])],
    [moving(3), moving(34)],
    [anchor(0, 0, 0, 0, 0, 30, -60), anchor(1000, 120, 40, 90, 80, 150, 0), anchor(2000, 200, 200, 260, 120)],
  ),
  'split anchor': track(
    [key(0, [0, 0]), key(1000, [50, 80], [100, 0]), key(2000, [0, 160])],
    [moving(), moving(2)],
    [anchor(0, 0, 0), anchor(1000, 100, 0, 80, -20), anchor(1000, 50, 80, 50, 80, 60, 120), anchor(2000, 0, 160)],
  ),
  'zero length': track([key(0, [40, 40]), key(1000, [40, 40])], [moving(5)], [anchor(0, 40, 40), anchor(1000, 40, 40)]),
  '65535 chords': track(
    [key(0, [0, 0]), key(1000, [1000, 0])],
    [moving(3)],
    [anchor(0, 0, 0, 0, 0, 0, 131000), anchor(1000, 1000, 0, 1000, -131000)],
  ),
  'back easing stays on the route': track(
    [key(0, [0, 0]), key(1000, [100, 0])],
    [moving(35)],
    [anchor(0, 0, 0, 0, 0, 30, 40), anchor(1000, 100, 0, 70, 40)],
  ),
};

test('positions along motion paths equal the model within 1e-9 px', () => {
  const random = seeded(4102);
  const names = Object.keys(cases);
  const requests = names.map((name) => {
    const keyTimes = cases[name].keyValues.map((k) => k.time);
    const last = Math.max(...keyTimes);
    const times = new Set([0, ...keyTimes, ...keyTimes.map((t) => t + 1), ...keyTimes.filter((t) => t > 0).map((t) => t - 1)]);
    for (let i = 0; i < 60; i++) times.add(random.integer(0, last + 200));
    return { track: cases[name], times: [...times].sort((a, b) => a - b) };
  });
  const { results } = askOracle({ task: 'motion', tracks: requests });
  names.forEach((name, i) => {
    const evaluated = new Track(CHANNELS.get('pos'), results[i].records);
    requests[i].times.forEach((t, j) => {
      const expected = results[i].points[j];
      assert.ok(expected, `${name} at ${t}: the model gives a point`);
      const { x, y } = evaluated.valueAt(t);
      assert.ok(
        Math.abs(x - expected[0]) <= 1e-9 && Math.abs(y - expected[1]) <= 1e-9,
        `${name} at ${t}: (${x}, ${y}) against (${expected[0]}, ${expected[1]})`,
      );
    });
  });
});

test('overshooting easing clamps to the ends of the route', () => {
  const { results } = askOracle({ task: 'motion', tracks: [{ track: cases['back easing stays on the route'], times: [] }] });
  const evaluated = new Track(CHANNELS.get('pos'), results[0].records);
  for (let t = 0; t <= 1000; t += 10) {
    const { x } = evaluated.valueAt(t);
    assert.ok(x >= 0 && x <= 100, `at ${t} x is ${x}`);
  }
});
