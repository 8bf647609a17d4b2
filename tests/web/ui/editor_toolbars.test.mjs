// The document page's toolbars, its View and Timeline menus, the update of
// entries and buttons from the state, and submenus opening beside their
// heading, in Chromium with a recording native door.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { settings } from './foundation_pages.mjs';
import { openPages, origin, recordingNative } from './page_browser.mjs';

const routes = { '/shared/native.js': recordingNative };

const info = {
  document: '1', label: 'editor-1', filename: 'Two.kesmo', editable: true, scene: 3, time: 1200,
  scenes: [{ id: 3, name: 'Intro', duration: 5000, tree: [{ id: 11, kind: 5 }, { id: 12, kind: 5 }] }], selection: [], undo: false, redo: false,
};

let browser;
before(async () => {
  browser = await openPages({}, routes);
});
after(async () => browser.close());

// The editor page with its menus built and `state` shown; `answers` maps
// a command to its answer.
async function openEditor(context, state = info, answers = {}, { focused = false } = {}) {
  const tab = await context.newPage();
  // Wide enough for the four toolbars in their one line.
  await tab.setViewportSize({ width: 1800, height: 800 });
  // Only the window with the focus sends its menu; tabs of a test browser
  // have it by chance, so a test that needs it says so.
  await tab.addInitScript((has) => {
    Document.prototype.hasFocus = () => has;
  }, focused);
  await tab.addInitScript(([given, shown, table]) => {
    // Tabs of one browser share local storage: each starts with every toolbar.
    for (const key of ['kesmo.toolbars.v1', 'kesmo.toolbar-layout.v1', 'kesmo.toolbar-layout.qt-stamp-v2']) localStorage.removeItem(key);
    window.answers = table;
    window.shownState = shown;
    window.kesmoAnswer = (name) =>
      Promise.resolve(name === 'interface_settings' ? given : name === 'editor_info' ? shown : (window.answers[name] ?? null));
  }, [settings, state, answers]);
  await tab.goto(`${origin}/editor/index.html`);
  await tab.waitForSelector('#toolbar [data-toolbar="Modify"]', { state: 'attached' });
  await tab.evaluate(() => window.openEditor('1', 'token-a'));
  return tab;
}

const calls = (tab, wanted) => tab.evaluate((name) => window.kesmoCalls.filter(([called]) => called === name).map(([, args]) => args), wanted);

test('the four toolbars hold their commands in order, with dividers and the two check boxes', async () => {
  const tab = await openEditor(browser.context);
  const groups = await tab.evaluate(() =>
    [...document.querySelectorAll('#toolbar [role=group][data-toolbar]')].map((group) => [
      group.dataset.toolbar,
      group.getAttribute('aria-label'),
      [...group.children].filter((child) => !child.matches('.toolbar-grip, .toolbar-more'))
        .map((child) => (child.classList.contains('toolbar-divider') ? '|' : (child.dataset.command ?? child.id ?? child.querySelector('input').id) || child.querySelector('input').id))
        .join(' '),
    ]),
  );
  assert.deepEqual(groups, [
    ['File', 'File', 'new open save | preview-project html video'],
    ['Edit', 'Edit', 'undo undo-history redo redo-history | cut-elements copy-elements paste-elements delete-elements'],
    ['Insert', 'Insert', 'new-scene | insert-rectangle insert-rounded_rectangle insert-ellipse | text insert-html_widget insert-image insert-audio insert-video insert-symbol insert-custom insert-shape insert-freeform'],
    ['Modify', 'Modify', 'align_left align_center align_right | align_top align_middle align_bottom | distribute_left_edge distribute_horizontal_center distribute_right_edge | distribute_top_edge distribute_vertical_center distribute_bottom_edge | space_horizontally space_vertically | toolbar-align-parent toolbar-fluid | same_width same_height same_size | order-front order-forward order-back order-backward'],
  ]);
  assert.equal(await tab.isChecked('#toolbar-align-parent'), true);
  assert.equal(await tab.isChecked('#toolbar-fluid'), false);
  await tab.close();
});

