// The pane workspace of the real document window under a window manager:
// Elements' Float button opens its own window, which the page's pane leaves
// once that window is ready; dragged by its title bar over the left stack,
// it docks there. A pane hidden in one document window is hidden in the
// other once that one is shown and takes the focus.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, dragFrameTo, fixtures, isViewable, managedFrame, secondLaunch, waitFor, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  await kesmo.editorRoute('editor-1');
  await managedFrame(kesmo, 'editor-1');
  await waitFor(() => kesmo.evaluate('editor-1', 'return window.kesmoWorkspace?.ready === true;'), 'the pane layout read');
});
after(async () => kesmo.stop());

const layoutOf = (label) => kesmo.evaluate(label, 'return JSON.parse(JSON.stringify(window.kesmoWorkspace.layout));');
const paneShown = (label, pane) => kesmo.evaluate(label, `
  const node = document.querySelector('.dock-pane[data-pane="${pane}"]');
  return node.offsetParent !== null && !node.hidden;`);
const frame = (label) => kesmo.request({ op: 'frame', label });
async function focus(label) {
  const { xid } = await kesmo.window(label);
  await xdotool('windowfocus', '--sync', xid);
  await waitFor(() => kesmo.evaluate(label, 'return document.hasFocus();'), `${label} focused`);
}
// A point of a document page on the screen, from the content origin.
async function screenPoint(label, selector) {
  const content = (await frame(label)).inner;
  const at = await kesmo.evaluate(label, `
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, scale: devicePixelRatio };`);
  return [content[0] + Math.round(at.x * at.scale), content[1] + Math.round(at.y * at.scale)];
}

test('Float opens the pane\'s own window, and a title-bar drag over the left stack docks it', async () => {
  const pane = 'workspace-elements-1';
  assert.equal(await paneShown('editor-1', 'elements'), true);
  await xdotool('mousemove', '--sync', ...await screenPoint('editor-1', '.dock-pane[data-pane="elements"] .dock-float'));
  await xdotool('click', 1);
  await managedFrame(kesmo, pane);
  const { xid } = await kesmo.window(pane);
  assert.equal(await isViewable(xid), true);
  assert.ok(Number(await xdotool('search', '--name', '^Elements$')) > 0);
  // The document page's copy goes once the window has said it is ready.
  await waitFor(async () => !(await paneShown('editor-1', 'elements')), 'Elements gone from the document page');
  assert.ok((await layoutOf('editor-1')).windows.elements);

  // Its title bar dragged until the pointer lies over the left stack.
  const start = await frame(pane);
  const pressed = [start.inner[0] + 40, Math.floor((start.outer[1] + start.inner[1]) / 2)];
  const target = await screenPoint('editor-1', '[data-slot="left"]');
  await xdotool('mousemove', '--sync', ...pressed);
  await xdotool('mousedown', 1);
  try {
    const expected = [start.outer[0] + target[0] - pressed[0], start.outer[1] + target[1] - pressed[1]];
    await dragFrameTo(kesmo, pane, target, expected, `the pane window at ${expected}`);
  } finally {
    await xdotool('mouseup', 1);
  }
  const docked = await waitFor(async () => {
    const layout = await layoutOf('editor-1');
    return layout.order.left.includes('elements') && !layout.windows.elements ? layout : null;
  }, 'Elements docked in the left stack');
  assert.equal(docked.active.left, 'elements');
  await waitFor(async () => !(await kesmo.window(pane)), 'the pane window gone');
  assert.equal(await paneShown('editor-1', 'elements'), true);
});

test('a pane hidden in one document window is hidden in another once that one has the focus', async () => {
  const copy = path.join(kesmo.home.root, 'Other.kesmo');
  fs.copyFileSync(fixture, copy);
  assert.equal((await secondLaunch(kesmo.home, [copy])).code, 0);
  await kesmo.editorRoute('editor-2');
  await waitFor(() => kesmo.evaluate('editor-2', 'return window.kesmoWorkspace?.ready === true;'), 'the second layout read');
  await focus('editor-2');
  assert.equal(await paneShown('editor-2', 'properties'), true);

  // Hidden in the second window while the first is out of sight: the first
  // keeps its panes until it is shown and takes the focus.
  await kesmo.evaluate('editor-2', 'window.kesmoWorkspace.hide("properties"); return true;');
  await waitFor(async () => JSON.parse(await kesmo.evaluate('editor-2',
    'return localStorage.getItem("kesmo.workspace.v1");')).hidden.includes('properties'), 'the record stored');
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal((await layoutOf('editor-1')).hidden.includes('properties'), false);

  await xdotool('key', '--clearmodifiers', 'ctrl+Tab');
  await waitFor(async () => (await kesmo.window('editor-1'))?.visible, 'the first document shown again');
  await waitFor(async () => (await layoutOf('editor-1')).hidden.includes('properties'), 'Properties hidden in the first window');
  assert.equal(await paneShown('editor-1', 'properties'), false);
});
