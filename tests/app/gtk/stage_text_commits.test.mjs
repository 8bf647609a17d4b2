// Text typed on the document window's stage is never lost to what comes
// next, in the real Kesmo with the real pointer and keys (xdotool): an
// assistant's edit through kesmo-mcp, "Reload Canvas" and Ctrl+S each commit
// the typing first; a stage that keeps its answer is reloaded after the
// page's limit, and a text the native side refuses does not keep a save
// from running. The Edit menu's "Paste as Plain Text" puts the clipboard's
// text into the edited text, and "Paste" its HTML.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { connectAssistant, enableAssistant } from './assistant_client.mjs';
import { Kesmo, askStageText, clickElement, doubleClickStageText, fixtures, makeHome, reloadStageWith, stageTextScript, waitFor, watchOf, xdotool } from './kesmo_gtk.mjs';

const TEXT = 4;
const binDir = process.env.KESMO_BIN_DIR ?? 'build';

// In the stage frame: where the text is, whether it is edited, and, while
// told to, a stage that keeps every flush unanswered (its test hook).
const FRAME_SCRIPT = stageTextScript(TEXT, {
  setup: `window.__kesmoHoldAnswers = () => window.kesmoHold === true;
  addEventListener('message', (event) => {
    if (event.source === window.parent && event.data && 'kesmoHold' in event.data) window.kesmoHold = event.data.kesmoHold === true;
  });`,
});

const shown = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  return {
    sequence: info.state_sequence,
    undoName: info.undo_name ?? null,
    loads: page.stageLoads(),
    // The frame that "Reload Canvas" replaces is marked by the test.
    reloaded: document.getElementById('canvas-frame').dataset.old !== 'true',
    editing: window.kesmoTextClipboard.editing,
    status: document.getElementById('editor-status').textContent,
  };`);

// Kesmo on a copy of Stage.kesmo, its assistant endpoint on, the stage
// frame carrying the test's script.
async function start() {
  const home = makeHome();
  enableAssistant(home);
  const project = path.join(home.root, 'Show', 'Stage.kesmo');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Stage.kesmo'), project);
  const kesmo = await Kesmo.start({ home, args: [project] });
  const route = await kesmo.editorRoute('editor-1');
  await waitFor(async () => (await shown(kesmo)).loads >= 1, 'the stage to load');
  await reloadStageWith(kesmo, FRAME_SCRIPT);
  // A double-click on the text, the caret at its end, and typing.
  const type = async (words) => {
    const where = await waitFor(() => askStageText(kesmo), 'the stage to answer');
    if (!where.editing) {
      await doubleClickStageText(kesmo, where);
      await waitFor(async () => (await askStageText(kesmo))?.editing && (await shown(kesmo)).editing, 'the editor on the text');
    }
    await xdotool('key', '--clearmodifiers', 'End');
    await xdotool('type', '--delay', '40', words);
    await waitFor(async () => (await askStageText(kesmo))?.content?.includes(words.trim()), 'the typing');
  };
  const history = async () => kesmo.call('editor-1', 'layout_command', { ...route, action: 'project_history', args: { redo: false } });
  const save = async () => {
    const saved = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
    assert.equal(saved.resolved, true, JSON.stringify(saved.value));
    return JSON.parse(fs.readFileSync(project, 'utf8'));
  };
  return { home, kesmo, route, project, type, history, save, until: watchOf(() => shown(kesmo)) };
}

const textOf = (manifest) => JSON.stringify(manifest.document.scenes[0].children.find((child) => child.id === TEXT));
const labels = (answer) => (answer.resolved ? answer.value : assert.fail(JSON.stringify(answer.value)));

// "Reload Canvas" from the stage's context menu, as a secondary click on
// the stage opens it.
const reloadCanvas = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  document.getElementById('canvas-frame').dataset.old = 'true';
  const info = page.snapshot();
  window.kesmoCanvasMenu.open({ scene: info.scene, items: [], focused: null, x: 40, y: 40, point: [0, 0], viewport: [0, 0, 100, 100] });
  const row = await new Promise((resolve) => {
    const look = () => {
      const found = [...document.querySelectorAll('.canvas-context [role^="menuitem"]')].find((item) => item.textContent.trim() === 'Reload Canvas');
      if (found) resolve(found);
      else setTimeout(look, 20);
    };
    look();
  });
  row.click();
  return true;`);

