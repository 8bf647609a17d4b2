// A package opened on the command line: its import window fits its page and
// sits centred on the window in front; a destination holding a project asks
// in an overwrite window centred on the import window, and "No" imports
// nothing; a new destination imports, opens the project and closes the
// import window.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { clickElement, fixtures, Kesmo, makeHome, packageOf, waitFor } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
let place;
let taken;
before(async () => {
  const home = makeHome();
  const pack = await packageOf(home, fixture);
  place = path.join(home.root, 'Projects');
  taken = path.join(place, 'Taken', 'Taken.kesmo');
  fs.mkdirSync(path.dirname(taken), { recursive: true });
  fs.copyFileSync(fixture, taken);
  kesmo = await Kesmo.start({ home, args: [pack] });
});
after(async () => kesmo.stop());

const shownWindow = (label) => waitFor(async () => {
  const window = await kesmo.window(label);
  return window?.visible ? window : null;
}, `${label} shown`);

const frame = (label) => kesmo.request({ op: 'frame', label });

// The centres of two windows' frames, in physical pixels.
async function centres(label, owner) {
  const [a, b] = [await frame(label), await frame(owner)];
  const centre = (outer) => [outer[0] + outer[2] / 2, outer[1] + outer[3] / 2];
  return [centre(a.outer), centre(b.outer)];
}

// Starts the page's import without waiting on the control socket for it.
const startImport = (name) => kesmo.evaluate('import-1', `
  window.kesmoImport = window.kesmoNative.invoke('import_package',
    { destination: { name: ${JSON.stringify(name)}, location: ${JSON.stringify(place)}, defaultLocation: false } })
    .then((value) => ({ resolved: true, value }), (value) => ({ resolved: false, value }));
  return true;`);
const importAnswer = () => kesmo.evaluate('import-1', 'return await window.kesmoImport;');

test('the import window asks before it overwrites, and imports where it is told', async () => {
  const imported = await shownWindow('import-1');
  assert.equal(imported.title, 'Import Project');
  const size = await frame('import-1');
  assert.ok(size.inner[2] / size.scale >= 526 && size.inner[3] / size.scale >= 128, JSON.stringify(size));
  const [own, owner] = await centres('import-1', 'shell');
  assert.ok(Math.abs(own[0] - owner[0]) <= 2 && Math.abs(own[1] - owner[1]) <= 2, `${own} ${owner}`);

  const before = fs.readFileSync(taken, 'utf8');
  await startImport('Taken');
  const question = await shownWindow('overwrite-import-1');
  assert.equal(question.title, 'Kesmo Studio');
  const [asked, asker] = await centres('overwrite-import-1', 'import-1');
  assert.ok(Math.abs(asked[0] - asker[0]) <= 2 && Math.abs(asked[1] - asker[1]) <= 2, `${asked} ${asker}`);
  // A real click: the answer closes the window, and a click made from an
  // evaluation could take that evaluation's own reply with it.
  await clickElement(kesmo, 'overwrite-import-1', '#overwrite-no');
  assert.deepEqual(await importAnswer(), { resolved: true, value: null });
  await waitFor(async () => !(await kesmo.window('overwrite-import-1')), 'the question gone');
  assert.equal(fs.readFileSync(taken, 'utf8'), before);
  assert.ok(await kesmo.window('import-1'));

  // The import window goes with its page once the project is in place.
  await startImport('Fresh');
  const editor = await waitFor(() => kesmo.window('editor-1'), 'the imported project');
  assert.ok(fs.existsSync(path.join(place, 'Fresh', 'Fresh.kesmo')));
  assert.equal(editor.title, 'Fresh.kesmo - Kesmo Studio');
  await waitFor(async () => !(await kesmo.window('import-1')), 'the import window gone');
});
