// The frame's tab texts, tab menu, Control+Tab switching, mnemonic letters
// and menu overflow, with a clock of the test.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { menusThatFit, mnemonics, nextMnemonicMenu, submenuPlace, tabMenuRows, tabSwitcher, tabText, windowTitle } from '../../../web/ui/shared/window-frame.js';

test('tab texts and the window title', () => {
  const backup = { filename: 'Intro.kesmo', modified: true, backup: true };
  assert.equal(tabText(backup), 'Intro - backup*');
  assert.equal(windowTitle(backup), '*Intro.kesmo - Kesmo Studio');
  assert.equal(tabText({ filename: 'Pack.KesmoPack' }), 'Pack');
  assert.equal(tabText({ filename: 'a.kesmo.txt' }), 'a.kesmo.txt');
  assert.equal(windowTitle({ filename: 'Untitled', modified: false }), 'Untitled - Kesmo Studio');
});

test('the tab menu', () => {
  const sent = [];
  const send = (...args) => sent.push(args);
  const labels = (rows) => rows.filter((row) => row && row !== '-').map((row) => [row.label, Boolean(row.disabled)]);
  const one = tabMenuRows({ label: 'editor-1', modified: false, folder: false }, 1, { send });
  assert.deepEqual(labels(one), [['Save', true], ['Save As', false], ['Close', false], ['Close All', false], ['Close All But This', true], ['Open Folder', true]]);
  const preloader = tabMenuRows({ label: 'editor-2', preloader: true, save_as_required: true, folder: true }, 3, { send });
  assert.deepEqual(labels(preloader).map(([label]) => label), ['Save', 'Save As', 'Close', 'Close All', 'Open Folder']);
  assert.equal(preloader[0].disabled, false);
  assert.equal(preloader[1].children[0].disabled, true, 'a preloader is saved as a package only');
  preloader[1].children[1].run();
  preloader[0].run();
  assert.deepEqual(sent, [['editor-2', 'command', 'package'], ['editor-2', 'command', 'save']]);
});

function switching(labels, current, own) {
  let time = 0;
  const timers = new Map();
  let next = 1;
  const sent = [];
  const marks = [];
  const switcher = tabSwitcher({
    tabs: () => ({ labels, current }),
    own: () => own,
    activate: (label, action) => sent.push([label, action]),
    mark: (label) => marks.push(label),
    now: () => time,
    setTimer: (run, ms) => { timers.set(next, [time + ms, run]); return next++; },
    clearTimer: (id) => timers.delete(id),
  });
  const advance = (ms) => {
    time += ms;
    for (const [id, [at, run]] of [...timers]) if (at <= time) { timers.delete(id); run(); }
  };
  return { switcher, sent, marks, advance };
}

test('Control+Tab switching', () => {
  const labels = ['editor-1', 'editor-2', 'editor-3'];
  // Held past 400 ms: two to the right, wrapping.
  const slow = switching(labels, 'editor-2', 'editor-2');
  assert.equal(slow.switcher.step('start'), false, 'Control still reaches others');
  assert.equal(slow.switcher.step('next'), true);
  assert.equal(slow.switcher.step('next'), true);
  slow.advance(450);
  assert.equal(slow.marks.at(-1), 'editor-1', 'the candidate is marked once the delay passed');
  assert.equal(slow.switcher.step('release'), true);
  assert.deepEqual(slow.sent, [['editor-1', 'activate']]);

  const quick = switching(labels, 'editor-2', 'editor-2');
  quick.switcher.step('start');
  quick.switcher.step('next');
  quick.advance(100);
  quick.switcher.step('release');
  assert.deepEqual(quick.sent, [['editor-2', 'activate-previous']]);
  assert.ok(!quick.marks.includes('editor-3'), 'no mark within the delay');

  const back = switching(labels, 'editor-1', 'editor-1');
  back.switcher.step('start');
  back.switcher.step('next');
  back.switcher.step('next');
  back.switcher.step('next');
  back.advance(500);
  back.switcher.step('release');
  assert.deepEqual(back.sent, [], 'released on the current tab');

  const alone = switching(['editor-1'], 'editor-1', 'editor-1');
  alone.switcher.step('start');
  assert.equal(alone.switcher.step('next'), true);
  assert.equal(alone.switcher.step('release'), false);
  const refused = switching(labels, 'editor-1', 'editor-1');
  refused.switcher.step('start');
  refused.switcher.step('next');
  assert.equal(refused.switcher.step('next', false), false, 'a modal dialog stops switching');
  assert.equal(refused.switcher.step('release'), false);
  assert.deepEqual(refused.sent, []);
});

