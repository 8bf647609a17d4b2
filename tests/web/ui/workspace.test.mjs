// The document page's pane workspace in Chromium with a recording native
// door: the layout record read from local storage (or the shared profile)
// and written back, the dock area splits, pane docking by drag and drop,
// the area sizes, and the Breakpoints pane.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { openPages, origin, recordingNative } from './page_browser.mjs';

const settings = JSON.parse(readFileSync(new URL('./fixtures/interface-settings.json', import.meta.url), 'utf8'));
let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative });
});
after(async () => browser.close());

const state = {
  document: '1', label: 'editor-1', filename: 'Two.kesmo', editable: true, scene: 3, scene_selection: [3], time: 0, state_sequence: 1,
  scenes: [{ id: 3, name: 'Intro', tree: [] }], selection: [], undo: false, redo: false, workspace_instance: 'run-2',
};
const unreadable = 'The saved pane layout could not be read; the default layout is used.';

// A document window; `stored` is the text of "kesmo.workspace.v1" (null:
// none), `profile` the shared profile (null: not shared).
async function open({ stored = null, profile = { layout_stamp: 7 }, info = state, replies = {}, size = { width: 1200, height: 800 } } = {}) {
  const tab = await browser.context.newPage();
  await tab.setViewportSize(size);
  const shared = profile ? { ...settings, shared_editor_profile: true, previous_workspace: profile } : { ...settings, shared_editor_profile: false };
  await tab.addInitScript(([text, answers, shown, table]) => {
    if (!sessionStorage.getItem('kept')) {
      if (text === null) localStorage.removeItem('kesmo.workspace.v1');
      else localStorage.setItem('kesmo.workspace.v1', text);
      sessionStorage.setItem('kept', '1');
    }
    window.replies = table;
    window.kesmoAnswer = (name, args) => {
      if (name === 'interface_settings') return Promise.resolve(answers);
      if (name === 'save_workspace_preference') {
        const stamp = (window.stamp = (window.stamp ?? 7) + 1);
        return Promise.resolve({ ...answers.previous_workspace, layout_stamp: stamp, toolbar_stamp: 1 });
      }
      let reply = window.replies[name];
      if (Array.isArray(reply)) reply = reply.shift();
      if (reply === undefined) reply = name === 'editor_info' ? shown : null;
      return Promise.resolve(reply);
    };
  }, [stored, shared, info, replies]);
  await tab.goto(`${origin}/editor/index.html`);
  await tab.evaluate(() => window.openEditor('1', 'token-1'));
  await tab.waitForFunction(() => window.kesmoWorkspace?.ready);
  return tab;
}

const preferences = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'save_workspace_preference').map(([, args]) => args.preference));
const layoutOf = (tab) => tab.evaluate(() => JSON.parse(JSON.stringify(window.kesmoWorkspace.layout)));
const box = (tab, selector) => tab.locator(selector).first().evaluate((node) => {
  const rect = node.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height, right: rect.right, bottom: rect.bottom };
});
const settle = (tab) => tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));
async function dragTo(tab, from, x, y) {
  const start = await box(tab, from);
  await tab.mouse.move(start.left + start.width / 2, start.top + start.height / 2);
  await tab.mouse.down();
  await tab.mouse.move(start.left + start.width / 2 + 10, start.top + start.height / 2 + 10, { steps: 2 });
  await tab.mouse.move(x, y, { steps: 4 });
  await tab.mouse.up();
  await settle(tab);
}

test('a stored record is read member by member, and a sound one comes back as stored', async () => {
  const tab = await open({ profile: null });
  const read = await tab.evaluate(async () => {
    const { readLayout } = await import('/editor/workspace-layout.js');
    const record = {
      order: { left: ['scenes', 'nothing'], upper: ['scenes', 'properties'], right: ['elements', 'resources', 'functions'] },
      active: { left: 'scenes', upper: 'scenes' },
      splitRatio: 1,
      hidden: ['resources', 'resources', 'x', 'timeline'],
      sizes: { left: 260, right: -3, timeline: 'big' },
      windows: { elements: { x: 10, y: 20, width: 300, height: 200, screen: [1.5, 2] }, resources: { x: 1, y: 2, width: 3, height: 4, qt_client: true } },
      floatingGroups: [{ members: ['elements', 'document'], active: 'document' }, { members: ['elements', 'resources'], active: 'nobody' }],
    };
    const { layout } = readLayout(JSON.stringify(record), {});
    const again = readLayout(JSON.stringify(layout), {}).layout;
    return { layout, same: JSON.stringify(again) === JSON.stringify(layout) };
  });
  assert.deepEqual(read.layout.order, {
    left: ['scenes', 'document'], upper: ['properties'], right: ['elements', 'resources', 'functions', 'breakpoints'], top: [], bottom: [],
  });
  assert.equal(read.layout.active.upper, null);
  assert.equal(read.layout.splitRatio, null);
  assert.deepEqual(read.layout.hidden, ['resources', 'timeline']);
  assert.deepEqual(read.layout.sizes, { left: 260 });
  assert.deepEqual(read.layout.windows.elements, { x: 10, y: 20, width: 300, height: 200, screen: null, qt_client: false });
  assert.equal(read.layout.windows.resources.qt_client, true);
  // The group with Document, which does not float, is dropped.
  assert.deepEqual(read.layout.floatingGroups, [{ members: ['elements', 'resources'], active: 'elements' }]);
  assert.equal(read.same, true);
  await tab.close();
});