test('typing on the stage is committed before an assistant\'s edit, and before "Reload Canvas"; a stage that keeps its answer is reloaded after 4500 ms', async () => {
  const { home, kesmo, type, history, save, until } = await start();
  let client;
  try {
    client = await connectAssistant(home, 'kesmo-stage-text-test');
    await type(' world');
    const result = await client.callTool({ name: 'add_element', arguments: { scene_id: 1, type: 'rectangle' } });
    assert.equal(result.isError, false, JSON.stringify(result.content));
    const after = labels(await history());
    assert.deepEqual(after.slice(0, 2), ['Insert Element', 'Change Text']);
    assert.match(textOf(await save()), /Kesmo stage world/);
    const afterAssistant = await shown(kesmo);
    assert.equal(afterAssistant.editing, true, 'the editor stays open on the text');

    // Typed on, then "Reload Canvas": the typing is in before the new stage.
    await type(' again');
    await reloadCanvas(kesmo);
    // The new stage edits nothing until it is told to.
    const reloaded = await until((now) => now.reloaded && !now.editing, 'the reload');
    assert.equal(reloaded.undoName, 'Change Text');
    assert.equal(labels(await history()).length, after.length + 1);
    assert.match(textOf(await save()), /Kesmo stage world again/);

    // A stage that keeps its answers: the reload waits the whole limit,
    // then goes ahead with the reason shown; the document is as it was.
    await type(' held');
    await kesmo.evaluate('editor-1', `document.getElementById('canvas-frame').contentWindow.postMessage({ kesmoHold: true }, '*'); return true;`);
    const before = await shown(kesmo);
    const reloadAt = Date.now();
    await reloadCanvas(kesmo);
    const held = await until((now) => now.reloaded && !now.editing, 'the held reload');
    assert.ok(Date.now() - reloadAt >= 4400, `reloaded after ${Date.now() - reloadAt} ms`);
    assert.equal(held.status, 'Canvas did not finish the pending edit');
    assert.equal(held.undoName, before.undoName);
    assert.equal(labels(await history()).length, after.length + 1);
    assert.doesNotMatch(textOf(await save()), /held/);
  } finally {
    await client?.close().catch(() => {});
    await kesmo.stop();
  }
});

test('Ctrl+S while a refused text edit is pending saves, and the status line gives the refusal', async () => {
  const { kesmo, route, project, type } = await start();
  try {
    await type(' locked');
    // The text is locked by an edit that asks the stage nothing, so the
    // text command that ending the edit sends is refused.
    const info = await kesmo.evaluate('editor-1', `
      const page = await import('kesmo://localhost/editor/editor.js');
      const info = page.snapshot();
      return { scene: info.scene, time: info.time ?? 0, selection: info.selection };`);
    assert.deepEqual(info.selection, [[TEXT, 0]]);
    const locked = await kesmo.call('editor-1', 'edit', { ...route, action: 'element-properties', scene: info.scene, element: TEXT, time: info.time, elements: info.selection, changes: { locked: true } });
    assert.equal(locked.resolved, true, JSON.stringify(locked.value));
    await xdotool('key', '--clearmodifiers', 'Escape');
    const refusal = 'The text element is locked or missing';
    await waitFor(async () => (await shown(kesmo)).status === `${refusal} Press Escape to discard the pending text edit.`, 'the refused text edit');
    const before = fs.statSync(project).mtimeMs;
    await xdotool('key', '--clearmodifiers', 'ctrl+s');
    await waitFor(() => fs.statSync(project).mtimeMs > before, 'the save');
    // The refusal (tried once more by the save's flush), then where the
    // project was saved.
    await waitFor(async () => (await shown(kesmo)).status === `${refusal} ${project}`, 'the refusal in the status line');
    assert.equal(await kesmo.dispatched('canvas_text'), 2);
    const saved = JSON.parse(fs.readFileSync(project, 'utf8'));
    assert.doesNotMatch(textOf(saved), /Kesmo stage locked/);
    assert.match(textOf(saved), /Kesmo stage/);
  } finally {
    await kesmo.stop();
  }
});

// A clipboard owner of the tests' own offers HTML and text at once, as a
// copy in a browser does (xclip offers one target per owner). It ends when
// another owner takes the clipboard, or after two minutes.
async function offer(html, text) {
  const child = spawn(path.join(binDir, 'tests', 'support', 'clipboard_owner'), [html, text, '120'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [code] = await Promise.race([once(child.stdout, 'data').then(() => [0]), once(child, 'exit')]);
  assert.equal(code, 0, 'the clipboard owner took the clipboard');
  return child;
}

// The Edit menu's row, once the menu shows the edited text's rows.
async function chooseFromEdit(kesmo, selector) {
  await clickElement(kesmo, 'editor-1', '#edit-menu > summary');
  await waitFor(() => kesmo.evaluate('editor-1', `const row = document.querySelector('#edit-menu ${selector}'); return row !== null && !row.hidden && !row.disabled;`), 'the text rows');
  await clickElement(kesmo, 'editor-1', `#edit-menu ${selector}`);
}

test('"Paste as Plain Text" from the Edit menu puts the clipboard\'s text into the edited text, and "Paste" its HTML', async () => {
  const { kesmo, type, save } = await start();
  // The two differ, so the inserted words tell which one was read.
  const owner = await offer('<b>from the page</b>', ' from elsewhere');
  try {
    await type(' world');
    const pasted = async (words, what) => waitFor(async () => (await askStageText(kesmo))?.content?.includes(words), what, 200).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify([await askStageText(kesmo), await shown(kesmo)])}`);
    });
    await chooseFromEdit(kesmo, '[data-command="text-paste-plain"]');
    await pasted('from elsewhere', 'the pasted text');
    assert.doesNotMatch((await askStageText(kesmo)).content, /from the page/);
    await chooseFromEdit(kesmo, '[data-text-action="paste"]');
    await pasted('from the page', 'the pasted HTML');
    await xdotool('key', '--clearmodifiers', 'Escape');
    await waitFor(async () => (await shown(kesmo)).undoName === 'Change Text', 'the text step');
    // The pasted space is kept as the editor keeps a space before a word;
    // only the HTML's words are bold.
    const stored = textOf(await save());
    assert.match(stored, /Kesmo stage world(&nbsp;| )from elsewhere<(strong|b)>from the page<\/(strong|b)>/);
    assert.doesNotMatch(stored, /<(strong|b)>[^<]*elsewhere/);
  } finally {
    owner.kill();
    await kesmo.stop();
  }
});
