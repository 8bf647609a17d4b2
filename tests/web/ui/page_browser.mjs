// The pages of web/ui in Chromium, served from the folder under a test
// origin with the pages' own policy on scripts and styles, so that a page
// that needed an inline script or style would break here too. A test may
// put a module of its own in place of any file (the native door above all).

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchChromium } from '../../oracle/chromium_launch.mjs';

export const origin = 'http://pages.test';
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web/ui');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

// `replaced`: path → [content type, body] served instead of the file.
export async function openPages(options = {}, replaced = {}) {
  const { context, close } = await launchChromium(options);
  await context.route(`${origin}/**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    const headers = { 'Content-Security-Policy': "default-src 'self'; script-src 'self'; style-src 'self'" };
    if (replaced[pathname]) {
      const [type, body] = replaced[pathname];
      return route.fulfill({ status: 200, headers: { ...headers, 'Content-Type': type }, body });
    }
    try {
      const body = await readFile(path.join(root, pathname));
      const type = types[path.extname(pathname)] ?? 'application/octet-stream';
      return route.fulfill({ status: 200, headers: { ...headers, 'Content-Type': type }, body });
    } catch {
      return route.fulfill({ status: 404, body: '' });
    }
  });
  return { context, close };
}

// A native door that records every call in window.kesmoCalls and answers
// through window.kesmoAnswer(name, args), which a test sets before the page
// loads (by default every call resolves with null).
export const recordingNative = [
  'text/javascript',
  `export const label = window.kesmoTestLabel ?? 'editor-1';
   window.kesmoCalls = window.kesmoCalls ?? [];
   export function invoke(name, args = {}) {
     window.kesmoCalls.push([name, args]);
     return window.kesmoAnswer ? window.kesmoAnswer(name, args) : Promise.resolve(null);
   }`,
];
