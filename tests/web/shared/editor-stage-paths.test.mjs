// The document page's answers to the stage's path and motion-path
// requests, against a recording native side.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createQueue } from '../../../web/ui/editor/drafts.js';
import { createStagePaths, motionPathSources, motionShapesOffered } from '../../../web/ui/editor/stage-paths.js';

function state(extra = {}) {
  return {
    document: 'd1', scene: 1, time: 250, canvas_revision: 7, selection: [[2, 0]], editable: true, playing: false,
    container: { current: { horizontal_id: 3, vertical_id: 0 } },
    timelines: [{ timeline_id: 4, is_current: true, track_view: { tracks: [] } }],
    scenes: [{ id: 1, timeline: 4, tree: [], elements: {} }],
    ...extra,
  };
}

// A page whose native side answers `answers[operation]` ([result,
// snapshot]) or refuses with `refusals[operation]`.
function page(info, { answers = {}, refusals = {}, connected = true } = {}) {
  const calls = [];
  const posted = [];
  const shown = [];
  const reports = [];
  const queue = createQueue({ onFailure: (error) => reports.push(String(error?.message ?? error)) });
  const api = createStagePaths({
    queue,
    snapshot: () => info,
    show: (next) => shown.push(next),
    tr: (text) => text,
    stage: { connected: () => connected, post: (message) => posted.push(message) },
    call: async (name, args) => {
      calls.push([name, args]);
      const operation = args.operation;
      if (refusals[operation]) throw new Error(refusals[operation]);
      return operation in answers ? answers[operation] : [null, null];
    },
  });
  return { api, calls, posted, shown, reports, idle: () => queue.idle() };
}

const keyed = (count) =>
  state({
    timelines: [{
      timeline_id: 4, is_current: true,
      track_view: { tracks: [{ id: 2, layer: 0, channels: [{ property: 'motion_path', keys: Array.from({ length: count }, (_, i) => ({ time: i * 100 })) }] }] },
    }],
  });

test('Create Shape from Motion Path needs two keys on a selected motion path, and asks for the paths with the request', async () => {
  assert.equal(motionShapesOffered(keyed(1)), false);
  assert.equal(motionShapesOffered(keyed(2)), true);
  assert.equal(page(keyed(1)).api.menuEnabled('motion-shape'), false);
  assert.equal(page(keyed(2)).api.menuEnabled('motion-shape'), true);
  assert.equal(page(keyed(2)).api.menuEnabled('edit-symbol'), false);
  assert.equal(page(keyed(2), { connected: false }).api.menuEnabled('motion-shape'), false);
  assert.equal(page({ ...keyed(2), editable: false }).api.menuEnabled('motion-shape'), false);

  const paths = [[[0, 0, 0, 0, 0, 0, 1], [100, 0, 100, 0, 100, 0]]];
  const run = page(keyed(2), { answers: { list_motion_shape_paths: [paths, null] } });
  run.api.menuCommand('motion-shape');
  await run.idle();
  const req = { scene: 1, time: 250, revision: 7, elements: [[2, 0]], timeline_id: 4, label: 'Create Shape from Motion Path' };
  assert.deepEqual(run.calls, [['editor_behavior', { operation: 'list_motion_shape_paths', scene: 1, elements: [[2, 0]], args: req }]]);
  assert.deepEqual(run.posted, [{ motionShapePaths: { req, paths } }]);

  // An empty list is nothing to answer.
  const empty = page(keyed(2), { answers: { list_motion_shape_paths: [[], null] } });
  empty.api.menuCommand('motion-shape');
  await empty.idle();
  assert.deepEqual(empty.posted, []);
});

test('a shapePathKey is checked against the shown state; without samples nothing is called', async () => {
  const request = { scene: 1, elements: [[2, 0]], timeline: 4, time: 250, revision: 7, layout: [3, 0], samples: [[2, 0, { points: [], path_width: 10, path_height: 10 }]] };
  const good = page(state());
  good.api.message({ shapePathKey: request });
  await good.idle();
  assert.deepEqual(good.calls, [['editor_behavior', {
    operation: 'add_shape_path_keyframes', scene: 1, elements: [[2, 0]], canvasWrite: true,
    args: { timeline_id: 4, time: 250, revision: 7, layout: [3, 0], samples: request.samples },
  }]]);
  assert.deepEqual(good.reports, []);

  const none = page(state());
  none.api.message({ shapePathKey: { ...request, samples: [] } });
  await none.idle();
  assert.deepEqual([none.calls, none.reports], [[], []]);

  for (const [name, info, asked] of [
    ['time', state({ time: 300 }), request],
    ['layout', state(), { ...request, layout: [0, 0] }],
    ['selection', state({ selection: [[2, 0], [5, 0]] }), request],
    ['timeline', state(), { ...request, timeline: 1 }],
    ['playing', state({ playing: true }), request],
    ['revision', state({ canvas_revision: 8 }), request],
  ]) {
    const changed = page(info);
    changed.api.message({ shapePathKey: asked });
    await changed.idle();
    assert.deepEqual([changed.calls, changed.reports], [[], ['The shape or playhead changed']], name);
  }
});

