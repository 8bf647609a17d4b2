// A drag on the document window's stage, made with the real pointer
// (xdotool): the stage sends one move, the document takes it as one undo
// step, and the element's box is where the drag left it.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, actualSize, fixtures, waitFor, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');
// "Corner" of the fixture: 100 × 50, 10 px from the scene's bottom right
// corner, nothing above it.
const ELEMENT = 12;

const shown = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  return { undo: info.undo, undoName: info.undo_name ?? null, loads: page.stageLoads() };`);

test('a drag on the stage sends one move and makes one undo step', async () => {
  const kesmo = await Kesmo.start({ args: [fixture] });
  try {
    const route = await kesmo.editorRoute('editor-1');
    await waitFor(async () => (await shown(kesmo)).loads >= 1, 'the stage to load');
    // The docked timeline gives its room to the stage, which shows the
    // whole scene at 100 %.
    await kesmo.evaluate('editor-1', 'window.kesmoWorkspace.hide("timeline"); return true;');
    await actualSize(kesmo);
    // A fresh stage frame reports the element's box on the stage, once drawn.
    const frameScript = `
    if (window !== window.top) {
      const report = () => {
        const node = document.querySelector('#scene-host .ks-element[data-id="${ELEMENT}"]');
        if (!node) return requestAnimationFrame(report);
        const r = node.getBoundingClientRect();
        window.parent.postMessage({ kesmoDragTest: true, x: r.x, y: r.y, w: r.width, h: r.height }, '*');
      };
      report();
    }`;
    assert.deepEqual(await kesmo.request({ op: 'frame_script', label: 'editor-1', script: frameScript }), {});
    const placed = await kesmo.evaluate('editor-1', `
      const page = await import('kesmo://localhost/editor/editor.js');
      const loads = page.stageLoads();
      let report = null;
      addEventListener('message', (event) => { if (event.data?.kesmoDragTest) report = event.data; });
      const frame = document.getElementById('canvas-frame');
      frame.src = frame.src;
      while (report === null || page.stageLoads() <= loads) await new Promise((resolve) => setTimeout(resolve, 20));
      const f = frame.getBoundingClientRect();
      return { x: f.x + report.x + report.w / 2, y: f.y + report.y + report.h / 2, w: report.w, scale: devicePixelRatio };`);
    // The stage shows the element at its stored width (zoom 1).
    assert.equal(Math.round(placed.w), 100);
    // The element's box as the document's stage data has it.
    const { value } = await kesmo.call('editor-1', 'editor_info', route);
    const stored = async () => {
      const answer = await fetch(value.canvas_url.replace('index.html', 'scene-1.json'));
      return (await answer.json()).scene.elems.find((e) => e.id === ELEMENT).r;
    };
    const was = await stored();
    const before = await shown(kesmo);
    const moves = await kesmo.dispatched('canvas_move');

    const { xid } = await kesmo.window('editor-1');
    const [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
    const at = (dx, dy) => [Number(left) + Math.round((placed.x + dx) * placed.scale),
      Number(top) + Math.round((placed.y + dy) * placed.scale)];
    await xdotool('mousemove', '--sync', ...at(0, 0));
    await xdotool('mousedown', 1);
    for (let step = 1; step <= 10; step++) await xdotool('mousemove', '--sync', ...at(step * 12, step * 4));
    await xdotool('mouseup', 1);

    // The page shows the step once the move is taken.
    await waitFor(async () => (await shown(kesmo)).undoName !== before.undoName, 'the move to be taken');
    const after = await shown(kesmo);
    assert.equal(after.undoName, 'Change Geometry');
    assert.equal(after.undo, true);
    assert.equal(await kesmo.dispatched('canvas_move'), moves + 1);
    // The element is kept from the scene's bottom right corner, so both
    // offsets shrink: by the 120 px across, and by the 40 px down give or
    // take the pull of a nearby edge (snapping is on).
    const moved = await stored();
    assert.equal(moved[0], was[0] - 120, JSON.stringify([was, moved]));
    assert.ok(Math.abs(moved[1] - (was[1] - 40)) <= 10, JSON.stringify([was, moved]));
    // One step back gives the document as it was before the drag.
    await kesmo.evaluate('editor-1', "document.getElementById('undo').click();");
    await waitFor(async () => (await shown(kesmo)).undoName === before.undoName, 'the undo');
    assert.equal((await shown(kesmo)).undo, before.undo);
    assert.deepEqual(await stored(), was);
  } finally {
    await kesmo.stop();
  }
});
