// The document window's keys in the real application, typed with xdotool:
// Delete removes the selected element and names the step in the Edit menu,
// Ctrl+Z and Ctrl+Shift+Z take it back and again (the saved files show the
// exact manifests), Ctrl+S writes the file and clears the tab's mark of
// changes, and Ctrl+W on a changed document asks in the page's own box.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, fixtures, secondLaunch, waitFor, xdotool, watchOf } from './kesmo_gtk.mjs';

const shown = (kesmo) => kesmo.evaluate('editor-1', `
  const page = await import('kesmo://localhost/editor/editor.js');
  const info = page.snapshot();
  const undo = document.getElementById('undo');
  return {
    sequence: info.state_sequence,
    ids: info.scenes[0].tree.map((node) => node.id),
    undo: undo.firstChild.textContent,
    undoName: info.undo_name ?? null,
    status: document.getElementById('editor-status').textContent,
    tab: document.getElementById('project')?.textContent ?? null,
  };`);

const boxes = (kesmo) => kesmo.evaluate('editor-1', `
  return [...document.querySelectorAll('dialog.file-question[open] #file-question-message')].map((node) => node.innerText);`);

test('Delete, Ctrl+Z, Ctrl+Shift+Z, Ctrl+S and Ctrl+W in the document window', async () => {
  const kesmo = await Kesmo.start();
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    const project = path.join(kesmo.home.root, 'Show', 'Two.kesmo');
    fs.mkdirSync(path.dirname(project), { recursive: true });
    fs.copyFileSync(path.join(fixtures, 'app', 'documents', 'Two.kesmo'), project);
    assert.equal((await secondLaunch(kesmo.home, [project])).code, 0);
    const route = await kesmo.editorRoute('editor-1');
    // The keys run the menu bar's entries, built once the command table is there.
    await waitFor(() => kesmo.evaluate('editor-1', 'return document.querySelector(\'[data-structure="delete-elements"]\') !== null'),
      'the menu bar');
    const { xid } = await kesmo.window('editor-1');
    const press = async (key) => {
      await xdotool('windowfocus', '--sync', xid);
      await xdotool('key', '--clearmodifiers', key);
    };
    const until = watchOf(() => shown(kesmo));

    // Save is enabled only while the document has changes, once its tab
    // says so; the written file drops the tab's "*".
    const save = async (what) => {
      await waitFor(() => kesmo.evaluate('editor-1',
        'return !document.querySelector(\'[data-export="save"]\').disabled'), `Save enabled for ${what}`);
      assert.equal((await shown(kesmo)).tab, 'Two*', what);
      await press('ctrl+s');
      await until((now) => now.status === fs.realpathSync(project) && now.tab === 'Two', `the save of ${what}`);
      return fs.readFileSync(project, 'utf8');
    };

    // The opened document as the model writes it, before any edit.
    await until((now) => now.tab === 'Two', 'the tab of the opened document');
    const written = await kesmo.call('editor-1', 'export_project', { ...route, format: 'save' });
    assert.equal(written.resolved, true, JSON.stringify(written.value));
    const opened = fs.readFileSync(project, 'utf8');

    const selected = await kesmo.invokeFromPage('editor-1', 'select_elements',
      JSON.stringify({ ...route, scene: 1, elements: [[12, 0]] }));
    assert.equal(selected.resolved, true, JSON.stringify(selected.value));
    await kesmo.evaluate('editor-1', 'window.refreshEditor();');
    await waitFor(() => kesmo.evaluate('editor-1',
      'return !document.querySelector(\'[data-structure="delete-elements"]\').disabled'), 'Delete enabled');

    await press('Delete');
    const deleted = await until((now) => !now.ids.includes(12), 'the deletion');
    assert.deepEqual([...deleted.ids].sort((a, b) => a - b), [10, 13]);
    assert.ok(deleted.undoName, JSON.stringify(deleted));
    assert.equal(deleted.undo, `Undo ${deleted.undoName}`);
    const saved = await save('the deletion');
    assert.notEqual(saved, opened);

    // The undo gives back the opened manifest byte for byte, and the redo
    // the deletion's.
    await press('ctrl+z');
    await until((now) => now.ids.includes(12) && now.sequence > deleted.sequence, 'the undo');
    assert.equal(await save('the undo'), opened);

    await press('ctrl+shift+z');
    await until((now) => !now.ids.includes(12), 'the redo');
    assert.equal(await save('the redo'), saved);

    // The changed document asks before it closes; Escape keeps it.
    await press('ctrl+z');
    await until((now) => now.ids.includes(12), 'the second undo');
    await press('ctrl+w');
    const [asked] = await waitFor(async () => {
      const open = await boxes(kesmo);
      return open.length ? open : null;
    }, 'the close box');
    assert.equal(asked, 'Save changes made to Two?');
    await press('Escape');
    await waitFor(async () => (await boxes(kesmo)).length === 0, 'the box closed');
    assert.notEqual(await kesmo.window('editor-1'), undefined);
    assert.equal(fs.readFileSync(project, 'utf8'), saved);

    // No closes it unsaved: Tab goes from Yes to No.
    await press('ctrl+w');
    await waitFor(async () => (await boxes(kesmo)).length === 1, 'the close box again');
    await press('Tab');
    await press('space');
    await waitFor(async () => (await kesmo.window('editor-1')) === undefined, 'the window closed');
    assert.equal(fs.readFileSync(project, 'utf8'), saved);
  } finally {
    await kesmo.stop();
  }
});

test('F5 and Ctrl+F5 say in the page\'s own box why the preview failed', async () => {
  const kesmo = await Kesmo.start();
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    // The editor opens an element stored without its kind; the export does not.
    const project = path.join(kesmo.home.root, 'Show', 'Show.kesmo');
    fs.mkdirSync(path.dirname(project), { recursive: true });
    fs.writeFileSync(project, JSON.stringify({ appName: 'Kesmo Studio', document: {
      docVersion: 4, width: 200, height: 100,
      scenes: [{ id: 1, name: 'Intro', nextChildId: 1001, children: [{ id: 1000, name: 'Odd' }] }],
    } }));
    assert.equal((await secondLaunch(kesmo.home, [project])).code, 0);
    await waitFor(() => kesmo.evaluate('editor-1', 'return document.querySelector(\'[data-export="preview-project"]\') !== null'),
      'the menu bar');
    const { xid } = await kesmo.window('editor-1');
    for (const key of ['F5', 'ctrl+F5']) {
      await xdotool('windowfocus', '--sync', xid);
      await xdotool('key', '--clearmodifiers', key);
      const [asked] = await waitFor(async () => {
        const open = await boxes(kesmo);
        return open.length ? open : null;
      }, `the box of ${key}`);
      assert.equal(asked, 'Scene \u201cIntro\u201d: Missing integer type', key);
      assert.equal(await kesmo.evaluate('editor-1', 'return document.getElementById(\'editor-status\').textContent'), '', key);
      await xdotool('key', '--clearmodifiers', 'Return');
      await waitFor(async () => (await boxes(kesmo)).length === 0, `the box of ${key} closed`);
    }
  } finally {
    await kesmo.stop();
  }
});
