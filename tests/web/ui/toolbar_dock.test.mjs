// The document page's toolbars in their docks, in Chromium with a recording
// native door: the records read from the profile and local storage, a line
// too short for its toolbars, dragging by the grip, the drop hint of a
// floating toolbar window, docking back, and the floating toolbar host.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openPages, origin, recordingNative } from './page_browser.mjs';
import { openDocumentWindow, settle } from './toolbar_pages.mjs';

let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative });
});
after(async () => browser.close());

const open = (options) => openDocumentWindow(browser, options);
const records = (tab) => tab.evaluate(() => JSON.parse(JSON.stringify(window.kesmoToolbarLayout.records)));
const placed = (tab) => tab.evaluate(() => window.kesmoToolbarLayout.records.map((item) => `${item.name}:${item.side}:${item.line}`));
const preferences = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'save_workspace_preference').map(([, args]) => args.preference));
const windowCalls = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'toolbar_window').map(([, args]) => args)
  .filter((args) => args.operation !== 'modal'));
const box = (tab, selector) => tab.locator(selector).first().evaluate((node) => {
  const rect = node.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height, right: rect.right, bottom: rect.bottom };
});
async function dragGrip(tab, name, x, y) {
  const grip = await box(tab, `[data-toolbar="${name}"] .toolbar-grip`);
  await tab.mouse.move(grip.left + grip.width / 2, grip.top + grip.height / 2);
  await tab.mouse.down();
  await tab.mouse.move(grip.left + 20, grip.top + 20, { steps: 2 });
  await tab.mouse.move(x, y, { steps: 4 });
  await tab.mouse.up();
  await settle(tab);
}

test('the stored list stands while its stamp is the profile\'s, and gives way to the profile when it differs', async () => {
  const list = JSON.stringify([
    { name: 'Edit', side: 'left', line: 0, preferredSize: -1 }, { name: 'File', side: 'top', line: 0, preferredSize: -1 },
    { name: 'Insert', side: 'top', line: 1, preferredSize: -1 }, { name: 'Modify', side: 'bottom', line: 0, preferredSize: -1 },
  ]);
  const profile = {
    layout_stamp: 7, toolbar_stamp: 3,
    toolbars: [{ name: 'Modify', dock: 'right', line: 2, preferred_size: 300, rect: null, screen: null }, { name: 'File', dock: 'top', line: 0 }],
  };
  const same = await open({ profile, stored: { 'kesmo.toolbar-layout.v1': list, 'kesmo.toolbar-layout.qt-stamp-v2': '3' } });
  assert.deepEqual(await placed(same), ['Edit:left:0', 'File:top:0', 'Insert:top:1', 'Modify:bottom:0']);
  assert.equal(await same.locator('.toolbar-dock[data-edge="left"] [data-toolbar="Edit"]').count(), 1);
  await same.close();

  const other = await open({ profile, stored: { 'kesmo.toolbar-layout.v1': list, 'kesmo.toolbar-layout.qt-stamp-v2': '2' } });
  assert.deepEqual(await placed(other), ['Modify:right:2', 'File:top:0', 'Edit:top:0', 'Insert:top:0']);
  assert.equal((await records(other))[0].preferredSize, 300);
  const kept = await other.evaluate(() => [localStorage.getItem('kesmo.toolbar-layout.qt-stamp-v2'), window.kesmoToolbarLayout.stamp]);
  assert.deepEqual(kept, ['3', 3]);
  assert.equal(await other.locator('.toolbar-dock[data-edge="right"] [data-toolbar="Modify"]').count(), 1);
  await other.close();
});

