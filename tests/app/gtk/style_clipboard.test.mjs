// Copy Style in one document window and Paste Style in another's, in the
// real application: the second document gets one "Paste Style" step, and
// its two shapes show the copied fill and border.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, secondLaunch, waitFor } from './kesmo_gtk.mjs';

let kesmo;

before(async () => {
  kesmo = await Kesmo.start();
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  for (const name of ['Styles', 'StylesOther']) {
    const file = path.join(kesmo.home.root, 'Show', name, `${name}.kesmo`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(path.join(fixtures, 'app', 'documents', `${name}.kesmo`), file);
    assert.equal((await secondLaunch(kesmo.home, [file])).code, 0);
  }
});

after(async () => {
  await kesmo?.stop();
});

// Selects the elements through the page, as the stage's selection does,
// draws the state and presses the menu bar's command, which follows the
// state at once; answers once the command's call is done.
const useStyleCommand = (label, elements, command) => kesmo.evaluate(label, `
  const page = await import('kesmo://localhost/editor/editor.js');
  await page.opened();
  await page.run('select_elements', { scene: page.snapshot().scene, elements: ${JSON.stringify(elements)} });
  window.refreshEditor();
  await page.run('editor_info');
  const control = document.querySelector('[data-structure="${command}"]');
  if (control.disabled) {
    const info = page.snapshot();
    return 'disabled: ' + JSON.stringify({ selection: info.selection, copy: info.can_copy_style, paste: info.can_paste_style });
  }
  // The command's call waits for the stage in the page's queue; a call
  // queued after it is answered after it. A stage held up past its limit on
  // a loaded machine refuses the command, and a user presses again.
  for (let pressed = 1; ; pressed += 1) {
    control.click();
    await page.run('editor_info');
    const status = document.getElementById('editor-status').textContent;
    if (status !== 'Canvas did not finish the pending edit' || pressed === 3) return 'pressed';
  }`);

const stateOf = (label) => kesmo.evaluate(label, `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  return { undo: info.undo_name ?? null, selection: info.selection, status: document.getElementById('editor-status').textContent };`);

// The fill and border colour one element shows, selected alone.
const lookOf = (label, element) => kesmo.evaluate(label, `
  const page = await import('kesmo://localhost/editor/editor.js');
  await page.run('select_elements', { scene: page.snapshot().scene, elements: [${JSON.stringify(element)}] });
  window.refreshEditor();
  await page.run('editor_info');
  const { background, border } = page.snapshot().element_properties ?? {};
  return [background?.fill, background?.color, border?.color];`);

test('Copy Style on a rectangle of one document and Paste Style on two shapes of the other give one "Paste Style" step there', async () => {
  // Both documents are shown on their stages before the test selects there.
  for (const label of ['editor-1', 'editor-2']) {
    await kesmo.editorRoute(label);
    await waitFor(() => kesmo.evaluate(label, `
      const page = await import('kesmo://localhost/editor/editor.js');
      return page.stageLoads() >= 1;`), `the stage of ${label}`);
  }
  const copied = await lookOf('editor-1', [13, 0]);
  assert.deepEqual(copied.slice(0, 2), ['solid', '#ff0000']);
  assert.notDeepEqual(await lookOf('editor-2', [12, 0]), copied);
  assert.equal(await useStyleCommand('editor-1', [[13, 0]], 'copy-style'), 'pressed');
  // Nothing changes in the document copied from.
  await waitFor(async () => (await stateOf('editor-1')).status === '', 'the copy');
  assert.equal((await stateOf('editor-1')).undo, null);

  assert.equal(await useStyleCommand('editor-2', [[12, 0], [15, 0]], 'paste-style'), 'pressed');
  const pasted = await waitFor(async () => {
    const state = await stateOf('editor-2');
    return state.undo === 'Paste Style' ? state : null;
  }, 'the Paste Style step');
  assert.deepEqual(pasted.selection, [[12, 0], [15, 0]]);
  for (const element of [[12, 0], [15, 0]]) assert.deepEqual(await lookOf('editor-2', element), copied, JSON.stringify(element));
  // One step: one undo leaves nothing to undo.
  const undone = await kesmo.evaluate('editor-2', `
    const page = await import('kesmo://localhost/editor/editor.js');
    const info = await page.run('edit', { action: 'undo' });
    return { undo: info.undo, redo: info.redo_name };`);
  assert.deepEqual(undone, { undo: false, redo: 'Paste Style' });
});
