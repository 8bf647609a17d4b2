// The command table's rows, defaults and earlier-edition names.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { commandRows, earlierNames } from '../../../web/ui/shared/shortcuts.js';

test('196 rows in their groups, plus the generated ones', () => {
  const rows = commandRows(false);
  const counts = {};
  for (const row of rows) counts[row.group] = (counts[row.group] ?? 0) + 1;
  const generated = counts.Generated;
  delete counts.Generated;
  assert.deepEqual(counts, {
    File: 12, Edit: 50, Canvas: 6, Elements: 2, Scenes: 2, Text: 10, View: 31, Toolbar: 3,
    Resources: 1, Scene: 3, Element: 18, Timeline: 46, Help: 7, Playback: 5,
  });
  assert.equal(rows.length - generated, 196);
  assert.equal(new Set(rows.map((row) => row.id)).size, rows.length, 'ids are unique');
});

test('the keys GNOME users expect, and the macOS column there', () => {
  const linux = new Map(commandRows(false).map((row) => [row.id, row]));
  const mac = new Map(commandRows(true).map((row) => [row.id, row]));
  const rows = [
    // id, Linux, macOS
    ['undo', 'Ctrl+Z', 'Meta+Z'], ['redo', 'Ctrl+Shift+Z', 'Shift+Meta+Z'], ['save', 'Ctrl+S', 'Meta+S'],
    ['close', 'Ctrl+W', 'Meta+W'], ['delete-elements', 'Delete', 'Backspace'], ['rename-element', 'F2', 'Enter'],
    ['select-all', 'Ctrl+A', 'Meta+A'], ['preview-scene', 'Ctrl+F5', 'Meta+Enter'], ['preview-project', 'F5', 'Alt+Meta+Enter'],
    ['preferences', '', 'Meta+Comma'], ['help-manual', 'F1', 'Shift+Meta+?'], ['html', 'Ctrl+Alt+E', 'Alt+Meta+E'],
    ['timeline-expand-all', 'Ctrl+Shift+Period', 'Shift+Meta+Period'], ['remove-transition', 'Shift+Delete', 'Shift+Delete'],
    ['play-timeline', 'Space', 'Space'], ['video', '', ''],
  ];
  for (const [id, other, macKey] of rows) {
    assert.equal(linux.get(id).shortcut, other, id);
    assert.equal(mac.get(id).shortcut, macKey, id);
  }
  assert.equal(linux.get('quit').label, 'Exit');
  assert.equal(mac.get('quit').label, 'Quit Kesmo Studio');
});

test('selectors follow the markup, and earlier names reach their rows', () => {
  const rows = new Map(commandRows(false).map((row) => [row.id, row]));
  const selectors = [
    ['new', '#new-project'], ['undo', '#undo'], ['select-all', '#select-all'], ['save', '[data-export="save"]'],
    ['delete-elements', '[data-structure="delete-elements"]'], ['group', '[data-organize="group"]'],
    ['order-front', '[data-order="front"]'], ['insert-image', '[data-insert="image"]'], ['image-img', '[data-image-type="img"]'],
    ['stage-side', '[data-stage-view="2"]'], ['pane-timeline', '[data-pane-key="timeline"]'], ['align_left', '#cmd-align_left'],
    ['text-bold', '#canvas-frame'], ['lock-selection', '#elements'], ['scene-grid', '#scenes'],
  ];
  for (const [id, selector] of selectors) assert.equal(rows.get(id).selector, selector, id);
  assert.deepEqual([rows.get('align_bottom').qtId, rows.get('copy-elements').qtId], ['Edit.Alignment.Bottom', 'Edit.Copy']);
  assert.deepEqual(earlierNames['Edit.Copy'], ['copy-elements', 'Copy']);
  const heart = rows.get('shape-heart');
  assert.deepEqual([heart.group, heart.selector], ['Generated', '[data-registered-command="shape-heart"]']);
  assert.deepEqual(rows.get('undo').iconFiles, ['/shared/icons/undo.png', '/shared/icons/undo@2x.png']);
});

test('every icon a row names has a drawing that the build rasterises', async () => {
  const { existsSync } = await import('node:fs');
  const drawings = new URL('../../../web/icons/', import.meta.url);
  for (const mac of [false, true])
    for (const row of commandRows(mac).filter((item) => item.icon)) {
      assert.ok(existsSync(new URL(`${row.icon}.svg`, drawings)), `${row.id}: ${row.icon}`);
      assert.deepEqual(row.iconFiles, [`/shared/icons/${row.icon}.png`, `/shared/icons/${row.icon}@2x.png`]);
    }
});
