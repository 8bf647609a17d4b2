// The one frame of the document windows under a window manager: the frames
// openbox draws (read with xwininfo) take turns in the welcome window's
// place, and the page's window_frame reaches the manager (size hints, zoom).
// The manager maps and moves windows on its own time, so every geometry is
// waited for.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, secondLaunch, waitFor, wmFrame, xprop } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
before(async () => {
  kesmo = await Kesmo.start();
});
after(async () => kesmo.stop());

// 0 until the window has an X window of its own: xwininfo and xprop given
// id 0 wait for a click to choose one, and would hold the test to its limit.
const xidOf = (label) => waitFor(async () => (await kesmo.window(label))?.xid || null, `${label} built`);

// Once the window's frame is mapped with exactly that rectangle.
async function shownAt(label, rect) {
  const xid = await xidOf(label);
  await waitFor(async () => {
    const frame = await wmFrame(xid);
    return frame?.viewable && JSON.stringify(frame.rect) === JSON.stringify(rect);
  }, `${label} shown at ${rect}`);
}

async function hidden(label) {
  const xid = await xidOf(label);
  await waitFor(async () => (await wmFrame(xid))?.viewable === false, `${label} unmapped`);
}

const frameCall = (label, args) =>
  kesmo.invokeFromPage(label, 'window_frame', JSON.stringify(args));

test('document windows take turns in one frame, which the page can size and zoom', async () => {
  const welcome = await waitFor(async () => {
    const xid = (await kesmo.window('shell'))?.xid;
    const frame = xid && await wmFrame(xid);
    // A managed window has a frame of the manager's around it.
    return frame?.viewable && frame.id !== xid ? frame : null;
  }, 'the welcome window framed');

  assert.equal((await secondLaunch(kesmo.home, [fixture])).code, 0);
  await shownAt('editor-1', welcome.rect);
  await hidden('shell');
  await kesmo.editorRoute('editor-1');

  const other = path.join(kesmo.home.root, 'Other.kesmo');
  fs.copyFileSync(fixture, other);
  assert.equal((await secondLaunch(kesmo.home, [other])).code, 0);
  await shownAt('editor-2', welcome.rect);
  await hidden('editor-1');
  await kesmo.editorRoute('editor-2');

  assert.deepEqual(await kesmo.invokeFromPage('editor-2', 'document_tab_action',
    JSON.stringify({ label: 'editor-1', action: 'activate' })), { resolved: true, value: null });
  await shownAt('editor-1', welcome.rect);
  await hidden('editor-2');

  const xid = await xidOf('editor-1');
  assert.deepEqual(await frameCall('editor-1', { action: 'minimum', width: 700, height: 500 }),
    { resolved: true, value: false });
  await waitFor(async () => /minimum size: 700 by 500/.test(await xprop(xid, 'WM_NORMAL_HINTS')),
    'the size hints');

  // "zoom" answers the state it asked the manager for.
  assert.deepEqual(await frameCall('editor-1', { action: 'zoom' }), { resolved: true, value: true });
  await waitFor(async () => {
    const state = await xprop(xid, '_NET_WM_STATE');
    return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
  }, 'the window maximised');
  await waitFor(async () => (await kesmo.request({ op: 'frame', label: 'editor-1' })).maximized,
    'the maximised state reported');
  assert.deepEqual(await frameCall('editor-1', { action: 'zoom' }), { resolved: true, value: false });
  await shownAt('editor-1', welcome.rect);

  // Closing the shown document shows the other in its place.
  assert.deepEqual(await kesmo.invokeFromPage('editor-2', 'document_tab_action',
    JSON.stringify({ label: 'editor-2', action: 'close-others' })), { resolved: true, value: null });
  await waitFor(async () => !(await kesmo.window('editor-1')), 'the first document closed');
  await shownAt('editor-2', welcome.rect);
});
