// Which track governs a channel when an element's own track and effect
// presets animate it, against the model's sampling; and effect presets
// that move an element from where it stands.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { compileAnimation, channelValue } from '../../../web/runtime/player/animation.mjs';
import { askOracle } from '../support/oracle.mjs';
import { seeded } from '../support/random.mjs';

const key = (time, val) => ({ time, value: { val }, valueMinus: { val } });
const track = (type, unit, keys) => ({
  type,
  unit,
  keyValues: keys.map(([t, v]) => key(t, v)),
  keyframeSegments: keys.slice(1).map(() => ({ hasTransition: true, easingCurve: 0 })),
});
const preset = (effectId, keyframes) => ({
  effectId,
  keyframes,
  effectOptions: { animObject: false, delayEasing: 0, textAnim: 0, textAnimDelay: 0, textDirection: -3 },
});

function documentWith(animations, children) {
  return {
    width: 800,
    height: 600,
    resources: [],
    scenes: [
      {
        id: 1,
        type: 8,
        name: 'Scene',
        tsType: 0,
        respProps: [],
        children,
        timelines: {
          current_timeline: 1,
          timelines: [{ id: 1, name: 'Main', duration: 6000, respAnims: [{ hLayoutId: 0, vLayoutId: 0, animations }] }],
        },
      },
    ],
  };
}

const element = (id, left) => ({
  id,
  type: 5,
  name: `Box ${id}`,
  respProps: [{ hLayoutId: 0, vLayoutId: 0, values: { path: { l: left, t: 0, w: 100, h: 100 }, opacity: 1 } }],
});

test('an own track and active, waiting and ended presets govern as in the model', () => {
  const animation = {
    element_id: 2,
    keyframes: [track(14, '%', [[0, 0.1], [3000, 0.4]])],
    preset_anims: [
      preset(2000, [track(14, '%', [[1000, 0.9], [2000, 0.6]])]), // active from 1000 to 2000
      preset(2001, [track(14, '%', [[4000, 0.2], [5000, 0.7]])]), // waiting until 4000
      preset(2002, [track(14, '%', [[0, 1], [500, 0.5]])]), // ended at 500
    ],
  };
  const document = documentWith([animation], [element(2, 0)]);
  const player = askOracle({ task: 'export', document });
  const compiled = compileAnimation(player.scenes[0].timelines[0].ra[0][2][0]);
  const opacity = compiled.channels.find((c) => c.channel.key === 'o');
  const random = seeded(2102);
  const times = [0, 250, 500, 501, 999, 1000, 1500, 2000, 2001, 2999, 3000, 3500, 3999, 4000, 4500, 5000, 5500];
  for (let i = 0; i < 40; i++) times.push(random.integer(0, 6000));
  const { results } = askOracle({
    task: 'properties',
    timeline: document.scenes[0].timelines.timelines[0],
    element: document.scenes[0].children[0],
    values: document.scenes[0].children[0].respProps[0].values,
    layout: [0, 0],
    across: false,
    times,
  });
  times.forEach((t, i) => {
    const expected = results[i].opacity * 100;
    const actual = channelValue(opacity, t, null, () => 0).value;
    assert.ok(Math.abs(actual - expected) < 1e-9, `at ${t}: ${actual} against ${expected}`);
  });
});

test('a preset moves an element from where it stands', () => {
  const slide = () => preset(2000, [track(0, 'px', [[1000, 0], [2000, 100]])]);
  const animations = [
    // Its own track stands at 300 when the preset starts.
    { element_id: 2, keyframes: [track(0, 'px', [[0, 300], [3000, 300]])], preset_anims: [slide()] },
    // No track of its own: the stored left, 50.
    { element_id: 3, keyframes: [], preset_anims: [slide()] },
  ];
  const document = documentWith(animations, [element(2, 0), element(3, 50)]);
  const player = askOracle({ task: 'export', document });
  const [own, stored] = player.scenes[0].timelines[0].ra[0][2].map((record) => compileAnimation(record).channels[0]);
  const standing = { value: 50, unit: 'px' };
  for (const [t, moved] of [
    [1000, 0],
    [1500, 50],
    [2000, 100],
  ]) {
    assert.equal(channelValue(own, t, null, () => 0).value, 300 + moved, `own track at ${t}`);
    assert.equal(channelValue(stored, t, standing, () => 0).value, 50 + moved, `stored left at ${t}`);
  }
});

test('equal own tracks of one timeline are shared, and a preset read twice at one time moves once', () => {
  const slide = () => preset(2000, [track(0, 'px', [[1000, 0], [2000, 200]])]);
  const same = () => track(0, 'px', [[0, 300], [3000, 600]]);
  const animations = [
    { element_id: 2, keyframes: [same()], preset_anims: [] },
    { element_id: 3, keyframes: [same()], preset_anims: [slide()] },
  ];
  const document = documentWith(animations, [element(2, 0), element(3, 50)]);
  const player = askOracle({ task: 'export', document });
  const shared = new Map();
  const [plain, slid] = player.scenes[0].timelines[0].ra[0][2].map((record) => compileAnimation(record, shared).channels[0]);
  assert.equal(plain.candidates[0].track, slid.candidates[0].track, 'one track for both elements');
  // The preset starts at 1000, where the own track stands at 400.
  for (const [t, left, moved] of [
    [1000, 400, 400],
    [1500, 450, 500],
    [2000, 500, 600],
  ]) {
    for (let read = 0; read < 2; read++) {
      assert.equal(channelValue(slid, t, null, () => 0).value, moved, `the moved element at ${t}, read ${read + 1}`);
      assert.equal(channelValue(plain, t, null, () => 0).value, left, `the other element at ${t}, read ${read + 1}`);
    }
  }
});