test('the timeline floats again only in the run that floated it', async () => {
  const tab = await open({ profile: null });
  const floating = await tab.evaluate(async () => {
    const { readLayout } = await import('/editor/workspace-layout.js');
    const text = JSON.stringify({ floating: true, floatingSession: 'run-1', timelineBounds: { width: 300, height: 0 } });
    const other = readLayout(text, { first: true, instance: 'run-2' }).layout;
    const same = readLayout(text, { first: false, instance: 'run-1' }).layout;
    return [other.floating, other.floatingSession, other.timelineBounds, same.floating];
  });
  assert.deepEqual(floating, [false, 'run-2', null, true]);
  await tab.close();
});

test('the earlier edition profile is taken over: areas, splits and floating groups', async () => {
  const tab = await open({ profile: null });
  const taken = await tab.evaluate(async () => {
    const { readLayout } = await import('/editor/workspace-layout.js');
    const leaf = (pane, floating = false, rect = [0, 0, 0, 0]) => ({ pane, floating, rect });
    const profile = {
      layout_stamp: 4,
      split_ratio: 0.3,
      panes: { document: { visible: true, active: true }, breakpoints: { visible: false, active: false } },
      areas: [
        { edge: 'left', size: [250, 600], group: { children: [leaf('scenes'), leaf('document')], tab: 0, direction: 2, span: 1 } },
        {
          edge: 'right', size: [300, 600], group: {
            children: [
              { children: [leaf('properties')], tab: 0, direction: 2, span: 200 },
              { children: [{ children: [leaf('elements')], tab: 0, direction: 2, span: 150 }, { children: [leaf('breakpoints')], tab: 0, direction: 2, span: 250 }], tab: null, direction: 2, span: 400 },
            ], tab: null, direction: 2, span: 1,
          },
        },
      ],
      floating_groups: [{ rect: [100, 50, 499, 349], group: { children: [leaf('resources', true), leaf('functions', true)], tab: 1, direction: 1, span: 1 } }],
    };
    return readLayout(JSON.stringify({ qtLayoutStamp: 3 }), { first: true, profile, instance: 'run-2' }).layout;
  });
  assert.equal(taken.qtLayoutStamp, 4);
  assert.deepEqual(taken.sizes, { left: 250, right: 300 });
  assert.equal(taken.splitRatio, 0.3);
  // The floating group's panes dock back into the right area.
  assert.deepEqual(taken.order.right, ['elements', 'resources', 'functions']);
  assert.deepEqual(taken.order['right-2'], ['breakpoints']);
  assert.deepEqual(taken.order.upper, ['properties']);
  assert.deepEqual(taken.branches.right, { direction: 2, weight: 400, children: [{ slot: 'right', weight: 150 }, { slot: 'right-2', weight: 250 }] });
  assert.equal(taken.active.left, 'document');
  assert.ok(taken.hidden.includes('breakpoints'));
  for (const key of ['resources', 'functions']) {
    assert.equal(taken.windows[key].width, 400);
    assert.equal(taken.windows[key].height, 300);
    assert.deepEqual(taken.windows[key].qt_rect, [100, 50, 400, 300]);
  }
  assert.deepEqual(taken.floatingGroups, [{ members: ['resources', 'functions'], active: 'functions' }]);
  await tab.close();
});

test('an unreadable record gives the default layout, one message, and a sound record at the next save', async () => {
  for (const stored of ['{', '[1, 2]', JSON.stringify({ order: 5, hidden: 'all', sizes: [], floating: 'yes' })]) {
    const tab = await open({ stored, profile: null });
    assert.equal(await tab.locator('#editor-status').textContent(), unreadable, stored);
    const layout = await layoutOf(tab);
    assert.deepEqual(layout.hidden, ['resources', 'functions']);
    assert.deepEqual(layout.order.left, ['scenes', 'document']);
    const written = await tab.evaluate(() => JSON.parse(localStorage.getItem('kesmo.workspace.v1')));
    assert.deepEqual(written.order, layout.order, stored);
    // Read again in the same page load: no second message.
    await tab.evaluate(() => {
      localStorage.setItem('kesmo.workspace.v1', '{');
      document.getElementById('editor-status').textContent = '';
      window.kesmoWorkspace.restore();
    });
    assert.equal(await tab.locator('#editor-status').textContent(), '');
    await tab.close();
  }
});

