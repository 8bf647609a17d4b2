// The toolbars of the real document window under a window manager: the Edit
// toolbar dragged by its grip with the real pointer to the left makes a
// vertical line there; File floated opens its own window, which leaves the
// focus on the document window; after a quit and a new start the toolbars
// come back as they were left.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, fixtures, isViewable, makeHome, managedFrame, waitFor, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

const placed = (kesmo) => kesmo.evaluate('editor-1', `
  return window.kesmoToolbarLayout.records.map(({ name, side, line, dock, dockLine }) => ({ name, side, line, dock, dockLine }));`);
const recordOf = async (kesmo, name) => (await placed(kesmo)).find((item) => item.name === name);
const focused = async () => Number(await xdotool('getwindowfocus'));

async function start(home) {
  const kesmo = await Kesmo.start({ home, args: [fixture] });
  await kesmo.editorRoute('editor-1');
  await managedFrame(kesmo, 'editor-1');
  await waitFor(() => kesmo.evaluate('editor-1', 'return window.kesmoWorkspace?.ready === true && Boolean(window.kesmoToolbarLayout);'),
    'the layouts read');
  const { xid } = await kesmo.window('editor-1');
  await waitFor(async () => (await focused()) === xid, 'the document window focused');
  return { kesmo, editor: xid };
}

// A point of the document page on the screen, from the content origin.
async function screenPoint(kesmo, editor, x, y) {
  const content = (await kesmo.request({ op: 'frame', label: 'editor-1' })).inner;
  const scale = await kesmo.evaluate('editor-1', 'return devicePixelRatio;');
  return [content[0] + Math.round(x * scale), content[1] + Math.round(y * scale)];
}
const gripOf = (kesmo, name) => kesmo.evaluate('editor-1', `
  const r = document.querySelector('[data-toolbar="${name}"] .toolbar-grip').getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);

test('a toolbar dragged to the left makes a vertical line, File floats in its own window, and both come back after a restart', async () => {
  const home = makeHome();
  let { kesmo, editor } = await start(home);
  try {
    // Edit's grip, dragged with the pointer to 40 px right of the (empty) left dock.
    const grip = await gripOf(kesmo, 'Edit');
    const to = { x: 40, y: 300 };
    await xdotool('mousemove', '--sync', ...await screenPoint(kesmo, editor, grip.x, grip.y));
    await xdotool('mousedown', 1);
    for (let step = 1; step <= 8; step++) {
      await xdotool('mousemove', '--sync', ...await screenPoint(kesmo, editor,
        grip.x + (to.x - grip.x) * step / 8, grip.y + (to.y - grip.y) * step / 8));
    }
    await xdotool('mouseup', 1);
    await waitFor(async () => (await recordOf(kesmo, 'Edit'))?.side === 'left', 'Edit in the left dock');
    const shape = await kesmo.evaluate('editor-1', `
      const group = document.querySelector('.toolbar-dock[data-edge="left"] [data-toolbar="Edit"]');
      const r = group.getBoundingClientRect();
      return { width: r.width, height: r.height, direction: getComputedStyle(group).flexDirection };`);
    assert.equal(shape.direction, 'column');
    assert.ok(shape.height > shape.width * 2, JSON.stringify(shape));

    // File floated by a double-click on its grip: its own window, and the focus stays.
    const file = await gripOf(kesmo, 'File');
    await xdotool('mousemove', '--sync', ...await screenPoint(kesmo, editor, file.x, file.y));
    await xdotool('click', '--repeat', 2, '--delay', 80, 1);
    await waitFor(async () => (await recordOf(kesmo, 'File'))?.side === 'float', 'File floating');
    const shown = await waitFor(async () => {
      const window = await kesmo.window('toolbar-File-1');
      return window?.visible && Number(window.xid) ? window : null;
    }, 'the File toolbar window shown');
    await waitFor(() => isViewable(shown.xid), 'toolbar-File-1 viewable');
    assert.equal(await focused(), editor);
    // The window drew the toolbar's buttons, and the page's group stepped aside.
    await waitFor(() => kesmo.evaluate('toolbar-File-1', `return document.querySelectorAll('#items > *').length === 7;`),
      'the File buttons drawn');
    assert.equal(await kesmo.evaluate('editor-1', `
      return getComputedStyle(document.querySelector('[data-toolbar="File"]')).display;`), 'none');
    // Its rectangle reaches the record and the profile before the quit.
    await waitFor(() => kesmo.evaluate('editor-1', `
      const file = window.kesmoToolbarLayout.records.find((item) => item.name === 'File');
      return Array.isArray(file.qtRect) && String(window.kesmoToolbarLayout.stamp) === localStorage.getItem('kesmo.toolbar-layout.qt-stamp-v2');`),
    'the floating rectangle stored');
    const profile = await waitFor(async () => {
      const value = (await kesmo.invokeFromPage('editor-1', 'interface_settings', JSON.stringify({ preferred: 'en' }))).value.previous_workspace;
      const row = value?.toolbars?.find((item) => item.name === 'File');
      return row && Array.isArray(row.rect) ? value : null;
    }, 'the profile with the floating File toolbar');
    const left = await placed(kesmo);
    const stored = await kesmo.evaluate('editor-1', `return localStorage.getItem('kesmo.toolbar-layout.v1');`);

    await kesmo.stop({ keepHome: true });
    ({ kesmo, editor } = await start(home));
    assert.deepEqual(await placed(kesmo), left);
    // The stored list as left; the window's screen position may move by a
    // pixel as the new window reports where the manager put it.
    const withoutScreen = (text) => JSON.parse(text).map(({ screen, ...rest }) => rest);
    assert.deepEqual(withoutScreen(await kesmo.evaluate('editor-1', `return localStorage.getItem('kesmo.toolbar-layout.v1');`)),
      withoutScreen(stored));
    assert.equal(String(await kesmo.evaluate('editor-1', 'return window.kesmoToolbarLayout.stamp;')), String(profile.toolbar_stamp));
    await waitFor(async () => (await kesmo.window('toolbar-File-1'))?.visible, 'the File toolbar window again');
    assert.equal(await kesmo.evaluate('editor-1', `
      return document.querySelector('.toolbar-dock[data-edge="left"] [data-toolbar="Edit"]') !== null;`), true);
  } finally {
    await kesmo.stop();
  }
});
