// The pasteboard on the X11 CLIPBOARD selection: what xclip offers is read
// by type, and each new owner raises the change count, which is read off
// the main thread; a file list offered by another program makes the editor
// offer Paste, which adds the file.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, waitFor } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  await kesmo.editorRoute('editor-1');
});
after(async () => kesmo.stop());

// xclip takes the selection and serves it from a child of its own.
async function offer(text, target) {
  const args = ['-selection', 'clipboard', ...(target ? ['-t', target] : [])];
  // Its serving child must hold none of the test's output.
  const child = spawn('xclip', args, { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
}

const changes = async () => (await kesmo.request({ op: 'pasteboard_changes' })).count;

async function read(action) {
  return kesmo.invokeFromPage('editor-1', 'read_text_clipboard', JSON.stringify({ action }));
}

test('HTML and text are read by type', async () => {
  let count = await changes();
  await offer('<b>bold</b>', 'text/html');
  await waitFor(async () => (await changes()) > count, 'the owner change');
  assert.deepEqual(await read('paste'), { resolved: true, value: { html: true, value: '<b>bold</b>' } });
  // Only what the owner lists is read: xclip would serve its text for any target.
  assert.deepEqual(await read('plain'), { resolved: true, value: { html: false, value: '' } });
  assert.deepEqual(await read('available'), { resolved: true, value: false });

  count = await changes();
  await offer('just words');
  await waitFor(async () => (await changes()) > count, 'the second owner change');
  assert.deepEqual(await read('paste'), { resolved: true, value: { html: false, value: 'just words' } });
  assert.deepEqual(await read('plain'), { resolved: true, value: { html: false, value: 'just words' } });
  assert.deepEqual(await read('available'), { resolved: true, value: true });
  assert.deepEqual(await read('cut'), { resolved: false, value: 'Unknown clipboard action' });
});

// The editor state drawn anew, as the window's focus does. The page shows
// its own read of it, which may come after this one: `shown` is what the
// page's controls follow.
const editorState = () => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  await page.opened();
  window.refreshEditor();
  const info = await page.run('editor_info');
  return { outside: info.external_paste, shown: page.snapshot()?.external_paste ?? null,
           scene: info.scene, undo: info.undo_name ?? null,
           count: info.scenes.find((scene) => scene.id === info.scene).tree.length, loads: page.stageLoads() };`);

test('a file list copied in another program is offered, and Edit > Paste adds the picture', async () => {
  const picture = path.join(kesmo.home.root, 'copied', 'Sun flower.png');
  fs.mkdirSync(path.dirname(picture), { recursive: true });
  fs.copyFileSync('/usr/share/icons/Adwaita/48x48/places/folder.png', picture);
  await waitFor(async () => (await editorState()).loads >= 1, 'the stage');
  const count = await changes();
  await offer(`# copied\r\n${pathToFileURL(picture).href}\r\n`, 'text/uri-list');
  await waitFor(async () => (await changes()) > count, 'the owner change');
  const before = await waitFor(async () => {
    const state = await editorState();
    return state.outside === true && state.shown === true ? state : null;
  }, 'the outside offer in the editor state and on the page');
  assert.deepEqual(await kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    return page.run('read_canvas_clipboard', { scene: ${before.scene} });`), { files: true });

  // The controls follow the shown state on the page's next update.
  await waitFor(() => kesmo.evaluate('editor-1', `
    const control = document.querySelector('[data-structure="paste-elements"]');
    if (control.disabled) return false;
    control.click();
    return true;`), 'Paste enabled, and pressed');
  const after = await waitFor(async () => {
    const state = await editorState();
    return state.undo === 'Paste' ? state : null;
  }, 'the Paste step');
  assert.equal(after.count, before.count + 1);
  // The page shows the step once the paste's own answer came back, which
  // may be after the read above.
  const named = await waitFor(() => kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    const info = page.snapshot();
    if (info.undo_name !== 'Paste') return null;
    const names = info.scenes.find((scene) => scene.id === info.scene).elements;
    return info.selection.map(([id]) => names[id]);`), 'the Paste step on the page');
  assert.deepEqual(named, ['Sun flower']);
});

test('the offer follows the owner: a font file is no paste, SVG markup is the text to paste', async () => {
  let count = await changes();
  await offer('file:///tmp/face.ttf\r\n', 'text/uri-list');
  await waitFor(async () => (await changes()) > count, 'the owner change');
  await waitFor(async () => (await editorState()).outside === false, 'no outside offer for a font');

  const markup = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>';
  count = await changes();
  await offer(markup, 'image/svg+xml');
  await waitFor(async () => (await changes()) > count, 'the owner change');
  const state = await waitFor(async () => {
    const shown = await editorState();
    return shown.outside === true ? shown : null;
  }, 'the outside offer in the editor state');
  assert.equal(await kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    return page.run('read_canvas_clipboard', { scene: ${state.scene} });`), markup);
});