test('without a stamp a tab made current sends the whole layout; with one, its tabs', async () => {
  const tab = await open({ profile: { layout_stamp: null, split_ratio: null, panes: {}, areas: [], floating_groups: [] } });
  await tab.locator('[data-slot="left"] [role="tab"][data-pane="document"]').click();
  await tab.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'save_workspace_preference'));
  await settle(tab);
  const sent = await preferences(tab);
  const stamped = sent.filter((preference) => preference.kind !== 'panes');
  assert.equal(stamped[0].kind, 'ensure_layout');
  assert.deepEqual(stamped[0].toolbars.map((toolbar) => toolbar.name), ['File', 'Edit', 'Insert', 'Modify']);
  const left = stamped[0].layout.areas.find((item) => item.edge === 'left');
  assert.equal(left.group.active, 'document');
  assert.deepEqual(left.group.children.map((child) => child.pane), ['scenes', 'document']);
  assert.ok(!sent.some((preference) => preference.kind === 'dock_tabs'));
  // The answer's stamp is taken: the next change is stamped.
  assert.equal((await layoutOf(tab)).qtLayoutStamp, 8);
  await tab.locator('[data-slot="left"] [role="tab"][data-pane="scenes"]').click();
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'save_workspace_preference' && args.preference.kind === 'dock_tabs').length === 1);
  const tabs = (await preferences(tab)).find((preference) => preference.kind === 'dock_tabs');
  assert.deepEqual(tabs, { kind: 'dock_tabs', active: 'scenes', order: [], stamp: 8 });
  // The flags that changed go as "panes".
  assert.ok((await preferences(tab)).some((preference) => preference.kind === 'panes' && preference.panes.document?.active === true));
  await tab.close();
});

test('with no shared profile nothing is sent', async () => {
  const tab = await open({ profile: null });
  await tab.locator('[data-slot="left"] [role="tab"][data-pane="document"]').click();
  await settle(tab);
  assert.deepEqual(await preferences(tab), []);
  await tab.close();
});

test('the left splitter stops at the larger of 120 px and 57 %, the stage and the right column kept', async () => {
  const tab = await open();
  const area = await box(tab, '#editor-area');
  const bar = await box(tab, '[data-splitter="left"]');
  await tab.mouse.move(bar.left + 2, bar.top + 40);
  await tab.mouse.down();
  await tab.mouse.move(area.left + area.width * 0.9, bar.top + 40, { steps: 5 });
  await tab.mouse.up();
  await settle(tab);
  const layout = await layoutOf(tab);
  const inner = await tab.evaluate(() => {
    const node = document.getElementById('editor-area');
    const style = getComputedStyle(node);
    return node.getBoundingClientRect().width;
  });
  assert.equal(layout.sizes.left, Math.round(Math.max(120, 0.57 * inner)));
  const canvasBox = await box(tab, '#workspace-canvas');
  const right = await box(tab, '#workspace-right');
  assert.ok(canvasBox.width >= 196, `canvas ${canvasBox.width}`);
  assert.ok(right.width >= 102, `right ${right.width}`);
  assert.ok((await preferences(tab)).some((preference) => preference.kind === 'dock_layout'));

  // In a narrow window the stage's and the column's minimums win.
  await tab.setViewportSize({ width: 640, height: 700 });
  await settle(tab);
  await tab.focus('[data-splitter="left"]');
  for (let i = 0; i < 40; i += 1) await tab.keyboard.press('ArrowRight');
  await settle(tab);
  const narrow = await box(tab, '#workspace-canvas');
  const column = await box(tab, '#workspace-right');
  assert.ok(narrow.width >= 195.5, `canvas ${narrow.width}`);
  assert.ok(column.width >= 101.5, `right ${column.width}`);
  await tab.close();
});

