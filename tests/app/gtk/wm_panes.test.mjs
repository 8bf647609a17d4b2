// Floating pane and timeline windows of the real document window under a
// window manager: a pane is mapped once its page has shown its pane and
// said it is ready, and then without the focus; dragged by its title bar, it reports the pointer over
// the document; the timeline window opens at its offset from the
// document's content origin.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, dragFrameTo, fixtures, managedFrame, waitFor, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
let route;
let editor;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  route = await kesmo.editorRoute('editor-1');
  await managedFrame(kesmo, 'editor-1');
  editor = (await kesmo.window('editor-1')).xid;
  await waitFor(async () => Number(await xdotool('getwindowfocus')) === editor,
    'the document window focused');
});
after(async () => kesmo.stop());

const pane = 'workspace-scenes-1';
const frame = (label) => kesmo.request({ op: 'frame', label });
const paneCall = (label, paneRoute, operation, data = null) =>
  kesmo.invokeFromPage(label, 'workspace_window',
    JSON.stringify({ ...paneRoute, name: 'scenes', operation, data }));

test('a floating pane is mapped once its page is ready, without the focus', async () => {
  assert.deepEqual(await paneCall('editor-1', route, 'open', { title: 'Scenes', width: 300, height: 200 }),
    { resolved: true, value: null });
  // The page says ready itself once it shows its pane.
  await kesmo.editorRoute(pane);
  await managedFrame(kesmo, pane);
  assert.equal(Number(await xdotool('getwindowfocus')), editor);
  // A click into it gives it the keyboard focus, so its fields take typing.
  const shown = (await kesmo.window(pane)).xid;
  await xdotool('mousemove', '--window', shown, 100, 100, 'click', 1);
  await waitFor(async () => Number(await xdotool('getwindowfocus')) === shown, 'the pane focused by a click');
});

test('a title-bar drag of a floating pane reports the pointer over the document, then the drop', async () => {
  // What the native side tells the document page of its floating panes.
  await kesmo.evaluate('editor-1', `
    window.paneEvents = [];
    window.kesmoWorkspace = { nativeEvent: (event) => window.paneEvents.push(event) };
    return true;`);
  const events = (kind) => kesmo.evaluate('editor-1',
    `return window.paneEvents.filter((event) => event.kind === ${JSON.stringify(kind)});`);
  const start = await frame(pane);
  const content = (await frame('editor-1')).inner;
  // On the title, left of the buttons: the manager moves the window from there.
  const pressed = [start.inner[0] + 40, Math.floor((start.outer[1] + start.inner[1]) / 2)];
  assert.ok(pressed[1] > start.outer[1] && pressed[1] < start.inner[1]);
  await xdotool('mousemove', '--sync', ...pressed);
  await xdotool('mousedown', 1);
  const target = [content[0] + 300, content[1] + 200];
  const at = { x: 300, y: 200 };
  try {
    // The manager moves the window once it has the pointer: move until the
    // window follows.
    const expected = [start.outer[0] + target[0] - pressed[0], start.outer[1] + target[1] - pressed[1]];
    await dragFrameTo(kesmo, pane, target, expected, `the pane at ${expected}`);
    await waitFor(async () => (await events('drag-over')).some((event) =>
      event.name === 'scenes' && event.data?.x === at.x && event.data?.y === at.y),
    'drag-over at the pointer');
    // Held still, the drag goes on.
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.equal((await events('drop')).length, 0);
  } finally {
    await xdotool('mouseup', 1);
  }
  const [drop] = await waitFor(async () => {
    const drops = await events('drop');
    return drops.length > 0 ? drops : null;
  }, 'the drop');
  assert.deepEqual(drop, { data: at, kind: 'drop', name: 'scenes' });
  // The manager's last word on the move starts no second drag.
  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.equal((await events('drop')).length, 1);
});

test('the floating timeline opens at its offset from the document\'s content origin', async () => {
  const toggle = () => kesmo.invokeFromPage('editor-1', 'toggle_timeline', JSON.stringify(route));
  assert.deepEqual(await toggle(), { resolved: true, value: null });
  await managedFrame(kesmo, 'timeline-1');
  const content = (await frame('editor-1')).inner;
  await waitFor(async () => {
    const { outer, inner } = await frame('timeline-1');
    return outer[0] - content[0] === 20 && outer[1] - content[1] === 100 &&
      inner[2] === 520 && inner[3] === 300;
  }, 'the timeline at (20, 100) with 520 x 300 content');
  assert.deepEqual(await toggle(), { resolved: true, value: null });
  await waitFor(async () => !(await kesmo.window('timeline-1')), 'the timeline closed');
});
