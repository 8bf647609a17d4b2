// The command menu on GTK: the focused document page installs its menu,
// and an entry chosen as a click would runs in that page.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, waitFor } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  await kesmo.editorRoute('editor-1');
  await waitFor(async () => (await kesmo.window('editor-1'))?.focused, 'the focus');
});
after(async () => kesmo.stop());

test('a chosen entry runs in the page that built the menu', async () => {
  const groups = [
    { label: 'Kesmo Studio', items: [{ id: 'about-kesmo', label: 'About' }, { id: 'quit', label: 'Quit' }] },
    { label: 'Edit', items: [{ id: 'undo', label: 'Undo', shortcut: 'Meta+Z', enabled: true },
      { id: 'grid', label: 'Save & Close', checked: true, enabled: true }] },
  ];
  const synced = await kesmo.invokeFromPage('editor-1', 'sync_command_menu', JSON.stringify({ groups }));
  assert.deepEqual(synced, { resolved: true, value: null });
  await kesmo.evaluate('editor-1', `
    window.kesmoRan = [];
    window.kesmoCommands = { native: (id) => window.kesmoRan.push(id) };`);
  assert.deepEqual(await kesmo.request({ op: 'menu', id: 'kesmo/editor-1/undo' }), {});
  assert.deepEqual(await kesmo.request({ op: 'menu', id: 'kesmo/editor-1/grid' }), {});
  const ran = await waitFor(async () => {
    const seen = await kesmo.evaluate('editor-1', 'return window.kesmoRan;');
    return seen.length === 2 ? seen : null;
  }, 'the commands');
  assert.deepEqual(ran, ['undo', 'grid']);
  assert.ok('error' in await kesmo.request({ op: 'menu', id: 'kesmo/editor-1/none' }));
  const refused = await kesmo.invokeFromPage('editor-1', 'sync_command_menu',
    JSON.stringify({ groups: [{ label: 'Bad', items: [{ id: 'a b' }] }] }));
  assert.deepEqual(refused, { resolved: false, value: 'Invalid command ID' });
});