test('split trees: invalid ones are refused, a ninth part is not added, an emptied own stack is renamed', async () => {
  const tab = await open();
  const result = await tab.evaluate(async () => {
    const { validTree, addBeside, removeEmpty, clampMove } = await import('/editor/workspace-splits.js');
    const two = (a, b) => ({ direction: 2, children: [{ slot: a }, { slot: b }] });
    const refused = [
      two('left', 'left-1'), two('left', 'left-22'), two('left', 'left'), { direction: 2, children: [{ slot: 'left' }] },
      { direction: 2, children: Array.from({ length: 9 }, (_, i) => ({ slot: i ? `left-${i + 1}` : 'left' })) },
      two('left-2', 'left-3'), { direction: 3, children: [{ slot: 'left' }, { slot: 'left-2' }] },
    ].map((tree) => validTree('left', tree));
    const full = { right: { direction: 2, weight: 1, children: Array.from({ length: 8 }, (_, i) => ({ slot: i ? `right-${i + 1}` : 'right', weight: 1 })) } };
    const before = JSON.stringify(full);
    const ninth = addBeside(full, 'right', 'before');
    const trees = { right: two('right', 'right-2') };
    const order = { right: [], 'right-2': ['elements'] };
    const active = { right: null, 'right-2': 'elements' };
    const changed = removeEmpty(trees, order, active);
    // The installed page: a tree with a bad leaf stays one plain stack.
    const installed = window.kesmoWorkspace && document.querySelectorAll('.workspace-split-region').length;
    return {
      refused, valid: validTree('left', two('left', 'left-9')), ninth, unchanged: JSON.stringify(full) === before,
      changed, trees, order, active, clamp: clampMove(200, 100, 85, 85, -150), installed,
    };
  });
  assert.deepEqual(result.refused, [false, false, false, false, false, false, false]);
  assert.equal(result.valid, true);
  assert.equal(result.ninth, null);
  assert.equal(result.unchanged, true);
  assert.equal(result.changed, true);
  assert.deepEqual(result.trees, {});
  assert.deepEqual(result.order, { right: ['elements'] });
  assert.deepEqual(result.active, { right: 'elements' });
  // −150 between 200 and 100 with minimums 85: the first stops at 85, the second at 215.
  assert.equal(200 + result.clamp, 85);
  assert.equal(100 - result.clamp, 215);
  assert.equal(result.installed, 0);
  await tab.close();
});

test('a stored split is installed and its splitter keeps both parts above their minimums', async () => {
  const stored = JSON.stringify({
    order: { right: ['elements'], 'right-2': ['breakpoints', 'resources', 'functions'] },
    active: { right: 'elements', 'right-2': 'breakpoints' },
    hidden: ['properties'],
    branches: { right: { direction: 2, weight: 1, children: [{ slot: 'right', weight: 1 }, { slot: 'right-2', weight: 1 }] }, left: { direction: 2, children: [{ slot: 'left-1' }, { slot: 'left' }] } },
    qtLayoutStamp: 7,
  });
  const tab = await open({ stored });
  assert.deepEqual(await tab.locator('.workspace-split-region').evaluateAll((nodes) => nodes.map((node) => node.dataset.area)), ['right']);
  assert.equal(await tab.locator('.workspace-split-region[data-area="right"] [data-slot="right-2"] .dock-pane[data-pane="breakpoints"]').count(), 1);
  const bar = await box(tab, '.workspace-split-splitter');
  const first = await box(tab, '[data-slot="right"]');
  await tab.mouse.move(bar.left + bar.width / 2, bar.top + 2);
  await tab.mouse.down();
  await tab.mouse.move(bar.left + bar.width / 2, bar.top - 1000, { steps: 4 });
  await tab.mouse.up();
  await settle(tab);
  const after = await box(tab, '[data-slot="right"]');
  assert.ok(after.height < first.height);
  assert.ok(after.height >= 84.5, `height ${after.height}`);
  assert.ok((await preferences(tab)).some((preference) => preference.kind === 'dock_layout'));
  await tab.close();
});

test('dropping on the first sixth of the Elements stack makes right-2 above it with half its height', async () => {
  const tab = await open();
  const elements = await box(tab, '[data-slot="right"]');
  await dragTo(tab, '[data-slot="left"] [role="tab"][data-pane="document"]', elements.left + elements.width / 2, elements.top + elements.height / 12);
  const layout = await layoutOf(tab);
  assert.deepEqual(layout.order['right-2'], ['document']);
  assert.deepEqual(layout.branches.right.children.map((child) => [child.slot, child.weight]), [['right-2', 0.5], ['right', 0.5]]);
  const upper = await box(tab, '[data-slot="right-2"]');
  const lower = await box(tab, '[data-slot="right"]');
  assert.ok(upper.bottom <= lower.top + 1);
  assert.ok(Math.abs(upper.height - lower.height) <= 6, `${upper.height} / ${lower.height}`);
  const sent = (await preferences(tab)).filter((preference) => preference.kind === 'dock_layout');
  assert.equal(sent.length, 1);
  assert.equal(sent[0].stamp, 7);
  await tab.close();
});

