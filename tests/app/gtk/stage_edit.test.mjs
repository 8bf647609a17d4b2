// Editing on the document window's stage with the real pointer and keys
// (xdotool), on a scene of a rectangle, an ellipse and a text: Shift+click
// adds to the selection and Delete removes both in one step; a drag is one
// step that Ctrl+Z takes back to the opened file byte for byte; Ctrl+Shift+Z
// and Ctrl+S keep it, and a new start shows it; the preview plays and
// pauses. Pictures of the stage are held to reviewed images
// (KESMO_REBASELINE=1 writes them anew).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';

import { Kesmo, actualSize, fixtures, makeHome, reloadStageWith, waitFor, withinTolerance, xdotool, watchOf } from './kesmo_gtk.mjs';

const RECTANGLE = 2;
const ELLIPSE = 3;
const TEXT = 4;
const images = path.join(fixtures, 'app', 'gtk');

const shown = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  return {
    sequence: info.state_sequence,
    ids: info.scenes[0].tree.map((node) => node.id),
    selection: info.selection ?? [],
    time: info.time,
    playing: info.playing === true,
    undoName: info.undo_name ?? null,
    loads: page.stageLoads(),
    status: document.getElementById('editor-status').textContent,
  };`);

// Answers, in the stage frame, where its elements and its board are.
const FRAME_SCRIPT = `
if (window !== window.top) addEventListener('message', (event) => {
  if (event.source !== window.parent || !event.data || !event.data.kesmoBoxes) return;
  const boxes = {};
  for (const id of event.data.kesmoBoxes) {
    const node = document.querySelector('#scene-host .ks-element[data-id="' + id + '"]');
    if (node) { const r = node.getBoundingClientRect(); boxes[id] = [r.x, r.y, r.width, r.height]; }
  }
  const b = document.querySelector('#board').getBoundingClientRect();
  window.parent.postMessage({ kesmoBoxesAnswer: boxes, board: [b.x, b.y, b.width, b.height] }, '*');
});`;

// The boxes of the elements in the window's CSS pixels, and the board's;
// null while the frame does not answer.
const placed = (kesmo) => kesmo.evaluate('editor-1', `
  const frame = document.getElementById('canvas-frame');
  const answer = await new Promise((resolve) => {
    const heard = (event) => {
      if (!event.data || !event.data.kesmoBoxesAnswer) return;
      removeEventListener('message', heard);
      resolve(event.data);
    };
    addEventListener('message', heard);
    setTimeout(() => resolve(null), 2000);
    frame.contentWindow.postMessage({ kesmoBoxes: [${RECTANGLE}, ${ELLIPSE}, ${TEXT}] }, '*');
  });
  if (!answer) return null;
  const f = frame.getBoundingClientRect();
  const move = ([x, y, w, h]) => [f.x + x, f.y + y, w, h];
  const boxes = {};
  for (const [id, box] of Object.entries(answer.kesmoBoxesAnswer)) boxes[id] = move(box);
  return { boxes, board: move(answer.board), frame: [f.x, f.y, f.width, f.height], scale: devicePixelRatio, view: [innerWidth, innerHeight] };`);

// What the window shows of the stage's board, as a PNG cut from a
// snapshot of the window.
async function boardPicture(kesmo) {
  const where = await waitFor(() => placed(kesmo), 'the stage to answer');
  const [width, height] = where.view;
  const shot = await kesmo.request({ op: 'snapshot', label: 'editor-1', width, height });
  assert.ok(!('error' in shot), shot.error);
  const rgba = Buffer.from(shot.rgba, 'base64');
  const ratio = shot.width / width;
  const [x0, y0] = [Math.max(where.board[0], where.frame[0], 0), Math.max(where.board[1], where.frame[1], 0)];
  const x1 = Math.min(where.board[0] + where.board[2], where.frame[0] + where.frame[2], width);
  const y1 = Math.min(where.board[1] + where.board[3], where.frame[1] + where.frame[3], height);
  const [bx, by] = [Math.ceil(x0 * ratio), Math.ceil(y0 * ratio)];
  const [bw, bh] = [Math.floor(x1 * ratio) - bx, Math.floor(y1 * ratio) - by];
  assert.ok(bw > 0 && bh > 0, `the board shows: ${JSON.stringify(where)}`);
  const png = new PNG({ width: bw, height: bh });
  for (let y = 0; y < bh; y++) rgba.copy(png.data, y * bw * 4, ((by + y) * shot.width + bx) * 4, ((by + y) * shot.width + bx + bw) * 4);
  return png;
}

// Held to a reviewed image within the exported page's tolerance.
async function matchesImage(kesmo, name) {
  const picture = await boardPicture(kesmo);
  const file = path.join(images, name);
  if (process.env.KESMO_REBASELINE === '1') fs.writeFileSync(file, PNG.sync.write(picture));
  const reviewed = PNG.sync.read(fs.readFileSync(file));
  assert.deepEqual([picture.width, picture.height], [reviewed.width, reviewed.height], name);
  const { within, differ } = withinTolerance(picture, reviewed);
  assert.ok(within, `${name}: ${differ} pixels differ`);
  return picture;
}

async function start(home, project) {
  const kesmo = await Kesmo.start({ home, args: [project] });
  const route = await kesmo.editorRoute('editor-1');
  await waitFor(async () => (await shown(kesmo)).loads >= 1, 'the stage to load');
  await waitFor(() => kesmo.evaluate('editor-1', 'return document.querySelector(\'[data-structure="delete-elements"]\') !== null'), 'the menu bar');
  // The docked panes give their room to the stage, which shows the whole
  // scene at 100 %: the drags and the preview are measured in stage pixels.
  await kesmo.evaluate('editor-1', `
    for (const key of ['scenes', 'document', 'properties', 'elements', 'breakpoints', 'timeline']) window.kesmoWorkspace.hide(key);
    return true;`);
  await actualSize(kesmo);
  await reloadStageWith(kesmo, FRAME_SCRIPT);
  return { kesmo, route };
}

test('selection, Delete, a drag and its undo, save and a new start, and the preview on the stage', async () => {
  const home = makeHome();
  const project = path.join(home.root, 'Show', 'Stage.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Stage.kesmo'), project);
  let { kesmo, route } = await start(home, project);
  try {
    // The manifest as the model writes the opened document.
    const save = async () => {
      const saved = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
      assert.equal(saved.resolved, true, JSON.stringify(saved.value));
      return fs.readFileSync(project, 'utf8');
    };
    const opened = await save();
    const stored = () => JSON.parse(fs.readFileSync(project, 'utf8')).document.scenes[0].children.find((e) => e.id === RECTANGLE).respProps[0].values.path;
    const was = stored();
    const until = watchOf(() => shown(kesmo));

    const imageA = await matchesImage(kesmo, 'stage-edit-a.png');
    // Where the window and the stage's boxes are on the screen.
    let where, left, top;
    const locate = async () => {
      where = await placed(kesmo);
      const { xid } = await kesmo.window('editor-1');
      [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
    };
    await locate();
    const screen = (id, dx = 0, dy = 0) => {
      const [x, y, w, h] = where.boxes[id];
      return [Number(left) + Math.round((x + w / 2 + dx) * where.scale), Number(top) + Math.round((y + h / 2 + dy) * where.scale)];
    };
    const click = async (id, modifier) => {
      await xdotool('mousemove', '--sync', ...screen(id));
      if (modifier) await xdotool('keydown', modifier);
      await xdotool('click', '1');
      if (modifier) await xdotool('keyup', modifier);
    };
    const press = (key) => xdotool('key', '--clearmodifiers', key);
    // Under heavy load a press on the stage right after a save, an undo or
    // another press was lost now and then (the cause is not known yet): it
    // is pressed again, at most three times, each retry logged.
    const pressUntil = async (pressing, check, what) => {
      for (let attempt = 1; ; attempt++) {
        await pressing();
        if (attempt === 3) return until(check, what);
        const done = await waitFor(async () => check(await shown(kesmo)), what, 100).catch(() => false);
        if (done) return;
        console.log(`# not yet ${what} at attempt ${attempt}`);
        await locate();
      }
    };
    // A press on the empty board: nothing selected.
    const clearSelection = () => pressUntil(async () => {
      const [bx, by] = where.board;
      await xdotool('mousemove', '--sync', Number(left) + Math.round((bx + 700) * where.scale), Number(top) + Math.round((by + 30) * where.scale));
      await xdotool('click', '1');
    }, (now) => now.selection.length === 0, 'nothing selected');

    // Shift+click adds the ellipse; Delete removes both in one step, and
    // one undo brings both back as they were.
    const selected = (...ids) => (now) => JSON.stringify(now.selection) === JSON.stringify(ids.map((id) => [id, 0]));
    await click(RECTANGLE);
    await until(selected(RECTANGLE), 'the rectangle selected');
    await click(ELLIPSE, 'shift');
    const both = await until(selected(RECTANGLE, ELLIPSE), 'both selected');
    await press('Delete');
    const deleted = await until((now) => !now.ids.includes(RECTANGLE) && !now.ids.includes(ELLIPSE), 'the deletion');
    assert.deepEqual(deleted.ids, [TEXT]);
    await press('ctrl+z');
    const back = await until((now) => now.ids.includes(RECTANGLE) && now.ids.includes(ELLIPSE) && now.sequence > deleted.sequence, 'the undo');
    assert.equal(back.undoName, both.undoName);
    assert.equal(await save(), opened);

    // A drag of (+120, +40) in ten steps is one Change Geometry step.
    await pressUntil(async () => {
      await clearSelection();
      await click(RECTANGLE);
    }, selected(RECTANGLE), 'the rectangle selected for the drag');
    const moves = await kesmo.dispatched('canvas_move');
    await xdotool('mousemove', '--sync', ...screen(RECTANGLE));
    await xdotool('mousedown', '1');
    for (let step = 1; step <= 10; step++) await xdotool('mousemove', '--sync', ...screen(RECTANGLE, step * 12, step * 4));
    await xdotool('mouseup', '1');
    await until((now) => now.undoName === 'Change Geometry', 'the move taken');
    assert.equal(await kesmo.dispatched('canvas_move'), moves + 1);
    await clearSelection();
    const imageB = await boardPicture(kesmo);
    await press('ctrl+z');
    await until((now) => now.undoName !== 'Change Geometry', 'the undo of the move');
    assert.equal(await save(), opened);
    await clearSelection();
    await matchesImage(kesmo, 'stage-edit-a.png');

    await press('ctrl+shift+z');
    await until((now) => now.undoName === 'Change Geometry', 'the redo of the move');
    await waitFor(() => kesmo.evaluate('editor-1', 'return !document.querySelector(\'[data-export="save"]\').disabled'), 'Save enabled');
    await press('ctrl+s');
    await waitFor(() => fs.readFileSync(project, 'utf8') !== opened, 'the save of the move');
    const moved = stored();
    assert.deepEqual([moved.l, moved.t], [was.l + 120, was.t + 40], JSON.stringify([was, moved]));
    await clearSelection();
    await matchesImage(kesmo, 'stage-edit-b.png');
    assert.ok(pixelmatch(imageA.data, imageB.data, null, imageA.width, imageA.height, { threshold: 0.1 }) > 0, 'the move shows');

    // A new start of the saved file shows the moved rectangle.
    await kesmo.stop({ keepHome: true });
    ({ kesmo, route } = await start(home, project));
    await matchesImage(kesmo, 'stage-edit-b.png');

    // Space on the stage plays the preview (the picture changes) and
    // pauses it where the document's playhead stops.
    await locate();
    const opening = where;
    await clearSelection();
    await press('space');
    await until((now) => now.playing, 'the preview playing');
    const first = await boardPicture(kesmo);
    const differ = (a, b) => pixelmatch(a.data, b.data, null, a.width, a.height, { threshold: 0.1 });
    await waitFor(async () => differ(first, await boardPicture(kesmo)) > 0, 'the preview to move');
    await press('space');
    await until((now) => !now.playing, 'the preview paused');
    const info = await kesmo.call('editor-1', 'editor_info', route);
    assert.equal(info.value?.playing === true, false, JSON.stringify(info));
    const paused = info.value.time;
    assert.ok(paused > 0, `paused at ${paused}`);
    // The stage stops where the document's playhead stopped (on a loaded
    // machine it may draw that time a moment after the pause), and stays.
    let ellipse = null;
    await waitFor(async () => {
      ellipse = (await placed(kesmo)).boxes[ELLIPSE][0] - opening.boxes[ELLIPSE][0];
      return Math.abs(ellipse - (150 * paused) / 4000) <= 1;
    }, 'the stage at the paused time', 100).catch(() => {
      assert.fail(JSON.stringify({ ellipse, time: paused }));
    });
    const still = await boardPicture(kesmo);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(differ(still, await boardPicture(kesmo)), 0, 'the paused preview stays');
    assert.equal((await shown(kesmo)).time, paused);
  } finally {
    await kesmo.stop();
  }
});
