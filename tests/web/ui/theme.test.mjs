// shared/theme.js at pixel ratios on both sides of 1.5, and after the ratio
// changes under a loaded page.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPages, origin } from './page_browser.mjs';

const page = [
  'text/html',
  `<!doctype html><html><head><script src="/shared/theme.js"></script></head><body>
   <img id="both" src="/shared/icons/kesmo-16.png" data-icon2x="/shared/icons/kesmo-32.png">
   <img id="normal" src="/shared/icons/kesmo-16.png">
   <div id="styled"></div></body></html>`,
];

async function metrics(tab) {
  return tab.evaluate(() => {
    const style = getComputedStyle(document.documentElement);
    const read = (name) => style.getPropertyValue(name).trim();
    return {
      icon: read('--ks-icon'),
      vector: read('--ks-vector-icon'),
      line: read('--ks-line'),
      ratio: read('--ks-device-ratio'),
      scale: window.iconScale(),
      both: document.getElementById('both').getAttribute('src'),
      normal: document.getElementById('normal').getAttribute('src'),
      styled: document.getElementById('styled').style.getPropertyValue('background-image'),
    };
  });
}

const rows = [
  { ratio: 1.25, icon: '12.8px', vector: '16px', line: '0.8px', scale: 1, file: '/shared/icons/kesmo-16.png' },
  { ratio: 2, icon: '16px', vector: '16px', line: '0.5px', scale: 2, file: '/shared/icons/kesmo-32.png' },
];

for (const row of rows) {
  test(`metrics and icons at ratio ${row.ratio}`, async () => {
    const { context, close } = await openPages({ deviceScaleFactor: row.ratio }, { '/test.html': page });
    try {
      const tab = context.pages()[0] ?? (await context.newPage());
      await tab.goto(`${origin}/test.html`);
      await tab.evaluate(() =>
        window.setIconStyle(document.getElementById('styled'), 'background-image',
          '/shared/icons/kesmo-16.png', '/shared/icons/kesmo-32.png'));
      const seen = await metrics(tab);
      assert.equal(seen.icon, row.icon);
      assert.equal(seen.vector, row.vector);
      assert.equal(seen.line, row.line);
      assert.equal(seen.ratio, String(row.ratio));
      assert.equal(seen.scale, row.scale);
      assert.equal(seen.both, row.file);
      // Without a double file the normal one stays at every ratio.
      assert.equal(seen.normal, '/shared/icons/kesmo-16.png');
      assert.equal(seen.styled, `url("${row.file}")`);
    } finally {
      await close();
    }
  });
}

// One change each way: Chromium's emulation reports only its first override
// of a page's ratio to the page's media queries.
for (const [from, to, file, icon] of [[1, 2, 'kesmo-32', '16px'], [2, 1.25, 'kesmo-16', '12.8px']]) {
  test(`a change of the ratio from ${from} to ${to} under a loaded page applies the other file`, async () => {
    const { context, close } = await openPages({ deviceScaleFactor: from }, { '/test.html': page });
    try {
      const tab = context.pages()[0] ?? (await context.newPage());
      await tab.goto(`${origin}/test.html`);
      await tab.evaluate(() =>
        window.setIconStyle(document.getElementById('styled'), 'background-image',
          '/shared/icons/kesmo-16.png', '/shared/icons/kesmo-32.png'));
      const session = await context.newCDPSession(tab);
      await session.send('Emulation.setDeviceMetricsOverride',
        { width: 800, height: 600, deviceScaleFactor: to, mobile: false });
      await tab.waitForFunction((wanted) =>
        document.getElementById('both').getAttribute('src').endsWith(wanted), `${file}.png`);
      const seen = await metrics(tab);
      assert.equal(seen.icon, icon);
      assert.equal(seen.styled, `url("/shared/icons/${file}.png")`);
    } finally {
      await close();
    }
  });
}
