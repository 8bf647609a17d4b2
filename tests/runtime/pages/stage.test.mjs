// The stage page in Chromium, held by a stand-in document page on another
// origin: attaching and loading, the syncs and scene fetches, selection,
// the commands its gestures and keys build, flushing, and the input it
// must not trust (port messages, scene answers, HTML widgets).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';
import { count, flushed, messagesFrom, openStage, serveStage, waitForMessage } from '../support/stage_page.mjs';

const percentBox = (id) => {
  const made = box(id);
  made.respProps[0].values.path = { l: 0.5, t: 0.1, w: 0.1, h: 0.2, unitX: 1, unitY: 1, unitW: 1, unitH: 1, coordinateType: 0 };
  return made;
};
// A widget that tries to reach the stage and the page above it.
const WIDGET = `<script>
let outcome;
try { outcome = String(parent.document.title); } catch (e) { outcome = e.name; }
parent.postMessage({ widgetReport: outcome }, '*');
const channel = new MessageChannel();
parent.postMessage({ attach: true }, '*', [channel.port2]);
parent.postMessage({ flushCanvas: 'from-widget' }, '*');
</script>`;

function stageProject() {
  const symbolData = { width: 150, height: 100, scenes: [scene(1, [box(2, { l: 10, t: 10, w: 50, h: 30 })])] };
  const widget = { ...box(6, { l: 20, t: 330, w: 100, h: 100 }), type: 3, HTMLWidgetType: 2, srcdoc: WIDGET };
  const instance = { id: 5, type: 7, name: 'Clip', resourceId: 9, respProps: [{ hLayoutId: 0, vLayoutId: 0, values: { path: { l: 600, t: 50, w: 150, h: 100, unitX: 0, unitY: 0, unitW: 0, unitH: 0 } } }] };
  return project(
    [
      scene(
        1,
        [box(1, { l: 100, t: 100, w: 120, h: 80 }), percentBox(2), { ...box(3, { l: 300, t: 300, w: 60, h: 60 }), isLocked: true }, { ...box(4, { l: 500, t: 300, w: 60, h: 60 }), isVisible: false }, instance, widget],
        { timelines: [timeline({ duration: 2000 })] },
      ),
      scene(2, [box(20, { l: 10, t: 10 })]),
    ],
    {
      resources: [{ id: 9, type: 3, name: 'clip', symbolData }],
      acrossScenes: [scene(100, [box(101, { l: 400, t: 300, w: 80, h: 40, color: -16777216 })], { type: 9, name: 'Across', timelines: [timeline({ duration: 2000 })] })],
      layoutBreakpoints: { responsiveMode: true, hCurrentId: 2, vCurrentId: 0, nextId: 3, h: [[1, 0], [2, 600]] },
    },
  );
}

// The set-geometry actions the model test replays, by gesture.
const ROWS = JSON.parse(fs.readFileSync(new URL('../../fixtures/project/stage/commands.json', import.meta.url), 'utf8')).rows;
function row(name) {
  const found = ROWS.find((r) => r.name === name);
  assert.ok(found, `the fixture has the row ${name}`);
  return { cmd: 1000, target: found.target, codes: found.codes, values: found.values };
}