test('mnemonic letters cycle between menus that share one', () => {
  const { top, entries } = mnemonics('en_US');
  assert.deepEqual([top.length, entries.length], [7, 14]);
  let open = -1;
  const seen = [];
  for (let i = 0; i < 3; i++) seen.push((open = nextMnemonicMenu(top, 'E', open)));
  assert.deepEqual(seen, [1, 3, 1], 'Edit, Insert, Edit');
  assert.equal(nextMnemonicMenu(top, 'q', -1), -1);
  assert.deepEqual(mnemonics('xx').top, top);
  assert.equal(mnemonics('ru_RU').top[0], 'ф');
});

test('menus move into "More" from the end, the first always stays', () => {
  const widths = [60, 60, 80, 70];
  const need = (count, more) => widths.slice(0, count).reduce((a, b) => a + b, 0) + (more ? 50 : 0);
  assert.equal(menusThatFit(need, 4, 270), 4);
  assert.equal(menusThatFit(need, 4, 269), 3);
  assert.equal(menusThatFit(need, 4, 200), 2);
  assert.equal(menusThatFit(need, 4, 10), 1);
});

test('the tab scroll buttons', async () => {
  const { nextHiddenTab, scrollButtonsState } = await import('../../../web/ui/shared/tab-scroll.js');
  const view = { left: 100, right: 300 };
  const tabs = [{ left: 20, right: 99 }, { left: 99.5, right: 180 }, { left: 180, right: 300.5 }, { left: 300.5, right: 400 }];
  assert.equal(nextHiddenTab(view, tabs, -1), tabs[0], 'half a pixel out is still in view');
  assert.equal(nextHiddenTab(view, tabs, 1), tabs[3]);
  assert.equal(nextHiddenTab(view, tabs.slice(1, 3), 1), null);
  assert.deepEqual(scrollButtonsState({ scrollLeft: 0, scrollWidth: 500, clientWidth: 200 }), { shown: true, left: true, right: false });
  assert.deepEqual(scrollButtonsState({ scrollLeft: 299.5, scrollWidth: 500, clientWidth: 200 }), { shown: true, left: false, right: true });
  assert.deepEqual(scrollButtonsState({ scrollLeft: 0, scrollWidth: 201, clientWidth: 200 }).shown, false);
});

test('a submenu goes right of its heading when it fits, else left, never above or left of the window', () => {
  const view = { width: 800, height: 600 };
  const heading = (left, right, top) => ({ left, right, top });
  const rows = [
    [heading(100, 300, 50), { width: 200, height: 100 }, { left: 300, top: 50 }],
    [heading(500, 700, 50), { width: 200, height: 100 }, { left: 300, top: 50 }],
    [heading(100, 700, 50), { width: 200, height: 100 }, { left: 0, top: 50 }],
    [heading(100, 300, 550), { width: 200, height: 100 }, { left: 300, top: 500 }],
    [heading(100, 300, 50), { width: 200, height: 900 }, { left: 300, top: 0 }],
  ];
  for (const [given, size, expected] of rows) assert.deepEqual(submenuPlace(given, size, view), expected, JSON.stringify(given));
});
