// The main window's placement under a window manager, across starts in the
// same folders: the frame openbox reports is recorded, saved at the quit
// and restored at the next start, maximised over its normal rectangle, and
// clamped onto the monitor when the monitor has shrunk away from it.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { Kesmo, makeHome, managedFrame, waitFor, xprop } from './kesmo_gtk.mjs';

const run = promisify(execFile);

const frame = (kesmo) => kesmo.request({ op: 'frame', label: 'shell' });
const wmctrl = async (kesmo, ...args) =>
  run('wmctrl', ['-i', '-r', String((await kesmo.window('shell')).xid), ...args]);

// The quit road (a quit signal) saves the placement; the folders stay.
async function quit(kesmo) {
  kesmo.child.kill('SIGTERM');
  assert.deepEqual(await kesmo.exited, { code: 0, signal: null });
  await kesmo.stop({ keepHome: true });
}

// The test screen's one monitor, `width` pixels from the left (a monitor is
// replaced, not changed).
async function setMonitor(width) {
  await run('xrandr', ['--delmonitor', 'kesmo-1']);
  await run('xrandr', ['--setmonitor', 'kesmo-1',
    `${width}/${Math.floor((width * 254) / 960)}x1080/285+0+0`, 'screen']);
}

test('a window maximised at the quit comes back maximised over its normal rectangle', async () => {
  const home = makeHome();
  let kesmo = await Kesmo.start({ home });
  try {
    await managedFrame(kesmo, 'shell');
    // Not where the manager would put a new window of its own accord.
    await wmctrl(kesmo, '-e', '0,300,150,900,640');
    // The frame is read apart from the content, and may still have the old
    // size when the content has the new one: both must have settled.
    const normal = (await waitFor(async () => {
      const now = await frame(kesmo);
      const settled = now.inner[2] === 900 && now.inner[3] === 640 &&
        now.outer[2] - now.inner[2] < 40 && now.outer[3] - now.inner[3] < 80;
      return settled && now.outer[0] === 300 && now.outer[1] === 150 ? now : null;
    }, 'the window moved')).outer;
    await wmctrl(kesmo, '-b', 'add,maximized_vert,maximized_horz');
    await waitFor(async () => (await frame(kesmo)).maximized, 'the window maximised');
    await quit(kesmo);

    kesmo = await Kesmo.start({ home });
    await managedFrame(kesmo, 'shell');
    const xid = (await kesmo.window('shell')).xid;
    await waitFor(async () => (await frame(kesmo)).maximized &&
      (await xprop(xid, '_NET_WM_STATE')).includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
    'the window maximised again');
    await wmctrl(kesmo, '-b', 'remove,maximized_vert,maximized_horz');
    // The saved corner is the content's, placed before the manager has put a
    // frame around the window: it may come back lower and to the right by
    // as much as the frame's own border and title bar.
    // The extents are read each time: a maximised frame has no border.
    let now;
    await waitFor(async () => {
      const [left, , top] = (await xprop(xid, '_NET_FRAME_EXTENTS')).split('=')[1].split(',').map(Number);
      now = await frame(kesmo);
      const dx = now.outer[0] - normal[0];
      const dy = now.outer[1] - normal[1];
      return !now.maximized && now.outer[2] === normal[2] && now.outer[3] === normal[3] &&
        dx >= 0 && dx <= left && dy >= 0 && dy <= top;
    }, `the normal rectangle ${normal}`).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(now)}`);
    });
  } finally {
    await kesmo.stop();
  }
});

test('a window left where its monitor no longer reaches comes back on the monitor, clamped', async () => {
  const home = makeHome();
  await setMonitor(3840);
  let kesmo = await Kesmo.start({ home });
  try {
    await managedFrame(kesmo, 'shell');
    await wmctrl(kesmo, '-e', '0,2400,200,800,600');
    const left = await waitFor(async () => {
      const now = await frame(kesmo);
      return now.outer[0] === 2400 && now.outer[1] === 200 && now.inner[2] === 800 ? now : null;
    }, 'the window on the right half');
    await quit(kesmo);

    await setMonitor(1920);
    kesmo = await Kesmo.start({ home });
    await managedFrame(kesmo, 'shell');
    await waitFor(async () => {
      const { outer, inner, screen } = await frame(kesmo);
      return screen === 0 && outer[0] >= 0 && outer[0] + outer[2] <= 1920 &&
        outer[1] >= 0 && outer[1] + outer[3] <= 1080 &&
        inner[2] === left.inner[2] && inner[3] === left.inner[3];
    }, 'the window back on the monitor, its size kept');
  } finally {
    await kesmo.stop();
    await setMonitor(1920);
  }
});
