// The document and welcome pages with their menu bars, for the menu tests:
// a recording native door, the interface settings of either theme, and a
// document state under which as many entries as can be are usable without
// a stage.

import { readFileSync } from 'node:fs';

import { settings } from './foundation_pages.mjs';
import { origin } from './page_browser.mjs';

const appearance = JSON.parse(readFileSync(new URL('../../../src/app/data/appearance.json', import.meta.url), 'utf8'));
export const themed = (theme) => ({ ...settings, theme, ...appearance.themes[theme] });

// Three elements selected, styles to copy, a timeline with keys before and
// after the playhead.
export const state = {
  document: '1', label: 'editor-1', filename: 'Two.kesmo', editable: true, scene: 3, scene_selection: [3], time: 250, state_sequence: 1,
  scenes: [{ id: 3, name: 'Intro', duration: 2000, tree: [{ id: 11, kind: 9 }, { id: 12, kind: 9 }, { id: 13, kind: 9 }] }],
  across_scene: { id: -1, tree: [] }, selection: [[11, 0], [12, 0], [13, 0]],
  can_paste: true, can_copy_style: true, can_paste_style: true, external_paste: false, undo: true, redo: true,
  timelines: [{ timeline_id: 1, name: 'Main Timeline', is_current: true, is_main: true, effective_duration_ms: 2000, track_view: { scene_keys: [100, 500], tracks: [] } }],
};

// `page` ("/editor/index.html" or "/welcome/index.html") in a new tab of
// `browser`, once its menus are built; `before` runs in the page first.
export async function openMenuPage(browser, page, { theme = 'Dark', before: setup = () => {}, viewport = null } = {}) {
  const tab = await browser.context.newPage();
  if (viewport) await tab.setViewportSize(viewport);
  await tab.addInitScript(([shown, given]) => {
    // The toolbars one walk hid are shown again.
    localStorage.clear();
    window.kesmoAnswer = async (name) => {
      if (['editor_info', 'edit', 'select_elements', 'select_time'].includes(name)) return shown;
      return name === 'interface_settings' ? given : null;
    };
  }, [state, themed(theme)]);
  await tab.addInitScript(setup);
  await tab.goto(`${origin}${page}`);
  if (page.startsWith('/editor/')) {
    await tab.evaluate(() => window.openEditor('1', 'token-1'));
    await tab.waitForSelector('#edit-menu [data-structure="delete-elements"]', { state: 'attached' });
  }
  await tab.waitForSelector('#help-menu #check-updates', { state: 'attached' });
  return tab;
}
