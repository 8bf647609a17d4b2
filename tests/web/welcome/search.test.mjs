// The welcome search over a small catalogue, with a translation that marks
// translated texts so that English and translated matches can be told apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  NO_RESULTS, customSize, keepSelection, moveSelection, searchGroups, searchItems, sizeText,
} from '../../../web/ui/welcome/search.js';

const project = (name, exists = true) => ({
  name,
  path: `/home/u/${name}/${name}.kesmo`,
  folder: `/home/u/${name}`,
  info: { exists },
});

const samples = [
  { id: 'promo', name: 'Responsive banner', group: 'Promotion', description: 'Fits any width' },
  { id: 'intro', name: 'Logo reveal', group: 'Animated banner', description: 'Lights and type' },
  { id: 'quiz', name: 'Quiz', group: 'Learning', description: 'Questions' },
  { id: 'clock', name: 'Clock', group: 'Widgets', description: 'Ticks' },
  { id: 'cards', name: 'Cards', group: 'Games', description: 'Flip' },
  { id: 'sixth', name: 'Sixth', group: 'More', description: 'Last' },
];

const formats = [
  { name: 'Banner ad', width: 728, height: 90 },
  { name: 'Social post', width: 1080, height: 1080 },
  { name: 'Story', width: 1080, height: 1920 },
  { name: 'Presentation', width: 1920, height: 1080 },
  { name: 'Video', width: 1280, height: 720 },
  { name: 'Responsive', note: 'Adapts to the screen', responsive: true, width: 0, height: 0 },
];

const data = (projects) => ({ projects, samples, formats, newShortcut: 'Ctrl+N' });
const labels = (groups) => groups.map((group) => [group.title, group.items.map((i) => i.label)]);

test('the empty query shows present projects, else samples', () => {
  const three = [project('one'), project('gone', false), project('two'), project('three')];
  assert.deepEqual(labels(searchGroups('  ', data(three))), [['Projects', ['one', 'two', 'three']]]);
  assert.deepEqual(labels(searchGroups('', data([project('gone', false)]))), [
    ['Samples', ['Responsive banner', 'Logo reveal', 'Quiz', 'Clock', 'Cards']],
  ]);
});

test('queries find by name, group and size', () => {
  const rows = [
    ['banner', [['Samples', ['Responsive banner', 'Logo reveal']], ['New project', ['Banner ad']]]],
    ['BANNER ad', [['New project', ['Banner ad']]]],
    ['1080', [['New project', ['Social post', 'Story', 'Presentation']]]],
    ['1920x1080', [['New project', ['Presentation', sizeText(1920, 1080)]]]],
    ['size', [['New project', ['New project…']]]],
    ['responsive', [['Samples', ['Responsive banner']], ['New project', ['Responsive']]]],
  ];
  for (const [query, expected] of rows) {
    assert.deepEqual(labels(searchGroups(query, data([]))), expected, query);
  }
  const responsive = searchItems(searchGroups('responsive', data([]))).at(-1);
  assert.deepEqual(responsive.action, { type: 'new', width: 0, height: 0, responsive: true });
  const any = searchItems(searchGroups('size', data([])))[0];
  assert.equal(any.right, 'Ctrl+N');
  assert.deepEqual(any.action, { type: 'new', width: 0, height: 0, responsive: false });
});

test('custom sizes take 2 to 4 digits each side', () => {
  const custom = (query) =>
    searchItems(searchGroups(query, data([]))).filter((item) => item.detail === 'Custom size');
  assert.deepEqual(custom('640 × 480').map((item) => item.action),
    [{ type: 'new', width: 640, height: 480, responsive: false }]);
  assert.deepEqual(custom('64x48').map((item) => item.label), ['64\u00a0×\u00a048']);
  assert.deepEqual(custom('12345x480'), []);
  for (const [query, size] of [['640*480', { width: 640, height: 480 }], ['6x48', null],
    ['640x', null], ['640 x 480 ', { width: 640, height: 480 }]]) {
    assert.deepEqual(customSize(query), size, query);
  }
});

test('a missing project is found and marked, and nothing found selects nothing', () => {
  const groups = searchGroups('gone', data([project('gone', false), project('here')]));
  const [item] = searchItems(groups);
  assert.equal(item.right, 'Not found');
  assert.equal(item.rightStyle, 'missing');
  assert.deepEqual(item.action, { type: 'project', path: '/home/u/gone/gone.kesmo', missing: true });
  assert.equal(item.tooltip, '/home/u/gone/gone.kesmo');

  const none = searchItems(searchGroups('zzzz-nothing', data([])));
  assert.deepEqual(none, []);
  assert.equal(moveSelection(null, 1, none.length), null);
  assert.match(NO_RESULTS, /640x480/);
});

test('translations are searched beside the English texts', () => {
  const t = (text) => ({ Quiz: 'Rätsel', Projects: 'Projekte' })[text] ?? text;
  const groups = searchGroups('rätsel', { ...data([]), t });
  assert.deepEqual(labels(groups), [['Samples', ['Rätsel']]]);
  assert.deepEqual(labels(searchGroups('quiz', { ...data([]), t })), [['Samples', ['Rätsel']]]);
});

test('the selection is clamped as keys move it and lists refresh', () => {
  assert.equal(moveSelection(0, -1, 3), 0);
  assert.equal(moveSelection(2, 1, 3), 2);
  assert.equal(moveSelection(1, 1, 3), 2);
  assert.equal(keepSelection(4, 2), 1);
  assert.equal(keepSelection(1, 0), null);
});
