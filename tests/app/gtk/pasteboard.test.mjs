// The pasteboard on the X11 CLIPBOARD selection: what xclip offers is read
// by type, and each new owner raises the change count, which is read off
// the main thread.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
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