test('a path clipboard read posts back its serial with the packet, or null; a copy stores the packet', async () => {
  const packet = { points: [[0, 0, 0, 0, 0, 0], [5, 5, 5, 5, 5, 5]], rect: [0, 0, 5, 5] };
  const read = { action: 'read', target: [2, 0], serial: 12, time: 250, revision: 7 };
  const full = page(state(), { answers: { list_path_clipboard: [packet, null] } });
  full.api.message({ pathClipboard: read });
  await full.idle();
  assert.deepEqual(full.calls, [['editor_behavior', { operation: 'list_path_clipboard', scene: 1, elements: [[2, 0]], args: read }]]);
  assert.deepEqual(full.posted, [{ pathClipboard: { packet, serial: 12 } }]);

  const empty = page(state(), { answers: { list_path_clipboard: [null, null] } });
  empty.api.message({ pathClipboard: { ...read, serial: 13 } });
  await empty.idle();
  assert.deepEqual(empty.posted, [{ pathClipboard: { packet: null, serial: 13 } }]);

  const after = { canvas_revision: 8 };
  const copy = page(state(), { answers: { copy_shape_path: [null, after] } });
  const copied = { action: 'copy', target: [2, 0], packet, serial: 14, time: 250, revision: 7 };
  copy.api.message({ pathClipboard: copied });
  await copy.idle();
  assert.deepEqual(copy.calls, [['editor_behavior', { operation: 'copy_shape_path', scene: 1, elements: [[2, 0]], args: copied, canvasWrite: true }]]);
  assert.deepEqual([copy.posted, copy.shown], [[], [after]]);
});

test('motion-path sources run from the back of each layer to its front, a group before its children', () => {
  const info = state({
    scenes: [{
      id: 1, timeline: 4,
      tree: [{ id: 10, kind: 6, children: [{ id: 11, kind: 11, children: [] }] }, { id: 12, kind: 9, children: [] }],
      elements: { 10: 'A', 11: 'B', 12: 'C' },
    }],
    across_scene: { tree: [{ id: 20, kind: 11, children: [] }, { id: 21, kind: 4, children: [] }], elements: {} },
  });
  assert.deepEqual(motionPathSources(info), [{ id: 12, layer: 0, name: 'C' }, { id: 11, layer: 0, name: 'B' }, { id: 20, layer: 1, name: '' }]);
  assert.deepEqual(page(info).api.sources().map((s) => s.name), ['C', 'B', '']);
  assert.deepEqual(page({ ...info, selection: [] }).api.sources(), []);
});

test('requests for a scene or revision no longer shown are dropped silently; the calls keep the stage order', async () => {
  const info = state();
  const run = page(info, { answers: { create_motion_path: [null, null], list_motion_path_source: [[{ layout: [0, 0] }], null] } });
  const req = { scene: 1, time: 250, revision: 7, timeline_id: 4, elements: [[2, 0]], source: [3, 0] };
  run.api.message({ motionShapeResult: { ...req, revision: 6, shapes: [] } });
  run.api.message({ motionPathShape: { ...req, scene: 2, paths: [] } });
  run.api.message({ convertedShape: { scene: 1, target: [2, 0], paths: [], revision: 5, timeline: 4, time: 250 } });
  run.api.message({ motionPathShape: { ...req, paths: [] } });
  run.api.message({ pathClipboard: { action: 'read', target: [2, 0], serial: 1 } });
  run.api.createMotionPath([3, 0]);
  await run.idle();
  assert.deepEqual(run.reports, []);
  assert.deepEqual(run.calls.map(([, args]) => args.operation), ['create_motion_path', 'list_path_clipboard', 'list_motion_path_source']);
  assert.deepEqual(run.calls[2][1].args, req);
  assert.deepEqual(run.posted, [{ pathClipboard: { packet: null, serial: 1 } }, { motionPathSource: { req, layouts: [{ layout: [0, 0] }] } }]);

  // The page's own request, made before the revision moved on, is skipped.
  const moved = page(info);
  moved.api.createMotionPath([3, 0]);
  info.canvas_revision = 8;
  await moved.idle();
  assert.deepEqual([moved.calls, moved.posted], [[], []]);
});

test('Edit Path begins on a freeform, converts an AutoShape through its layouts, and begins on the new freeform', async () => {
  const tree = [{ id: 2, kind: 9, children: [] }, { id: 3, kind: 11, children: [] }];
  const info = state({ scenes: [{ id: 1, timeline: 4, tree, elements: {} }] });
  const layouts = [{ layout: [0, 0], width: 100, height: 50, shape: 1, adjustments: [] }, { layout: [3, 0], width: 60, height: 40, shape: 1, adjustments: [] }];
  const run = page(info, { answers: { list_shape_layouts: [layouts, null], convert_to_freeform: [40, null] } });
  await run.api.editPath([3, 0]);
  await run.api.editPath([2, 0]);
  assert.deepEqual(run.posted, [
    { pathControl: { action: 'begin', scene: 1, timeline: 4, target: [3, 0] } },
    { pathControl: { action: 'convert', scene: 1, timeline: 4, target: [2, 0], time: 250, revision: 7, layouts } },
  ]);
  assert.deepEqual(run.calls[0][1], { operation: 'list_shape_layouts', scene: 1, elements: [[2, 0]], args: { time: 250, revision: 7, timeline_id: 4 } });

  const converted = { scene: 1, target: [2, 0], paths: [{ points: [], path_width: 100, path_height: 50 }], revision: 7, timeline: 4, time: 250 };
  run.api.message({ convertedShape: converted });
  await run.idle();
  assert.deepEqual(run.calls[1][1], {
    operation: 'convert_to_freeform', scene: 1, elements: [[2, 0]], canvasWrite: true,
    args: { paths: converted.paths, revision: 7, timeline_id: 4, time: 250 },
  });
  assert.deepEqual(run.posted[2], { pathControl: { ...converted, action: 'begin', target: [40, 0] } });

  // A refusal is shown and the stage gets nothing.
  const refused = page(info, { refusals: { convert_to_freeform: 'The shape layouts changed' } });
  refused.api.message({ convertedShape: converted });
  await refused.idle();
  assert.deepEqual([refused.posted, refused.reports], [[], ['The shape layouts changed']]);
});