test('the View menu keeps its order, and its Toolbars entries hide and show a toolbar', async () => {
  const tab = await openEditor(browser.context);
  const order = await tab.evaluate(() =>
    [...document.querySelector('#view-menu > .commands').children].map((child) =>
      child.tagName === 'HR' ? '-' : child.id || child.dataset.canvasView || child.dataset.paneKey || child.dataset.command,
    ),
  );
  const section = order.slice(order.indexOf('view-language'));
  assert.deepEqual(section, [
    'view-language', 'view-theme', 'rulers', 'snap', '-', 'stage-view-menu', 'zoom-menu', 'toolbars-menu', '-',
    'properties', 'scenes', 'document', 'timeline', 'elements', 'resources', 'functions', 'breakpoints', '-', 'reset-pane-layout',
  ]);
  const zoom = await tab.evaluate(() => [...document.querySelector('#zoom-menu > .commands').children].map((child) => (child.tagName === 'HR' ? '-' : child.dataset.canvasView)));
  assert.deepEqual(zoom, ['zoom-in', 'zoom-out', '-', 'zoom-50', 'zoom-75', 'actual-size', 'zoom-200', 'zoom-300', 'zoom-400', '-', 'fit']);
  await tab.click('#view-menu > summary');
  await tab.click('#toolbars-menu > summary');
  await tab.click('#toolbar-toggle-file');
  await tab.waitForFunction(() => document.querySelector('[data-toolbar="File"]').hidden);
  assert.equal(await tab.getAttribute('#toolbar-toggle-file', 'aria-checked'), 'false');
  assert.equal(await tab.evaluate(() => localStorage.getItem('kesmo.toolbars.v1')), '["File"]');
  assert.equal(await tab.evaluate(() => document.querySelector('[data-toolbar="Edit"]').hidden), false);
  await tab.evaluate(() => document.getElementById('toolbar-toggle-file').click());
  await tab.waitForFunction(() => !document.querySelector('[data-toolbar="File"]').hidden);
  // The toolbars' own menu: the panes, a separator, the toolbars as checks.
  await tab.click('#toolbar [data-command="new"]', { button: 'right' });
  await tab.waitForSelector('.popup-menu-row >> text=Modify Toolbar');
  const rows = await tab.evaluate(() =>
    [...document.querySelectorAll('.popup-menu [role=menuitemcheckbox]')].map((row) => [row.textContent.trim(), row.getAttribute('aria-checked')]));
  assert.deepEqual(rows.map(([label]) => label), [
    'Properties', 'Scenes', 'Document', 'Timeline', 'Elements', 'Resources', 'Functions', 'Breakpoints',
    'File Toolbar', 'Edit Toolbar', 'Insert Toolbar', 'Modify Toolbar',
  ]);
  assert.deepEqual(rows.slice(-4), [['File Toolbar', 'true'], ['Edit Toolbar', 'true'], ['Insert Toolbar', 'true'], ['Modify Toolbar', 'true']]);
  assert.equal(await tab.locator('.popup-menu hr').count(), 1);
  await tab.click('.popup-menu-row >> text=Edit Toolbar');
  await tab.waitForFunction(() => document.querySelector('[data-toolbar="Edit"]').hidden);
  await tab.close();
});

test('buttons and entries follow the state: arrange commands, history buttons, tips', async () => {
  const tab = await openEditor(browser.context, { ...info, selection: [[11, 0], [12, 0]], undo: true, undo_name: 'Move' }, {
    layout_command: ['Move', 'Resize'],
  });
  const enabled = (id) => tab.evaluate((name) => !document.getElementById(name).disabled, id);
  await tab.waitForFunction(() => !document.getElementById('cmd-distribute_left_edge').disabled);
  assert.equal(await enabled('cmd-same_width'), true, 'two elements have a size to share');
  assert.equal(await enabled('cmd-align_left'), true);
  await tab.uncheck('#toolbar-align-parent');
  await tab.waitForFunction(() => document.getElementById('cmd-distribute_left_edge').disabled);
  assert.equal(await enabled('cmd-align_left'), true, 'two siblings align without the parent');
  assert.equal(await enabled('toolbar-fluid'), false, 'Flexible Layout needs Align to Parent');
  assert.equal(await tab.getAttribute('#toolbar [data-command="save"]', 'title'), 'Save (Ctrl+S)');
  assert.equal(await tab.getAttribute('#toolbar [data-command="open"]', 'title'), 'Open Project (Ctrl+O)');
  // Menu entries show their command's icon beside a label that stays their first text.
  const save = await tab.evaluate(() => {
    const entry = document.querySelector('#file-menu [data-export="save"]');
    return [entry.classList.contains('menu-icon'), entry.style.getPropertyValue('--menu-icon').includes('/shared/icons/save@2x.png'), entry.firstChild.textContent];
  });
  assert.deepEqual(save, [true, true, 'Save']);
  assert.equal(await tab.isEnabled('#toolbar [data-command="undo"]'), true);
  assert.equal(await tab.isEnabled('#redo-history'), false, 'no redo step: its history is off too');
  await tab.click('#undo-history');
  await tab.waitForSelector('.popup-menu-row >> nth=1');
  await tab.click('.popup-menu-row >> nth=1');
  await tab.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'edit'));
  assert.deepEqual(await calls(tab, 'edit'), [{ document: '1', page: 'token-a', action: 'undo', history: ['Move', 'Resize'] }]);
  await tab.close();
});

