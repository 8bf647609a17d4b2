// Copy Style and Paste Style on the document page: the controls follow the
// editor state's flags and are off while a text is edited on the stage; a
// use sends the scene and the selection as they were when it was chosen,
// behind what the page has queued, and draws the state that comes back.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPages, origin } from './page_browser.mjs';

const testPage = [
  'text/html',
  `<!doctype html><html><head><script type="module" src="/test-page.js"></script></head><body>
   <button data-structure="copy-style">Copy Style</button><button data-structure="paste-style">Paste Style</button></body></html>`,
];
const testScript = [
  'text/javascript',
  `import { installStyleCommands } from '/editor/style-commands.js';
   import { createQueue } from '/editor/drafts.js';
   window.log = [];
   window.state = { editable: true, scene: 1, selection: [[4, 0]], can_copy_style: true, can_paste_style: false };
   window.editing = false;
   window.queue = createQueue({ onFailure: (error) => window.log.push(['status', String(error.message ?? error)]) });
   let release = null;
   window.hold = () => new Promise((resolve) => { release = resolve; }).then(() => { release = null; });
   window.release = () => release?.();
   window.commands = installStyleCommands(document, {
     route: () => ({ document: '9', page: 'p' }),
     snapshot: () => window.state,
     show: (info) => window.log.push(['show', info.sequence]),
     editingText: () => window.editing,
     closeMenus: () => window.log.push(['menus closed']),
     afterLocalEdits: (job) => window.queue.run(job),
     invoke: async (name, args) => {
       window.log.push([name, args]);
       if (args.operation === 'paste_style' && window.refuse) throw new Error(window.refuse);
       return [args.operation === 'copy_style' ? ['opacity'] : { changed: true, pasted: 2 }, { sequence: args.operation }];
     },
   });
   window.pageReady = true;`,
];

async function open() {
  const { context, close } = await openPages({}, { '/test.html': testPage, '/test-page.js': testScript });
  const tab = context.pages()[0] ?? (await context.newPage());
  await tab.goto(`${origin}/test.html`);
  await tab.waitForFunction(() => window.pageReady === true, null, { polling: 10 });
  return { tab, close };
}

const disabled = (tab) => tab.evaluate(() => [...document.querySelectorAll('button')].map((b) => b.disabled));

test('the commands follow can_copy_style and can_paste_style, and neither runs while text is edited', async () => {
  const { tab, close } = await open();
  try {
    const rows = [
      [{ can_copy_style: true, can_paste_style: false }, false, [false, true]],
      [{ can_copy_style: false, can_paste_style: true }, false, [true, false]],
      [{ can_copy_style: true, can_paste_style: true }, true, [true, true]],
      [{ can_copy_style: true, can_paste_style: true, editable: false }, false, [true, true]],
    ];
    for (const [flags, editing, expected] of rows) {
      await tab.evaluate(([f, e]) => {
        Object.assign(window.state, { editable: true }, f);
        window.editing = e;
        window.commands.update();
      }, [flags, editing]);
      assert.deepEqual(await disabled(tab), expected, JSON.stringify([flags, editing]));
    }
    // Run directly while text is edited, nothing is sent.
    assert.equal(await tab.evaluate(() => window.commands.run('paste-style')), undefined);
    assert.deepEqual(await tab.evaluate(() => window.log), []);
  } finally {
    await close();
  }
});

test('a use sends the scene and selection it was chosen with, after the queued work, and draws the second answer; a refusal reaches the status line', async () => {
  const { tab, close } = await open();
  try {
    const log = await tab.evaluate(async () => {
      const settle = async () => {
        await window.queue.idle();
        await new Promise((resolve) => setTimeout(resolve, 20));
      };
      Object.assign(window.state, { can_copy_style: true, can_paste_style: true, selection: [[4, 0], [7, 1]] });
      window.commands.update();
      // Work already queued runs first; the selection changes meanwhile.
      window.queue.run(() => window.hold());
      document.querySelector('[data-structure="paste-style"]').click();
      window.state = { ...window.state, selection: [[9, 0]] };
      await new Promise((resolve) => setTimeout(resolve, 20));
      window.release();
      await settle();
      document.querySelector('[data-structure="copy-style"]').click();
      await settle();
      window.refuse = 'No style to paste';
      document.querySelector('[data-structure="paste-style"]').click();
      await settle();
      return window.log;
    });
    const call = (operation, elements) => ['editor_behavior', { document: '9', page: 'p', scene: 1, elements, operation, args: {} }];
    assert.deepEqual(log, [
      ['menus closed'],
      call('paste_style', [[4, 0], [7, 1]]),
      ['show', 'paste_style'],
      ['menus closed'],
      call('copy_style', [[9, 0]]),
      ['show', 'copy_style'],
      ['menus closed'],
      call('paste_style', [[9, 0]]),
      ['status', 'No style to paste'],
    ]);
  } finally {
    await close();
  }
});