test('damaged toolbar records fall back row by row, silently', async () => {
  const tab = await open({ profile: null });
  const read = await tab.evaluate(async () => {
    const { readRecords } = await import('/editor/toolbar-dock.js');
    const stored = JSON.stringify([
      { name: 'Edit', side: 'left', line: 70000, dock: 'middle', dockLine: -1, x: 'far', y: 5, screen: [1.5, 2], qtRect: [1, 2], preferredSize: 40000 },
      { name: 'Edit', side: 'top', line: 1 },
      { name: 'Nobody', side: 'top', line: 0 },
      { name: 'Insert', side: 'sideways', line: 0 },
      7,
      { name: 'File', side: 'float', line: 0, dock: 'right', dockLine: 4, x: 30, y: 40, screen: [10, 20], qtRect: [1, 2, 3, 4], preferredSize: 120 },
    ]);
    const { records } = readRecords({ stored });
    const broken = readRecords({ stored: '{' }).records.map((item) => `${item.name}:${item.side}`);
    return { records, broken };
  });
  assert.deepEqual(read.records, [
    { name: 'Edit', side: 'left', line: 0, dock: 'top', dockLine: 0, x: 20, y: 5, screen: null, preferredSize: -1 },
    { name: 'File', side: 'float', line: 0, dock: 'right', dockLine: 4, x: 30, y: 40, screen: [10, 20], qtRect: [1, 2, 3, 4], preferredSize: 120 },
    { name: 'Insert', side: 'top', line: 0, dock: 'top', dockLine: 0, x: 20, y: 60, screen: null, preferredSize: -1 },
    { name: 'Modify', side: 'top', line: 0, dock: 'top', dockLine: 0, x: 20, y: 60, screen: null, preferredSize: -1 },
  ]);
  assert.deepEqual(read.broken, ['File:top', 'Edit:top', 'Insert:top', 'Modify:top']);
  // The page itself shows nothing of it.
  const damaged = await open({ profile: null, stored: { 'kesmo.toolbar-layout.v1': '[{"name":"Edit","side":"left","line":"x"}, 3]', 'kesmo.toolbars.v1': '["Insert", 3, "Nope"' } });
  assert.deepEqual(await placed(damaged), ['Edit:left:0', 'File:top:0', 'Insert:top:0', 'Modify:top:0']);
  assert.equal(await damaged.locator('#editor-status').textContent(), '');
  assert.equal(await damaged.locator('[data-toolbar][hidden]').count(), 0);
  await damaged.close();
  await tab.close();
});

test('a 600 px line gives the first toolbar its natural 300 px and the second the rest, with "»"', async () => {
  const tab = await open({ profile: null });
  const fitted = await tab.evaluate(async () => {
    const { fitLine } = await import('/editor/toolbar-dock.js');
    // Frames 20 px, "»" 20 px: minimums 100 and 120, natural widths 300 and 400.
    return fitLine(600, [{ natural: 300, commands: [60, 60, 60, 100], preferred: 0 }, { natural: 400, commands: [80, 100, 100, 100], preferred: 0 }], 20);
  });
  assert.deepEqual(fitted, [{ size: null, shown: 4, more: false }, { size: 300, shown: 2, more: true }]);
  await tab.close();

  // In the page: a narrow window hides the Modify toolbar's last commands
  // behind its "»", whose menu lists them.
  const narrow = await open({ profile: null, size: { width: 900, height: 700 } });
  const modify = '[data-toolbar="Modify"]';
  assert.equal(await narrow.locator(`${modify} .toolbar-more`).isVisible(), true);
  const line = await box(narrow, '.toolbar-dock[data-edge="top"] > .toolbar-line');
  const group = await box(narrow, modify);
  assert.ok(group.right <= line.right + 0.5, JSON.stringify({ group, line }));
  const hidden = await narrow.locator(`${modify} .toolbar-overflow`).count();
  assert.ok(hidden > 0);
  await narrow.locator(`${modify} .toolbar-more`).click();
  const entries = await narrow.locator('.popup-menu [role^="menuitem"]').allTextContents();
  assert.ok(entries.length > 0 && entries.length <= hidden, JSON.stringify(entries));
  assert.ok(entries.some((text) => text.includes('Send to Back') || text.includes('Backward') || text.includes('Back')), JSON.stringify(entries));
  await narrow.close();
});

