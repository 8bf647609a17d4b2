// One theme throughout, in the real application: the desktop's own dialogs
// and frames follow the pages' theme (dark with Dark, light with Royal
// Blue); in WebKitGTK every colour the document and welcome pages paint is
// one of the theme's, the engine's own controls included; axe finds no WCAG
// 2.1 A or AA violation on either page with a menu open, in either theme;
// and GTK says nothing on standard error.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { axeScript, axeViolations } from '../../web/ui/menu_walk.mjs';
import { paintPlan } from '../../../web/ui/shared/interface.js';
import { paintedOutsideTheme, probeColours, probeTheme } from '../../web/ui/theme_probe.mjs';
import { Kesmo, openInEditor, placeStageProject, waitFor } from './kesmo_gtk.mjs';

let kesmo;
before(async () => {
  kesmo = await Kesmo.start();
  const project = placeStageProject(kesmo);
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  await openInEditor(kesmo, project, '#timeline .timeline-lane', 'the stage and the timeline');
});
after(async () => kesmo.stop());

const preferDark = async () => (await kesmo.request({ op: 'appearance' })).prefer_dark;

// View > Theme > the theme's entry, as a click chooses it; answers once
// every window has repainted.
async function chooseTheme(name) {
  await kesmo.evaluate('editor-1', `
    const entry = [...document.querySelectorAll('[id^="theme-"]')].find((item) => item.textContent.trim() === ${JSON.stringify(name)});
    entry.click();
    return true;`);
  for (const label of ['editor-1', 'shell'])
    await waitFor(() => kesmo.evaluate(label, `return window.kesmoInterface.current.theme === ${JSON.stringify(name)};`), `${name} in ${label}`);
}

// In a page: the File menu open, as a click on its heading leaves it.
const openFileMenu = `
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  const heading = [...document.querySelectorAll('#menu-bar *')].find((node) => node.textContent.trim() === 'File' && node.closest('summary, [role="menuitem"], button'));
  heading.closest('summary, [role="menuitem"], button').click();
  const shown = () => [...document.querySelectorAll('#menu-bar details[open], [role="menu"]')]
    .some((menu) => menu.getClientRects().length > 0);
  for (let frame = 0; !shown(); frame += 1) {
    if (frame > 600) throw new Error('the File menu did not open');
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }`;

test('the desktop\'s dialogs and frames are dark with Dark and light with Royal Blue', async () => {
  assert.equal(await preferDark(), true);
  await chooseTheme('Royal Blue');
  await waitFor(async () => (await preferDark()) === false, 'the light desktop');
  await chooseTheme('Dark');
  await waitFor(preferDark, 'the dark desktop');
});

test('in WebKitGTK every colour the pages paint is one of the theme\'s', async () => {
  const probe = probeTheme();
  const allowed = probeColours(probe);
  // Painted as the interface paints a theme, each role its own colour.
  const { properties } = paintPlan(probe);
  for (const label of ['editor-1', 'shell']) {
    const found = await kesmo.evaluate(label, `
      for (const [name, value] of Object.entries(${JSON.stringify(properties)})) document.documentElement.style.setProperty(name, value);
      ${openFileMenu}
      return (${paintedOutsideTheme})(${JSON.stringify([allowed, 'html', '#canvas-host'])});`);
    await kesmo.evaluate(label, 'await window.kesmoInterface.refreshTheme(); return true;');
    assert.deepEqual(found, [], label);
  }
});

test('axe finds no WCAG 2.1 A or AA violation on the document and welcome windows with a menu open, in either theme', async () => {
  for (const theme of ['Royal Blue', 'Dark']) {
    await chooseTheme(theme);
    for (const label of ['editor-1', 'shell']) {
      const found = await kesmo.evaluate(label, `${axeScript}\n;${openFileMenu}\nreturn await (${axeViolations})();`);
      assert.deepEqual(found, [], `${label} in ${theme}`);
    }
  }
  assert.doesNotMatch(kesmo.stderr, /Gtk-(WARNING|CRITICAL)|GLib-GObject-(WARNING|CRITICAL)/);
});
