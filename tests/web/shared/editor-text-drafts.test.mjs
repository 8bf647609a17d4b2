// Text typed on the stage waits as a draft until the native side takes it
// (editor/stage-messages.js): newer edits of one text replace the waiting
// one, a refusal holds back the stage's later jobs until it is discarded,
// and a flush drops what is still refused.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { stageMessage } from '../../../web/ui/editor/stage-messages.js';

const REFUSED = 'This Canvas edit is unavailable for the current layout or time';
const HINT = 'Press Escape to discard the pending text edit.';

// A text command for element `id` holding `html`.
const textCommand = (id, html, extra = {}) => ({
  sceneId: 3, symbolResourceId: -1, hLayoutId: 0, vLayoutId: 0, ...extra,
  actions: [{ cmd: 1008, params: [{ type: 8, value: [id, 0] }, { type: 5, value: html }] }, { cmd: 118, params: [] }],
});
const html = (command) => command.actions[0].params[1].value;

// A page whose `canvas_text` answers from `verdicts` in turn ("ok", a
// refusal text, or a promise the test settles), and whose other calls
// answer a state.
function page(verdicts = []) {
  const log = [];
  const stagePage = {
    call: async (name, args) => {
      log.push(name === 'canvas_text' ? [name, html(args.command)] : [name]);
      if (name !== 'canvas_text') return { answer: name };
      const verdict = await (verdicts.shift() ?? 'ok');
      if (verdict !== 'ok') throw new Error(verdict);
      return { answer: html(args.command) };
    },
    queue: { run: (job) => job() },
    scene: () => 3,
    stage: { resync: () => log.push(['resync']), post: () => {} },
    show: (info) => log.push(['show', info.answer]),
    tr: (text) => text,
    report: (text) => log.push(['status', text]),
  };
  const say = (message) => stageMessage(message, stagePage);
  return { log, say, jobs: () => stagePage.jobs };
}

test('a newer edit of a text replaces its waiting draft; other texts queue behind it, oldest first', async () => {
  let release;
  const held = new Promise((resolve) => { release = () => resolve('ok'); });
  const { log, say, jobs } = page(['ok', held]);
  say({ command: textCommand(11, 'Hello') });
  say({ command: textCommand(11, 'Hello w') });
  await jobs().idle();
  assert.deepEqual(log, [['canvas_text', 'Hello w'], ['show', 'Hello w']]);

  // Typed again while the first is on its way: one draft, the newer text.
  log.length = 0;
  say({ command: textCommand(11, 'Hello wo') });
  await new Promise((resolve) => setImmediate(resolve));
  say({ command: textCommand(11, 'Hello world') });
  say({ command: textCommand(12, 'Other') });
  say({ command: textCommand(11, 'Other layout', { hLayoutId: 5 }) });
  assert.deepEqual(jobs().drafts().map((draft) => html(draft.command)), ['Hello world', 'Other', 'Other layout']);
  release();
  await jobs().idle();
  // The first answer is drawn; its draft stays for the newer text.
  assert.deepEqual(log, [
    ['canvas_text', 'Hello wo'], ['show', 'Hello wo'], ['canvas_text', 'Hello world'], ['show', 'Hello world'],
    ['canvas_text', 'Other'], ['show', 'Other'], ['canvas_text', 'Other layout'], ['show', 'Other layout'],
  ]);
  assert.equal(jobs().count(), 0);
});