test('a release 70 px right of the left dock makes a new line there; 80 px floats; the grip\'s double-click docks it back', async () => {
  const tab = await open();
  const left = await box(tab, '.toolbar-dock[data-edge="left"]');
  await dragGrip(tab, 'Edit', left.right + 70, 400);
  assert.deepEqual(await placed(tab), ['File:top:0', 'Insert:top:0', 'Modify:top:0', 'Edit:left:0']);
  const edit = await box(tab, '[data-toolbar="Edit"]');
  assert.ok(edit.height > edit.width, JSON.stringify(edit));
  assert.equal(await tab.evaluate(() => getComputedStyle(document.querySelector('[data-toolbar="Edit"]')).flexDirection), 'column');
  const moves = (await preferences(tab)).filter((item) => item.kind === 'toolbar_move');
  assert.deepEqual(moves, [{ kind: 'toolbar_move', name: 'Edit', side: 'left', order: ['Edit'], new_line: true, restore_source: false, stamp: 3 }]);
  // The pane area keeps clear of the left dock.
  const dock = await box(tab, '.toolbar-dock[data-edge="left"]');
  const area = await box(tab, '#editor-area');
  assert.ok(area.left >= dock.right, JSON.stringify({ area, dock }));

  // A window that cannot open keeps the floating toolbar in the page, and says why.
  await tab.evaluate(() => (window.toolbarFailure = 'No room for the toolbar'));
  const after = await box(tab, '.toolbar-dock[data-edge="left"]');
  await dragGrip(tab, 'Insert', after.right + 80, 400);
  assert.equal(await tab.locator('#editor-status').textContent(), 'No room for the toolbar');
  assert.equal(await tab.locator('.toolbar-floating-layer [data-toolbar="Insert"]').isVisible(), true);
  const insert = (await records(tab)).find((item) => item.name === 'Insert');
  assert.equal(insert.side, 'float');
  assert.equal(insert.dock, 'top');
  assert.equal(insert.dockLine, 0);

  // Back to its line by a double-click on its grip; the list keeps its place.
  await tab.locator('[data-toolbar="Insert"] .toolbar-grip').dblclick();
  await settle(tab);
  assert.deepEqual(await placed(tab), ['File:top:0', 'Insert:top:0', 'Modify:top:0', 'Edit:left:0']);
  const last = (await preferences(tab)).filter((item) => item.kind === 'toolbar_move').at(-1);
  assert.equal(last.restore_source, true);
  assert.equal(await tab.evaluate(() => document.activeElement === document.querySelector('[data-toolbar="Insert"] .toolbar-grip')), true);
  // Hiding File tells the profile, with the stamp the last answer gave.
  const stamp = await tab.evaluate(() => window.kesmoToolbarLayout.stamp);
  await tab.evaluate(() => document.getElementById('toolbar-toggle-file').click());
  await settle(tab);
  assert.deepEqual((await preferences(tab)).at(-1), { kind: 'file_toolbar', visible: false, stamp });
  await tab.close();
});

test('a floating toolbar window\'s hint 50 px right of the left dock is a bar 28 px wide', async () => {
  const tab = await open({
    stored: {
      'kesmo.toolbar-layout.qt-stamp-v2': '3',
      'kesmo.toolbar-layout.v1': JSON.stringify([{ name: 'File', side: 'float', line: 0, dock: 'top', dockLine: 0, x: 300, y: 300, screen: null, preferredSize: -1 }]),
    },
  });
  const left = await box(tab, '.toolbar-dock[data-edge="left"]');
  await tab.evaluate(() => window.kesmoToolbarWindow.event({ name: 'File', kind: 'ready' }));
  await tab.evaluate((x) => window.kesmoToolbarWindow.event({ name: 'File', kind: 'drag-over', data: { x, y: 300 }, qt_rect: [0, 0, 240, 30] }), left.right + 50);
  const hint = await box(tab, '.toolbar-preview');
  const shell = await tab.evaluate(() => {
    const style = document.getElementById('toolbar').style;
    return parseFloat(style.getPropertyValue('--toolbar-shell-bottom')) - parseFloat(style.getPropertyValue('--toolbar-shell-top'));
  });
  assert.equal(hint.width, 28);
  assert.equal(hint.left, left.right);
  assert.equal(hint.height, Math.min(shell, 240));
  // Dropped there, it docks in that new line and its window goes with the focus back.
  await tab.evaluate((x) => window.kesmoToolbarWindow.event({ name: 'File', kind: 'drop', data: { x, y: 300 }, qt_rect: [0, 0, 240, 30] }), left.right + 50);
  await settle(tab);
  assert.equal(await tab.locator('.toolbar-preview').isHidden(), true);
  assert.deepEqual(await placed(tab), ['Edit:top:0', 'Insert:top:0', 'Modify:top:0', 'File:left:0']);
  assert.deepEqual((await windowCalls(tab)).map((call) => [call.operation, call.data?.focus]).filter(([operation]) => operation !== 'paint'), [['open', undefined], ['hide', true]]);
  await tab.close();
});

