// Path editing on the document window's stage with the real pointer and
// keys (xdotool): "Edit Path" from the stage's context menu on a freeform,
// an anchor dragged and Escape give one "Change Path" step, which Ctrl+Z
// takes back to the opened file byte for byte.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, actualSize, askStage, fixtures, makeHome, reloadStageWith, waitFor, xdotool, watchOf } from './kesmo_gtk.mjs';

const SQUARE = 2;

const shown = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  return {
    sequence: info.state_sequence,
    selection: info.selection ?? [],
    undoName: info.undo_name ?? null,
    loads: page.stageLoads(),
    editing: !document.getElementById('path-tools')?.hidden,
    status: document.getElementById('editor-status').textContent,
  };`);

// Answers, in the stage frame, where the square and the path anchors are.
const FRAME_SCRIPT = `
if (window !== window.top) addEventListener('message', (event) => {
  if (event.source !== window.parent || !event.data || !event.data.kesmoPathBoxes) return;
  const box = (node) => { const r = node.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; };
  const square = document.querySelector('#scene-host .ks-element[data-id="${SQUARE}"]');
  const anchors = [...document.querySelectorAll('.path-anchor')].map(box);
  window.parent.postMessage({ kesmoPathAnswer: { square: square ? box(square) : null, anchors } }, '*');
});`;

// The square's and the anchors' boxes in the window's CSS pixels.
async function placed(kesmo) {
  const reply = await askStage(kesmo, 'kesmoPathBoxes', 'kesmoPathAnswer');
  if (!reply || !reply.answer.square) return null;
  const move = ([x, y, w, h]) => [reply.frame[0] + x, reply.frame[1] + y, w, h];
  return { square: move(reply.answer.square), anchors: reply.answer.anchors.map(move), scale: reply.scale };
}

test('"Edit Path" on a freeform, an anchor dragged and Escape give one "Change Path" step, which Ctrl+Z takes back', async () => {
  const home = makeHome();
  const project = path.join(home.root, 'Show', 'Paths.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Paths.kesmo'), project);
  const kesmo = await Kesmo.start({ home, args: [project] });
  try {
    const route = await kesmo.editorRoute('editor-1');
    await waitFor(async () => (await shown(kesmo)).loads >= 1, 'the stage to load');
    await waitFor(() => kesmo.evaluate('editor-1', 'return document.querySelector(\'[data-structure="delete-elements"]\') !== null'), 'the menu bar');
    // The drag is measured in stage pixels.
    await actualSize(kesmo);
    await reloadStageWith(kesmo, FRAME_SCRIPT);
    const save = async () => {
      const saved = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
      assert.equal(saved.resolved, true, JSON.stringify(saved.value));
      return fs.readFileSync(project, 'utf8');
    };
    const opened = await save();
    const until = watchOf(() => shown(kesmo));
    const { xid } = await kesmo.window('editor-1');
    const [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
    const screen = (where, [x, y, w, h], dx = 0, dy = 0) => [Number(left) + Math.round((x + w / 2 + dx) * where.scale), Number(top) + Math.round((y + h / 2 + dy) * where.scale)];

    // Selected, then "Edit Path" from the stage's context menu.
    let where = await waitFor(() => placed(kesmo), 'the stage to answer');
    await xdotool('mousemove', '--sync', ...screen(where, where.square));
    await xdotool('click', '1');
    await until((now) => JSON.stringify(now.selection) === JSON.stringify([[SQUARE, 0]]), 'the square selected');
    await xdotool('click', '3');
    await waitFor(() => kesmo.evaluate('editor-1', `
      const row = [...document.querySelectorAll('.canvas-context [role^="menuitem"]')].find((item) => item.textContent.trim() === 'Edit Path');
      if (!row) return false;
      row.click();
      return true;`), 'the Edit Path row');
    await until((now) => now.editing, 'path editing');
    where = await waitFor(async () => {
      const now = await placed(kesmo);
      return now?.anchors.length === 4 ? now : null;
    }, 'the anchors');

    // The second anchor (the top right corner) dragged by (+40, -20).
    const moves = await kesmo.dispatched('canvas_move');
    const anchor = where.anchors[1];
    await xdotool('mousemove', '--sync', ...screen(where, anchor));
    await xdotool('mousedown', '1');
    for (let step = 1; step <= 10; step++) await xdotool('mousemove', '--sync', ...screen(where, anchor, step * 4, step * -2));
    await xdotool('mouseup', '1');
    // The stage may get a key ahead of pointer events still on their way,
    // and Escape in a drag drops it: Escape once the drag gave its step.
    await until((now) => now.undoName === 'Change Path' && now.editing, 'the path changed');
    await xdotool('key', '--clearmodifiers', 'Escape');
    const changed = await until((now) => !now.editing, 'the edit ended');
    assert.equal(changed.undoName, 'Change Path');
    assert.equal(await kesmo.dispatched('canvas_move'), moves + 1);
    assert.equal(changed.status, '');
    const square = JSON.parse(await save()).document.scenes[0].children[0].respProps[0].values;
    assert.deepEqual([square.path.w, square.path.h, square.path.t], [200, 180, 80]);
    assert.deepEqual([square.bzpath.points[1].x, square.bzpath.points[1].y], [200, 0]);

    await xdotool('key', '--clearmodifiers', 'ctrl+z');
    await until((now) => now.undoName !== 'Change Path' && now.sequence > changed.sequence, 'the undo');
    assert.equal(await save(), opened);
  } finally {
    await kesmo.stop();
  }
});
