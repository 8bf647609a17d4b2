// Text editing on the document window's stage in WebKitGTK, under the stage
// page's own content policy, with the real pointer and keys (xdotool): a
// double-click on a text starts the rich-text editor on it (its files load
// and run with no policy refused), typing reaches the text, and Escape ends
// the edit.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, askStageText, doubleClickStageText, fixtures, makeHome, reloadStageWith, stageTextScript, waitFor, xdotool } from './kesmo_gtk.mjs';

const TEXT = 4;

// Answers, in the stage frame, where the text is and what its editor holds;
// it also keeps every refusal of the page's content policy.
const FRAME_SCRIPT = stageTextScript(TEXT, {
  setup: `window.kesmoRefused = [];
  document.addEventListener('securitypolicyviolation', (event) => window.kesmoRefused.push(event.violatedDirective + ' ' + event.blockedURI));`,
  more: `toolbar: document.querySelector('.text-toolbar') !== null,
      editor: typeof window.hugerte === 'object' && window.hugerte.activeEditor !== null,
      refused: window.kesmoRefused,`,
});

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
    const where = await waitFor(() => askStageText(kesmo), 'the stage to answer');
    assert.equal(where.editing, false);
    await doubleClickStageText(kesmo, where);
    const started = await waitFor(async () => {
      const now = await askStageText(kesmo);
      return now?.editing && now.editor ? now : null;
    }, 'the editor on the text');
    assert.equal(started.toolbar, true);
    assert.equal(started.content.trim(), 'Kesmo stage');

    await xdotool('key', '--clearmodifiers', 'End');
    await xdotool('type', '--delay', '40', ' world');
    const typed = await waitFor(async () => {
      const now = await askStageText(kesmo);
      return now?.content?.includes('world') ? now : null;
    }, 'the typing');
    assert.equal(typed.content.trim(), 'Kesmo stage world');
    assert.deepEqual(typed.refused, []);

    await xdotool('key', '--clearmodifiers', 'Escape');
    const ended = await waitFor(async () => {
      const now = await askStageText(kesmo);
      return now && !now.editing && !now.toolbar ? now : null;
    }, 'the edit to end');
    assert.deepEqual(ended.refused, []);
  } finally {
    await kesmo.stop();
  }
});
