// The timeline clock's texts of a time: hh:mm:ss.zzz, the milliseconds
// always three digits, and the fields' texts summed back to the same time.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { clockParts, clockText, clockTime } from '../../../web/ui/editor/timeline-pane.js';

test('a time reads as hh:mm:ss.zzz and its fields sum back to it', () => {
  for (const [time, text] of [
    [0, '00:00:00.000'],
    [5, '00:00:00.005'],
    [60, '00:00:00.060'],
    [999, '00:00:00.999'],
    [1000, '00:00:01.000'],
    [2060, '00:00:02.060'],
    [59999, '00:00:59.999'],
    [60000, '00:01:00.000'],
    [3599999, '00:59:59.999'],
    [3600000, '01:00:00.000'],
    [86399999, '23:59:59.999'],
    [360000000, '100:00:00.000'],
    [2147483647, '596:31:23.647'],
  ]) {
    assert.equal(clockText(time), text, String(time));
    assert.equal(clockTime(clockParts(time)), time, String(time));
  }
});

test('a time that is no whole number of milliseconds shows its whole part, and none shows zero', () => {
  for (const [time, text] of [[2060.9, '00:00:02.060'], [-5, '00:00:00.000'], [Number.NaN, '00:00:00.000'], [undefined, '00:00:00.000'], ['2060', '00:00:02.060']])
    assert.equal(clockText(time), text, String(time));
});
