// The menus' and toolbars' rules.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  appearanceChoice, arrangeEnabled, historyRequest, playheadDestination, mnemonicLabel, readHiddenToolbars, recentEntries, sectionOrder,
  startHiddenToolbars,
} from '../../../web/ui/shared/command-menu.js';

test('arrange commands for two and three siblings, with and without Align to Parent', () => {
  const rows = [
    // id, count, parent, enabled
    ['distribute_left_edge', 3, false, true], ['distribute_left_edge', 2, false, false], ['distribute_left_edge', 2, true, true],
    ['space_vertically', 2, false, false], ['align_left', 2, false, true], ['align_left', 1, false, false], ['align_left', 1, true, true],
    ['same_width', 1, true, false], ['same_width', 2, false, true],
  ];
  for (const [id, count, alignToParent, expected] of rows)
    assert.equal(arrangeEnabled(id, { count, siblings: true, alignToParent, editingText: false }), expected, `${id} ${count} ${alignToParent}`);
  assert.equal(arrangeEnabled('align_left', { count: 3, siblings: false, alignToParent: true }), false, 'not siblings');
  assert.equal(arrangeEnabled('same_size', { count: 3, siblings: true, editingText: true }), false, 'stage text');
});

test('the fourth history entry undoes four steps in one request', () => {
  const labels = ['Move', 'Resize', 'Rename', 'Delete', 'Insert'];
  assert.deepEqual(historyRequest(labels, 3, false), { action: 'undo', history: ['Move', 'Resize', 'Rename', 'Delete'] });
  assert.deepEqual(historyRequest(labels, 0, true), { action: 'redo', history: ['Move'] });
});

test('choosing the current language or theme sends nothing', () => {
  const current = { language: 'en_US', theme: 'Dark' };
  assert.equal(appearanceChoice('theme-0', current), null);
  assert.deepEqual(appearanceChoice('theme-1', current), { theme: 'Royal Blue' });
  assert.equal(appearanceChoice('theme-7', current), null);
  assert.equal(appearanceChoice('language-en', current), null);
  assert.deepEqual(appearanceChoice('language-de', current), { language: 'de' });
});

test('Open Recent is disabled without projects', () => {
  assert.deepEqual(recentEntries([]), { disabled: true, entries: [] });
  assert.deepEqual(recentEntries(['/a/One.kesmo']).entries, [{ id: 'recent-0', label: '1. /a/One.kesmo', path: '/a/One.kesmo' }]);
});

test('hidden toolbars from storage and the stored workspace', () => {
  assert.deepEqual(readHiddenToolbars('["Modify","File","Other"]'), ['File', 'Modify']);
  assert.deepEqual(readHiddenToolbars('not json'), []);
  assert.deepEqual(readHiddenToolbars('{"File":1}'), []);
  const hiddenFile = { previous_workspace: { toolbars: { File: { visible: false } } } };
  assert.deepEqual(startHiddenToolbars('["Edit"]', { ...hiddenFile, shared_editor_profile: true }), ['File']);
  assert.deepEqual(startHiddenToolbars('["Edit"]', hiddenFile), ['Edit'], 'the stored list holds without a shared profile');
  assert.deepEqual(startHiddenToolbars(null, hiddenFile), ['File']);
  assert.deepEqual(startHiddenToolbars(null, {}), []);
  // The profile lists its toolbars by name.
  const listed = { shared_editor_profile: true, previous_workspace: { toolbars: [{ name: 'Edit', visible: false }, { name: 'File', visible: false }] } };
  assert.deepEqual(startHiddenToolbars('[]', listed), ['File']);
});

test('mnemonic marks', () => {
  const rows = [
    ['&Open Project', 'Open Project', 'o'], ['Text to S&peech...', 'Text to Speech...', 'p'],
    ['HTML Widget', 'HTML Widget', ''], ['Save && &Close', 'Save & Close', 'c'], ['A&', 'A&', ''],
  ];
  for (const [text, shown, letter] of rows) assert.deepEqual(mnemonicLabel(text), { shown, letter }, text);
});

test('menu entries take the hook their row names', async () => {
  const { controlHook } = await import('../../../web/ui/shared/command-menu.js');
  const rows = [
    ['#new-project', { id: 'new-project' }],
    ['[data-export="save"]', { attribute: 'data-export', value: 'save' }],
    ['#canvas-frame', { id: 'canvas-frame' }],
    ['.track-menu[open] [data-playback-command="play"]', null],
    ['#a, #b', null],
  ];
  for (const [selector, hook] of rows) assert.deepEqual(controlHook(selector), hook, selector);
});

test('desktop menu letters come from the translation\'s mark, else the source text\'s', async () => {
  const { entryMnemonic, shapeGroups, freeformTools } = await import('../../../web/ui/editor/desktop-menus.js');
  assert.deepEqual(entryMnemonic('Open Project...'), { shown: 'Open Project...', letter: 'o' });
  assert.deepEqual(entryMnemonic('Text to Speech...'), { shown: 'Text to Speech...', letter: 'p' });
  assert.deepEqual(entryMnemonic('HTML Widget'), { shown: 'HTML Widget', letter: '' });
  const german = (text, domain) => (domain === 'desktop_menu' && text === 'Rulers' ? 'L&ineale' : text);
  assert.deepEqual(entryMnemonic('Rulers', german), { shown: 'Lineale', letter: 'i' });
  assert.equal(entryMnemonic('Undo'), null);
  assert.equal(shapeGroups.flatMap(([, rows]) => rows).length, 42);
  assert.deepEqual(shapeGroups[3][1][5], ['24_point_star', '24-Point Star', 'star_24']);
  assert.deepEqual(freeformTools.map(([code]) => code), [590, 591, 592, 593, 594, 595, 596]);
});

test('playhead entries: start, end by the timeline or the scene, steps, Go to Time, no scene', () => {
  const scene = { id: 3, duration: 5000 };
  const info = { scene: 3, scenes: [scene], time: 1200 };
  const step = (time, direction, level) => `${time} ${direction} ${level}`;
  const rows = [
    ['playhead-start', info, 0],
    ['playhead-end', info, 5000],
    ['playhead-end', { ...info, timelines: [{ is_current: false, effective_duration_ms: 9 }, { is_current: true, effective_duration_ms: 7000 }] }, 7000],
    ['playhead-next', info, '1200 next keyframe'],
    ['playhead-previous-big', info, '1200 previous big'],
    ['playhead-time', info, 'focus'],
    ['playhead-start', { ...info, scene: null }, null],
  ];
  for (const [id, given, expected] of rows) assert.equal(playheadDestination(id, given, step), expected, `${id} ${JSON.stringify(given)}`);
  assert.equal(playheadDestination('playhead-next', info, undefined), null, 'no step function: no move');
});

test("a menu's rows by section: the menu's order first, the rest as they come, the parts of a section together", () => {
  const rows = [
    ['a', 'edit/one'], ['b', 'view'], ['c', 'edit'], ['d', 'history'], ['e', 'edit/one'], ['f', 'edit/two'], ['g', ''], ['h', 'edit'],
  ].map(([id, section]) => ({ id, section }));
  assert.equal(sectionOrder(rows, ['history', 'edit']).map((row) => row.id).join(''), 'daechfbg');
  assert.equal(sectionOrder(rows).map((row) => row.id).join(''), 'aechfbdg', 'without an order, sections as they first come');
});
