// The eyedropper and the pointer probe on X11: with no desktop portal the
// sampler grabs the pointer and keyboard; a click reads the screen's pixel,
// Escape dismisses it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Kesmo, clickElement, waitFor, xdotool } from './kesmo_gtk.mjs';

let kesmo;
before(async () => {
  kesmo = await Kesmo.start();
  await kesmo.loaded('shell', 'kesmo://localhost/welcome/index.html');
  await kesmo.evaluate('shell', `
    document.body.replaceChildren();
    const box = document.createElement('div');
    box.id = 'red';
    Object.assign(box.style, { position: 'fixed', left: '40px', top: '60px', width: '120px',
      height: '80px', background: '#ff0000' });
    document.body.append(box);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));`);
});
after(async () => kesmo.stop());

// Two samples from the page at once: whichever reaches the main thread
// second is refused at once, so the first answer tells that the sampler is
// up; the other waits for the user.
async function startSample() {
  await kesmo.evaluate('shell', `
    window.samples = [];
    for (let i = 0; i < 2; i++)
      window.kesmoNative.invoke('screen_color', { cancel: false, dialog: false })
        .then((value) => window.samples.push({ value }), (error) => window.samples.push({ error }));`);
  const refused = await waitFor(() => kesmo.evaluate('shell', 'return window.samples[0] ?? null;'),
    'the refusal of the second sample');
  assert.deepEqual(refused, { error: 'The eyedropper is already active' });
}

const picked = () => waitFor(() => kesmo.evaluate('shell', 'return window.samples[1] ?? null;'),
  'the picked colour');

test('a click on a red box picks #ff0000', async () => {
  await startSample();
  await clickElement(kesmo, 'shell', '#red');
  assert.deepEqual(await picked(), { value: '#ff0000' });
});

test('Escape dismisses the sampler with null', async () => {
  await startSample();
  await xdotool('key', 'Escape');
  assert.deepEqual(await picked(), { value: null });
  // Nothing is left pending: a new sample starts.
  await startSample();
  await xdotool('key', 'Escape');
  assert.deepEqual(await picked(), { value: null });
});

test('the pointer probe gives the content area\'s logical position and the left button', async () => {
  const window = await kesmo.window('shell');
  const geometry = await xdotool('getwindowgeometry', window.xid);
  const [, left, top] = geometry.match(/Position: (-?\d+),(-?\d+)/);
  await xdotool('mousemove', '--sync', Number(left) + 70, Number(top) + 90);
  const up = await kesmo.request({ op: 'pointer', label: 'shell' });
  assert.deepEqual(up, { pointer: { x: 70, y: 90, left: false } });
  await xdotool('mousedown', 1);
  try {
    const down = await waitFor(async () => {
      const probe = await kesmo.request({ op: 'pointer', label: 'shell' });
      return probe.pointer.left ? probe : null;
    }, 'the pressed button');
    assert.deepEqual(down, { pointer: { x: 70, y: 90, left: true } });
  } finally {
    await xdotool('mouseup', 1);
  }
  assert.deepEqual(await kesmo.request({ op: 'pointer', label: 'nobody' }), { pointer: null });
});
