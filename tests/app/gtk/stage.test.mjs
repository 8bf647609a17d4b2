// The document window's stage: the frame loads the stage page from the
// document's own server, attaches, and acknowledges the page; a committed
// rename raises the revision and the stage fetches its data again; the
// stage frame cannot call commands; closing the document stops its server.

import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, waitFor } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
let route;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  route = await kesmo.editorRoute('editor-1');
});
after(async () => kesmo.stop());

async function info() {
  const answer = await kesmo.call('editor-1', 'editor_info', route);
  assert.equal(answer.resolved, true, JSON.stringify(answer.value));
  return answer.value;
}

const stageLoads = () => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  return page.stageLoads();`);

function get(url) {
  return new Promise((resolve) => {
    http.get(url, (answer) => {
      let body = '';
      answer.setEncoding('utf8');
      answer.on('data', (chunk) => { body += chunk; });
      answer.on('end', () => resolve({ status: answer.statusCode, body }));
    }).on('error', (error) => resolve({ status: null, error: error.code }));
  });
}

test('the frame loads the stage from the document\'s server and acknowledges', async () => {
  const state = await info();
  assert.match(state.canvas_url, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/index\.html$/);
  await waitFor(async () => (await stageLoads()) >= 1, 'the stage to load');
  const frame = await kesmo.evaluate('editor-1', `
    const frame = document.getElementById('canvas-frame');
    return { src: frame.src, status: document.getElementById('editor-status').textContent };`);
  assert.deepEqual(frame, { src: state.canvas_url, status: '' });
  // The acknowledgement made the session's stage ready.
  assert.equal((await kesmo.call('editor-1', 'acknowledge_page',
    { ...route, sceneIds: state.scenes.map((scene) => scene.id) })).resolved, true);
  const scenes = await get(state.canvas_url.replace('index.html', 'scenes.json'));
  assert.equal(scenes.status, 200);
  assert.deepEqual(JSON.parse(scenes.body).map((entry) => entry.scene.id),
    state.scenes.map((scene) => scene.id));
});

test('a rename raises the revision and the stage fetches again', async () => {
  await waitFor(async () => (await stageLoads()) >= 1, 'the stage to load');
  const before = await info();
  const loads = await stageLoads();
  const scene = before.scenes[0].id;
  const renamed = await kesmo.invokeFromPage('editor-1', 'edit',
    JSON.stringify({ ...route, action: 'rename', scene, name: 'Renamed on stage' }));
  assert.equal(renamed.resolved, true, JSON.stringify(renamed.value));
  const after = await info();
  assert.equal(after.canvas_revision, before.canvas_revision + 1);
  assert.equal(after.canvas_url, before.canvas_url);
  await kesmo.evaluate('editor-1', 'window.refreshEditor();');
  await waitFor(async () => (await stageLoads()) > loads, 'the stage to load again');
  const scenes = await get(after.canvas_url.replace('index.html', 'scenes.json'));
  assert.match(scenes.body, /Renamed on stage/);
});

test('the stage frame cannot call commands, also straight at the message handler', async () => {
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
    settle('no key', () => handler.postMessage({ name: 'editor_info', args: '{}' }));
    settle('bridge', () => window.kesmoNative.invoke('editor_info', {}));
  }`;
  assert.deepEqual(await kesmo.request({ op: 'frame_script', label: 'editor-1', script: frameScript }), {});
  const acknowledged = await kesmo.dispatched('acknowledge_page');
  const asked = await kesmo.dispatched('editor_info');
  const reports = await kesmo.evaluate('editor-1', `
    const reports = [];
    addEventListener('message', (event) => { if (event.data?.kesmoFrameTest) reports.push(event.data); });
    const page = await import('kesmo://localhost/editor/editor.js');
    const loads = page.stageLoads();
    // A fresh stage frame runs the script.
    const frame = document.getElementById('canvas-frame');
    frame.src = frame.src;
    const seen = () => new Set(reports.map(({ what }) => what)).size;
    while (seen() < 2) await new Promise((resolve) => setTimeout(resolve, 20));
    // A stage load still under way from before runs the script too, so one
    // frame's reports can arrive more than once; every one must be a refusal.
    const distinct = new Map(reports.map(({ what, outcome }) => [JSON.stringify([what, outcome]), [what, outcome]]));
    return [...distinct.values()].sort();`);
  assert.deepEqual(reports, [
    ['bridge', { resolved: false, value: 'TypeError' }],
    ['no key', { resolved: false, value: 'Command editor_info is not allowed in window editor-1' }],
  ]);
  // The reloaded stage's acknowledgement reached the dispatcher; the frame's
  // calls did not.
  await waitFor(async () => (await kesmo.dispatched('acknowledge_page')) >= acknowledged + 1, 'the acknowledgement');
  assert.equal(await kesmo.dispatched('editor_info'), asked);
});

test('closing the document stops its stage server', async () => {
  const own = await Kesmo.start({ args: [fixture] });
  try {
    const ownRoute = await own.editorRoute('editor-1');
    const { value } = await own.call('editor-1', 'editor_info', ownRoute);
    assert.equal((await get(value.canvas_url)).status, 200);
    assert.deepEqual(await own.request({ op: 'close', label: 'editor-1' }), {});
    await waitFor(async () => (await get(value.canvas_url)).status === null,
      'the stage server to stop');
  } finally {
    await own.stop();
  }
});