const SYNC = { time: 250, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
let entries;
before(async () => {
  browser = await launchBrowser();
  entries = canvasDocument(stageProject());
  served = await serveStage(entries);
});
after(async () => {
  await served?.close();
  await browser?.close();
});

// The board's top-left corner on the page: stage pixels are page pixels
// from there at zoom 1.
async function boardAt(frame) {
  const b = await frame.locator('#board').boundingBox();
  return [b.x, b.y];
}

// The fixture's gestures are made with snapping off, so no nearby edge
// moves their numbers.
async function openUnsnapped(sync) {
  const opened = await openStage(browser, served, sync);
  await opened.page.evaluate(() => window.send({ canvasView: { snap: false } }));
  await flushed(opened.page);
  return opened;
}

async function drag(page, [x0, y0], [dx, dy], { shift = false, release = true } = {}) {
  await page.mouse.move(x0, y0);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(x0 + (dx * i) / 10, y0 + (dy * i) / 10);
  if (release) await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

// Messages the stage sends of itself (the visible area after a resize,
// the focus) whenever they happen.
const UNASKED = ['pasteViewport', 'canvasFocus'];
const asked = (messages) => messages.filter((m) => !UNASKED.some((name) => name in m));

// The commands among messages, each action as {cmd, target, codes, values}.
function commands(messages) {
  return messages
    .filter((m) => m.command && typeof m.command === 'object')
    .map((m) => ({
      ...m.command,
      actions: m.command.actions.map((a) => (a.cmd === 1000 ? { cmd: 1000, target: a.params[0].value, codes: a.params[4].value, values: a.params.slice(5).map((p) => p.value) } : { cmd: a.cmd, values: a.params.map((p) => p.value) })),
    }));
}

// Redraws the scene from the stage document with these elements selected,
// as the page's answer to a command does (a preview goes with it).
let revision = 10;
async function select(page, pairs) {
  const from = await count(page);
  await page.evaluate((s) => window.send(s), { ...SYNC, reset: false, refreshScenes: true, revision: ++revision, selection: pairs });
  await waitForMessage(page, (m) => 'loaded' in m, from);
}

// Selects, runs `act` and gives the one command it sends (a flush bounds it).
async function commandOf(page, pairs, act) {
  await select(page, pairs);
  const from = await count(page);
  await act();
  const sent = commands(await flushed(page, undefined, from));
  assert.equal(sent.length, 1, `one command: ${JSON.stringify(await messagesFrom(page, from))}`);
  return sent[0];
}

test('the stage attaches, draws the sync scene and reports it; no scene is an empty stage; a replaced port changes nothing', async () => {
  const { page, frame } = await openStage(browser, served, null);
  const from = await count(page);
  await page.evaluate((s) => window.send(s), SYNC);
  assert.deepEqual(await waitForMessage(page, (m) => 'loaded' in m, from), { loaded: 1 });
  assert.equal(await frame.locator('.ks-element[data-id="1"]').count(), 1);

  await page.evaluate((s) => window.send({ ...s, scene: null }), SYNC);
  assert.deepEqual(await waitForMessage(page, (m) => m.loaded === null, from), { loaded: null });
  assert.equal(await frame.locator('.ks-element').count(), 0);

  // A new attach: the old port's messages are not read any more.
  const old = await page.evaluate(() => {
    window.attach(true);
    return window.received.length;
  });
  await waitForMessage(page, (m) => m.ready === true, old);
  const asked = served.state.requests.length;
  await page.evaluate((s) => window.previousPort.postMessage(s), SYNC);
  const answers = await flushed(page);
  assert.deepEqual(answers.filter((m) => 'loaded' in m), []);
  assert.deepEqual(await page.evaluate(() => window.stale), []);
  assert.equal(served.state.requests.length, asked);
  assert.equal(await frame.locator('.ks-element').count(), 0);
  await page.close();
});

test('port messages that are not objects or name nothing known are ignored, and the next flush is answered', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  for (const bad of [5, 'flushCanvas', null, [1, 2], { nothing: 1 }, { toString: 'x' }]) await page.evaluate((m) => window.send(m), bad);
  const answered = await flushed(page, 'after-bad');
  assert.deepEqual(asked(answered), [{ flushedCanvas: 'after-bad' }]);
  assert.equal(await frame.locator('.ks-element[data-id="1"]').count(), 1);
  await page.close();
});

for (const [name, answer] of [
  ['answers 404', { status: 404, body: '' }],
  ['is not JSON', { status: 200, body: '{"scene": ' }],
  ['is JSON but no scene', { status: 200, body: '[1, 2]' }],
]) {
  test(`a scene that ${name} after a refresh keeps the picture and says so; the next good refresh recovers`, async () => {
    const { page, frame } = await openStage(browser, served, SYNC);
    served.state.answers.set('scene-1.json', answer);
    try {
      const from = await count(page);
      await page.evaluate((s) => window.send({ ...s, reset: false, refreshScenes: true, revision: 2 }), SYNC);
      assert.deepEqual(await waitForMessage(page, (m) => 'error' in m, from), { error: 'The scene could not be loaded' });
      assert.equal(await frame.locator('.ks-element[data-id="1"]').count(), 1);
    } finally {
      served.state.answers.delete('scene-1.json');
    }
    const from = await count(page);
    await page.evaluate((s) => window.send({ ...s, reset: false, refreshScenes: true, revision: 3 }), SYNC);
    assert.deepEqual(await waitForMessage(page, (m) => 'loaded' in m, from), { loaded: 1 });
    await page.close();
  });
}

test('a scene change or a refresh fetches the scene again; a sync of time and selection only does not', async () => {
  const { page } = await openStage(browser, served, SYNC);
  const fetched = () => served.state.requests.filter((r) => /^scene-\d+\.json$/.test(r)).length;
  await select(page, []);
  const before = fetched();
  await page.evaluate((s) => window.send({ ...s, reset: false, selection: [[1, 0]] }), SYNC);
  await page.evaluate((s) => window.send({ ...s, reset: false, time: 500 }), SYNC);
  await flushed(page);
  assert.equal(fetched(), before);
  const from = await count(page);
  await page.evaluate((s) => window.send({ ...s, reset: false, scene: 2 }), SYNC);
  assert.deepEqual(await waitForMessage(page, (m) => 'loaded' in m, from), { loaded: 2 });
  assert.equal(fetched(), before + 1);
  assert.equal(served.state.requests.at(-1), 'scene-2.json');
  await page.close();
});

test('an HTML widget cannot read the stage, and its messages reach neither the port nor the page', async () => {
  const { page, frame } = await openStage(browser, served, null);
  await frame.evaluate(() => {
    window.widgetReports = [];
    window.addEventListener('message', (event) => {
      if (event.data?.widgetReport) window.widgetReports.push(event.data.widgetReport);
    });
  });
  const from = await count(page);
  await page.evaluate((s) => window.send(s), SYNC);
  await waitForMessage(page, (m) => 'loaded' in m, from);
  await frame.waitForFunction(() => window.widgetReports.length > 0, null, { polling: 20, timeout: 60000 });
  assert.deepEqual(await frame.evaluate(() => window.widgetReports), ['SecurityError']);
  assert.equal(await frame.locator('iframe.ks-widget').getAttribute('sandbox'), 'allow-scripts');
  // The widget's attach and flush changed nothing: the page's port still
  // answers, and nothing else arrived.
  const answered = await flushed(page, 'page-flush');
  assert.deepEqual(
    asked(await messagesFrom(page, from)).filter((m) => !('loaded' in m)),
    asked(answered),
  );
  assert.deepEqual(asked(answered), [{ flushedCanvas: 'page-flush' }]);
  await page.close();
});

test('click, Shift+click and marquee select; locked elements cannot be picked and hidden ones are not drawn', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const [bx, by] = await boardAt(frame);
  const selections = async (act) => {
    const from = await count(page);
    await act();
    return (await flushed(page, undefined, from)).filter((m) => m.selection).map((m) => m.selection);
  };
  assert.deepEqual(await selections(() => page.mouse.click(bx + 160, by + 140)), [{ scene: 1, elements: [[1, 0]] }]);
  assert.deepEqual(await selections(async () => {
    await page.keyboard.down('Shift');
    await page.mouse.click(bx + 440, by + 90);
    await page.keyboard.up('Shift');
  }), [{ scene: 1, elements: [[1, 0], [2, 0]] }]);
  assert.deepEqual(await selections(() => page.mouse.click(bx + 440, by + 320)), [{ scene: 1, elements: [[101, 1]] }]);
  // The locked box is not picked: a click on it is a click on the empty stage.
  assert.deepEqual(await selections(() => page.mouse.click(bx + 330, by + 310)), [{ scene: 1, elements: [] }]);
  assert.deepEqual(await selections(() => drag(page, [bx + 90, by + 30], [420, 170])), [{ scene: 1, elements: [[1, 0], [2, 0]] }]);
  assert.deepEqual(await selections(() => drag(page, [bx + 250, by + 250], [120, 80])), [{ scene: 1, elements: [] }]);
  assert.equal(await frame.locator('.ks-element[data-id="4"]').count(), 0);
  assert.equal(await frame.locator('.ks-element[data-id="3"]').count(), 1);
  await page.close();
});

