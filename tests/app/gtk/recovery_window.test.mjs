// A project with a backup beside it, started in the windowed application:
// the recovery question shows on screen, centred on the welcome window, and
// each answer does what it says. Cancelled, it holds the project no longer:
// opening the project again asks again.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Kesmo, clickElement, fixtures, isViewable, makeHome, secondLaunch, waitFor, xdotool } from './kesmo_gtk.mjs';

const saved = fs.readFileSync(path.join(fixtures, 'app', 'documents', 'Two.kesmo'), 'utf8');
const backedUp = saved.replace('"name": "Intro"', '"name": "Recovered"');

async function startWithBackup() {
  const home = makeHome();
  const folder = path.join(home.root, 'Two');
  fs.mkdirSync(folder);
  const project = path.join(folder, 'Two.kesmo');
  const backup = path.join(folder, 'Two.kesmobak');
  fs.writeFileSync(project, saved);
  fs.writeFileSync(backup, backedUp);
  return { kesmo: await Kesmo.start({ home, args: [project] }), project, backup };
}

// The question on screen, once its page is in and has named the project.
async function shownQuestion(kesmo, label) {
  const window = await waitFor(async () => {
    const found = await kesmo.window(label);
    return found?.visible && (await isViewable(found.xid)) ? found : null;
  }, `${label} on screen`);
  await waitFor(async () => (await kesmo.evaluate(label,
    "return document.getElementById('recovery-text')?.textContent ?? ''")).startsWith('“Two.kesmo”'), `${label} naming the project`);
  return window;
}

// The first scene's name and the tab of each document, in tab order.
async function documents(kesmo) {
  const labels = (await kesmo.windows()).map((window) => window.label).filter((label) => label.startsWith('editor-'));
  const shown = [];
  for (const label of labels) {
    const route = await kesmo.editorRoute(label);
    const info = await kesmo.call(label, 'editor_info', route);
    const [tab] = (await kesmo.call(label, 'document_tabs', {})).value.filter((row) => row.label === label);
    shown.push({ scene: info.value.scenes[0].name, file: tab.filename, backup: tab.backup, modified: tab.modified });
  }
  return shown;
}

const rows = [
  { choice: 'backup', press: '#recovery-backup', kept: true,
    opened: [{ scene: 'Recovered', file: 'Two.kesmo', backup: true, modified: true }] },
  { choice: 'saved', press: '#recovery-saved', kept: false,
    opened: [{ scene: 'Intro', file: 'Two.kesmo', backup: false, modified: false }] },
  { choice: 'both', press: '#recovery-both', kept: false,
    opened: [{ scene: 'Intro', file: 'Two.kesmo', backup: false, modified: false },
      { scene: 'Recovered', file: '', backup: false, modified: true }] },
];

for (const row of rows) {
  test(`the recovery question shows, and ${row.choice} opens what it says`, async () => {
    const { kesmo, project, backup } = await startWithBackup();
    try {
      const question = await shownQuestion(kesmo, 'recovery-1');
      assert.equal(question.title, 'Kesmo Studio');
      const [own, shell] = [await kesmo.request({ op: 'frame', label: 'recovery-1' }), await kesmo.request({ op: 'frame', label: 'shell' })];
      const centre = ({ outer }) => [outer[0] + outer[2] / 2, outer[1] + outer[3] / 2];
      assert.ok(Math.abs(centre(own)[0] - centre(shell)[0]) <= 2 && Math.abs(centre(own)[1] - centre(shell)[1]) <= 2,
        JSON.stringify([own.outer, shell.outer]));
      await clickElement(kesmo, 'recovery-1', row.press);
      await waitFor(async () => !(await kesmo.window('recovery-1')), 'the question gone');
      await waitFor(async () => (await kesmo.windows()).filter((w) => w.label.startsWith('editor-')).length === row.opened.length,
        'the documents open');
      assert.deepEqual(await documents(kesmo), row.opened);
      assert.equal(fs.existsSync(backup), row.kept);
      assert.equal(fs.readFileSync(project, 'utf8'), saved);
    } finally {
      await kesmo.stop();
    }
  });
}

test('Escape cancels: nothing opens, the backup stays, and opening the project asks again', async () => {
  const { kesmo, project, backup } = await startWithBackup();
  try {
    const question = await shownQuestion(kesmo, 'recovery-1');
    await xdotool('windowfocus', '--sync', question.xid);
    await xdotool('key', 'Escape');
    await waitFor(async () => !(await kesmo.window('recovery-1')), 'the question gone');
    assert.equal(fs.readFileSync(backup, 'utf8'), backedUp);
    assert.deepEqual((await kesmo.windows()).map((window) => window.label), ['shell']);

    // The project is free again: a second launch of it gets the question,
    // not a lock held by a window nobody sees.
    const handed = await secondLaunch(kesmo.home, [project]);
    assert.equal(handed.code, 0, handed.err);
    await shownQuestion(kesmo, 'recovery-2');
    assert.doesNotMatch(kesmo.stderr, /Cannot lock|Unsupported result type/);
  } finally {
    await kesmo.stop();
  }
});
