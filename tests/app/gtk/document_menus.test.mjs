// The document window's menus and tabs in the real application, typed and
// clicked with xdotool: Alt+F, F10, the arrow keys, letters and the pointer in
// the menu bar, a submenu as the screen shows it, Control+Tab
// between two documents, the tab menu's "Close All But This", a command that
// does not exist, and the language and theme menus.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, clickElement, fixtures, pointAt, screenColour, secondLaunch, waitFor, xdotool } from './kesmo_gtk.mjs';

let kesmo;
const projects = [];

const bar = (label) => waitFor(() => kesmo.evaluate(label,
  'return document.querySelector(\'[data-structure="delete-elements"]\') !== null'), `the menu bar of ${label}`);

async function press(label, key) {
  const { xid } = await kesmo.window(label);
  await xdotool('windowfocus', '--sync', xid);
  await xdotool('key', '--clearmodifiers', key);
}

// The one document or welcome window on screen.
const shownWindow = async () => {
  const shown = (await kesmo.windows()).filter((window) => window.visible && /^(shell|editor-)/.test(window.label));
  return shown.length === 1 ? shown[0].label : null;
};

before(async () => {
  kesmo = await Kesmo.start();
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  for (const name of ['Two', 'Other']) {
    const file = path.join(kesmo.home.root, 'Show', name, `${name}.kesmo`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Two.kesmo'), file);
    projects.push(file);
  }
  assert.equal((await secondLaunch(kesmo.home, [projects[0]])).code, 0);
  await kesmo.editorRoute('editor-1');
  await bar('editor-1');
});
after(async () => kesmo.stop());

test('Alt+F opens File at its first entry; Down, Down and Enter run the third entry', async () => {
  const focus = () => kesmo.evaluate('editor-1', `
    const file = document.getElementById('file-menu');
    const entries = [...file.querySelectorAll(':scope > .commands > button, :scope > .commands > details > summary')]
      .filter((entry) => entry.offsetParent !== null && !entry.disabled && !entry.closest('details[disabled]'));
    return { open: file.open, index: entries.indexOf(document.activeElement), third: entries[2]?.textContent ?? null };`);
  await press('editor-1', 'alt+f');
  await waitFor(async () => {
    const now = await focus();
    return now.open && now.index === 0;
  }, 'File open at its first entry');
  await press('editor-1', 'Down');
  await waitFor(async () => (await focus()).index === 1, 'the second entry');
  await press('editor-1', 'Down');
  const third = await waitFor(async () => {
    const now = await focus();
    return now.index === 2 ? now : null;
  }, 'the third entry');
  // The third entry is Open Recent: Enter opens it on the project just opened.
  assert.equal(third.third, 'Open Recent');
  await press('editor-1', 'Return');
  const recent = await waitFor(() => kesmo.evaluate('editor-1', `
    const menu = document.getElementById('recent-files');
    return menu.open ? [...menu.querySelectorAll('.commands > button')].map((entry) => entry.title || entry.textContent) : null;`),
  'Open Recent open');
  assert.ok(recent.some((entry) => entry.includes('Two.kesmo')), JSON.stringify(recent));
  await press('editor-1', 'Escape');
  await press('editor-1', 'Escape');
  await waitFor(() => kesmo.evaluate('editor-1', 'return document.querySelector(\'#menu-bar details[open]\') === null'),
    'the menus closed');
});

test('F10 reaches the bar; Right moves along it and opens a submenu, painted beside its heading; the pointer moves the highlight', async () => {
  const where = () => kesmo.evaluate('editor-1', `
    const node = document.activeElement;
    return { at: node.tagName === 'SUMMARY' ? node.parentElement.id : node.dataset.command ?? node.id,
      open: [...document.querySelectorAll('#menu-bar details[open]')].map((menu) => menu.id) };`);
  const time = () => kesmo.evaluate('editor-1', 'return document.querySelector(\'#timeline .timeline-slider\').value');
  const start = await time();
  await press('editor-1', 'F10');
  await waitFor(async () => (await where()).at === 'file-menu', 'the File heading');
  await press('editor-1', 'Right');
  await waitFor(async () => (await where()).at === 'edit-menu', 'the Edit heading');
  assert.equal(await time(), start, 'the playhead stays where it was');
  await press('editor-1', 'Left');
  await press('editor-1', 'Down');
  await waitFor(async () => JSON.stringify(await where()) === JSON.stringify({ at: 'new', open: ['file-menu'] }), 'File open at its first entry');
  await kesmo.evaluate('editor-1', 'document.querySelector(\'#save-as-menu > summary\').focus(); return true;');
  await press('editor-1', 'Right');
  await waitFor(async () => JSON.stringify(await where()) === JSON.stringify({ at: 'project', open: ['file-menu', 'save-as-menu'] }), 'Save As open at Project');
  // The submenu stands right of its heading, inside the window, and the
  // screen shows it there in the menu's colour.
  const box = await kesmo.evaluate('editor-1', `
    const heading = document.querySelector('#save-as-menu > summary').getBoundingClientRect();
    const list = document.querySelector('#save-as-menu > .commands');
    const r = list.getBoundingClientRect();
    return { beside: r.left >= heading.right - 1, inside: r.bottom <= innerHeight && r.right <= innerWidth,
      point: [r.right - 6, r.bottom - 4], surface: getComputedStyle(list).backgroundColor };`);
  assert.deepEqual([box.beside, box.inside], [true, true]);
  const hex = `#${box.surface.match(/\d+/g).slice(0, 3).map((value) => Number(value).toString(16).padStart(2, '0')).join('')}`;
  await waitFor(async () => (await screenColour(kesmo, 'editor-1', box.point)) === hex, `the submenu painted in ${hex}`);
  await press('editor-1', 'Left');
  await waitFor(async () => JSON.stringify(await where()) === JSON.stringify({ at: 'save-as-menu', open: ['file-menu'] }), 'back on Save As');
  // The pointer takes the highlight to the entry under it.
  await pointAt(kesmo, 'editor-1', '#file-menu [data-command="connect"]');
  await waitFor(async () => (await where()).at === 'connect', 'the highlight under the pointer');
  await press('editor-1', 'Escape');
  await waitFor(async () => (await where()).open.length === 0, 'the menus closed');
});

test('a call of a command that does not exist shows its refusal in the status line and changes nothing', async () => {
  const route = JSON.stringify(await kesmo.editorRoute('editor-1'));
  const state = async () => {
    const { resolved, value } = await kesmo.invokeFromPage('editor-1', 'editor_info', route);
    assert.equal(resolved, true);
    const { state_sequence: _, ...rest } = value;
    return rest;
  };
  const before = await state();
  const status = await kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    await page.run('no_such_command').catch(() => {});
    return document.getElementById('editor-status').textContent;`);
  assert.equal(status, 'Command no_such_command not found');
  assert.deepEqual(await state(), before);
  assert.equal(fs.readFileSync(projects[0], 'utf8'),
    fs.readFileSync(path.join(fixtures, 'app', 'documents', 'Two.kesmo'), 'utf8'));
});

test('Control+Tab goes back to the other document, and "Close All But This" closes the other', async () => {
  assert.equal((await secondLaunch(kesmo.home, [projects[1]])).code, 0);
  await kesmo.editorRoute('editor-2');
  await bar('editor-2');
  await waitFor(async () => (await shownWindow()) === 'editor-2', 'the second document shown');
  const tabs = (label) => kesmo.evaluate(label,
    'return [...document.querySelectorAll(\'.document-tab\')].map((tab) => tab.dataset.tabLabel)');
  await waitFor(async () => (await tabs('editor-2')).length === 2, 'two tabs');

  // Released at once: the previous document.
  await press('editor-2', 'ctrl+Tab');
  await waitFor(async () => (await shownWindow()) === 'editor-1', 'the first document shown again');
  await waitFor(async () => (await tabs('editor-1')).length === 2, 'two tabs in the first window');

  await clickElement(kesmo, 'editor-1', '.document-tab[data-tab-label="editor-1"] [role="tab"]', 3);
  await waitFor(() => kesmo.evaluate('editor-1', `
    const row = [...document.querySelectorAll('.popup-menu-row')].find((entry) => entry.textContent.startsWith('Close All But This'));
    if (!row || row.disabled) return false;
    row.dataset.testRow = 'close-others';
    return true;`), 'the tab menu with "Close All But This"');
  await clickElement(kesmo, 'editor-1', '[data-test-row="close-others"]');
  await waitFor(async () => (await kesmo.window('editor-2')) === undefined, 'the other document closed');
  assert.equal(await shownWindow(), 'editor-1');
  await waitFor(async () => (await tabs('editor-1')).length === 1, 'one tab left');
});

test('German is stored for the next start, and Royal Blue repaints every open window at once', async () => {
  const colours = (label) => kesmo.evaluate(label, 'return document.documentElement.style.cssText');
  const before = { editor: await colours('editor-1'), welcome: await colours('shell') };
  assert.notEqual(before.editor, '');

  await kesmo.evaluate('editor-1', 'document.getElementById(\'language-de\').click(); return null;');
  const [notice] = await waitFor(async () => {
    const open = await kesmo.evaluate('editor-1',
      'return [...document.querySelectorAll(\'dialog.file-question[open] #file-question-message\')].map((node) => node.innerText)');
    return open.length ? open : null;
  }, 'the restart notice');
  assert.equal(notice, 'The new language will take effect the next time you start the application.');
  await press('editor-1', 'Return');
  await waitFor(async () => fs.existsSync(kesmo.home.ini) && /language=de\b/i.test(fs.readFileSync(kesmo.home.ini, 'utf8')),
    'the language stored');
  // Only stored: the window still speaks English.
  assert.equal(await kesmo.evaluate('editor-1', 'return document.querySelector(\'#file-menu > summary\').textContent'), 'File');

  await kesmo.evaluate('editor-1', 'document.getElementById(\'theme-1\').click(); return null;');
  await waitFor(async () => (await colours('editor-1')) !== before.editor && (await colours('shell')) !== before.welcome,
    'both windows repainted');
});