test('a refused draft holds back later stage jobs, with the way out in the status line, until Escape discards it', async () => {
  const { log, say, jobs } = page([REFUSED]);
  say({ command: textCommand(11, 'Too long') });
  say({ command: textCommand(12, 'Behind it') });
  say({ selection: { scene: 3, elements: [[12, 0]] } });
  say({ command: { sceneId: 3, actions: [{ cmd: 1000, params: [] }] } });
  await jobs().idle();
  const blocked = `${REFUSED} ${HINT}`;
  assert.deepEqual(log, [
    ['canvas_text', 'Too long'], ['status', blocked],
    // The second text and the selection wait.
    ['status', blocked], ['status', blocked],
    // A held-back move is drawn again from the document.
    ['editor_info'], ['show', 'editor_info'], ['resync'], ['status', blocked],
  ]);
  assert.deepEqual(jobs().drafts().map((draft) => [html(draft.command), draft.error]), [['Too long', REFUSED], ['Behind it', '']]);
  // A page command the stage asks for still runs: its own flush drops the
  // refused text.
  log.length = 0;
  globalThis.window = { kesmoCommands: { bindings: () => new Map(), run: (id) => log.push(['run', id]) } };
  try {
    say({ command: 'undo' });
    await jobs().idle();
  } finally {
    delete globalThis.window;
  }
  assert.deepEqual(log, [['run', 'undo']]);

  // Escape: the refused draft goes, the stage is resynced, the next is sent.
  log.length = 0;
  say({ discardFailedText: true });
  await jobs().idle();
  assert.deepEqual(log, [['resync'], ['canvas_text', 'Behind it'], ['show', 'Behind it']]);
  // Nothing refused: nothing to discard, and stage jobs run again.
  log.length = 0;
  say({ discardFailedText: true });
  say({ selection: { scene: 3, elements: [[12, 0]] } });
  await jobs().idle();
  assert.deepEqual(log, [['select_elements'], ['show', 'select_elements']]);
});

test('a refused text typed again is sent again; the last refusal discarded clears the status line', async () => {
  const { log, say, jobs } = page([REFUSED]);
  say({ command: textCommand(11, 'Too long') });
  await jobs().idle();
  say({ command: textCommand(11, 'Shorter') });
  await jobs().idle();
  assert.deepEqual(log.slice(2), [['canvas_text', 'Shorter'], ['show', 'Shorter']]);

  const again = page([REFUSED]);
  again.say({ command: textCommand(11, 'Too long') });
  await again.jobs().idle();
  again.log.length = 0;
  again.say({ discardFailedText: true });
  assert.deepEqual(again.log, [['resync'], ['status', '']]);
});

test('a flush tries a refused draft once more and drops it if still refused, its error shown once after the flushed edit', async () => {
  const { log, say, jobs } = page([REFUSED, REFUSED]);
  say({ command: textCommand(11, 'Too long') });
  await jobs().idle();
  log.length = 0;
  await jobs().settle();
  assert.deepEqual(log, [['canvas_text', 'Too long'], ['status', `${REFUSED} ${HINT}`], ['status', REFUSED]]);
  assert.equal(jobs().count(), 0);
  // The state the edit brings shows the error again, until the page's next
  // command or the next text.
  assert.equal(jobs().notice(), REFUSED);
  await jobs().settle();
  assert.equal(jobs().notice(), REFUSED);
  say({ command: textCommand(11, 'Next') });
  assert.equal(jobs().notice(), null);

  // The drafts a dropped one held back are sent before the flush ends.
  const behind = page([REFUSED, REFUSED, 'ok']);
  behind.say({ command: textCommand(11, 'Too long') });
  behind.say({ command: textCommand(12, 'Behind it') });
  await behind.jobs().idle();
  behind.log.length = 0;
  await behind.jobs().settle();
  assert.deepEqual(behind.log.filter(([name]) => name !== 'status'), [['canvas_text', 'Too long'], ['canvas_text', 'Behind it'], ['show', 'Behind it']]);
  assert.equal(behind.log.at(-1)[1], REFUSED);
  assert.equal(behind.jobs().count(), 0);

  // A draft that the native side takes on the second try is committed.
  const second = page([REFUSED, 'ok']);
  second.say({ command: textCommand(11, 'Fits now') });
  await second.jobs().idle();
  second.log.length = 0;
  await second.jobs().settle();
  assert.deepEqual(second.log, [['canvas_text', 'Fits now'], ['show', 'Fits now']]);
  assert.equal(second.jobs().notice(), null);

  // A flush waits for the drafts still on their way.
  let release;
  const held = new Promise((resolve) => { release = () => resolve('ok'); });
  const third = page([held]);
  third.say({ command: textCommand(11, 'Typed') });
  const settled = third.jobs().settle().then(() => third.log.push(['settled']));
  await new Promise((resolve) => setImmediate(resolve));
  release();
  await settled;
  assert.deepEqual(third.log, [['canvas_text', 'Typed'], ['show', 'Typed'], ['settled']]);
});
