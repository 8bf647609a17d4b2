// WebKit's own context menu shows only over editable text; elsewhere the
// pages draw their own menus.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Kesmo, clickElement, waitFor, xdotool } from './kesmo_gtk.mjs';

const visibleWindows = async () =>
  new Set((await xdotool('search', '--onlyvisible', '--maxdepth', 1, '--name', '')).split('\n'));

test('a right click shows WebKit\'s menu over a text box only', async () => {
  const kesmo = await Kesmo.start();
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    await kesmo.evaluate('shell', `
      const box = document.createElement('input');
      box.id = 'box';
      box.value = 'some text';
      document.querySelector('main').append(box);`);
    await kesmo.evaluate('shell', `
      window.kesmoMenus = 0;
      addEventListener('contextmenu', () => { window.kesmoMenus += 1; });`);
    const before = await visibleWindows();
    await clickElement(kesmo, 'shell', 'h1', 3);
    await waitFor(() => kesmo.evaluate('shell', 'return window.kesmoMenus === 1'), 'the first press');
    await clickElement(kesmo, 'shell', '#box', 3);
    const menu = await waitFor(async () => {
      const now = await visibleWindows();
      return [...now].find((window) => !before.has(window));
    }, 'the editing menu');
    // Had the first press shown a menu, it would have taken this press.
    assert.equal(await kesmo.evaluate('shell', 'return window.kesmoMenus'), 2);
    await xdotool('key', 'Escape');
    await waitFor(async () => !(await visibleWindows()).has(menu), 'the menu to close');
  } finally {
    await kesmo.stop();
  }
});
