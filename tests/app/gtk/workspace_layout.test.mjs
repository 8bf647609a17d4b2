// The pane layout of the real document window: a pane dragged with the real
// pointer onto the top of the Elements stack splits the right area; the
// arrangement comes back as left after a quit and a new start, in the page's
// stored record and in the settings' profile; Reset Pane Layout gives the
// defaults.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, fixtures, makeHome, waitFor, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

const ready = (kesmo) => waitFor(() => kesmo.evaluate('editor-1', 'return window.kesmoWorkspace?.ready === true;'),
  'the pane layout read');
const layoutOf = (kesmo) => kesmo.evaluate('editor-1', `
  const { order, active, hidden, branches } = window.kesmoWorkspace.layout;
  return JSON.parse(JSON.stringify({ order, active, hidden, branches }));`);
const stored = (kesmo) => kesmo.evaluate('editor-1', `return localStorage.getItem('kesmo.workspace.v1');`);
const profile = async (kesmo) => (await kesmo.invokeFromPage('editor-1', 'interface_settings',
  JSON.stringify({ preferred: 'en' }))).value.previous_workspace;
// A page element's box in CSS pixels, with the page's scale.
const boxOf = (kesmo, selector) => kesmo.evaluate('editor-1', `
  const rect = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height, scale: devicePixelRatio };`);

test('a pane dragged onto the top of the Elements stack splits the area, and the layout outlives a restart', async () => {
  const home = makeHome();
  let kesmo = await Kesmo.start({ home, args: [fixture] });
  try {
    await kesmo.editorRoute('editor-1');
    await ready(kesmo);
    await waitFor(async () => (await kesmo.window('editor-1'))?.visible, 'the document window');
    const defaults = await layoutOf(kesmo);
    assert.deepEqual(defaults.order.upper, ['properties']);
    assert.deepEqual(defaults.order.right, ['elements', 'resources', 'functions', 'breakpoints']);

    // The Properties caption, dragged with the pointer to the Elements stack's top sixth.
    const heading = await boxOf(kesmo, '.dock-pane[data-pane="properties"] .pane-heading');
    const elements = await boxOf(kesmo, '[data-slot="right"]');
    const { xid } = await kesmo.window('editor-1');
    const [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
    const at = (x, y) => [Number(left) + Math.round(x * heading.scale), Number(top) + Math.round(y * heading.scale)];
    const from = [heading.left + 20, heading.top + heading.height / 2];
    const to = [elements.left + elements.width / 2, elements.top + elements.height / 12];
    await xdotool('mousemove', '--sync', ...at(...from));
    await xdotool('mousedown', 1);
    for (let step = 1; step <= 8; step++) {
      await xdotool('mousemove', '--sync', ...at(from[0] + (to[0] - from[0]) * step / 8, from[1] + (to[1] - from[1]) * step / 8));
    }
    await xdotool('mouseup', 1);

    const split = await waitFor(async () => {
      const layout = await layoutOf(kesmo);
      return layout.order['right-2']?.length ? layout : null;
    }, 'the right area split');
    assert.deepEqual(split.order['right-2'], ['properties']);
    assert.deepEqual(split.order.upper, []);
    assert.deepEqual(split.branches.right.children.map((child) => child.slot), ['right-2', 'right']);
    const upper = await boxOf(kesmo, '[data-slot="right-2"]');
    const lower = await boxOf(kesmo, '[data-slot="right"]');
    assert.ok(upper.top + upper.height <= lower.top + 1, JSON.stringify({ upper, lower }));
    // The settings' profile takes the split: one right area of two stacks.
    const shared = await waitFor(async () => {
      const value = await profile(kesmo);
      const right = value?.areas?.find((item) => item.edge === 'right');
      return right && JSON.stringify(right).includes('"properties"') ? value : null;
    }, 'the profile with the split');
    // The page takes the answer's stamp into its record.
    const record = await waitFor(async () => {
      const text = await stored(kesmo);
      return JSON.parse(text).qtLayoutStamp === shared.layout_stamp ? text : null;
    }, 'the record with the profile\'s stamp');
    assert.notEqual(shared.layout_stamp, null);

    // Quit and start again in the same folders.
    await kesmo.stop({ keepHome: true });
    kesmo = await Kesmo.start({ home, args: [fixture] });
    await kesmo.editorRoute('editor-1');
    await ready(kesmo);
    assert.deepEqual(await layoutOf(kesmo), split);
    assert.equal((await profile(kesmo)).layout_stamp, shared.layout_stamp);
    const again = JSON.parse(await stored(kesmo));
    for (const key of ['order', 'active', 'hidden', 'branches', 'qtLayoutStamp']) {
      assert.deepEqual(again[key], JSON.parse(record)[key], key);
    }
    assert.equal(await kesmo.evaluate('editor-1',
      `return document.querySelector('[data-slot="right-2"] .dock-pane[data-pane="properties"]') !== null;`), true);

    // Reset Pane Layout: the defaults, and the stack made for the split goes.
    await kesmo.evaluate('editor-1', `window.kesmoCommands.run('reset-pane-layout'); return true;`);
    const reset = await waitFor(async () => {
      const layout = await layoutOf(kesmo);
      return layout.order['right-2'] === undefined ? layout : null;
    }, 'the defaults');
    assert.deepEqual(reset.order, defaults.order);
    assert.deepEqual(reset.hidden, ['resources', 'functions']);
    assert.equal(await kesmo.evaluate('editor-1', `return document.querySelector('[data-slot="right-2"]');`), null);
  } finally {
    await kesmo.stop();
  }
});
