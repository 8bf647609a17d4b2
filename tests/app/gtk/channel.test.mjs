// The command channel through the real page: the round trip, and every call
// the shell refuses before the dispatcher, after which the page still answers
// and nothing has changed.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');
const malformed = 'Malformed command call';
const oversized = 'Command arguments are larger than 64 MiB';

let kesmo;
let route;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  route = await kesmo.editorRoute('editor-1');
});
after(async () => kesmo.stop());

const withoutSequence = ({ state_sequence: _, ...rest }) => rest;

async function pageSnapshot() {
  const answer = await kesmo.invokeFromPage('editor-1', 'editor_info', JSON.stringify(route));
  assert.equal(answer.resolved, true, JSON.stringify(answer.value));
  return withoutSequence(answer.value);
}

test('editor_info from the page answers what the native road answers', async () => {
  const native = await kesmo.call('editor-1', 'editor_info', route);
  assert.equal(native.resolved, true);
  assert.deepEqual(await pageSnapshot(), withoutSequence(native.value));
  const stale = await kesmo.invokeFromPage('editor-1', 'editor_info',
    JSON.stringify({ ...route, page: 'an-older-load' }));
  assert.deepEqual(stale, { resolved: false,
    value: 'The editor belongs to another document or page load' });
});

// Each refusal leaves the dispatcher untouched, the page answering and the
// document as it was. Counted by command: the page makes calls of its own.
async function expectRefused(label, command, call, refusal) {
  const before = await kesmo.dispatched(command);
  const snapshot = await pageSnapshot();
  assert.deepEqual(await call(), { resolved: false, value: refusal });
  assert.equal(await kesmo.dispatched(command), before, `${label}: never dispatched`);
  assert.deepEqual(await pageSnapshot(), snapshot, label);
}

test('calls that are no name with an argument object, or too large, are refused', async () => {
  const cases = [
    ['5', malformed],
    ['"x"', malformed],
    ['[]', malformed],
    ['null', malformed],
    ['() => ({})', malformed],
    ['(() => { const cycle = {}; cycle.self = cycle; return cycle; })()', malformed],
    ["{ action: 'rename', name: () => 'x' }", malformed],
    ["'\\ud800'", malformed],
    // Written out as an escape, refused by the native side's JSON check.
    ["{ action: 'rename', scene: 1, name: 'Intro\\ud800' }", malformed],
    ["{ action: 'rename', scene: 1, name: 'x'.repeat(65 * 1024 * 1024) }", oversized],
  ];
  for (const [args, refusal] of cases) {
    const withRoute = args.startsWith('{') ? `{ ...${JSON.stringify(route)}, ${args.slice(1)}` : args;
    await expectRefused(args, 'edit', () => kesmo.invokeFromPage('editor-1', 'edit', withRoute), refusal);
  }
  await expectRefused('unknown', 'no_such_command',
    () => kesmo.invokeFromPage('editor-1', 'no_such_command', '{}'), 'Command no_such_command not found');
  await expectRefused('not a name', '5', () => kesmo.evaluate('editor-1', `
    try { return { resolved: true, value: await window.kesmoNative.invoke(5, {}) }; }
    catch (error) { return { resolved: false, value: error }; }`), malformed);
});

test('1 MiB of arguments passes', async () => {
  const before = await kesmo.dispatched('editor_info');
  const answer = await kesmo.invokeFromPage('editor-1', 'editor_info',
    `{ ...${JSON.stringify(route)}, padding: 'x'.repeat(1024 * 1024) }`);
  assert.equal(answer.resolved, true, JSON.stringify(answer.value));
  assert.ok(await kesmo.dispatched('editor_info') > before);
});

// What a frame does in every frame below the top one: it calls straight to
// the message handler, with no key and with a guessed one, and through the
// top frame's door, and tells the top frame how each went.
const frameScript = `
if (window !== window.top) {
  const report = (what, outcome) =>
    window.parent.postMessage({ kesmoFrameTest: true, what, outcome }, '*');
  const settle = (what, call) => {
    try {
      call().then((value) => report(what, { resolved: true, value }),
        (error) => report(what, { resolved: false, value: String(error?.message ?? error) }));
    } catch (error) {
      report(what, { resolved: false, value: error.name });
    }
  };
  const handler = window.webkit?.messageHandlers?.kesmo;
  settle('no key', () => handler.postMessage({ name: 'edit', args: '{}' }));
  settle('guessed key', () => handler.postMessage({ key: '0'.repeat(32), name: 'edit', args: '{}' }));
  settle('top door', () => window.top.kesmoNative.invoke('edit', {}));
}`;

test('frames of another origin cannot call, also straight to the message handler', async () => {
  assert.deepEqual(await kesmo.request({ op: 'frame_script', label: 'editor-1', script: frameScript }), {});
  const before = await kesmo.dispatched('edit');
  const reports = await kesmo.evaluate('editor-1', `
    const reports = [];
    addEventListener('message', (event) => { if (event.data?.kesmoFrameTest) reports.push(event.data); });
    const sandboxed = document.createElement('iframe');
    sandboxed.sandbox = 'allow-scripts';
    sandboxed.srcdoc = '<p>sandboxed</p>';
    const data = document.createElement('iframe');
    data.src = 'data:text/html,<p>data</p>';
    const loads = [sandboxed, data].map((frame) => new Promise((loaded) => { frame.onload = loaded; }));
    document.body.append(sandboxed, data);
    await Promise.all(loads);
    while (new Set(reports.map(({ what }) => what)).size < 3) await new Promise((resolve) => setTimeout(resolve, 20));
    // Every frame of the window runs the script, the stage's among them, so
    // a kind of call can be reported more than once; each must be refused.
    const distinct = new Map(reports.map(({ what, outcome }) => [JSON.stringify([what, outcome]), [what, outcome]]));
    return { reports: [...distinct.values()],
      data: (() => { try { return data.contentDocument?.URL ?? 'another origin'; } catch { return 'another origin'; } })() };`);
  // The pages' policy keeps data documents out of frames altogether (the
  // frame stays blank); the sandboxed frame runs, and is refused.
  assert.equal(reports.data, 'about:blank');
  assert.deepEqual(reports.reports.sort(), [
    ['guessed key', { resolved: false, value: 'Command edit is not allowed in window editor-1' }],
    ['no key', { resolved: false, value: 'Command edit is not allowed in window editor-1' }],
    ['top door', { resolved: false, value: 'SecurityError' }],
  ]);
  assert.equal(await kesmo.dispatched('edit'), before);
  await pageSnapshot();
});
