// A floating pane window of the real document page: built hidden, its page
// opened in the pane's route, shown once that page has shown its pane and
// said it is ready, and then without taking the focus from the document
// window; "hide" takes it away again.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Kesmo, fixtures, waitFor } from './kesmo_gtk.mjs';

const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

let kesmo;
let route;
before(async () => {
  kesmo = await Kesmo.start({ args: [fixture] });
  route = await kesmo.editorRoute('editor-1');
});
after(async () => kesmo.stop());

const paneCall = (label, paneRoute, operation, data = null) =>
  kesmo.invokeFromPage(label, 'workspace_window',
    JSON.stringify({ ...paneRoute, name: 'scenes', operation, data }));

test('a floating pane shows once its page is ready, without the focus', async () => {
  await waitFor(async () => (await kesmo.window('editor-1'))?.visible, 'the document window');
  assert.deepEqual(await paneCall('editor-1', route, 'open', { title: 'Scenes', width: 300, height: 200 }),
    { resolved: true, value: null });
  const opened = await kesmo.window('workspace-scenes-1');
  assert.equal(opened.title, 'Scenes');

  // The native side hands the page its own route, which the document's does not pass.
  const paneRoute = await kesmo.editorRoute('workspace-scenes-1');
  assert.equal(paneRoute.document, route.document);
  assert.notEqual(paneRoute.page, route.page);
  assert.deepEqual(await paneCall('workspace-scenes-1', route, 'ready'),
    { resolved: false, value: 'The editor belongs to another document or page load' });

  // The page says ready itself once it shows its pane.
  const shown = await waitFor(async () => {
    const window = await kesmo.window('workspace-scenes-1');
    return window.visible ? window : null;
  }, 'the pane window shown');
  assert.equal(shown.focused, false);
  const frame = await kesmo.request({ op: 'frame', label: 'workspace-scenes-1' });
  assert.equal(frame.inner[2] / frame.scale, 300);
  assert.equal(frame.inner[3] / frame.scale, 200);

  assert.deepEqual(await paneCall('editor-1', route, 'hide'), { resolved: true, value: null });
  await waitFor(async () => !(await kesmo.window('workspace-scenes-1')), 'the pane window gone');
});
