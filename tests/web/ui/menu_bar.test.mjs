// The HTML menu bar in Chromium: Alt and its letters, keys inside a menu,
// and the "More" menu that takes the menus that do not fit.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { settings } from './foundation_pages.mjs';
import { openPages, origin, recordingNative } from './page_browser.mjs';

const menu = (id, heading, entries) =>
  `<details id="${id}"><summary>${heading}</summary><div class="commands">${entries
    .map((entry) => `<button type="button" id="${id}-${entry.toLowerCase()}">${entry}</button>`)
    .join('')}</div></details>`;

const bar = [
  menu('file-menu', 'File', ['New', 'Open', 'Recent']),
  menu('edit-menu', 'Edit', ['Undo', 'Redo']),
  menu('scene-menu', 'Scene', ['Add']),
  menu('insert-menu', 'Insert', ['Text']),
  menu('timeline-menu', 'Timeline', ['Play']),
  menu('view-menu', 'View', ['Zoom']),
  menu('help-menu', 'Help', ['About']),
].join('');

const routes = {
  '/shared/native.js': recordingNative,
  '/test/menus.html': ['text/html', `<!doctype html><html><head><meta charset="utf-8">
    <link rel="stylesheet" href="/shared/page.css">
    <script type="module" src="/shared/interface.js"></script>
    <script type="module" src="/shared/shortcut-keys.js"></script>
    <script type="module" src="/shared/shortcuts.js"></script>
    <script type="module" src="/shared/window-frame.js"></script>
    </head><body><nav class="menu-bar" id="bar">${bar}</nav><input id="field"></body></html>`],
  '/test/built.html': ['text/html', `<!doctype html><html><head><meta charset="utf-8">
    <link rel="stylesheet" href="/shared/page.css">
    <script type="module" src="/shared/interface.js"></script>
    <script type="module" src="/shared/shortcut-keys.js"></script>
    <script type="module" src="/shared/shortcuts.js"></script>
    <script type="module" src="/shared/window-frame.js"></script>
    <script type="module" src="/test/build-bar.js"></script>
    </head><body><nav class="menu-bar" id="bar"></nav><button id="new-project">New</button><input id="field"></body></html>`],
  '/test/build-bar.js': ['text/javascript', `
    import { buildMenuBar } from '/shared/command-menu.js';
    // Importing the table's module waits until it has published kesmoCommands.
    import '/shared/shortcuts.js';
    await window.kesmoInterface.ready;
    buildMenuBar(document, document.getElementById('bar'), window.kesmoCommands.rows, { run: (id) => window.kesmoCommands.run(id) });
    window.kesmoCommands.update();
    document.getElementById('new-project').addEventListener('click', () => { window.ran = 'new'; });
    window.built = true;`],
};

let browser;
before(async () => {
  browser = await openPages({}, routes);
});
after(async () => browser.close());

async function open() {
  const tab = await browser.context.newPage();
  await tab.addInitScript((given) => {
    window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? given : null);
    window.chosen = [];
    document.addEventListener('click', (event) => {
      if (event.target.closest?.('.commands button')) window.chosen.push(event.target.id);
    });
  }, settings);
  await tab.goto(`${origin}/test/menus.html`);
  await tab.waitForFunction(() => window.kesmoFrame?.openMnemonic && window.kesmoInterface);
  await tab.evaluate(() => window.kesmoInterface.ready);
  await tab.focus('#field');
  return tab;
}

const focused = (tab) => tab.evaluate(() => (document.activeElement.tagName === 'SUMMARY' ? `${document.activeElement.parentElement.id}:heading` : document.activeElement.id));
const openMenus = (tab) => tab.evaluate(() => [...document.querySelectorAll('#bar details[open]')].map((menu) => menu.id || menu.className));