test('a drop on the middle adds a last tab, over the tab row before the tab right of the pointer; 4 px moves nothing', async () => {
  const tab = await open({ stored: JSON.stringify({ hidden: [], qtLayoutStamp: 7 }) });
  const lower = await box(tab, '[data-slot="right"]');
  await dragTo(tab, '[data-slot="left"] [role="tab"][data-pane="document"]', lower.left + lower.width / 2, lower.top + lower.height / 2);
  assert.deepEqual((await layoutOf(tab)).order.right, ['elements', 'resources', 'functions', 'breakpoints', 'document']);
  const resources = await box(tab, '[data-slot="right"] [role="tab"][data-pane="resources"]');
  await dragTo(tab, '[data-slot="left"] [role="tab"][data-pane="scenes"]', resources.left + resources.width / 2 - 2, resources.top + resources.height / 2);
  assert.deepEqual((await layoutOf(tab)).order.right, ['elements', 'scenes', 'resources', 'functions', 'breakpoints', 'document']);
  // The left area is empty now: hidden, and the stage takes its room.
  assert.equal(await tab.locator('[data-slot="left"]').isHidden(), true);

  const placed = (layout) => JSON.stringify([layout.order, layout.windows, layout.branches]);
  const before = placed(await layoutOf(tab));
  const calls = (await preferences(tab)).length;
  const start = await box(tab, '[data-slot="right"] [role="tab"][data-pane="functions"]');
  await tab.mouse.move(start.left + 10, start.top + 5);
  await tab.mouse.down();
  await tab.mouse.move(start.left + 14, start.top + 5);
  await tab.mouse.up();
  await settle(tab);
  assert.equal(placed(await layoutOf(tab)), before);
  // The release was a click on the tab: it only makes it current.
  assert.ok((await preferences(tab)).slice(calls).every((preference) => preference.kind !== 'dock_layout'));
  await tab.close();
});

test('tab rows of one-pane stacks, and closing the upper area gives its room to the lower stack', async () => {
  const tab = await open({ stored: JSON.stringify({ hidden: ['document', 'resources', 'functions', 'breakpoints'], qtLayoutStamp: 7 }) });
  assert.equal(await tab.locator('[data-slot="left"] > [role="tablist"]').isVisible(), true);
  assert.equal(await tab.locator('[data-slot="right"] > [role="tablist"]').isVisible(), true);
  assert.equal(await tab.locator('[data-slot="upper"] > [role="tablist"]').isHidden(), true);
  const column = await box(tab, '#workspace-right');
  await tab.locator('[data-pane="properties"] .dock-close').click();
  await settle(tab);
  assert.equal(await tab.locator('[data-slot="upper"]').isHidden(), true);
  const lower = await box(tab, '[data-slot="right"]');
  assert.ok(lower.height >= column.height - 2, `${lower.height} of ${column.height}`);
  assert.ok((await layoutOf(tab)).hidden.includes('properties'));
  // The View menu entry shows the pane again.
  await tab.waitForSelector('#view-menu [data-pane-key="properties"]', { state: 'attached' });
  assert.equal(await tab.locator('#view-menu [data-pane-key="properties"]').getAttribute('aria-checked'), 'false');
  await tab.evaluate(() => window.kesmoCommands.run('pane-properties'));
  await settle(tab);
  assert.equal(await tab.locator('[data-slot="upper"]').isVisible(), true);
  await tab.close();
});

test('Reset Pane Layout gives the defaults and keeps the stamp', async () => {
  const tab = await open({ stored: JSON.stringify({ hidden: ['scenes'], sizes: { left: 300 }, qtLayoutStamp: 7 }) });
  await tab.waitForSelector('#reset-pane-layout', { state: 'attached' });
  await settle(tab);
  const stamp = (await layoutOf(tab)).qtLayoutStamp;
  const sent = (await preferences(tab)).length;
  await tab.evaluate(() => window.kesmoCommands.run('reset-pane-layout'));
  await settle(tab);
  const layout = await layoutOf(tab);
  assert.deepEqual(layout.hidden, ['resources', 'functions']);
  assert.deepEqual(layout.sizes, {});
  assert.equal((await preferences(tab)).slice(sent).find((preference) => preference.kind === 'dock_layout').stamp, stamp);
  assert.deepEqual((await preferences(tab)).find((preference) => preference.kind === 'panel_split'), { kind: 'panel_split', ratio: null });
  await tab.close();
});

test('the Breakpoints pane shows the container and sends its choices', async () => {
  const info = {
    ...state,
    container: { h: [[11, 320], [12, 768]], v: [[21, 600]], current: { horizontal_id: 12, vertical_id: null }, responsive_mode: true },
  };
  const tab = await open({ info, stored: JSON.stringify({ hidden: [], active: { right: 'breakpoints' }, order: { right: ['breakpoints'] }, qtLayoutStamp: 7 }) });
  const pane = tab.locator('#workspace-breakpoints');
  assert.equal(await pane.locator('.breakpoints-base').getAttribute('aria-pressed'), 'false');
  assert.deepEqual(await pane.locator('legend').allTextContents(), ['Horizontal (px)', 'Vertical (px)']);
  assert.deepEqual(await pane.locator('[role="option"]').allTextContents(), ['320768', '768...', '600...']);
  assert.equal(await pane.locator('[role="option"][aria-selected="true"]').textContent(), '768...');
  await pane.locator('.breakpoints-base').click();
  await pane.locator('[role="option"]').nth(2).click();
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name]) => name === 'layout_command').length === 2);
  const sent = await tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'layout_command').map(([, args]) => [args.action, args.args]));
  assert.deepEqual(sent, [['update_project', { changes: { responsive_mode: false } }], ['select_editor_breakpoint', { vertical_id: 21 }]]);
  await tab.close();
});

