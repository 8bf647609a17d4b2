// The stage's effect preview in WebKitGTK, the engine of the application's
// dialogs: attached by a page on another origin, it plays the entry to its
// end and says so, and reports an entry it cannot draw.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { canvasDocument } from '../support/canvas_document.mjs';
import { animation, box, opacity, project, scene, timeline } from '../support/project.mjs';
import { serveStage } from '../support/stage_page.mjs';
import { launchWebKit } from '../support/webkit.mjs';

// Attaches, waits for ready, sends the preview and answers the messages
// that followed until one ends it; null after 20 s.
const previewScript = `
const [entry] = arguments;
const done = arguments[arguments.length - 1];
const started = Date.now();
window.frameLoaded.then(() => {
  window.attach();
  const poll = () => {
    const ready = window.received.findIndex((m) => m.ready === true);
    if (ready >= 0 && !window.sent) {
      window.sent = true;
      window.send({ effectPreview: entry });
    }
    const end = window.received.find((m) => 'effectPreviewDone' in m || 'error' in m);
    // (The view's reports of its zoom and scroll are the stage's usual noise.)
    if (end) return done(window.received.filter((m) => !('canvasViewState' in m || 'pasteViewport' in m)));
    if (Date.now() - started > 20000) return done(null);
    setTimeout(poll, 20);
  };
  poll();
});`;

test('WebKitGTK plays an effect preview to its end, and reports an entry it cannot draw', async () => {
  const doc = project([scene(1, [box(1, { l: 100, t: 100, w: 120, h: 80 })], { timelines: [timeline({ duration: 300, animations: [animation(1, [opacity([[0, 0], [300, 1]])])] })] })]);
  const [entry] = canvasDocument(doc);
  const served = await serveStage([entry], { policy: true });
  const browser = await launchWebKit();
  try {
    for (const [name, sent, last] of [
      ['a fade', entry, { effectPreviewDone: true }],
      ['a scene without a timeline', { ...entry, scene: { ...entry.scene, timelines: [] } }, { error: 'The effect preview cannot be shown' }],
    ]) {
      await browser.goto(served.hostUrl);
      assert.deepEqual(await browser.run(previewScript, sent), [{ ready: true }, last], name);
    }
  } finally {
    await browser.close();
    await served.close();
  }
});