test('Alt alone focuses the File heading, but not after a shortcut with Alt', async () => {
  const tab = await open();
  await tab.keyboard.press('Alt');
  assert.equal(await focused(tab), 'file-menu:heading');
  assert.equal(await tab.evaluate(() => document.getElementById('bar').classList.contains('keyboard-menu')), true);
  await tab.keyboard.press('Alt');
  assert.equal(await focused(tab), 'field', 'a second Alt gives the focus back');
  await tab.keyboard.down('Alt');
  await tab.keyboard.press('l');
  await tab.keyboard.up('Alt');
  assert.equal(await focused(tab), 'field');
  assert.deepEqual(await openMenus(tab), []);
  await tab.close();
});

test('letters cycle between menus that share them, and keys move through a menu', async () => {
  const tab = await open();
  const seen = [];
  for (let i = 0; i < 3; i++) {
    await tab.keyboard.press('Alt+e');
    seen.push(await openMenus(tab));
  }
  assert.deepEqual(seen, [['edit-menu'], ['insert-menu'], ['edit-menu']]);
  assert.equal(await focused(tab), 'edit-menu-undo');
  await tab.keyboard.press('ArrowRight');
  assert.deepEqual(await openMenus(tab), ['scene-menu']);
  await tab.keyboard.press('Escape');
  assert.deepEqual(await openMenus(tab), []);
  assert.equal(await focused(tab), 'field');
  // Alt+F opens File on its first entry; Down, Down, Enter runs the third.
  await tab.keyboard.press('Alt+f');
  assert.equal(await focused(tab), 'file-menu-new');
  await tab.keyboard.press('ArrowDown');
  await tab.keyboard.press('ArrowDown');
  await tab.keyboard.press('Enter');
  assert.deepEqual(await tab.evaluate(() => window.chosen), ['file-menu-recent']);
  assert.deepEqual(await openMenus(tab), []);
  assert.equal(await focused(tab), 'field');
  await tab.close();
});

test('a narrow bar keeps its first menu and "More"; widening restores the order', async () => {
  const tab = await open();
  const inBar = () => tab.evaluate(() => [...document.querySelectorAll('#bar > details:not([hidden])')].map((menu) => menu.id || menu.className));
  await tab.evaluate(() => { document.getElementById('bar').style.width = '60px'; });
  await tab.waitForFunction(() => document.querySelectorAll('#bar > details:not(.menu-extension)').length === 1);
  assert.deepEqual(await inBar(), ['file-menu', 'menu-extension']);
  assert.equal(await tab.textContent('.menu-extension > summary'), 'More');
  // A letter reaches a menu inside "More" through it.
  await tab.keyboard.press('Alt+h');
  assert.deepEqual(await openMenus(tab), ['menu-extension', 'help-menu']);
  assert.equal(await focused(tab), 'help-menu-about');
  await tab.keyboard.press('Escape');
  await tab.evaluate(() => { document.getElementById('bar').style.width = '2000px'; });
  await tab.waitForFunction(() => document.querySelector('.menu-extension').hidden);
  assert.deepEqual(await inBar(), ['file-menu', 'edit-menu', 'scene-menu', 'insert-menu', 'timeline-menu', 'view-menu', 'help-menu']);
  await tab.close();
});

test('the bar built from the command table', async () => {
  const tab = await browser.context.newPage();
  await tab.addInitScript((given) => {
    window.kesmoAnswer = (name) => Promise.resolve(name === 'interface_settings' ? given : null);
  }, settings);
  await tab.goto(`${origin}/test/built.html`);
  await tab.waitForFunction(() => window.built && window.kesmoFrame?.openMnemonic);
  const headings = await tab.evaluate(() => [...document.querySelectorAll('#bar > details:not(.menu-extension) > summary')].map((s) => s.textContent));
  assert.deepEqual(headings, ['File', 'Edit', 'Scene', 'Insert', 'Timeline', 'View', 'Help']);
  // The entry is the control its row names, with the row's keys shown.
  assert.equal(await tab.evaluate(() => document.querySelector('#edit-menu #undo')?.dataset.command), 'undo');
  assert.equal(await tab.textContent('#undo .shortcut'), 'Ctrl+Z');
  assert.equal(await tab.evaluate(() => document.querySelectorAll('#canvas-frame').length), 0, 'stage rows run through the row');
  // A control the page has already is run by its entry.
  await tab.focus('#field');
  await tab.keyboard.press('Alt+f');
  assert.equal(await tab.evaluate(() => document.activeElement.dataset.command), 'new');
  await tab.keyboard.press('Enter');
  assert.equal(await tab.evaluate(() => window.ran), 'new');
  await tab.close();
});

