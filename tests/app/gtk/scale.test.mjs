// A double-resolution screen (GDK_SCALE=2): the pages see a pixel ratio of
// 2 and draw their icons from the double files.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Kesmo } from './kesmo_gtk.mjs';

test('at GDK_SCALE=2 the welcome page draws the double icon', async () => {
  const kesmo = await Kesmo.start({ env: { GDK_SCALE: '2' } });
  try {
    await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
    assert.deepEqual(await kesmo.evaluate('shell', `
      const icon = document.getElementById('product-icon');
      await icon.decode();
      return {
        ratio: devicePixelRatio,
        source: icon.getAttribute('src'),
        pixels: icon.naturalWidth,
        size: getComputedStyle(document.documentElement).getPropertyValue('--ks-icon').trim(),
      };`), { ratio: 2, source: '/shared/icons/kesmo-32.png', pixels: 32, size: '16px' });
  } finally {
    await kesmo.stop();
  }
});
