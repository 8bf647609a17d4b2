// The agreement window may call its answer and the interface settings only.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Kesmo } from './kesmo_gtk.mjs';

test('the agreement page is refused other commands with the shell\'s texts', async () => {
  const kesmo = await Kesmo.start({ accept: false });
  try {
    await kesmo.loaded('license-agreement', 'kesmo://localhost/license-agreement/index.html');
    const before = await kesmo.dispatched();
    assert.deepEqual(await kesmo.invokeFromPage('license-agreement', 'edit', '{}'),
      { resolved: false, value: 'Command edit is not allowed in window license-agreement' });
    assert.deepEqual(await kesmo.invokeFromPage('license-agreement', 'no_such_command', '{}'),
      { resolved: false, value: 'Command no_such_command not found' });
    assert.equal(await kesmo.dispatched(), before);
    // The page still answers, through the dispatcher.
    const settings = await kesmo.invokeFromPage('license-agreement', 'interface_settings',
      "{ preferred: 'en' }");
    assert.notEqual(settings.value, 'Command interface_settings is not allowed in window license-agreement');
    assert.equal(await kesmo.dispatched(), before + 1);
    assert.notEqual(await kesmo.window('license-agreement'), undefined);
  } finally {
    await kesmo.stop();
  }
});
