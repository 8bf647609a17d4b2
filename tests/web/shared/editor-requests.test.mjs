// The document page's request rules.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  clampFieldText, dropsSupported, isStale, pastePoint, routingMatches, saveEnabled, selectAllPairs, stepLabel, structureEnabled, symbolLevels,
} from '../../../web/ui/editor/requests.js';

test('typed numbers are limited by their field', () => {
  const rows = [
    ['80', { max: '50' }, '50'], ['33.3', { step: '0.1' }, '33.3'], ['2.6', {}, '3'], ['-4', { min: '0' }, '0'],
    ['7.77', { step: 'any', max: '10' }, '7.77'], ['', { max: '50' }, ''], ['abc', { max: '50' }, 'abc'],
  ];
  for (const [text, field, expected] of rows) assert.equal(clampFieldText(text, field), expected, `${text} ${JSON.stringify(field)}`);
});

test('only states of this window and not older than the shown one count', () => {
  assert.equal(routingMatches({ document: '7', label: 'editor-7' }, '7', 'editor-7'), true);
  assert.equal(routingMatches({ document: '7', label: 'timeline-7' }, '7', 'timeline-7'), true);
  assert.equal(routingMatches({ document: '7', label: 'workspace-scenes-7' }, '7', 'workspace-scenes-7'), true);
  assert.equal(routingMatches({ document: '7', label: 'editor-7' }, '7', 'editor-8'), false, "another window's route");
  assert.equal(routingMatches({ document: '8', label: 'editor-8' }, '7', 'editor-7'), false);
  assert.equal(routingMatches(null, '7', 'editor-7'), false);
  assert.equal(isStale({ state_sequence: 5 }, { state_sequence: 4 }), true);
  assert.equal(isStale({ state_sequence: 5 }, { state_sequence: 5 }), false);
  assert.equal(isStale(null, { state_sequence: 1 }), false);
});

test('undo and redo name their step', () => {
  const catalog = { 'Undo %1': 'Rückgängig: %1', 'Change %1': '%1 ändern', 'Change %1 Unit': 'Einheit von %1 ändern', Opacity: 'Deckkraft' };
  const tr = (text) => catalog[text] ?? text;
  const property = (name) => (catalog[name] ?? null);
  const options = { tr, property, preset: (name) => `«${name}»` };
  assert.equal(stepLabel(false, 'Change Opacity', options), 'Rückgängig: Deckkraft ändern');
  assert.equal(stepLabel(false, 'Change X Unit', options), 'Rückgängig: Einheit von X ändern');
  assert.equal(stepLabel(false, 'Change Nothing Known', options), 'Rückgängig: Change Nothing Known');
  assert.equal(stepLabel(true, 'Insert Effect: Fade', options), 'Redo Insert Effect: «Fade»');
  assert.equal(stepLabel(true, '', options), 'Redo');
});

test('element and scene commands follow the state', () => {
  const base = { editable: true, scene: 3, selection: [[11, 0]], can_paste: false, external_paste: false };
  const rows = [
    // action, state changes, timeline window, enabled
    ['delete-elements', {}, false, true],
    ['delete-elements', { selection: [] }, false, false],
    ['delete-elements', { editable: false }, false, false],
    ['delete-elements', {}, true, false],
    ['cut-elements', { scene: null }, false, false],
    ['duplicate-elements', { selection: [[11, 0], [21, 1]] }, false, false],
    ['duplicate-elements', { selection: [[11, 0], [12, 0]] }, false, true],
    ['copy-elements', { selection: [[11, 0], [21, 1]] }, false, true],
    ['paste-elements', { selection: [] }, false, false],
    ['paste-elements', { selection: [], can_paste: true }, false, true],
    ['paste-animation', { external_paste: true }, false, true],
    ['paste-elements', { can_paste: true, scene: null }, false, false],
    ['rename-element', {}, false, false],
    ['new-scene', { scene: null, selection: [] }, false, true],
    ['delete-scene', { scene: null }, false, false],
    ['duplicate-scene', { selection: [] }, false, true],
  ];
  for (const [action, changes, timelineWindow, expected] of rows)
    assert.equal(structureEnabled(action, { ...base, ...changes }, { timelineWindow }), expected, `${action} ${JSON.stringify(changes)} ${timelineWindow}`);
  assert.equal(structureEnabled('delete-elements', null), false);
});

test('Save waits for an editable document that can be saved or has typed values', () => {
  assert.equal(saveEnabled({ editable: true }), true);
  assert.equal(saveEnabled({ editable: true }, { canSave: false }), false);
  assert.equal(saveEnabled({ editable: true }, { canSave: false, pending: true }), true);
  assert.equal(saveEnabled({ editable: false }, { pending: true }), false);
  assert.equal(saveEnabled({ editable: true }, { timelineWindow: true }), false);
});

test('Select All takes the unlocked top-level elements of both layers', () => {
  const info = {
    scene: 3,
    scenes: [{ id: 2, tree: [{ id: 1 }] }, { id: 3, tree: [{ id: 11, locked: false, children: [{ id: 14 }] }, { id: 12, locked: true }, { id: 13 }] }],
    across_scene: { tree: [{ id: 21, locked: false }, { id: 22, locked: true }] },
  };
  assert.deepEqual(selectAllPairs(info), [[11, 0], [13, 0], [21, 1]]);
  assert.deepEqual(selectAllPairs({ ...info, across_scene: null, scene: 9 }), []);
});

test('drops, paste points and symbol levels', () => {
  assert.equal(dropsSupported(['notes.txt', 'Photo.JPG']), true);
  assert.equal(dropsSupported(['notes.txt', 'archive.zip', 'png']), false, 'a bare extension is no file of that kind');
  assert.equal(dropsSupported(['star.kesmosym']), true);
  assert.equal(dropsSupported([]), false);
  assert.deepEqual(pastePoint([5, 6], [10, 10, 30, 30]), [5, 6]);
  assert.deepEqual(pastePoint(undefined, [10, 20, 30, 40]), [20, 30]);
  assert.deepEqual(pastePoint(undefined, [-50, -40, -10, -20]), [-30, -30]);
  assert.deepEqual(pastePoint(undefined, [-10, -10, 30, 30]), [0, 0]);
  assert.deepEqual(pastePoint(undefined, undefined), [0, 0]);
  assert.deepEqual(symbolLevels([{ name: 'Star' }, { name: 'Inner' }]), ['Star', 'Inner']);
  for (const other of [null, {}, 'Star', [{ name: 3 }], [null]]) assert.deepEqual(symbolLevels(other), [], JSON.stringify(other));
});