test('a pane hidden in one document window is hidden in another once that one has the focus', async () => {
  const first = await open({ stored: JSON.stringify({ qtLayoutStamp: 7 }) });
  const second = await browser.context.newPage();
  await second.setViewportSize({ width: 1200, height: 800 });
  await second.addInitScript(([answers, shown]) => {
    window.kesmoTestLabel = 'editor-2';
    window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? answers : name === 'editor_info' ? { ...shown, document: '2', label: 'editor-2' } : null);
  }, [{ ...settings, shared_editor_profile: false }, state]);
  await second.goto(`${origin}/editor/index.html`);
  await second.evaluate(() => window.openEditor('2', 'token-2'));
  await second.waitForFunction(() => window.kesmoWorkspace?.ready);
  assert.equal(await second.locator('.dock-pane[data-pane="scenes"]').isVisible(), true);
  await first.bringToFront();
  await first.locator('.dock-pane[data-pane="scenes"] .dock-close').click();
  await second.bringToFront();
  await second.evaluate(() => window.dispatchEvent(new Event('focus')));
  await second.waitForFunction(() => window.kesmoWorkspace.layout.hidden.includes('scenes'));
  assert.equal(await second.locator('.dock-pane[data-pane="scenes"]').isHidden(), true);
  await first.close();
  await second.close();
});

// Elements, Resources and Functions float in one group; Document alone.
const floatingRecord = JSON.stringify({
  qtLayoutStamp: 7,
  hidden: [],
  windows: Object.fromEntries(['elements', 'resources', 'functions', 'document'].map((key, i) => [key, { x: 40 + i * 10, y: 60, width: 240, height: 200, qt_rect: [400, 300, 240, 200] }])),
  floatingGroups: [{ members: ['elements', 'resources', 'functions'], active: 'elements' }],
});
const windowCalls = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'workspace_window')
  .map(([, args]) => [args.name, args.operation, args.data?.group ?? args.data ?? null]));
const nativeEvent = (tab, event) => tab.evaluate((value) => window.kesmoWorkspace.nativeEvent(value), event);

test('floating pane windows: opened per host, regrouped when a member hides, shown in the page until ready', async () => {
  const tab = await open({ stored: floatingRecord, info: { ...state, native_workspace: true } });
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'workspace_window' && args.operation === 'open').length === 2);
  const opens = (await windowCalls(tab)).filter(([, operation]) => operation === 'open').sort(([a], [b]) => a.localeCompare(b));
  assert.deepEqual(opens, [
    ['document', 'open', { members: ['document'], active: 'document' }],
    ['elements', 'open', { members: ['elements', 'resources', 'functions'], active: 'elements' }],
  ]);
  // Not ready yet: the pane still shows in its frame; ready: it leaves the page.
  assert.equal(await tab.locator('.floating-frame[data-pane="document"] .dock-pane[data-pane="document"]').isVisible(), true);
  await nativeEvent(tab, { name: 'document', kind: 'ready' });
  assert.equal(await tab.locator('.dock-pane[data-pane="document"]').isHidden(), true);
  await nativeEvent(tab, { name: 'elements', kind: 'ready' });

  const before = (await windowCalls(tab)).length;
  await tab.waitForSelector('#view-menu [data-pane-key="resources"]', { state: 'attached' });
  await tab.evaluate(() => window.kesmoCommands.run('pane-resources'));
  await tab.waitForFunction((n) => window.kesmoCalls.filter(([name]) => name === 'workspace_window').length > n, before);
  assert.deepEqual((await windowCalls(tab)).slice(before), [['elements', 'group', { members: ['elements', 'functions'], active: 'elements' }]]);

  // A reorder naming the pane itself is ignored.
  const layout = JSON.stringify(await layoutOf(tab));
  await nativeEvent(tab, { name: 'elements', kind: 'reorder', data: { before: 'elements' } });
  assert.equal(JSON.stringify(await layoutOf(tab)), layout);
  await tab.close();
});

