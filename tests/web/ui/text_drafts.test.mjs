// Text drafts on the document page itself: the status line of a refused
// text edit and Escape, and the flushes that edits and the native side run
// through the stage frame.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { route, textPages } from './text_page.mjs';

let pages;
before(async () => {
  pages = await textPages();
});
after(async () => pages.close());

const REFUSED = 'This Canvas edit is unavailable for the current layout or time';
const textCommand = (html) => ({
  sceneId: 3, symbolResourceId: -1, hLayoutId: 0, vLayoutId: 0,
  actions: [{ cmd: 1008, params: [{ type: 8, value: [11, 0] }, { type: 5, value: html }] }, { cmd: 118, params: [] }],
});
// canvas_text refuses while window.refuse is set, and waits while
// window.hold is a promise.
const verdicts = () => {
  window.refuse = null;
  window.hold = null;
  window.replies.canvas_text = async () => {
    await window.hold;
    return window.refuse ? { reject: window.refuse } : null;
  };
};
const names = (calls) => calls.map(([name]) => name);

test('a refused text edit shows how to discard it, and Escape discards it and resyncs the stage', async () => {
  const page = await pages.open({}, verdicts);
  const { tab } = page;
  try {
    await tab.evaluate((text) => (window.refuse = text), REFUSED);
    await page.stageSays({ command: textCommand('Too long') });
    await page.until((text) => document.getElementById('editor-status').textContent === text, `${REFUSED} Press Escape to discard the pending text edit.`);
    const before = (await page.got()).length;
    await tab.keyboard.press('Escape');
    await page.until(() => document.getElementById('editor-status').textContent === '');
    await page.stageGets((m) => m.reset === true);
    assert.equal((await page.got()).slice(before).filter((m) => m.reset === true).length, 1);
    assert.equal(await tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'canvas_text').length), 1);
  } finally {
    await tab.close();
  }
});

test("an edit's flush drops a text edit that is still refused and runs, the refusal left in the status line", async () => {
  const page = await pages.open({}, verdicts);
  const { tab } = page;
  try {
    await tab.evaluate((text) => (window.refuse = text), REFUSED);
    await page.stageSays({ command: textCommand('Too long') });
    await page.until(() => document.getElementById('editor-status').textContent !== '');
    assert.equal(await tab.evaluate(() => window.kesmoCommands.run('delete-elements')), true);
    await page.until(() => window.kesmoCalls.some(([name]) => name === 'edit'));
    // The state the edit brought is drawn with the refusal still shown.
    await tab.waitForTimeout(100);
    assert.deepEqual(names(await page.calls('canvas_text', 'edit')), ['canvas_text', 'canvas_text', 'edit']);
    assert.equal(await page.status(), REFUSED);
    assert.deepEqual((await page.calls('edit'))[0], ['edit', { ...route, action: 'delete-elements', scene: 3, elements: [[11, 0]] }]);
  } finally {
    await tab.close();
  }
});

test('the native side asking the page to finish its edit waits until the typed text is committed', async () => {
  const page = await pages.open({}, verdicts);
  const { tab } = page;
  try {
    await tab.evaluate(() => {
      window.hold = new Promise((resolve) => { window.release = resolve; });
    });
    await page.stageSays({ command: textCommand('Hello world') });
    await page.until(() => window.kesmoCalls.some(([name]) => name === 'canvas_text'));
    await tab.evaluate(() => window.finishCanvasEdit('t-1'));
    await page.stageGets((m) => 'flushCanvas' in m);
    await tab.waitForTimeout(100);
    assert.deepEqual(await page.calls('timeline_finished'), []);
    await tab.evaluate(() => window.release());
    await page.until(() => window.kesmoCalls.some(([name]) => name === 'timeline_finished'));
    assert.deepEqual(names(await page.calls('canvas_text', 'timeline_finished')), ['canvas_text', 'timeline_finished']);
    assert.deepEqual((await page.calls('timeline_finished'))[0], ['timeline_finished', { ...route, token: 't-1', valid: true }]);
    assert.deepEqual((await page.calls('canvas_text'))[0], ['canvas_text', { ...route, command: textCommand('Hello world') }]);
  } finally {
    await tab.close();
  }
});