test('without a shared profile a toolbar moved or shown sends nothing', async () => {
  const tab = await open({ profile: null });
  const left = await box(tab, '.toolbar-dock[data-edge="left"]');
  await dragGrip(tab, 'Edit', left.right + 40, 400);
  assert.equal((await records(tab)).find((item) => item.name === 'Edit').side, 'left');
  await tab.evaluate(() => document.getElementById('toolbar-toggle-file').click());
  await settle(tab);
  assert.deepEqual(await preferences(tab), []);
  await tab.close();
});

test('without a stamp a move sends the whole layout and the toolbars, and the answer\'s stamps are taken', async () => {
  const tab = await open({ profile: { layout_stamp: null, toolbar_stamp: null, toolbars: [] } });
  const left = await box(tab, '.toolbar-dock[data-edge="left"]');
  await dragGrip(tab, 'Edit', left.right + 40, 400);
  const [first] = await preferences(tab);
  assert.equal(first.kind, 'ensure_layout');
  assert.ok(first.layout.areas.some((area) => area.edge === 'left'), JSON.stringify(first.layout));
  assert.deepEqual(first.toolbars.map((row) => [row.name, row.edge, row.line, row.visible]),
    [['File', 'top', 0, true], ['Insert', 'top', 0, true], ['Modify', 'top', 0, true], ['Edit', 'left', 0, true]]);
  const stamps = await tab.evaluate(() => [window.kesmoToolbarLayout.stamp, window.kesmoWorkspace.layout.qtLayoutStamp,
    localStorage.getItem('kesmo.toolbar-layout.qt-stamp-v2')]);
  assert.deepEqual(stamps, [11, 8, '11']);
  await dragGrip(tab, 'Insert', left.right + 40, 400);
  assert.deepEqual((await preferences(tab)).filter((item) => item.kind === 'toolbar_move').map((item) => [item.name, item.stamp, item.new_line]),
    [['Insert', 11, true]]);
  await tab.close();
});

test('a move in one document window is followed by another', async () => {
  const first = await open();
  const second = await browser.context.newPage();
  await second.setViewportSize({ width: 1200, height: 800 });
  await second.goto(`${origin}/editor/index.html`);
  await second.waitForFunction(() => window.kesmoToolbarLayout);
  const left = await box(first, '.toolbar-dock[data-edge="left"]');
  await dragGrip(first, 'Modify', left.right + 40, 400);
  await second.waitForFunction(() => window.kesmoToolbarLayout.records.find((item) => item.name === 'Modify').side === 'left');
  assert.equal(await second.locator('.toolbar-dock[data-edge="left"] [data-toolbar="Modify"]').count(), 1);
  await first.close();
  await second.close();
});

test('a command\'s tip names it in its toolbar window; its overflow label, else its accessible label, in the "»" menu', async () => {
  const tab = await open({ profile: null, size: { width: 900, height: 700 } });
  const labels = await tab.evaluate(async () => {
    const { toolbarModel } = await import('/editor/toolbar-host.js');
    const group = document.querySelector('[data-toolbar="Modify"]');
    const hidden = [...group.querySelectorAll(':scope > button.toolbar-overflow')];
    const [own, named] = hidden.slice(-2);
    Object.assign(own, { title: 'Tip one' });
    own.setAttribute('aria-label', 'Name one');
    own.dataset.overflowLabel = 'Short one';
    Object.assign(named, { title: 'Tip two' });
    named.setAttribute('aria-label', 'Name two');
    const drawn = toolbarModel(document, group, { title: 'Modify' }).items.map((item) => item.title);
    return { window: drawn.slice(-2), plain: hidden.slice(0, -2).map((button) => button.title) };
  });
  assert.deepEqual(labels.window, ['Tip one', 'Tip two']);
  await tab.locator('[data-toolbar="Modify"] .toolbar-more').click();
  const entries = await tab.locator('.popup-menu [role^="menuitem"]').allTextContents();
  assert.deepEqual(entries.slice(-2), ['Short one', 'Name two']);
  // The other hidden commands, whose tip and accessible label agree, keep it.
  assert.ok(labels.plain.length > 0 && labels.plain.every((title) => entries.includes(title)), JSON.stringify({ entries, labels }));
  await tab.close();
});