// The page answers the stage's selection with no sync of its own, so a
// sync it sent before that answer must not take the selection back.
test("a sync or a refresh sent before the page answered the stage's own selection leaves it; a later one holds", async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const [bx, by] = await boardAt(frame);
  const selected = async () => {
    await flushed(page);
    return frame.locator('.selection').evaluateAll((nodes) => nodes.map((n) => Number(n.dataset.id)));
  };
  await page.mouse.click(bx + 160, by + 140);
  assert.deepEqual(await selected(), [1]);
  await page.evaluate((s) => window.send({ ...s, reset: false, selection: [], answered: 0 }), SYNC);
  assert.deepEqual(await selected(), [1]);
  const from = await count(page);
  await page.evaluate((s) => window.send(s), { ...SYNC, reset: false, refreshScenes: true, revision: ++revision, selection: [[2, 0]], answered: 0 });
  await waitForMessage(page, (m) => 'loaded' in m, from);
  assert.deepEqual(await selected(), [1]);
  await page.evaluate((s) => window.send({ ...s, reset: false, selection: [[2, 0]], answered: 1 }), SYNC);
  assert.deepEqual(await selected(), [2]);
  await page.close();
});

test('gestures and nudges become one command each, with the context of the last sync', async () => {
  const { page, frame } = await openUnsnapped(SYNC);
  const [bx, by] = await boardAt(frame);
  const context = { sceneId: 1, symbolResourceId: -1, editorTime: 250, editorTimeline: 1, responsive: true, hLayoutId: 2, vLayoutId: 0 };
  const only = (command) => {
    const { actions, ...rest } = command;
    assert.deepEqual(rest, context);
    assert.equal(actions.length, 1);
    return actions[0];
  };
  const one = [[1, 0]];
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 160, by + 140], [120, 40]))), row('drag'));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 220, by + 180], [60, 10], { shift: true }))), row('corner with Shift'));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 220, by + 180], [60, 10]))), row('corner'));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 100, by + 100], [-10, 20]))), row('top-left corner'));
  for (const key of ['ArrowRight', 'Shift+ArrowRight', 'ArrowUp', 'Shift+ArrowDown']) {
    assert.deepEqual(only(await commandOf(page, one, () => frame.press('#viewport', key))), row(key), key);
  }

  // A box stored in percent moves in percent of its parent.
  assert.deepEqual(only(await commandOf(page, [[2, 0]], () => drag(page, [bx + 440, by + 90], [80, -45]))), row('percent box'));
  // An element of the across-scene layer is named with layer 1.
  assert.deepEqual(only(await commandOf(page, [[101, 1]], () => drag(page, [bx + 440, by + 320], [-40, 10]))), { cmd: 1000, target: [101, 1], codes: [0, 2], values: [360, 310] });

  await page.evaluate(() => window.send({ transformTools: 4 }));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 160, by + 80], [60, 60]))), row('rotate'));
  await page.evaluate(() => window.send({ transformTools: 2 }));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 220, by + 180], [120, 40]))), row('scale'));
  assert.deepEqual(only(await commandOf(page, one, () => drag(page, [bx + 160, by + 140], [30, -20]))), row('origin'));
  await page.evaluate(() => window.send({ transformTools: 0 }));

  await page.evaluate(() => window.send({ containerHandles: true }));
  assert.deepEqual(only(await commandOf(page, [], () => drag(page, [bx + 800, by + 225], [100, 0]))), { cmd: 59, values: [900] });
  assert.deepEqual(only(await commandOf(page, [], () => drag(page, [bx + 400, by + 450], [0, -400]))), { cmd: 60, values: [50] });
  await page.evaluate(() => window.send({ containerHandles: false }));

  await select(page, []);
  const marker = await frame.locator('#ruler-h .breakpoint').boundingBox();
  assert.deepEqual(only(await commandOf(page, [], () => drag(page, [marker.x + marker.width / 2, marker.y + marker.height / 2], [50, 0]))), { cmd: 91, values: [0, 2, 650] });
  // A breakpoint drag cancelled puts the marker back where the document has it.
  await drag(page, [marker.x + marker.width / 2, marker.y + marker.height / 2], [80, 0], { release: false });
  await select(page, [[1, 0]]);
  await page.mouse.up();
  assert.deepEqual(await frame.locator('#ruler-h .breakpoint').boundingBox(), marker);
  await page.close();
});