test('where the system draws no title bar the page does: icon, title, buttons and their calls', async () => {
  const tab = await browser.context.newPage();
  await tab.addInitScript((given) => {
    window.maximized = false;
    window.kesmoAnswer = (name, args) => {
      if (name === 'interface_settings') return Promise.resolve({ ...given, windows: true });
      if (name === 'window_frame' && args.action === 'zoom') window.maximized = !window.maximized;
      if (name === 'window_frame' && args.action === 'maximize-button') return Promise.reject('Unknown window action');
      return Promise.resolve(name === 'window_frame' ? window.maximized : null);
    };
  }, settings);
  await tab.goto(`${origin}/test/menus.html`);
  await tab.waitForSelector('.frame-button[data-frame-action="close"]');
  const frameCalls = () => tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'window_frame').map(([, args]) => args.action));
  assert.equal(await tab.evaluate(() => document.documentElement.classList.contains('windows-frame')), true);
  const order = await tab.evaluate(() => [...document.getElementById('bar').children].filter((child) => !child.hidden)
    .map((child) => child.id || child.className || child.dataset.frameAction));
  assert.deepEqual(order, ['frame-icon', 'file-menu', 'edit-menu', 'scene-menu', 'insert-menu', 'timeline-menu', 'view-menu', 'help-menu', 'frame-title', 'frame-button', 'frame-button', 'frame-button']);
  assert.equal(await tab.textContent('#file-menu > summary .menu-mnemonic'), 'F');
  assert.equal(await tab.getAttribute('#file-menu > summary', 'aria-label'), 'File');
  // The state at start, then the zoom button's box once it has one.
  await tab.waitForFunction(() => window.kesmoCalls.some(([name, args]) => name === 'window_frame' && args.action === 'maximize-button'));
  const box = await tab.evaluate(() => window.kesmoCalls.find(([name, args]) => name === 'window_frame' && args.action === 'maximize-button')[1]);
  assert.ok(box.width > 0 && box.height > 0 && box.ratio > 0, JSON.stringify(box));
  await tab.click('.frame-button[data-frame-action="zoom"]');
  await tab.waitForFunction(() => document.querySelector('[data-frame-action="zoom"]').title === 'Restore Down');
  await tab.click('.frame-button[data-frame-action="zoom"]');
  await tab.waitForFunction(() => document.querySelector('[data-frame-action="zoom"]').title === 'Maximize');
  await tab.click('.frame-button[data-frame-action="minimize"]');
  await tab.dblclick('.frame-title');
  await tab.click('.frame-button[data-frame-action="close"]');
  await tab.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'quit_application'));
  // The window keeps room for the first menu, "More" and the title bar's controls.
  const minimum = await tab.evaluate(() => window.kesmoCalls.filter(([name, args]) => name === 'window_frame' && args.action === 'minimum').map(([, args]) => args));
  assert.ok(minimum.length >= 1 && minimum.at(-1).width > 100, JSON.stringify(minimum));
  const actions = (await frameCalls()).filter((action) => !['state', 'maximize-button', 'minimum'].includes(action));
  // A double click is a first press (drag) and a second (zoom).
  assert.deepEqual(actions, ['zoom', 'zoom', 'minimize', 'drag', 'zoom']);
  await tab.close();
});