test('closing the host from its window opens the next member and focuses it once ready; the View menu does not focus', async () => {
  const tab = await open({ stored: floatingRecord, info: { ...state, native_workspace: true } });
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'workspace_window' && args.operation === 'open').length === 2);
  await nativeEvent(tab, { name: 'elements', kind: 'ready' });
  let before = (await windowCalls(tab)).length;
  await nativeEvent(tab, { name: 'elements', kind: 'close' });
  await tab.waitForFunction((n) => window.kesmoCalls.filter(([name]) => name === 'workspace_window').length >= n + 2, before);
  assert.deepEqual((await windowCalls(tab)).slice(before).map(([name, operation]) => [name, operation]), [['elements', 'hide'], ['resources', 'open']]);
  assert.deepEqual((await layoutOf(tab)).hidden, ['elements']);
  await nativeEvent(tab, { name: 'resources', kind: 'ready' });
  await tab.waitForFunction(() => window.kesmoCalls.some(([name, args]) => name === 'workspace_window' && args.operation === 'focus'));
  assert.deepEqual((await windowCalls(tab)).at(-1).slice(0, 2), ['resources', 'focus']);

  // Hidden through the View menu, the host's window goes and the next one opens unfocused.
  await tab.waitForSelector('#view-menu [data-pane-key="resources"]', { state: 'attached' });
  before = (await windowCalls(tab)).length;
  await tab.evaluate(() => window.kesmoCommands.run('pane-resources'));
  await tab.waitForFunction((n) => window.kesmoCalls.filter(([name]) => name === 'workspace_window').length >= n + 3, before);
  await nativeEvent(tab, { name: 'functions', kind: 'ready' });
  await settle(tab);
  // What is typed in the shown pane is committed before its window goes.
  assert.deepEqual((await windowCalls(tab)).slice(before).map(([name, operation]) => [name, operation]),
    [['resources', 'finish-input'], ['resources', 'hide'], ['functions', 'open']]);
  await tab.close();
});

test('a floating window dropped over the middle of the Elements stack asks to dock its whole group there', async () => {
  const stored = JSON.stringify({ qtLayoutStamp: 7, windows: { document: { x: 40, y: 60, width: 240, height: 200, qt_rect: [1, 2, 240, 200] } } });
  const tab = await open({ stored, info: { ...state, native_workspace: true } });
  await tab.waitForFunction(() => window.kesmoCalls.some(([name, args]) => name === 'workspace_window' && args.operation === 'open'));
  const lower = await box(tab, '[data-slot="right"]');
  await nativeEvent(tab, { name: 'document', kind: 'drop', data: { x: lower.left + lower.width / 2, y: lower.top + lower.height / 2 } });
  await tab.waitForFunction(() => window.kesmoCalls.some(([name, args]) => name === 'workspace_window' && args.operation === 'request-dock'));
  assert.deepEqual((await windowCalls(tab)).at(-1), ['document', 'request-dock', { slot: 'right', before: null, edge: null, wholeGroup: true }]);
  // The floating page's answer docks it there as the last tab.
  await nativeEvent(tab, { name: 'document', kind: 'dock', data: { slot: 'right', before: null, edge: null, wholeGroup: true } });
  const layout = await layoutOf(tab);
  assert.equal(layout.order.right.at(-1), 'document');
  assert.equal(layout.windows.document, undefined);
  await tab.close();
});

test('a floating pane window shows its pane with the group tabs, sends ready, and refuses another route', async () => {
  const openPane = async (label, shownLabel) => {
    const tab = await browser.context.newPage();
    await tab.addInitScript(([own, answers, shown]) => {
      window.kesmoTestLabel = own;
      window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? answers : name === 'editor_info' ? shown : null);
    }, [label, settings, { ...state, label: shownLabel }]);
    await tab.goto(`${origin}/editor/index.html`);
    await tab.evaluate(() => window.openEditor('1', 'token-9', false, 'elements', { members: ['elements', 'resources'], active: 'elements' }));
    return tab;
  };
  const sentOf = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'workspace_window').map(([, args]) => [args.name, args.operation, args.data ?? null]));
  const tab = await openPane('workspace-elements-1', 'workspace-elements-1');
  assert.deepEqual(await sentOf(tab), [['elements', 'ready', null]]);
  assert.equal(await tab.evaluate(() => document.body.classList.contains('native-workspace-pane')), true);
  assert.equal(await tab.locator('.dock-pane[data-pane="elements"]').isVisible(), true);
  assert.equal(await tab.locator('.dock-pane[data-pane="scenes"]').isVisible(), false);
  assert.deepEqual(await tab.locator('.floating-group-tabs [role="tab"]').allTextContents(), ['Elements', 'Resources']);
  await tab.locator('.floating-group-tabs [role="tab"][data-pane="resources"]').click();
  await tab.locator('.dock-pane[data-pane="elements"] .dock-float').click();
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name]) => name === 'workspace_window').length === 3);
  assert.deepEqual((await sentOf(tab)).slice(1), [['resources', 'activate', null], ['elements', 'dock', null]]);
  // The native side changes the group: Resources shows, alone.
  await tab.evaluate(() => window.kesmoWorkspace.setFloatingGroup({ members: ['elements', 'resources'], active: 'resources' }));
  assert.equal(await tab.locator('.dock-pane[data-pane="resources"]').isVisible(), true);
  assert.equal(await tab.locator('.dock-pane[data-pane="elements"]').isVisible(), false);
  // A group without the host changes nothing.
  await tab.evaluate(() => window.kesmoWorkspace.setFloatingGroup({ members: ['document'], active: 'document' }));
  assert.equal(await tab.locator('.dock-pane[data-pane="resources"]').isVisible(), true);
  await tab.close();

  const wrong = await openPane('workspace-resources-1', 'workspace-resources-1');
  assert.equal(await wrong.locator('#editor-status').textContent(), 'Incorrect document routing');
  assert.deepEqual(await sentOf(wrong), []);
  await wrong.close();
});

