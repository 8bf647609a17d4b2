// The stage page under test: the built stage files and the stage document
// served from one loopback server (as each document's server does:
// `scenes.json`, `scene-<id>.json`), and a stand-in for the document page on
// another origin that holds the stage in its frame, attaches a port, and
// records every message the stage sends.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// The policy the stage's own files are served with, so that what the
// stage loads (the rich-text editor among it) runs as it must in the
// application: no inline script, no eval, no remote frames.
export const STAGE_POLICY = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:; object-src 'none'; frame-src 'self'; base-uri 'none'";

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.json': 'application/json' };

function listen(handler) {
  const server = http.createServer(handler);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const closing = (server) =>
  new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });

// `entries` is the stage document; `answers` may replace the answer for a
// path ({status, body, type, delay in ms}) while a test needs it. With
// `policy` the stage's files carry the application's content policy;
// `frame` is the stage address the host page holds in its frame, `size`
// that frame's [width, height].
export async function serveStage(entries, { policy = false, frame = 'index.html', size = [900, 600] } = {}) {
  const folder = process.env.KESMO_STAGE_FILES;
  if (!folder) throw new Error('KESMO_STAGE_FILES names no folder (run the test through CTest)');
  // `answered`: the replaced answers in the order they were sent.
  const state = { entries, answers: new Map(), requests: [], answered: [] };
  const stage = await listen((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1);
    state.requests.push(name);
    const special = state.answers.get(name);
    if (special) {
      const answer = () => {
        response.writeHead(special.status, { 'content-type': special.type ?? 'application/json', 'cache-control': 'no-store' }).end(special.body);
        state.answered.push(name);
      };
      if (special.delay) setTimeout(answer, special.delay);
      else answer();
      return;
    }
    const scene = /^scene-\+?(\d+)\.json$/.exec(name);
    if (name === 'scenes.json' || scene) {
      const body = scene ? state.entries.find((e) => e.scene.id === Number(scene[1])) : state.entries;
      if (!body) return response.writeHead(404).end();
      response.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' }).end(JSON.stringify(body));
      return;
    }
    const file = path.join(folder, name);
    // The stage's files, and those of its editor's folder.
    if (!/^(?:hugerte\/(?:[\w-]+\/)*)?[\w.-]+$/.test(name) || name.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) return response.writeHead(404).end();
    const headers = { 'content-type': TYPES[path.extname(name)] ?? 'application/octet-stream', 'cache-control': 'no-cache' };
    if (policy) headers['content-security-policy'] = STAGE_POLICY;
    response.writeHead(200, headers).end(fs.readFileSync(file));
  });
  const stageOrigin = `http://127.0.0.1:${stage.address().port}`;
  const host = await listen((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(hostPage(stageOrigin, frame, size));
  });
  return {
    state,
    stageOrigin,
    hostUrl: `http://127.0.0.1:${host.address().port}/`,
    async close() {
      await closing(stage);
      await closing(host);
    },
  };
}

// The document page's stand-in: window.received holds the stage's
// messages in order, window.send posts on the port, window.attach makes a
// new channel (the old port is closed).
function hostPage(stageOrigin, frame, [width, height]) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>body{margin:0}iframe{border:0;width:${width}px;height:${height}px;display:block}</style></head>
<body><iframe id="canvas-frame" src="${stageOrigin}/${frame}"></iframe><script>
window.received = [];
// What the framed page posts to this window.
window.posted = [];
window.addEventListener('message', (event) => window.posted.push(event.data));
window.stale = [];
let port = null;
// keepOld leaves the replaced port open, as a page that lost track of it would.
window.attach = (keepOld = false) => {
  if (port && !keepOld) port.close();
  window.previousPort = port;
  const channel = new MessageChannel();
  const own = channel.port1;
  port = own;
  own.onmessage = (event) => (own === port ? window.received : window.stale).push(event.data);
  document.getElementById('canvas-frame').contentWindow.postMessage({ attach: true, textLabels: {}, language: 'en' }, ${JSON.stringify(stageOrigin)}, [channel.port2]);
  return own;
};
window.send = (message) => port.postMessage(message);
window.frameLoaded = new Promise((resolve) => document.getElementById('canvas-frame').addEventListener('load', resolve));
</script></body></html>`;
}

// A page holding the stage, attached and ready; `sync` (if given) is the
// first sync, and the page waits for its `loaded`.
export async function openStage(browser, served, sync) {
  const page = await browser.page();
  await page.goto(served.hostUrl);
  await page.evaluate(() => window.frameLoaded);
  await page.evaluate(() => window.attach());
  await waitForMessage(page, (m) => m.ready === true);
  const frame = page.frame({ url: /index\.html$/ });
  if (sync) {
    const from = await count(page);
    await page.evaluate((s) => window.send(s), sync);
    await waitForMessage(page, (m) => 'loaded' in m, from);
  }
  return { page, frame };
}

export const count = (page) => page.evaluate(() => window.received.length);

// The first message from index `from` on that passes the test (given as
// a function, run in the page); waits on the page's state.
export async function waitForMessage(page, test, from = 0) {
  const handle = await page.waitForFunction(
    ([source, start]) => {
      const check = new Function(`return (${source})`)();
      return window.received.slice(start).find((m) => check(m)) ?? null;
    },
    [test.toString(), from],
    { polling: 20, timeout: 60000 },
  );
  return handle.jsonValue();
}

// Messages from index `from` on.
export const messagesFrom = (page, from) => page.evaluate((start) => window.received.slice(start), from);

// Posts a flush and waits for its answer: every message the stage sent
// before it has arrived then. Gives the messages from index `from` on
// (by default, those after the flush was posted).
let flushes = 0;
export async function flushed(page, token = `flush-${++flushes}`, from = undefined) {
  if (from === undefined) from = await count(page);
  await page.evaluate((t) => window.send({ flushCanvas: t }), token);
  await waitForMessage(page, new Function(`return (m) => m.flushedCanvas === ${JSON.stringify(token)}`)(), from);
  return messagesFrom(page, from);
}
