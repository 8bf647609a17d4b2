// The document page of the toolbar tests, in Chromium with a recording
// native door: the settings, the editor state, and a document window opened
// with given local storage items and shared profile.

import { readFileSync } from 'node:fs';

import { origin } from './page_browser.mjs';

export const settings = JSON.parse(readFileSync(new URL('./fixtures/interface-settings.json', import.meta.url), 'utf8'));

export const state = {
  document: '1', label: 'editor-1', filename: 'Two.kesmo', editable: true, scene: 3, scene_selection: [3], time: 0, state_sequence: 1,
  scenes: [{ id: 3, name: 'Intro', tree: [] }], selection: [], undo: false, redo: false, workspace_instance: 'run-2',
};

export const settle = (tab) => tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));

// `stored`: local storage items to set first (null removes); `profile`: the
// shared profile, null for none. A failure of toolbar_window can be asked
// for with window.toolbarFailure.
export async function openDocumentWindow(browser, { stored = {}, profile = { layout_stamp: 7, toolbar_stamp: 3, toolbars: [] }, size = { width: 1200, height: 800 } } = {}) {
  const tab = await browser.context.newPage();
  await tab.setViewportSize(size);
  const shared = profile ? { ...settings, shared_editor_profile: true, previous_workspace: profile } : { ...settings, shared_editor_profile: false };
  await tab.addInitScript(([items, answers, shown]) => {
    if (!sessionStorage.getItem('kept')) {
      for (const key of ['kesmo.workspace.v1', 'kesmo.toolbar-layout.v1', 'kesmo.toolbar-layout.qt-stamp-v2', 'kesmo.toolbars.v1']) localStorage.removeItem(key);
      for (const [key, value] of Object.entries(items)) if (value !== null) localStorage.setItem(key, value);
      sessionStorage.setItem('kept', '1');
    }
    window.kesmoAnswer = (name) => {
      if (name === 'interface_settings') return Promise.resolve(answers);
      if (name === 'editor_info') return Promise.resolve(shown);
      if (name === 'save_workspace_preference') {
        window.stamp = (window.stamp ?? 10) + 1;
        return Promise.resolve({ ...answers.previous_workspace, layout_stamp: 8, toolbar_stamp: window.stamp });
      }
      if (name === 'toolbar_window' && window.toolbarFailure) return Promise.reject(new Error(window.toolbarFailure));
      return Promise.resolve(null);
    };
  }, [stored, shared, state]);
  await tab.goto(`${origin}/editor/index.html`);
  await tab.waitForFunction(() => window.kesmoToolbarLayout);
  await tab.evaluate(() => window.openEditor('1', 'token-1'));
  await tab.waitForFunction(() => window.kesmoWorkspace?.ready);
  await settle(tab);
  return tab;
}

