// The oracle answers known transforms with the points they give, and refuses
// what it cannot do.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const script = fileURLToPath(new URL('./chromium_oracle.mjs', import.meta.url));

function ask(request) {
  return spawnSync(process.execPath, [script], { input: JSON.stringify(request), encoding: 'utf8' });
}

test('maps points through transform operations in double precision', () => {
  const run = ask({
    task: 'transform_points',
    cases: [
      { operations: [['rotate', 529.1290337674886]], points: [[574.3403295085171, 0, 0]] },
      {
        operations: [['translate', 10, 5, 0], ['scale', 2, 2, 1], ['skewX', 45]],
        points: [[1, 1, 0]],
      },
    ],
  });
  assert.equal(run.status, 0, run.stderr);
  const [[turned], [skewed]] = JSON.parse(run.stdout).results;
  const angle = (529.1290337674886 * Math.PI) / 180;
  assert.ok(Math.abs(turned[0] - 574.3403295085171 * Math.cos(angle)) < 1e-9);
  assert.ok(Math.abs(turned[1] - 574.3403295085171 * Math.sin(angle)) < 1e-9);
  assert.ok(Math.abs(skewed[0] - 14) < 1e-12 && Math.abs(skewed[1] - 7) < 1e-12);
});

test('maps points through CSS transform lists', () => {
  const run = ask({
    task: 'transform_points',
    cases: [
      { transform: 'rotate(90deg)', points: [[10, 0, 0]] },
      { transform: 'translate(10px, 5px) scale(2) skewX(45deg)', points: [[1, 1], [0, 0]] },
    ],
  });
  assert.equal(run.status, 0, run.stderr);
  const [[rotated], [skewed, origin]] = JSON.parse(run.stdout).results;
  assert.ok(Math.abs(rotated[0]) < 1e-12 && Math.abs(rotated[1] - 10) < 1e-12);
  assert.ok(Math.abs(skewed[0] - 14) < 1e-12 && Math.abs(skewed[1] - 7) < 1e-12);
  assert.deepEqual(origin, [10, 5, 0, 1]);
});

test('measures SVG paths and finds points along them', () => {
  const run = ask({ task: 'path_points', cases: [{ d: 'M 0 0 L 30 40', fractions: [0, 0.5, 1] }] });
  assert.equal(run.status, 0, run.stderr);
  const [{ length, points }] = JSON.parse(run.stdout).results;
  assert.ok(Math.abs(length - 50) < 1e-3);
  assert.ok(Math.abs(points[1][0] - 15) < 1e-3 && Math.abs(points[1][1] - 20) < 1e-3);
  assert.ok(Math.abs(points[2][0] - 30) < 1e-3 && Math.abs(points[2][1] - 40) < 1e-3);
});

test('fails on an unknown task or operation', () => {
  const run = ask({ task: 'layout' });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /Unknown oracle task "layout"/);
  const step = ask({ task: 'transform_points', cases: [{ operations: [['perspective', 5]], points: [] }] });
  assert.equal(step.status, 1);
  assert.match(step.stderr, /Unknown transform operation perspective/);
});