test('the Timeline menu: marker entries start disabled, playhead entries select the time', async () => {
  const tab = await openEditor(browser.context);
  for (const id of ['insert-label', 'insert-trigger', 'create-transition', 'remove-transition', 'effect-options', 'timeline-handlers'])
    assert.equal(await tab.isDisabled(`#${id}`), true, id);
  await tab.evaluate(() => document.getElementById('playhead-end').click());
  await tab.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'select_time'));
  await tab.keyboard.press('Home');
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name]) => name === 'select_time').length === 2);
  const route = { document: '1', page: 'token-a', scene: 3, extend: true };
  assert.deepEqual(await calls(tab, 'select_time'), [{ ...route, time: 5000 }, { ...route, time: 0 }]);
  await tab.close();
});

test('a submenu opens beside its heading, to the left where the right has no room', async () => {
  const tab = await openEditor(browser.context);
  const place = (width) =>
    tab.evaluate(async (viewWidth) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      // The bar has laid itself out for the new width ("More" may hold Edit).
      await frame();
      await frame();
      const menu = document.getElementById('alignment-menu');
      const summary = menu.querySelector(':scope > summary');
      menu.open = false;
      for (let holder = menu.parentElement.closest('details'); holder; holder = holder.parentElement.closest('details')) holder.open = true;
      await frame();
      menu.open = true;
      await frame();
      const heading = summary.getBoundingClientRect();
      const popup = menu.querySelector(':scope > .commands').getBoundingClientRect();
      return { viewWidth, inside: popup.left >= 0 && popup.right <= innerWidth + 0.5, right: Math.abs(popup.left - heading.right) < 1, left: popup.right <= heading.left + 1 || popup.left === 0 };
    }, width);
  await tab.setViewportSize({ width: 1000, height: 700 });
  const wide = await place(1000);
  assert.equal(wide.inside && wide.right, true, JSON.stringify(wide));
  await tab.setViewportSize({ width: 330, height: 700 });
  const narrow = await place(330);
  assert.equal(narrow.inside && narrow.left && !narrow.right, true, JSON.stringify(narrow));
  await tab.close();
});

test('resting on a submenu heading opens it after 225 ms, on the page clock', async () => {
  const own = await openPages({}, routes);
  try {
    const tab = await own.context.newPage();
    await tab.clock.install({ time: 0 });
    await tab.clock.pauseAt(1000);
    await tab.addInitScript(([given, shown]) => {
      window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? given : name === 'editor_info' ? shown : null);
    }, [settings, info]);
    await tab.goto(`${origin}/editor/index.html`);
    await tab.waitForSelector('#zoom-menu', { state: 'attached' });
    const open = (id) => tab.evaluate((name) => document.getElementById(name).open, id);
    await tab.click('#view-menu > summary');
    await tab.hover('#zoom-menu > summary');
    await tab.clock.runFor(200);
    assert.equal(await open('zoom-menu'), false, 'not before 225 ms');
    await tab.clock.runFor(50);
    await tab.waitForFunction(() => document.getElementById('zoom-menu').open);
    // Resting on another entry of the menu closes the open submenu.
    await tab.hover('#stage-view-menu > summary');
    await tab.clock.runFor(250);
    await tab.waitForFunction(() => !document.getElementById('zoom-menu').open && document.getElementById('stage-view-menu').open);
    // A click keeps open what hover opened.
    await tab.click('#stage-view-menu > summary');
    assert.equal(await open('stage-view-menu'), true);
    // Over another top heading while a menu is open, that one opens.
    await tab.hover('#help-menu > summary');
    await tab.waitForFunction(() => document.getElementById('help-menu').open && !document.getElementById('view-menu').open);
  } finally {
    await own.close();
  }
});