test('a flush during a drag sends the gesture first; a sync that changes the selection cancels it', async () => {
  const { page, frame } = await openUnsnapped(SYNC);
  const [bx, by] = await boardAt(frame);
  await select(page, [[1, 0]]);
  await drag(page, [bx + 160, by + 140], [30, 20], { release: false });
  const answered = await flushed(page, 'mid-drag');
  assert.deepEqual(
    answered.filter((m) => m.command || m.flushedCanvas).map((m) => (m.command ? 'command' : m.flushedCanvas)),
    ['command', 'mid-drag'],
  );
  assert.deepEqual(commands(answered)[0].actions[0].values, [130, 120]);
  let from = await count(page);
  await page.mouse.up();
  assert.deepEqual(commands(await flushed(page, undefined, from)), []);

  await drag(page, [bx + 160, by + 140], [30, 20], { release: false });
  from = await count(page);
  await page.evaluate((s) => window.send({ ...s, reset: false, selection: [[2, 0]] }), SYNC);
  // The port keeps order: once the flush is answered the sync has been
  // read, and the release comes after it.
  await flushed(page, undefined, from);
  await page.mouse.up();
  assert.deepEqual(commands(await flushed(page, undefined, from)), []);
  assert.equal(await frame.locator('.ks-element[data-id="1"]').evaluate((n) => n.style.translate), '');
  await page.close();
});

