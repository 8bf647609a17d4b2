// The document page (editor/index.html) with a recording native door and the
// stand-in stage, for the tests of text editing on the stage; a test makes
// the stage speak with `stageSays`.

import { openPages, origin, recordingNative } from './page_browser.mjs';
import { routeStageStub, stagePosts, postFromStage, stageUrl } from './stage_stub.mjs';

export const state = {
  document: '1', label: 'editor-1', filename: 'Text.kesmo', editable: true, scene: 3, scene_selection: [3], time: 0, state_sequence: 1,
  scenes: [{ id: 3, name: 'Intro', tree: [{ id: 11, kind: 4, locked: false }] }],
  across_scene: { id: -1, tree: [] }, selection: [[11, 0]], can_paste: true, external_paste: false, can_copy_style: true,
  undo: true, redo: false, undo_name: 'Insert Element', canvas_url: stageUrl, canvas_revision: 1,
  timelines: [{ timeline_id: 1, is_current: true }],
};
export const route = { document: '1', page: 'token-1' };

// One browser for a test file; `open` gives a document window whose native
// side answers from `replies` by command name (a value, {reject: text} or a
// list taken in turn; editor_info and edit answer the state by default).
// `init` runs in the page before its scripts.
export async function textPages() {
  // The page's origin counts as secure, as the application's pages do, so
  // that it has a clipboard.
  const browser = await openPages({ extraArgs: [`--unsafely-treat-insecure-origin-as-secure=${origin}`] }, { '/shared/native.js': recordingNative });
  await routeStageStub(browser.context);

  async function open(replies = {}, init = null) {
    const tab = await browser.context.newPage();
    await tab.addInitScript(([shown, table]) => {
      window.replies = table;
      window.kesmoAnswer = async (name, args) => {
        let reply = window.replies[name];
        if (typeof reply === 'function') reply = await reply(args);
        if (Array.isArray(reply)) reply = reply.shift();
        if (reply === undefined) reply = name === 'editor_info' || name === 'edit' ? shown : null;
        return reply && reply.reject ? Promise.reject(reply.reject) : reply;
      };
    }, [state, replies]);
    if (init) await tab.addInitScript(init);
    await tab.goto(`${origin}/editor/index.html`);
    await tab.evaluate(() => window.openEditor('1', 'token-1'));
    await tab.waitForSelector('#edit-menu [data-text-action="cut"]', { state: 'attached' });
    return {
      tab,
      // Posts each message from the stage, in order.
      stageSays: async (...messages) => {
        for (const message of messages) await postFromStage(tab, message);
      },
      got: () => stagePosts(tab),
      // Settles once the stage received a message that `match` accepts.
      stageGets: async (match) => {
        for (let round = 0; round < 3000; round += 1) {
          if ((await stagePosts(tab)).some(match)) return;
          await new Promise((resolve) => setTimeout(resolve, 10));
        }
        throw new Error(`The stage never received ${match}`);
      },
      calls: (...names) => tab.evaluate((wanted) => window.kesmoCalls.filter(([name]) => wanted.includes(name)), names),
      status: () => tab.evaluate(() => document.getElementById('editor-status').textContent),
      until: (source, arg) => tab.waitForFunction(source, arg, { polling: 10, timeout: 30000 }),
    };
  }
  return { open, close: () => browser.close(), context: browser.context };
}
