// A document page whose web process is killed comes back: a new page load
// with a new token, acknowledged again, and the question that the dead page
// was asked answered "Cancel", so the document stays open.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, fixtures, secondLaunch, waitFor, webProcesses } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

// The question boxes the document page shows.
const questions = (kesmo) => kesmo.evaluate('editor-1', `
  return [...document.querySelectorAll('dialog.file-question[open]')].map((box) => ({
    message: box.querySelector('#file-question-message').innerText,
    buttons: [...box.querySelectorAll('button[data-choice]')].map((button) => button.dataset.choice),
  }));`);

test('kill -9 of the document\'s web process reloads its page and cancels its question', async () => {
  const kesmo = await Kesmo.start();
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    const before = new Set(webProcesses(kesmo.child.pid));
    assert.equal((await secondLaunch(kesmo.home, [fixture])).code, 0);
    const first = await kesmo.editorRoute('editor-1');
    // The window's web process (and a spare one, should WebKit have started it meanwhile).
    const appeared = webProcesses(kesmo.child.pid).filter((pid) => !before.has(pid));
    assert.notEqual(appeared.length, 0);

    // A changed document asks before it closes; the page leaves the question open.
    const info = await kesmo.call('editor-1', 'editor_info', first);
    const scene = info.value.scenes[0].id;
    const renamed = await kesmo.invokeFromPage('editor-1', 'edit',
      JSON.stringify({ ...first, action: 'rename', scene, name: 'Changed' }));
    assert.equal(renamed.resolved, true, JSON.stringify(renamed.value));
    await kesmo.evaluate('editor-1', "window.kesmoNative.invoke('quit_application', {});");
    const [question] = await waitFor(async () => {
      const asked = await questions(kesmo);
      return asked.length ? asked : null;
    }, 'the close question');
    assert.match(question.message, /^Save changes made to Two/);
    assert.deepEqual(question.buttons, ['Yes', 'No', 'Cancel']);

    for (const pid of appeared) process.kill(pid, 'SIGKILL');
    const second = await waitFor(async () => {
      try {
        const now = await kesmo.editorRoute('editor-1');
        return now.page !== first.page ? now : null;
      } catch {
        return null; // the page is coming back
      }
    }, 'the reloaded page');
    assert.equal(second.document, first.document);
    // The question was answered "Cancel": the quit was called off and the
    // document, still changed, is open.
    assert.equal(kesmo.child.exitCode, null);
    const still = await kesmo.call('editor-1', 'editor_info', second);
    assert.equal(still.resolved, true, JSON.stringify(still.value));
    assert.equal(still.value.scenes[0].name, 'Changed');
    assert.equal(await kesmo.call('editor-1', 'editor_info', first).then((a) => a.resolved), false);

    // A new quit asks the new page, and "No" ends the application.
    await kesmo.evaluate('editor-1', "window.kesmoNative.invoke('quit_application', {});");
    await waitFor(async () => {
      const asked = await questions(kesmo);
      return asked.length ? asked : null;
    }, 'the second close question');
    // The box's own No, pressed after the evaluation has answered. The
    // answer ends the application, which may still close the control
    // socket before the evaluation's reply comes back.
    await kesmo.evaluate('editor-1', `
      const no = document.querySelector('dialog.file-question[open] button[data-choice="No"]');
      setTimeout(() => no.click(), 0);
      return true;`)
      .catch((error) => assert.match(error.message, /The control socket closed/));
    assert.deepEqual(await kesmo.exited, { code: 0, signal: null });
    assert.doesNotMatch(kesmo.stderr, /keeps exiting|could not reload/);
  } finally {
    await kesmo.stop();
  }
});

test('a window whose page keeps ending is left blank after three reloads', async () => {
  const kesmo = await Kesmo.start();
  try {
    let page = 'kesmo://localhost/welcome/index.html';
    await kesmo.loaded('shell', page);
    for (let ending = 1; ending <= 4; ending += 1) {
      await kesmo.evaluate('shell', 'window.kesmoEnding = true;');
      assert.deepEqual(await kesmo.request({ op: 'terminate', label: 'shell' }), {});
      if (ending <= 3) {
        // Reloaded: the marker of the ended page is gone.
        await waitFor(async () => {
          try {
            return await kesmo.evaluate('shell',
              `return location.href === ${JSON.stringify(page)} && document.readyState === 'complete' && !window.kesmoEnding`);
          } catch {
            return false;
          }
        }, `reload ${ending}`);
      }
    }
    await waitFor(() => kesmo.stderr.includes('shell: the renderer keeps exiting; not reloading it again\n'),
      'the line on standard error');
    assert.notEqual(await kesmo.window('shell'), undefined);
  } finally {
    await kesmo.stop();
  }
});
