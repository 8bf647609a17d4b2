// The navigation table of the guards, read by node's URL (the WHATWG reading
// browsers share): the C++ guards answer each row as this reading does.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const table = new URL('../../fixtures/app/navigation_urls.tsv', import.meta.url);
const ports = new Set([45678]);

function answers(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return [0, 0, 0];
  }
  const scheme = url.protocol.slice(0, -1);
  const app = scheme === 'kesmo' && url.hostname === 'localhost';
  const allowed = app || ['about', 'blob', 'data'].includes(scheme) ||
    (scheme === 'http' && url.hostname === '127.0.0.1' && ports.has(Number(url.port || 80)));
  const editor = app && url.pathname === '/editor/index.html';
  return [app, allowed, editor].map(Number);
}

test('node reads every address of the table as the guards do', () => {
  const rows = readFileSync(table, 'utf8').split('\n').filter((line) => line && !line.startsWith('#'));
  assert.notEqual(rows.length, 0);
  for (const row of rows) {
    const [text, ...expected] = row.split('\t');
    assert.deepEqual(answers(text), expected.map(Number), text);
  }
});
