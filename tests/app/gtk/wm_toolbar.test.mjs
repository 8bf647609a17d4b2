// A floating toolbar of the real document window under a window manager:
// no frame of the manager's, never the focus, the pointer heard through
// motion events, a drag from its grip that moves it with the pointer and
// reports the pointer in the document's content coordinates, and, while a
// modal dialog is open, transparent with clicks falling through to the
// document window below.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, dragFrameTo, fixtures, managedFrame, waitFor, xdotool, xprop } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
let editor; // the document window's X id
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  await kesmo.editorRoute('editor-1');
  await managedFrame(kesmo, 'editor-1');
  editor = (await kesmo.window('editor-1')).xid;
  await waitFor(async () => Number(await xdotool('getwindowfocus')) === editor,
    'the document window focused');
  // What the native side tells the document page of its toolbars, and where
  // its page hears the pointer.
  await kesmo.evaluate('editor-1', `
    window.toolbarEvents = [];
    window.kesmoToolbarWindow = { event: (event) => window.toolbarEvents.push(event) };
    window.pointerDowns = [];
    addEventListener('pointerdown', (down) => window.pointerDowns.push(down.target.tagName), true);
    return true;`);
});
after(async () => kesmo.stop());

const label = 'toolbar-Edit-1';
const toolbar = (operation, data = null) => kesmo.invokeFromPage('editor-1', 'toolbar_window',
  JSON.stringify({ name: operation === 'modal' ? '' : 'Edit', operation, data }));
const frame = (of) => kesmo.request({ op: 'frame', label: of });
const hovers = () => kesmo.evaluate(label,
  "return window.kesmoToolbarWindow.calls.filter(([name]) => name === 'hover');");
const events = (kind) => kesmo.evaluate('editor-1',
  `return window.toolbarEvents.filter((event) => event.kind === ${JSON.stringify(kind)});`);
const focused = async () => Number(await xdotool('getwindowfocus'));

test('a floating toolbar has no frame, never takes the focus and hears the pointer', async () => {
  assert.deepEqual(await toolbar('open', { x: 40, y: 60 }), { resolved: true, value: null });
  const shown = await waitFor(async () => {
    const window = await kesmo.window(label);
    return window?.visible ? window : null;
  }, 'the toolbar shown');
  await waitFor(async () => /= 0, 0, 0, 0$/.test(await xprop(shown.xid, '_NET_FRAME_EXTENTS')),
    'the toolbar managed without a frame');
  assert.equal(await focused(), editor);

  const { outer } = await frame(label);
  await xdotool('mousemove', '--sync', outer[0] + 5, outer[1] + 5);
  await waitFor(async () => (await hovers()).some((call) => call.length === 3), 'hover(x, y)');
  await xdotool('mousemove', '--sync', outer[0] + outer[2] + 40, outer[1] + outer[3] + 40);
  await waitFor(async () => {
    const calls = await hovers();
    return calls.length > 0 && calls[calls.length - 1].length === 1;
  }, 'hover()');
  assert.equal(await focused(), editor);
});

test('a drag from the grip moves the toolbar with the pointer and reports it over the document', async () => {
  // Buttons give the grip its height; the page resizes the window to them.
  assert.deepEqual(await toolbar('paint', { items: [{ kind: 'button', title: 'Cut', text: 'Cut' }, { kind: 'button', title: 'Copy', text: 'Copy' }] }),
    { resolved: true, value: null });
  const grip = await waitFor(() => kesmo.evaluate(label, `
    const r = document.getElementById('grip').getBoundingClientRect();
    return r.height > 0 && [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`),
  'the grip drawn');
  const start = (await frame(label)).outer;
  const content = (await frame('editor-1')).inner;
  const pressed = [start[0] + grip[0], start[1] + grip[1]];
  await xdotool('mousemove', '--sync', ...pressed);
  await xdotool('mousedown', 1);
  try {
    await dragTo(start, content, pressed);
  } finally {
    await xdotool('mouseup', 1);
  }
  const [drop] = await waitFor(async () => {
    const drops = await events('drop');
    return drops.length > 0 ? drops : null;
  }, 'the drop');
  assert.deepEqual(drop.data, { x: 300, y: 200 });
  assert.equal(drop.name, 'Edit');
});

async function dragTo(start, content, pressed) {
  // The page asks for the drag once the pointer has moved past 3 pixels;
  // the native side then reports the pointer while the button is held.
  const moved = [pressed[0] + 10, pressed[1]];
  await xdotool('mousemove', '--sync', ...moved);
  await waitFor(async () => (await events('drag-over')).length > 0, 'the drag started');

  // The manager moves the window from the pointer's place when the drag
  // began, once it has the pointer: move until the window follows.
  const target = [content[0] + 300, content[1] + 200];
  const expected = [start[0] + target[0] - moved[0], start[1] + target[1] - moved[1]];
  await dragFrameTo(kesmo, label, target, expected, `the toolbar at ${expected}`);
  const at = { x: target[0] - content[0], y: target[1] - content[1] };
  await waitFor(async () => (await events('drag-over')).some((event) =>
    event.data?.x === at.x && event.data?.y === at.y), 'drag-over at the pointer');
  assert.equal((await events('drop')).length, 0);
}

test('while a modal dialog is open the toolbar is transparent and lets clicks through', async () => {
  const shown = await kesmo.window(label);
  assert.deepEqual(await toolbar('modal', { open: true }), { resolved: true, value: null });
  await waitFor(async () => /= 0$/.test(await xprop(shown.xid, '_NET_WM_WINDOW_OPACITY')),
    'the toolbar transparent');

  // Once the input shape is empty the pointer is over the document window.
  const { outer } = await frame(label);
  const point = [outer[0] + 5, outer[1] + 5];
  await waitFor(async () => {
    await xdotool('mousemove', '--sync', ...point);
    const under = await xdotool('getmouselocation', '--shell');
    return Number(under.match(/WINDOW=(\d+)/)[1]) !== shown.xid;
  }, 'the pointer through the toolbar');
  await kesmo.evaluate(label, `
    window.pointerDowns = 0;
    addEventListener('pointerdown', () => { window.pointerDowns += 1; }, true);
    return true;`);
  const content = (await frame('editor-1')).inner;
  const below = await kesmo.evaluate('editor-1', `
    window.pointerDowns.length = 0;
    return document.elementFromPoint(${point[0] - content[0]}, ${point[1] - content[1]}).tagName;`);
  await xdotool('click', 1);
  const downs = await waitFor(async () => {
    const all = await kesmo.evaluate('editor-1', 'return window.pointerDowns;');
    return all.length > 0 ? all : null;
  }, 'the click in the document window');
  // Over the stage the page hears the press as the stage's focus, which
  // the window's own focus may bring a second time.
  assert.deepEqual([...new Set(downs)], [below]);
  assert.equal(await kesmo.evaluate(label, 'return window.pointerDowns;'), 0);

  assert.deepEqual(await toolbar('modal', { open: false }), { resolved: true, value: null });
  await waitFor(async () => !/= 0$/.test(await xprop(shown.xid, '_NET_WM_WINDOW_OPACITY')),
    'the toolbar opaque again');
});
