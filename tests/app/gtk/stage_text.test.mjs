// Text editing on the document window's stage in WebKitGTK, under the stage
// page's own content policy, with the real pointer and keys (xdotool): a
// double-click on a text starts the rich-text editor on it (its files load
// and run with no policy refused), typing reaches the text, and Escape ends
// the edit.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, askStage, fixtures, makeHome, reloadStageWith, waitFor, xdotool } from './kesmo_gtk.mjs';

const TEXT = 4;

// Answers, in the stage frame, where the text is and what its editor holds;
// it also keeps every refusal of the page's content policy.
const FRAME_SCRIPT = `
if (window !== window.top) {
  window.kesmoRefused = [];
  document.addEventListener('securitypolicyviolation', (event) => window.kesmoRefused.push(event.violatedDirective + ' ' + event.blockedURI));
  addEventListener('message', (event) => {
    if (event.source !== window.parent || !event.data || !event.data.kesmoTextAsk) return;
    const box = (node) => { const r = node.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; };
    const text = document.querySelector('#scene-host .ks-element[data-id="${TEXT}"]');
    const area = document.querySelector('.text-editing-area');
    window.parent.postMessage({ kesmoTextAnswer: {
      text: text ? box(text) : null,
      editing: area !== null && area.getAttribute('contenteditable') === 'true',
      content: area ? area.innerText : null,
      toolbar: document.querySelector('.text-toolbar') !== null,
      editor: typeof window.hugerte === 'object' && window.hugerte.activeEditor !== null,
      refused: window.kesmoRefused,
    } }, '*');
  });
}`;

// The frame's answer, the text's box in the window's CSS pixels.
async function asked(kesmo) {
  const reply = await askStage(kesmo, 'kesmoTextAsk', 'kesmoTextAnswer');
  if (!reply || !reply.answer.text) return null;
  const [x, y, w, h] = reply.answer.text;
  return { ...reply.answer, text: [reply.frame[0] + x, reply.frame[1] + y, w, h], scale: reply.scale };
}

test('a double-click on a text starts the rich-text editor under the stage\'s policy; typing reaches the text and Escape ends the edit', async () => {
  const home = makeHome();
  const project = path.join(home.root, 'Show', 'Stage.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Stage.kesmo'), project);
  const kesmo = await Kesmo.start({ home, args: [project] });
  try {
    await kesmo.editorRoute('editor-1');
    await waitFor(() => kesmo.evaluate('editor-1', `
      const page = await import('kesmo://localhost/editor/editor.js');
      return page.stageLoads() >= 1;`), 'the stage to load');
    await reloadStageWith(kesmo, FRAME_SCRIPT);
    const where = await waitFor(() => asked(kesmo), 'the stage to answer');
    assert.equal(where.editing, false);
    const { xid } = await kesmo.window('editor-1');
    const [, left, top] = (await xdotool('getwindowgeometry', xid)).match(/Position: (-?\d+),(-?\d+)/);
    const [x, y, w, h] = where.text;
    await xdotool('mousemove', '--sync', Number(left) + Math.round((x + w / 2) * where.scale), Number(top) + Math.round((y + h / 2) * where.scale));
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    const started = await waitFor(async () => {
      const now = await asked(kesmo);
      return now?.editing && now.editor ? now : null;
    }, 'the editor on the text');
    assert.equal(started.toolbar, true);
    assert.equal(started.content.trim(), 'Kesmo stage');

    await xdotool('key', '--clearmodifiers', 'End');
    await xdotool('type', '--delay', '40', ' world');
    const typed = await waitFor(async () => {
      const now = await asked(kesmo);
      return now?.content?.includes('world') ? now : null;
    }, 'the typing');
    assert.equal(typed.content.trim(), 'Kesmo stage world');
    assert.deepEqual(typed.refused, []);

    await xdotool('key', '--clearmodifiers', 'Escape');
    const ended = await waitFor(async () => {
      const now = await asked(kesmo);
      return now && !now.editing && !now.toolbar ? now : null;
    }, 'the edit to end');
    assert.deepEqual(ended.refused, []);
  } finally {
    await kesmo.stop();
  }
});