test('keys on the stage: mnemonics, the menu key, document tabs and bound commands go to the page; text formats do not', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  await page.evaluate(() =>
    window.send({
      shortcuts: {
        shortcuts: { 'Ctrl+S': { id: 'save', global: true }, Delete: { id: 'delete-elements' }, 'Ctrl+B': { id: 'text-bold', format: 'bold' }, 'Ctrl+Z': { id: 'undo' } },
        menuMnemonics: ['F', 'E'],
        documentTabKeys: true,
      },
    }),
  );
  await frame.focus('#viewport');
  const sent = async (keys) => {
    await flushed(page);
    const from = await count(page);
    for (const key of keys) await frame.press('#viewport', key);
    return asked(await flushed(page, undefined, from)).filter((m) => !('flushedCanvas' in m));
  };
  assert.deepEqual(await sent(['Alt+F']), [{ menuMnemonic: 'F' }]);
  assert.deepEqual(await sent(['Alt']), [{ keyboardMenu: true }]);
  assert.deepEqual(await sent(['Control+Tab']), [{ documentTabKey: 'start' }, { documentTabKey: 'next' }, { documentTabKey: 'release' }]);
  const commandsOnly = async (keys) => (await sent(keys)).filter((m) => !('documentTabKey' in m));
  assert.deepEqual(await commandsOnly(['Control+S', 'Delete', 'Control+Z']), [{ command: 'save' }, { command: 'delete-elements' }, { command: 'undo' }]);
  assert.deepEqual(await commandsOnly(['Control+B']), []);
  await page.close();
});

test('zoom: a reported factor is kept between 0.1 and 4, and Ctrl+wheel zooms one step and says so', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const width = () => frame.locator('#board').evaluate((n) => n.getBoundingClientRect().width);
  await page.evaluate(() => window.send({ canvasView: { factor: 9, fit: false, rulers: true, snap: true } }));
  await flushed(page);
  assert.equal(await width(), 3200);
  await page.evaluate(() => window.send({ canvasView: { factor: 2, fit: false, rulers: false, snap: true } }));
  await flushed(page);
  const [bx, by] = await boardAt(frame);
  await page.mouse.move(bx + 10, by + 10);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  const view = await waitForMessage(page, (m) => 'canvasViewState' in m);
  assert.deepEqual(view, { canvasViewState: { factor: 1.9, fit: false } });
  assert.equal(await width(), 1520);
  assert.equal(await frame.locator('#stage-root').evaluate((n) => n.classList.contains('no-rulers')), true);
  await page.close();
});