test('the shape and freeform buttons list the gallery and the tools, for the stage once it draws', async () => {
  const tab = await openEditor(browser.context);
  await tab.click('#toolbar [data-command="insert-shape"]');
  await tab.waitForSelector('.popup-menu-row >> text=Heart');
  const shapes = await tab.evaluate(() => [...document.querySelectorAll('.popup-menu-row')].map((row) => [row.textContent, row.querySelector('img')?.getAttribute('src'), row.disabled]));
  assert.deepEqual(shapes.find(([label]) => label === 'Heart'), ['Heart', '/shared/icons/autoshape/heart.svg', true]);
  assert.deepEqual(shapes.find(([label]) => label === '24-Point Star'), ['24-Point Star', '/shared/icons/autoshape/star_24.svg', true]);
  await tab.keyboard.press('Escape');
  await tab.waitForSelector('.popup-menu-row', { state: 'detached' });
  await tab.click('#toolbar [data-command="insert-freeform"]');
  await tab.waitForSelector('.popup-menu-row >> text=Scribble');
  assert.deepEqual(await tab.evaluate(() => [...document.querySelectorAll('.popup-menu-row')].map((row) => row.textContent)),
    ['Line', 'Arrow', 'Double Arrow', 'Curve', 'Shape', 'Scribble', 'Line and Curve']);
  await tab.keyboard.press('Escape');
  await tab.waitForSelector('.popup-menu-row', { state: 'detached' });
  // Once the state has a stage that draws, a choice goes to it.
  await tab.evaluate(() => {
    window.kesmoAnswer = (name) => Promise.resolve(name === 'editor_info' ? { ...window.shownState, canvas_url: 'http://127.0.0.1:9/index.html' } : null);
    window.refreshEditor();
    window.kesmoCommands.parts.stage = { drawAutoShape: (id) => { window.drawn = id; }, drawFreeform: (code) => { window.drawn = code; } };
  });
  await tab.click('#toolbar [data-command="insert-shape"]');
  await tab.click('.popup-menu-row >> text=Heart');
  assert.equal(await tab.evaluate(() => window.drawn), 'heart');
  await tab.click('#toolbar [data-command="insert-freeform"]');
  await tab.click('.popup-menu-row >> text=Scribble');
  assert.equal(await tab.evaluate(() => window.drawn), 595);
  await tab.close();
});

test('the focused window sends its bar to the native menu, again only when it changed', async () => {
  const page = await openEditor(browser.context, info, {}, { focused: true });
  const sent = () => page.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'sync_command_menu').map(([, args]) => args.groups));
  await page.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'sync_command_menu'));
  const groups = (await sent()).at(-1);
  assert.deepEqual(groups.map((group) => group.label), ['Kesmo Studio', 'File', 'Edit', 'Scene', 'Insert', 'Timeline', 'View', 'Window', 'Help']);
  assert.deepEqual(groups[0].items.map((item) => item.id ?? '-'), ['about-kesmo', '-', 'preferences', 'quit']);
  const file = groups[1].items;
  assert.deepEqual(file[0], { id: 'new', label: 'New Project...', shortcut: 'Ctrl+N', enabled: true });
  const recent = file.find((item) => item.label === 'Open Recent');
  assert.deepEqual(recent, { label: 'Open Recent', enabled: false, items: [] }, 'no recent project: its heading is off');
  assert.deepEqual(groups[7].items, [{ predefined: 'minimize' }, { predefined: 'zoom' }, { separator: true }, { predefined: 'bring-all-to-front' }]);
  const count = (await sent()).length;
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('kesmo-shortcuts')));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  assert.equal((await sent()).length, count, 'the same menu is not sent again');
  await page.close();
});
