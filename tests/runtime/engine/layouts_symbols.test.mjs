// Layout choice by size, and the time of symbols: labels, scene ends and
// the playhead driven by the playback spans the export writes.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { selectBreakpoint } from '../../../web/runtime/player/layout_choice.mjs';
import { readPlayerDocument } from '../../../web/runtime/player/reader.mjs';
import { SymbolPlayhead, labelTime, playbackEvents, sceneSpans } from '../../../web/runtime/player/timing.mjs';
import { askOracle } from '../support/oracle.mjs';
import { seeded } from '../support/random.mjs';

test('a size selects the last of the greatest thresholds it reaches', () => {
  const list = [
    [5, 0],
    [9, 600],
    [7, 600],
  ];
  assert.equal(selectBreakpoint(list, 800), 7);
  assert.equal(selectBreakpoint(list, 599), 5);
  assert.equal(selectBreakpoint([], 800), 0);
  assert.equal(selectBreakpoint([[3, 100]], 99), 0);
});

test('seeded breakpoint lists choose as the model does', () => {
  const random = seeded(4122);
  const cases = [];
  for (let i = 0; i < 300; i++) {
    const thresholds = Array.from({ length: random.integer(0, 6) }, () => random.integer(0, 1200) * (random() < 0.3 ? 0 : 1));
    thresholds.sort((a, b) => a - b);
    const list = thresholds.map((t, j) => [j + 1 + random.integer(0, 3) * 10, t]);
    const axis = random() < 0.5 ? 'h' : 'v';
    cases.push({ breakpoints: { [axis]: list }, axis, size: random() * 1400 });
  }
  const { results } = askOracle({ task: 'breakpoints', cases });
  cases.forEach((c, i) => assert.equal(selectBreakpoint(c.breakpoints[c.axis], c.size), results[i], JSON.stringify(c)));
});

const timeline = (id, duration, extra = {}) => ({
  id,
  name: 'Timeline',
  duration,
  respAnims: [],
  triggers: [],
  map_label_to_ts: [],
  events: [],
  ...extra,
});
const scene = (id, duration, extra = {}) => ({
  id,
  type: 8,
  name: `Scene ${id}`,
  autoAdvance: true,
  tsType: 0,
  tsDuration: 0,
  respProps: [],
  children: [],
  timelines: { current_timeline: 1, timelines: [timeline(1, duration, extra.timeline)] },
  ...extra.scene,
});
const playback = (time, action, data) => ({ action, event: 201, event_value: { action_time: time }, action_data: { element_id: 2, ...data } });

// A symbol of two scenes (2000 ms, then a 500 ms transition and 3000 ms
// with a label at 100), placed once; the parent's timeline drives it.
function project(playbacks, firstAdvances = true) {
  const symbolData = {
    scenes: [
      scene(1, 2000, { scene: { autoAdvance: firstAdvances } }),
      scene(2, 3000, {
        scene: { tsType: 1, tsDuration: 500, tsEasing: 0 },
        timeline: { map_label_to_ts: [{ label_name: 'later', label_value: 100 }] },
      }),
    ],
  };
  return {
    width: 400,
    height: 300,
    resources: [{ id: 1, type: 3, name: 'clip', symbolData }],
    scenes: [
      {
        ...scene(1, 8000),
        children: [{ id: 2, type: 7, name: 'Clip', resourceId: 1, autoplay: false, respProps: [{ hLayoutId: 0, vLayoutId: 0, values: { path: { l: 0, t: 0, w: 200, h: 100 } } }] }],
        timelines: {
          current_timeline: 1,
          timelines: [timeline(1, 8000, { respAnims: [{ hLayoutId: 0, vLayoutId: 0, animations: [{ element_id: 2, keyframes: [], preset_anims: [], playback: playbacks }] }] })],
        },
      },
    ],
  };
}

test('label times count the earlier scenes and the transition, as the model does', () => {
  const document = project([]);
  const { labels, length } = askOracle({
    task: 'symbol',
    symbol: document.resources[0].symbolData,
    root: document.scenes[0],
    element_id: 2,
    stage: [400, 300],
    layout: [0, 0],
  });
  const player = readPlayerDocument(askOracle({ task: 'export', document }), () => {});
  const symbol = player.resources.get(1).symbol;
  assert.equal(labels.later, 2600);
  assert.equal(labelTime(symbol.scenes, 'later'), 2600);
  assert.equal(length, 5500);
  assert.equal(symbol.dur, 5500);
});

// The position a span gives at a parent time, read from the span alone.
function spanPosition(spans, T) {
  let current = null;
  for (const span of spans) if (span.t <= T) current = span;
  if (!current) return null;
  const [kind, from, speed] = current.a;
  if (kind >= 4) return from;
  return from + Math.min(T - current.t, current.d) * speed;
}

test('the playhead follows the exported spans of every kind and speed', () => {
  const plays = [
    playback(0, 20, { speed: 100 }),
    playback(1000, 23, {}),
    playback(1500, 21, { speed: 200 }),
    playback(2500, 24, { time: 4000 }),
    playback(3000, 22, { time: 5000, speed: -100 }),
    playback(4500, 22, { time: 'later', speed: 100 }),
  ];
  const player = readPlayerDocument(askOracle({ task: 'export', document: project(plays) }), () => {});
  const scene0 = player.scenes[0];
  const spans = scene0.timelines[0].ra[0][2][0][1][0][1];
  assert.deepEqual(
    spans.map((s) => s.a[0]),
    [1, 4, 2, 5, 3, 3],
  );
  const symbol = player.resources.get(1).symbol;
  const events = playbackEvents(spans, 0, scene0.timelines[0].dur);
  const head = new SymbolPlayhead(sceneSpans(symbol.scenes), symbol.dur, events, false);
  for (let T = 0; T <= 8000; T += 37) {
    const expected = spanPosition(spans, T);
    assert.ok(Math.abs(head.advance(T) - expected) < 1e-9, `at ${T}: ${head.p} against ${expected}`);
  }
  // A later time behind the playhead replays from the start.
  assert.equal(head.advance(500), spanPosition(spans, 500));
});

test('forward play stops at the end of a scene that does not advance', () => {
  const player = readPlayerDocument(askOracle({ task: 'export', document: project([playback(0, 20, { speed: 100 })], false) }), () => {});
  const symbol = player.resources.get(1).symbol;
  const head = new SymbolPlayhead(sceneSpans(symbol.scenes), symbol.dur, [], true);
  assert.equal(head.advance(1500), 1500);
  assert.equal(head.advance(4000), 2000);
  head.apply('playFrom', 2100, 1);
  assert.equal(head.advance(5000), 3100);
  assert.equal(head.advance(9000), 5500);
});
