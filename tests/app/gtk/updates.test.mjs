// The welcome page asks for an update check while the update service cannot
// be reached: a closed local port, a local peer that never answers, and no
// feed host at all. The page gets its message, other commands keep
// answering, and quitting does not wait for the check.

import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, test } from 'node:test';

import { Kesmo, waitFor } from './kesmo_gtk.mjs';

const feedPath = '/updates/kesmo-studio/v4/updates.json';
const notContacted = 'Could not contact the update service.';

// A loopback server that takes connections, counts them and never answers.
let silent;
const held = [];
let accepted = 0;
// A port nobody listens on.
let closedPort;

before(async () => {
  silent = net.createServer((socket) => { accepted += 1; held.push(socket); });
  silent.listen(0, '127.0.0.1');
  await new Promise((resolve) => silent.once('listening', resolve));
  const probe = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => probe.once('listening', resolve));
  closedPort = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
});
after(() => {
  for (const socket of held) socket.destroy();
  silent.close();
});

// Kesmo with the feed at `feed` (none: the build's own, empty host); the
// automatic check is left far in the future.
async function startWith(feed, timeoutMs) {
  const env = { KESMO_TEST_UPDATE_DELAY_MS: '600000', NO_PROXY: '127.0.0.1,localhost,::1',
    KESMO_TEST_UPDATE_FEED: feed ?? '', KESMO_TEST_CONNECT_TO: '', KESMO_TEST_CA_FILE: '' };
  if (timeoutMs !== undefined) env.KESMO_TEST_UPDATE_TIMEOUT_MS = String(timeoutMs);
  if (feed === undefined) delete env.KESMO_TEST_UPDATE_FEED;
  const kesmo = await Kesmo.start({ env });
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  return kesmo;
}

// Starts the page's call and leaves its answer in a global of the page.
async function checkFromPage(kesmo) {
  await kesmo.evaluate('shell', `
    window.kesmoCheck = undefined;
    window.kesmoNative.invoke('product_update', { action: 'check' }).then(
      (value) => { window.kesmoCheck = { resolved: true, value }; },
      (value) => { window.kesmoCheck = { resolved: false, value }; });`);
}
const checkAnswer = (kesmo) => waitFor(
  () => kesmo.evaluate('shell', 'return window.kesmoCheck ?? null'), 'the check\'s answer');

const status = (kesmo) => kesmo.invokeFromPage('shell', 'product_update', '{"action":"status"}');

test('a closed port: the check fails with its message at once', async () => {
  const kesmo = await startWith(`https://127.0.0.1:${closedPort}${feedPath}`);
  try {
    await checkFromPage(kesmo);
    assert.deepEqual(await checkAnswer(kesmo), { resolved: false, value: notContacted });
    assert.deepEqual(await status(kesmo), { resolved: true, value: { available: false } });
  } finally {
    await kesmo.stop();
  }
});

test('no feed host: "Invalid service URL" without any connection', async () => {
  const before = accepted;
  const kesmo = await startWith(undefined);
  try {
    await checkFromPage(kesmo);
    assert.deepEqual(await checkAnswer(kesmo), { resolved: false, value: 'Invalid service URL' });
    assert.equal(accepted, before);
  } finally {
    await kesmo.stop();
  }
});

test('a silent peer: other commands answer while the check waits for its limit', async () => {
  const kesmo = await startWith(`https://127.0.0.1:${silent.address().port}${feedPath}`, 5000);
  try {
    const before = accepted;
    await checkFromPage(kesmo);
    await waitFor(() => accepted === before + 1, 'the check\'s connection');
    // Answered while the check still holds its connection.
    const meanwhile = await kesmo.evaluate('shell', `
      const status = await window.kesmoNative.invoke('product_update', { action: 'status' });
      const about = await window.kesmoNative.invoke('product_help', { topic: 'about' });
      return { status, about: typeof about, checkDone: window.kesmoCheck !== undefined };`);
    assert.deepEqual(meanwhile, { status: { available: false }, about: 'object', checkDone: false });
    assert.deepEqual(await checkAnswer(kesmo), { resolved: false, value: notContacted });
    assert.equal(accepted, before + 1, 'one connection per check, never retried');
  } finally {
    await kesmo.stop();
  }
});

test('SIGTERM while a check waits on a silent peer ends Kesmo at once', async () => {
  // A minute's limit: an exit that waited for the check would take it.
  const kesmo = await startWith(`https://127.0.0.1:${silent.address().port}${feedPath}`, 60000);
  try {
    const before = accepted;
    await checkFromPage(kesmo);
    await waitFor(() => accepted === before + 1, 'the check\'s connection');
    kesmo.child.kill('SIGTERM');
    const ended = await Promise.race([kesmo.exited,
      new Promise((resolve) => { setTimeout(() => resolve('still running'), 10000).unref(); })]);
    assert.deepEqual(ended, { code: 0, signal: null }, kesmo.stderr);
  } finally {
    await kesmo.stop();
  }
});