test('open floating windows finish their input before a reset or a hide; a refusal changes nothing', async () => {
  const tab = await open({ stored: floatingRecord, info: { ...state, native_workspace: true, timeline_open: true } });
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'workspace_window' && args.operation === 'open').length === 2);
  await nativeEvent(tab, { name: 'elements', kind: 'ready' });
  await nativeEvent(tab, { name: 'document', kind: 'ready' });
  const refuse = (operation) => tab.evaluate((refused) => {
    const answer = (window.plainAnswer ??= window.kesmoAnswer);
    window.kesmoAnswer = (name, args) => (name === 'workspace_window' && args.operation === refused
      ? Promise.reject(new Error('The pending edit is not valid.')) : answer(name, args));
  }, operation);

  const timelineCalls = () => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'toggle_timeline').map(([, args]) => args));
  const docked = (await timelineCalls()).length;
  // Refused: the document pane stays shown in its window, Elements stays current.
  await refuse('finish-input');
  const kept = JSON.stringify(await layoutOf(tab));
  await tab.evaluate(() => window.kesmoWorkspace.hide('document'));
  await tab.evaluate(() => window.kesmoWorkspace.show('resources'));
  await tab.evaluate(() => window.kesmoWorkspace.reset());
  await settle(tab);
  assert.equal(JSON.stringify(await layoutOf(tab)), kept);
  assert.equal(await tab.locator('#editor-status').textContent(), 'The pending edit is not valid.');
  assert.equal((await timelineCalls()).length, docked);

  // Accepted: each open window is asked first, then the change is made.
  await refuse('none');
  const before = (await windowCalls(tab)).length;
  await tab.evaluate(() => window.kesmoWorkspace.show('resources'));
  await settle(tab);
  assert.deepEqual((await windowCalls(tab)).slice(before, before + 1), [['elements', 'finish-input', null]]);
  assert.equal((await layoutOf(tab)).floatingGroups[0].active, 'resources');
  const beforeReset = (await windowCalls(tab)).length;
  await tab.evaluate(() => window.kesmoWorkspace.reset());
  await tab.waitForFunction((n) => window.kesmoCalls.filter(([name]) => name === 'toggle_timeline').length > n, docked);
  const asked = (await windowCalls(tab)).slice(beforeReset).filter(([, operation]) => operation === 'finish-input').map(([name]) => name);
  assert.deepEqual(asked.sort(), ['document', 'elements']);
  assert.deepEqual(await layoutOf(tab).then((layout) => layout.windows), {});
  // The timeline's own window is told to follow the reset, without an operation.
  assert.equal((await timelineCalls()).at(-1).operation, undefined);
  await tab.close();
});

test('tab rows move by Home, End and the arrows: a stack shows the pane, a floating group asks its window', async () => {
  const tab = await open();
  const selected = () => tab.evaluate(() => {
    const current = document.querySelector('[data-slot="left"] > [role="tablist"] > [aria-selected="true"]');
    return [current?.dataset.pane, document.activeElement === current, window.kesmoWorkspace.layout.active.left];
  });
  await tab.locator('[data-slot="left"] [role="tab"][data-pane="scenes"]').focus();
  for (const [key, pane] of [['ArrowRight', 'document'], ['ArrowRight', 'scenes'], ['ArrowLeft', 'document'], ['Home', 'scenes'], ['End', 'document'],
    ['Control+Home', 'document'], ['Shift+ArrowRight', 'document']]) {
    await tab.keyboard.press(key);
    assert.deepEqual(await selected(), [pane, true, pane], key);
  }
  await tab.close();

  const floating = await browser.context.newPage();
  await floating.addInitScript(([answers, shown]) => {
    window.kesmoTestLabel = 'workspace-elements-1';
    window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? answers : name === 'editor_info' ? shown : null);
  }, [settings, { ...state, label: 'workspace-elements-1' }]);
  await floating.goto(`${origin}/editor/index.html`);
  await floating.evaluate(() => window.openEditor('1', 'token-9', false, 'elements', { members: ['elements', 'resources', 'document'], active: 'elements' }));
  const asked = () => floating.evaluate(() => window.kesmoCalls.filter(([name, args]) => name === 'workspace_window' && args.operation === 'activate').map(([, args]) => args.name));
  // Each step from the shown tab asks for the member it reaches (a request
  // takes the focus away); the shown one is not asked for.
  for (const key of ['ArrowLeft', 'End', 'Home', 'ArrowRight']) {
    await floating.locator('.floating-group-tabs [role="tab"][data-pane="elements"]').focus();
    await floating.keyboard.press(key);
  }
  await floating.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'workspace_window' && args.operation === 'activate').length === 3);
  assert.deepEqual(await asked(), ['document', 'document', 'resources']);
  await floating.close();
});