test('a press while playing pauses at the shown time; a double-click on a symbol opens it', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const [bx, by] = await boardAt(frame);
  await page.evaluate(() => window.send({ playback: { playing: true, time: 100 } }));
  await flushed(page);
  const from = await count(page);
  await page.mouse.click(bx + 700, by + 400);
  const paused = await waitForMessage(page, (m) => 'pauseTimeline' in m, from);
  assert.equal(paused.pauseTimeline, true);
  assert.ok(paused.time >= 100 && paused.time <= 2000, JSON.stringify(paused));
  assert.deepEqual((await flushed(page, undefined, from)).filter((m) => m.selection), []);
  await page.evaluate(() => window.send({ playback: { playing: false, time: 100 } }));
  await flushed(page);
  const start = await count(page);
  await page.mouse.dblclick(bx + 675, by + 100);
  assert.deepEqual(await waitForMessage(page, (m) => 'editSymbol' in m, start), { editSymbol: { scene: 1, target: [5, 0] } });
  await page.close();
});

test('a secondary click on a ruler asks for the breakpoint menu; a double-click on the empty stage asks to leave the symbol; a press on a selected element names it', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const [bx, by] = await boardAt(frame);
  // The horizontal ruler's breakpoint at 600, then a place of the vertical ruler with none.
  const marker = await frame.locator('#ruler-h .breakpoint').boundingBox();
  let from = await count(page);
  await page.mouse.click(marker.x + marker.width / 2, marker.y + marker.height / 2, { button: 'right' });
  const onMarker = (await waitForMessage(page, (m) => 'breakpointMenu' in m, from)).breakpointMenu;
  assert.deepEqual({ ...onMarker, pos: Math.round(onMarker.pos), x: null, y: null }, { direction: 0, value: 600, pos: 600, x: null, y: null });
  assert.ok(Number.isFinite(onMarker.x) && Number.isFinite(onMarker.y));
  const vertical = await frame.locator('#ruler-v').boundingBox();
  from = await count(page);
  await page.mouse.click(vertical.x + vertical.width / 2, by + 250, { button: 'right' });
  const onRuler = (await waitForMessage(page, (m) => 'breakpointMenu' in m, from)).breakpointMenu;
  assert.deepEqual([onRuler.direction, onRuler.value, Math.round(onRuler.pos)], [1, -1, 250]);

  from = await count(page);
  await page.mouse.dblclick(bx + 260, by + 240);
  assert.deepEqual(await waitForMessage(page, (m) => 'endEditSymbol' in m, from), { endEditSymbol: true });

  // Two selected: pressing the second names it, pressing it again says nothing new.
  await select(page, [[1, 0], [2, 0]]);
  from = await count(page);
  await page.mouse.click(bx + 440, by + 90);
  await page.mouse.click(bx + 440, by + 90);
  await page.mouse.click(bx + 160, by + 140);
  const focus = (await flushed(page, undefined, from)).filter((m) => 'eventFocus' in m || 'selection' in m);
  assert.deepEqual(focus, [{ eventFocus: { scene: 1, target: [2, 0] } }, { eventFocus: { scene: 1, target: [1, 0] } }]);
  await page.close();
});

test('a secondary click asks for the context menu; the view presets and the Rotate View tool turn only the view', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  await select(page, [[1, 0]]);
  const [bx, by] = await boardAt(frame);
  const from = await count(page);
  await page.mouse.click(bx + 150, by + 130, { button: 'right' });
  const { canvasMenu } = await waitForMessage(page, (m) => 'canvasMenu' in m, from);
  assert.equal(canvasMenu.viewport.length, 4);
  assert.ok(Number.isFinite(canvasMenu.x) && Number.isFinite(canvasMenu.y));
  assert.deepEqual(
    { ...canvasMenu, x: null, y: null, viewport: null },
    { scene: 1, items: ['1,0'], focused: [1, 0], x: null, y: null, point: [150, 130], viewport: null, image: false, editPath: false, editText: true },
  );

  const turn = () => frame.locator('#board').evaluate((n) => n.style.transform);
  await page.evaluate(() => window.send({ stageView: 1 }));
  await flushed(page);
  assert.match(await turn(), /rotateX\(-90deg\)/);
  await page.evaluate(() => window.send({ stageView: 3 }));
  await flushed(page);
  assert.doesNotMatch(await turn(), /rotate/);
  // A drag with the Rotate View tool turns the view and sends no command.
  await page.evaluate(() => window.send({ transformTools: 8 }));
  await flushed(page);
  const start = await count(page);
  await drag(page, [bx + 150, by + 130], [60, 0]);
  assert.deepEqual(commands(await flushed(page, undefined, start)), []);
  assert.match(await turn(), /rotateY\(30deg\)/);
  await page.close();
});

