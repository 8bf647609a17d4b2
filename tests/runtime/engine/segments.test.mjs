// Segment records against the model's sampling of the keys they were
// exported from: the same tracks go through export_track_segments and
// sample_key_values, and the runtime's evaluation of the records must give
// the sampled value at 0, at every key, one millisecond around every key
// and at 100 seeded times.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { CHANNELS } from '../../../web/runtime/player/channels.mjs';
import { Track } from '../../../web/runtime/player/tracks.mjs';
import { askOracle } from '../support/oracle.mjs';
import { seeded } from '../support/random.mjs';

const key = (time, value, minus) => ({
  time,
  value: typeof value === 'object' ? value : { val: value },
  ...(minus === undefined ? {} : { valueMinus: typeof minus === 'object' ? minus : { val: minus } }),
});
const colour = (rgba) => ({ rgba });
const moving = (easingCurve = 0) => ({ hasTransition: true, easingCurve });
const holding = { hasTransition: false, easingCurve: 0 };

// [name, track, how a sampled document value reads in the player's form]
const percentNumber = (v) => v * 100;
const same = (v) => v;
const cases = [
  [
    'opacity: a move, a jump after it, a hold, a move again',
    {
      type: 14,
      unit: '%',
      keyValues: [key(0, 0.2, 0.2), key(1000, 0.3, 1), key(2000, 0.5, 0.3), key(3000, 0.9, 0.5), key(4000, 0.1, 0.1)],
      keyframeSegments: [moving(), moving(3), holding, moving(21)],
    },
    percentNumber,
  ],
  [
    'two keys at one time: the later wins',
    {
      type: 11,
      unit: 'deg',
      keyValues: [key(0, 10, 10), key(1000, 20, 20), key(1000, 40, 40), key(2000, 0, 0)],
      keyframeSegments: [moving(), moving(), moving(1)],
    },
    same,
  ],
  [
    'back and elastic overshoot',
    {
      type: 84,
      unit: 'px',
      keyValues: [key(0, 0, 0), key(1000, 100, 100), key(2000, -50, -50), key(3000, 30, 30), key(4000, 0, 0)],
      keyframeSegments: [moving(34), moving(35), moving(29), moving(31)],
    },
    same,
  ],
  [
    'a first key after 0 arrives from its own value before',
    {
      type: 0,
      unit: '%',
      keyValues: [key(500, 0.25, 0.1), key(1500, 0.75, 0.75)],
      keyframeSegments: [moving(2)],
    },
    percentNumber,
  ],
  [
    'colours with a transparent end',
    {
      type: 18,
      unit: 'color',
      keyValues: [
        key(0, colour(0xff2090e6 | 0), colour(0xff2090e6 | 0)),
        key(1000, colour(0x00ffffff), colour(0x00ffffff)),
        key(2000, colour(0x80ff0000 | 0), colour(0xff00ff00 | 0)),
      ],
      keyframeSegments: [moving(), holding],
    },
    (v) => [(v >>> 16) & 255, (v >>> 8) & 255, v & 255, (v >>> 24) & 255],
  ],
  [
    'text switches when the transition ends',
    {
      type: 61,
      unit: '',
      keyValues: [key(0, '<p>a</p>', '<p>a</p>'), key(1000, '<p>b</p>', '<p>b</p>')],
      keyframeSegments: [moving()],
    },
    same,
  ],
];

function timesOf(track, random) {
  const keyTimes = track.keyValues.map((k) => k.time);
  const times = new Set([0]);
  for (const t of keyTimes) for (const d of [-1, 0, 1]) if (t + d >= 0) times.add(t + d);
  const last = Math.max(...keyTimes);
  for (let i = 0; i < 100; i++) times.add(random.integer(0, last + 500));
  return [...times].sort((a, b) => a - b);
}

function close(actual, expected, what) {
  if (typeof expected === 'number') {
    assert.ok(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${what}: ${actual} against ${expected}`);
  } else {
    assert.deepEqual(actual, expected, what);
  }
}

test('records evaluate to the sampled keys', () => {
  const random = seeded(8104);
  const requests = cases.map(([, track]) => ({ track, times: timesOf(track, random) }));
  const { results } = askOracle({ task: 'segments', tracks: requests });
  cases.forEach(([name, , read], i) => {
    const { key: compact, records, values } = results[i];
    const channel = CHANNELS.get(compact);
    const track = new Track(channel, records);
    requests[i].times.forEach((t, j) => {
      const value = track.valueAt(t);
      const actual = channel.form === 'number' ? value.value : channel.form === 'colour' ? [...value] : value;
      close(actual, read(values[j]), `${name} at ${t}`);
    });
  });
});
