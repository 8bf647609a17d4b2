// The scenes pane's rules: keys, drops, selections, commands, the form's
// values, thumbnail addresses and the frames given up.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  allIds, clickSelection, columnsOf, contextSelection, dropIndex, dropSlot, edgeStep, formState, framesToDrop, isDrag, keySelection, keyTarget,
  movedOrder, normaliseName, operationAvailable, rangeIds, requestClock, roundAway, thumbnailAddress, visibleRows,
} from '../../../web/ui/editor/scene-rules.js';

test('keys move within the list, a page by columns × visible rows both ways', () => {
  // 20 items in a 4-column grid with 2 rows visible: a page is 8 items.
  const rows = [
    ['ArrowRight', 5, 6], ['ArrowLeft', 5, 4], ['ArrowLeft', 0, 0], ['ArrowRight', 19, 19], ['ArrowDown', 5, 9], ['ArrowUp', 5, 1],
    ['ArrowUp', 2, 0], ['ArrowDown', 18, 19], ['Home', 7, 0], ['End', 7, 19], ['PageDown', 5, 13], ['PageUp', 13, 5], ['PageUp', 5, 0],
    ['PageDown', 15, 19], ['Enter', 5, null],
  ];
  for (const [key, from, to] of rows) assert.equal(keyTarget(key, from, 20, 4, 2), to, `${key} from ${from}`);
  // With four rows visible, PageUp and PageDown both move 16.
  assert.equal(keyTarget('PageDown', 1, 40, 4, 4), 17);
  assert.equal(keyTarget('PageUp', 17, 40, 4, 4), 1);
  assert.equal(keyTarget('ArrowDown', 0, 0, 1, 1), null);
  assert.deepEqual([columnsOf([0, 0, 0, 0, 90, 90]), columnsOf([0, 90, 180]), columnsOf([0, 0, 0])], [4, 1, 3]);
  assert.deepEqual([visibleRows(350, 90), visibleRows(50, 90), visibleRows(300, 0)], [3, 1, 1]);
});

test('a drop lands in the slot under the pointer on the boxes of the drag start', () => {
  const boxes = [0, 1, 2, 3].map((i) => ({ left: i * 100, right: i * 100 + 90, top: 0, bottom: 80 }));
  // The second of four on the fourth's right half goes to index 3.
  assert.equal(dropSlot(boxes, 350, 40), 4);
  assert.equal(dropIndex(4, 1), 3);
  assert.equal(dropIndex(dropSlot(boxes, 310, 40), 1), 2);
  assert.equal(dropIndex(dropSlot(boxes, 10, 40), 2), 0);
  assert.equal(dropSlot(boxes, 95, 40), null, 'between items');
  assert.deepEqual(movedOrder([1, 2, 3, 4], 1, 3), [1, 3, 4, 2]);
  assert.deepEqual([isDrag(8, 0), isDrag(0, -8), isDrag(9, 0), isDrag(0, -9)], [false, false, true, true]);
  assert.deepEqual([edgeStep(0), edgeStep(1), edgeStep(10), edgeStep(11), edgeStep(20), edgeStep(35)], [0, 1, 1, 2, 2, 2]);
});

test('selections: ranges from the anchor, clicks, keys, the context menu and Select All', () => {
  const order = [1, 2, 3, 4, 5];
  assert.deepEqual(rangeIds(order, 2, 4), [2, 3, 4]);
  assert.deepEqual(rangeIds(order, 4, 2), [4, 3, 2]);
  assert.deepEqual(rangeIds(order, 9, 2), [2]);
  assert.deepEqual(clickSelection([1, 2], 3, true), [1, 2, 3]);
  assert.deepEqual(clickSelection([1, 2], 2, true), [1]);
  assert.deepEqual(clickSelection([1, 2], 2, false), [2]);
  // A (current) and B selected, a right-click on C: A, B, C.
  assert.deepEqual(contextSelection([1, 2], 3), [1, 2, 3]);
  assert.deepEqual(contextSelection([1, 2], 2), [1, 2]);
  assert.deepEqual(keySelection([3], 3, 4), [4]);
  assert.deepEqual(keySelection([1, 3], 3, 4), [1, 4]);
  assert.deepEqual(keySelection([1, 4], 3, 4), [1, 4]);
  assert.deepEqual(allIds([3, 1], order), [3, 1, 2, 4, 5]);
});

test('names and numbers as the form shows them', () => {
  assert.equal(normaliseName('  Hero \t  title\n'), 'Hero title');
  assert.equal(normaliseName('   '), '');
  assert.deepEqual([roundAway(2.5), roundAway(-2.5), roundAway(33.35, 1), roundAway(-0.04, 1)], [3, -3, 33.4, -0]);
});

test('scene commands are available by the state', () => {
  const info = { editable: true, can_paste_scenes: false, scenes: [{ id: 1 }] };
  const rows = [
    ['paste', info, 1, false], ['paste', { ...info, can_paste_scenes: true }, 0, true], ['all', info, 0, true], ['all', { ...info, scenes: [] }, 0, false],
    ['copy', info, 0, false], ['delete', info, 1, true], ['cut', { ...info, editable: false }, 1, false],
  ];
  for (const [operation, state, count, expected] of rows) assert.equal(operationAvailable(operation, state, count), expected, `${operation} ${count}`);
  assert.deepEqual(requestClock({ scene: 1, time: 400, auto_key: 1, scenes: [{ id: 1, timeline: 7 }] }), { scene_id: 1, timeline_id: 7, time_ms: 400, auto_key: true });
});