test('a move snaps its edges to the container and to other elements; Alt or snapping off keeps it free', async () => {
  const { page, frame } = await openStage(browser, served, SYNC);
  const [bx, by] = await boardAt(frame);
  // Left 100 - 96 comes 4 px from the container's edge (and the right edge
  // as near the widget's); the top already lies on the symbol's.
  const cases = [
    ['snapping', {}, [0, 100]],
    ['Alt held', { alt: true }, [4, 100]],
    ['snapping off', { off: true }, [4, 100]],
  ];
  for (const [name, { alt = false, off = false }, values] of cases) {
    if (off) await page.evaluate(() => window.send({ canvasView: { snap: false } }));
    const sent = await commandOf(page, [[1, 0]], async () => {
      if (alt) await page.keyboard.down('Alt');
      await drag(page, [bx + 160, by + 140], [-96, 0]);
      if (alt) await page.keyboard.up('Alt');
    });
    assert.deepEqual(sent.actions[0].values, values, name);
  }
  await page.close();
});

test('the numbers commands carry: pins, percent boxes, kept ratios, limits of the container and the zoom', async () => {
  const { page, frame } = await openUnsnapped(null);
  const answers = await frame.evaluate(async () => {
    const k = await import('./kscommon.js');
    const px = k.storedBox({ r: [10, 20, 100, 50, 0] });
    const parent = { width: 800, height: 400 };
    return {
      lengths: [5, '12.5%', '7px', 'auto', null].map((v) => k.storedLength(v)),
      pins: [0, 1, 2, 3].map((pin) => k.moveChanges(k.storedBox({ r: [10, 20, 100, 50, pin] }), 5, 8, parent)),
      percent: k.moveChanges(k.storedBox({ r: ['10%', '25%', '50%', '50%', 0] }), 80, -40, parent),
      byHeight: k.resizeChanges(px, [100, 50], [110, 100], parent, true),
      percentSize: k.resizeChanges(k.storedBox({ r: [0, 0, '50%', '50%', 0] }), [400, 200], [480, 100], parent, false),
      transform: k.storedBox({ t: [[0, 0, 30], [150, 50, 100], [0, 0], [0, 0, 0], [25, 75, 0]] }),
      zoom: [k.zoomStep(3.95, 1), k.zoomStep(4, 1), k.zoomStep(0.15, -1), k.zoomStep(1, -1), k.clampZoom(9), k.clampZoom(0), k.clampZoom('x')],
      container: [k.containerAction(59, 0), k.containerAction(60, 20000), k.containerAction(59, 640.4)].map((a) => [a.cmd, a.params[0].value]),
      breakpoint: k.breakpointAction(1, 7, 480.6).params.map((p) => p.value),
    };
  });
  assert.deepEqual(answers.lengths, [
    { value: 5, percent: false, auto: false },
    { value: 12.5, percent: true, auto: false },
    { value: 7, percent: false, auto: false },
    { value: 0, percent: false, auto: true },
    { value: 0, percent: false, auto: true },
  ]);
  assert.deepEqual(answers.pins, [
    [[0, 15], [2, 28]],
    [[0, 5], [2, 28]],
    [[0, 5], [2, 12]],
    [[0, 15], [2, 12]],
  ]);
  assert.deepEqual(answers.percent, [[0, 20], [2, 15]]);
  assert.deepEqual(answers.byHeight, [[4, 200], [5, 100]]);
  assert.deepEqual(answers.percentSize, [[4, 60], [5, 25]]);
  assert.deepEqual([answers.transform.rotate, answers.transform.scaleX, answers.transform.scaleY, answers.transform.originX, answers.transform.originY], [30, 150, 50, 25, 75]);
  assert.deepEqual(answers.zoom, [4, 4, 0.1, 0.9, 4, 0.1, 1]);
  assert.deepEqual(answers.container, [[59, 1], [60, 10000], [59, 640]]);
  assert.deepEqual(answers.breakpoint, [1, 7, 481]);
  await page.close();
});
