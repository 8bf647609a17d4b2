// The document window uses the window: the stage fitted inside its view on
// open and after every resize until the user zooms, a page that never
// scrolls as a whole, a window title that marks unsaved changes, no WCAG
// 2.1 A or AA violation in either theme; and the view's zoom is never the
// project's: opening, resizing and closing leave the project file as it was.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { axeScript, axeViolations } from '../../web/ui/menu_walk.mjs';
import { Kesmo, askStage, fixtures, reloadStageWith, secondLaunch, waitFor, watchOf, xdotool } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Stage.kesmo');

// Answers where the board lies inside the stage's viewport (its client
// area, without rulers and scroll bars), in the frame's CSS pixels.
const fitScript = `
if (window !== window.top) addEventListener('message', (event) => {
  if (event.source !== window.parent || !event.data || !event.data.kesmoFitAsk) return;
  const viewport = document.getElementById('viewport');
  const board = document.getElementById('board');
  const b = board.getBoundingClientRect();
  const v = viewport.getBoundingClientRect();
  window.parent.postMessage({ kesmoFitAnswer: {
    board: [b.left, b.top, b.width, b.height],
    natural: [board.offsetWidth, board.offsetHeight],
    view: [v.left + viewport.clientLeft, v.top + viewport.clientTop, viewport.clientWidth, viewport.clientHeight],
    overflow: [viewport.scrollWidth - viewport.clientWidth, viewport.scrollHeight - viewport.clientHeight],
  } }, '*');
});`;

let kesmo;
let project;
let saved;
before(async () => {
  kesmo = await Kesmo.start();
  project = path.join(kesmo.home.root, 'Show', 'Stage.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(fixture, project);
  saved = fs.readFileSync(project);
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  assert.equal((await secondLaunch(kesmo.home, [project])).code, 0);
  await kesmo.editorRoute('editor-1');
  await waitFor(() => kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    return page.stageLoads() >= 1;`), 'the stage');
  await reloadStageWith(kesmo, fitScript);
});
after(async () => kesmo.stop());

// The board, the stage's viewport and the page, as the window shows them.
const look = watchOf(async () => {
  const stage = await askStage(kesmo, 'kesmoFitAsk', 'kesmoFitAnswer');
  const page = await kesmo.evaluate('editor-1', `
    const root = document.scrollingElement;
    return { size: [innerWidth, innerHeight], scroll: [root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
      zoom: window.canvasViewState.settings() };`);
  return { ...stage?.answer, ...page };
});

// The whole board inside the viewport, as large as the viewport allows:
// 20 px of room on the side that bounds it, and no scroll bar.
function fitted({ board, view, overflow }) {
  if (!board) return false;
  const [x, y, w, h] = board;
  const [left, top, width, height] = view;
  const inside = x >= left && y >= top && x + w <= left + width + 0.5 && y + h <= top + height + 0.5;
  const room = Math.min(width - w, height - h);
  return inside && room >= 39 && room <= 42 && overflow[0] <= 0 && overflow[1] <= 0;
}

// The board drawn at the page's zoom.
const shows = ({ board, natural, zoom }) => Boolean(board) && Math.abs(board[2] / natural[0] - zoom.factor) < 0.001;

async function resize(width, height) {
  const { xid } = await kesmo.window('editor-1');
  await xdotool('windowsize', '--sync', xid, width, height);
}

test('the stage is fitted to its view on open, after a resize to 1920 × 1080 and back to 1100 × 720, and the page never scrolls', async () => {
  let factor = null;
  for (const size of [null, [1920, 1080], [1100, 720]]) {
    if (size) await resize(...size);
    const seen = await look((state) => (!size || state.size.join() === size.join()) && fitted(state)
      && state.zoom.fit === true && state.zoom.factor !== factor, `the stage fitted at ${size?.join(' × ') ?? 'the size it opened at'}`);
    assert.deepEqual(seen.scroll, [0, 0], 'the page does not scroll');
    // The fitted zoom is what the board shows, so zooming goes on from it.
    assert.ok(shows(seen), JSON.stringify(seen));
    factor = seen.zoom.factor;
  }
});

test('a zoom ends the fitting: the board keeps its zoom when the window changes size, until Fit on Screen', async () => {
  const before = (await look(fitted, 'the stage fitted')).zoom.factor;
  await kesmo.evaluate('editor-1', "document.querySelector('[data-canvas-view=\"zoom-out\"]').click(); return true;");
  const zoomed = await look((state) => state.zoom.fit === false && shows(state), 'the zoom');
  assert.equal(zoomed.zoom.factor, Math.round((before - 0.1) * 100) / 100);
  await resize(1100, 720);
  const after = await look((state) => state.size.join() === '1100,720' && shows(state), 'the smaller window');
  assert.equal(after.zoom.factor, zoomed.zoom.factor);
  assert.equal(after.board[2], zoomed.board[2]);
  // The palette's Fit on Screen, shown released, fits the stage again.
  const fit = '#canvas-tools [data-view-toggle="fit"]';
  assert.equal(await kesmo.evaluate('editor-1', `return document.querySelector('${fit}').getAttribute('aria-pressed');`), 'false');
  await kesmo.evaluate('editor-1', `document.querySelector('${fit}').click(); return true;`);
  await look((state) => fitted(state) && state.zoom.fit === true && shows(state), 'the stage fitted again');
  assert.equal(await kesmo.evaluate('editor-1', `return document.querySelector('${fit}').getAttribute('aria-pressed');`), 'true');
});

test('the window title marks unsaved changes, and loses the mark once they are undone', async () => {
  const other = path.join(kesmo.home.root, 'Show', 'Other.kesmo');
  fs.copyFileSync(fixture, other);
  assert.equal((await secondLaunch(kesmo.home, [other])).code, 0);
  const label = await waitFor(async () => (await kesmo.windows()).find((window) => window.label.startsWith('editor-') && window.label !== 'editor-1')?.label,
    'the second document window');
  await kesmo.editorRoute(label);
  const title = watchOf(async () => (await kesmo.window(label)).title);
  await title((text) => text === 'Other.kesmo - Kesmo Studio', 'the title of the saved document');
  await kesmo.evaluate(label, "window.kesmoCommands.run('new-scene'); return true;");
  await title((text) => text === '*Other.kesmo - Kesmo Studio', 'the modified mark');
  await kesmo.evaluate(label, "window.kesmoCommands.run('undo'); return true;");
  await title((text) => text === 'Other.kesmo - Kesmo Studio', 'the mark gone after Undo');
});

test('axe finds no WCAG 2.1 A or AA violation in the document window, in either theme', async () => {
  for (const theme of ['Dark', 'Royal Blue']) {
    assert.equal((await kesmo.call('shell', 'choose_appearance', { theme })).resolved, true);
    await kesmo.evaluate('editor-1', 'await window.kesmoInterface.refreshTheme(); return true;');
    const found = await kesmo.evaluate('editor-1', `${axeScript}\n;return await (${axeViolations})();`);
    assert.deepEqual(found, [], theme);
  }
});

// The other document keeps the application running once this one closes.
test('opening, fitting, zooming, resizing and closing leave the project file as it was', async () => {
  await kesmo.evaluate('editor-1', "window.kesmoCommands.run('close'); return true;");
  await waitFor(async () => !(await kesmo.window('editor-1')), 'the document window to close');
  assert.ok(fs.readFileSync(project).equals(saved), 'the project file is unchanged');
});