test('a thumbnail loads beside the stage with its revision, restarts and playhead', () => {
  const info = { canvas_url: 'http://127.0.0.1:4100/0123456789abcdef0123456789abcdef/index.html', canvas_revision: 12, scene_playheads: { 3: 1500, 4: -1, 5: 1.5 } };
  const base = 'http://127.0.0.1:4100/0123456789abcdef0123456789abcdef/thumbnail.html';
  assert.equal(thumbnailAddress(info, 3), `${base}?revision=12&time=1500#3`);
  assert.equal(thumbnailAddress(info, 4, 2), `${base}?revision=12&reload=2#4`);
  assert.equal(thumbnailAddress(info, 5), `${base}?revision=12#5`);
  assert.equal(thumbnailAddress({ ...info, canvas_url: null }, 3), null);
  assert.equal(thumbnailAddress({ ...info, canvas_url: 'not a url' }, 3), null);
  for (const other of ['kesmo://pages/editor/index.html', 'http://localhost:4100/index.html', 'https://127.0.0.1:4100/index.html'])
    assert.equal(thumbnailAddress({ ...info, canvas_url: other }, 3), null, other);
});

test('beyond forty items out of view, the least recently seen give up their frames', () => {
  const ids = Array.from({ length: 60 }, (_, i) => i + 1);
  const seen = new Map(ids.map((id) => [id, id]));
  const visible = new Set([58, 59, 60]);
  assert.deepEqual(framesToDrop(ids, visible, seen).sort((a, b) => a - b), ids.slice(0, 17));
  assert.deepEqual(framesToDrop(ids.slice(40), visible, seen), []);
});

const scene = (id, settings, name = `Scene ${id}`) => ({
  id, name, timeline: 1,
  settings: {
    width: 800, height: 600, unit_w: 0, unit_h: 0, overflow: 1, auto_advance: false, aspect_ratio_locked: true, class_name: 'intro',
    perspective_x: 50, perspective_y: 49.5, perspective_z: 1200, transition: 2, transition_ms: 500, easing: 3, direction: 1, overrides: [], ...settings,
  },
});

test('the form blanks what the selected scenes do not share and disables what cannot be set', () => {
  const info = (scenes, extra = {}) => ({ editable: true, scene: 1, time: 0, selection: [], scenes, scene_keyframes: { width: true, height: false }, ...extra });
  const one = formState(info([scene(1, { width: 800.4, perspective_y: -2.5 })]), [1]);
  assert.deepEqual([one.name, one.width, one.perspective_y, one.overflow.value, one.step], [{ value: 'Scene 1', disabled: false }, { value: 800, disabled: false, percent: false }, { value: -3, disabled: false }, 'hidden', 1]);
  assert.deepEqual(one.keyed, { width: true, height: false });
  // Mixed width units: Width blank and disabled; Height still shared.
  const mixed = formState(info([scene(1), scene(2, { unit_w: 1, width: 50 })]), [1, 2]);
  assert.deepEqual([mixed.width.value, mixed.width.disabled, mixed.height.value, mixed.step, mixed.name.disabled], ['', true, 600, 0.1, true]);
  assert.deepEqual(mixed.keyed, {}, 'keyframe buttons only for the one current scene');
  const percent = formState(info([scene(1, { unit_w: 1, width: 33.35 })]), [1]);
  assert.deepEqual([percent.width.value, percent.width.percent], [33.4, true]);
  // Direction only when every scene pushes; no transition blanks and disables duration and easing.
  const fade = formState(info([scene(1), scene(2, { transition: 1 })]), [1, 2]);
  assert.deepEqual([fade.direction, fade.transition.value, fade.transition_ms.disabled], [{ value: '', disabled: true }, '', false]);
  const none = formState(info([scene(1), scene(2, { transition: 0 })]), [1, 2]);
  assert.deepEqual([none.transition_ms, none.easing], [{ value: '', disabled: true }, { value: '', disabled: true }]);
  const differing = formState(info([scene(1), scene(2, { class_name: 'other', auto_advance: true, aspect_ratio_locked: false, perspective_x: 10, overrides: ['width'] })]), [1, 2]);
  assert.deepEqual([differing.class_name.disabled, differing.auto_advance.value, differing.aspect_ratio_locked.pressed, differing.perspective_x], [true, null, false, { value: '', disabled: true }]);
  assert.ok(differing.overrides.has('width'));
  assert.equal(formState(info([scene(1)]), [1]).events.disabled, false);
  assert.equal(formState(info([scene(1)], { editable: false }), [1]).name.disabled, true);
  // Hidden while elements are selected, in a floating pane, and without settings.
  assert.equal(formState(info([scene(1)], { selection: [[4, 0]] }), [1]).hidden, true);
  assert.equal(formState(info([scene(1)]), [1], { floating: true }).hidden, true);
  assert.equal(formState(info([{ id: 1, name: 'Bare' }]), [1]).hidden, true);
});
