// The document window's look in Chromium with a recording native door: the
// stage's tool palette (icon buttons named by their tool, pressed as the
// tools are, used by keyboard), the timeline's toggles showing their state,
// the panes' compact captions, a page that never scrolls with a stage frame
// and timeline lanes that fill their areas, the document's name shown once,
// the title's mark of unsaved changes, and axe's WCAG 2.1 A and AA rules in
// both themes.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { settings } from './foundation_pages.mjs';
import { axeScript, axeViolations } from './menu_walk.mjs';
import { openPages, origin, recordingNative } from './page_browser.mjs';

const appearance = JSON.parse(readFileSync(new URL('../../../src/app/data/appearance.json', import.meta.url), 'utf8'));
const themed = (theme) => ({ ...settings, theme, ...appearance.themes[theme] });

let browser;
before(async () => {
  browser = await openPages({}, {
    '/shared/native.js': recordingNative,
    '/axe.min.js': ['text/javascript', axeScript],
    // A stage that never answers: the page shows its controls for it.
    '/stage/index.html': ['text/html', '<!doctype html><html lang="en"><title>Stage</title></html>'],
  });
});
after(async () => browser.close());

// A looping timeline with its Auto-Keyframe Range on, Auto-Keyframe off.
const state = {
  document: '1', label: 'editor-1', filename: 'Two.kesmo', editable: true, scene: 3, scene_selection: [3], time: 0, state_sequence: 1,
  canvas_url: `${origin}/stage/index.html`, auto_key: false,
  scenes: [{ id: 3, name: 'Intro', duration: 2000, tree: [{ id: 11, kind: 9 }] }],
  across_scene: { id: -1, tree: [] }, selection: [],
  timelines: [{ timeline_id: 1, name: 'Main Timeline', is_current: true, is_main: true, loop: true, auto_key_range: true, effective_duration_ms: 2000, track_view: { tracks: [] } }],
};
const tab = (modified) => [{ label: 'editor-1', filename: 'Two.kesmo', modified, backup: false, save_as_required: false, folder: true, preloader: false, current: true }];

async function open({ theme = 'Dark', width = 1100, height = 720, shortcuts } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.addInitScript(([shown, given, tabs]) => {
    localStorage.clear();
    window.tabs = tabs;
    window.kesmoAnswer = async (name) => {
      if (name === 'editor_info' || name === 'edit') return window.shown ?? shown;
      if (name === 'document_tabs') return window.tabs;
      return name === 'interface_settings' ? given : null;
    };
  }, [state, { ...themed(theme), ...(shortcuts && { shortcuts }) }, tab(false)]);
  await page.goto(`${origin}/editor/index.html`);
  await page.evaluate(() => window.openEditor('1', 'token-1'));
  await page.waitForSelector('#canvas-tools [data-transform-tool="0"]:not(:disabled)');
  await page.waitForSelector('.document-tab [role="tab"]');
  return page;
}

const pressed = (page) => page.evaluate(() => [...document.querySelectorAll('#canvas-tools [data-transform-tool]')]
  .map((button) => [button.getAttribute('aria-label'), button.getAttribute('aria-pressed')]));

test('the tools are icon buttons named by their tool, pressed as the tools are, and work from the keyboard', async () => {
  const page = await open();
  try {
    const buttons = await page.evaluate(() => [...document.querySelectorAll('#canvas-tools button')].map((button) => ({
      name: button.getAttribute('aria-label'), tip: button.title, icon: button.dataset.icon, text: button.textContent,
      mask: getComputedStyle(button, '::before').webkitMaskImage, width: button.getBoundingClientRect().width,
    })));
    assert.deepEqual(buttons.map(({ name, tip, icon, text }) => [name, tip, icon, text]), [
      ['Select Tool', 'Select Tool', 'select_tool', ''],
      ['Translate Tool', 'Translate Tool', 'translate_tool', ''],
      ['Rotate Tool', 'Rotate Tool', 'rotate_tool', ''],
      ['Scale Tool', 'Scale Tool', 'scale_tool', ''],
      ['Rotate View Tool', 'Rotate View Tool', 'rotate_view_tool', ''],
      ['Stage View', 'Stage View', 'stage-view', ''],
      ['Fit on Screen', 'Fit on Screen (Ctrl+0)', 'view-fit', ''],
      ['Rulers', 'Rulers', 'view-rulers', ''],
      ['Snap to Guides', 'Snap to Guides', 'view-snap', ''],
    ]);
    for (const button of buttons) {
      assert.match(button.mask, new RegExp(`/shared/icons/${button.icon}\\.png.*/shared/icons/${button.icon}@2x\\.png`), button.name);
      assert.ok(button.width <= 40, `${button.name} is ${button.width} px wide`);
    }
    assert.deepEqual(await pressed(page), [['Select Tool', 'true'], ['Translate Tool', 'false'], ['Rotate Tool', 'false'], ['Scale Tool', 'false'], ['Rotate View Tool', 'false']]);
    // Tab reaches the next tool and Enter presses it; Translate and Scale
    // combine, and the Select Tool is no longer pressed.
    await page.focus('#canvas-tools [data-transform-tool="0"]');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.locator('#canvas-tools [data-transform-tool="2"]').click();
    assert.deepEqual((await pressed(page)).map(([, on]) => on), ['false', 'true', 'false', 'true', 'false']);
    // The pressed look differs from the plain one.
    const looks = await page.evaluate(() => ['0', '1'].map((value) => {
      const style = getComputedStyle(document.querySelector(`#canvas-tools [data-transform-tool="${value}"]`));
      return `${style.backgroundColor} ${style.borderTopColor} ${style.boxShadow}`;
    }));
    assert.notEqual(looks[0], looks[1]);
  } finally {
    await page.close();
  }
});

test("the timeline's Play, Loop, Auto-Keyframe and Auto-Keyframe Range are named icon buttons showing their state", async () => {
  const page = await open();
  try {
    const read = () => page.evaluate(() => ['play', 'loop', 'auto-key', 'auto-range'].map((name) => {
      const button = document.querySelector(`#timeline .timeline-${name}`);
      const style = getComputedStyle(button);
      return { name: button.getAttribute('aria-label'), tip: button.title, pressed: button.getAttribute('aria-pressed'), icon: button.dataset.icon, look: `${style.backgroundColor} ${style.boxShadow}` };
    }));
    const shown = await read();
    assert.deepEqual(shown.map(({ name, tip, pressed: on, icon }) => [name, tip, on, icon]), [
      ['Play', 'Play (Space)', null, 'play'],
      ['Loop', 'Loop', 'true', 'loop'],
      ['Auto-Keyframe', 'Auto-Keyframe (K)', 'false', 'auto-key'],
      ['Auto-Keyframe Range', 'Auto-Keyframe Range (R)', 'true', 'auto-key-range'],
    ]);
    assert.equal(shown[1].look, shown[3].look, 'the toggles that are on look alike');
    assert.notEqual(shown[1].look, shown[2].look, 'a toggle that is off looks otherwise');
    // Playing, the first button pauses.
    await page.evaluate((info) => {
      window.shown = { ...info, playing: true, state_sequence: 2 };
      window.refreshEditor();
    }, state);
    await page.waitForFunction(() => document.querySelector('#timeline .timeline-play').getAttribute('aria-label') === 'Pause');
    assert.deepEqual((await read())[0].icon, 'pause');
  } finally {
    await page.close();
  }
});

// The view's toggles show the View menu's state, and pressing either
// changes both; a zoom leaves fitting; a key bound anew shows in the tips.
test("the palette's view toggles show the view's state as the View menu does", async () => {
  const page = await open();
  try {
    const read = () => page.evaluate(() => ['fit', 'rulers', 'snap'].map((id) => [
      document.querySelector(`#canvas-tools [data-view-toggle="${id}"]`).getAttribute('aria-pressed'),
      document.querySelector(`[data-canvas-view="${id}"]`).getAttribute('aria-checked'),
    ]));
    assert.deepEqual(await read(), [['true', 'true'], ['true', 'true'], ['true', 'true']]);
    await page.locator('#canvas-tools [data-view-toggle="snap"]').click();
    await page.evaluate(() => document.querySelector('[data-canvas-view="rulers"]').click());
    await page.evaluate(() => document.querySelector('[data-canvas-view="zoom-in"]').click());
    assert.deepEqual(await read(), [['false', 'false'], ['false', 'false'], ['false', 'false']]);
    // By keyboard: Enter on the focused toggle (Space plays, wherever the focus is).
    await page.focus('#canvas-tools [data-view-toggle="fit"]');
    await page.keyboard.press('Enter');
    assert.deepEqual((await read())[0], ['true', 'true']);
    const looks = await page.evaluate(() => ['fit', 'snap'].map((id) => {
      const style = getComputedStyle(document.querySelector(`#canvas-tools [data-view-toggle="${id}"]`));
      return `${style.backgroundColor} ${style.boxShadow}`;
    }));
    assert.notEqual(looks[0], looks[1], 'on and off look otherwise');
  } finally {
    await page.close();
  }
  const rebound = await open({ shortcuts: { snap: 'Alt+G', 'auto-key': 'Shift+K' } });
  try {
    await rebound.waitForFunction(() => document.querySelector('#canvas-tools [data-view-toggle="snap"]').title === 'Snap to Guides (Alt+G)');
    assert.equal(await rebound.locator('#timeline .timeline-auto-key').getAttribute('title'), 'Auto-Keyframe (Shift+K)');
  } finally {
    await rebound.close();
  }
});

test("the panes' captions hold the heading and small Float and Close buttons, each named and with a tooltip", async () => {
  const page = await open();
  try {
    const captions = await page.evaluate(() => [...document.querySelectorAll('.dock-pane:not([hidden]) .dock-caption')].map((caption) => ({
      heading: caption.querySelector('.pane-heading').textContent,
      height: caption.getBoundingClientRect().height,
      buttons: [...caption.querySelectorAll('button')].map((button) => [button.className.split(' ').pop(), button.getAttribute('aria-label'), button.title, button.getBoundingClientRect().width]),
    })));
    assert.ok(captions.length >= 3, JSON.stringify(captions));
    for (const { heading, height, buttons } of captions) {
      assert.ok(height <= 26, `${heading}: ${height} px high`);
      assert.deepEqual(buttons.map(([kind, name, tip]) => [kind, name, tip]), [
        ['dock-float', `Float ${heading}`, `Float ${heading}`],
        ['dock-close', `Close ${heading}`, `Close ${heading}`],
      ]);
      for (const [, name, , width] of buttons) assert.ok(width <= 24, `${name}: ${width} px wide`);
    }
  } finally {
    await page.close();
  }
});

test('at 1100 × 720 and 1920 × 1080 the page does not scroll, and the stage frame and the timeline lanes fill their areas', async () => {
  for (const [width, height] of [[1100, 720], [1920, 1080]]) {
    const page = await open({ width, height });
    try {
      // The lanes are drawn again once the pane has its width.
      await page.waitForFunction(() => {
        const body = document.querySelector('#timeline .timeline-body');
        return document.querySelector('#timeline .timeline-ruler').getBoundingClientRect().width >= body.clientWidth - 200;
      }, null, { timeout: 5000 }).catch(() => {});
      const seen = await page.evaluate(() => {
        const root = document.scrollingElement;
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const area = box('#workspace-canvas');
        const tools = box('#canvas-tools');
        const frame = box('#canvas-frame');
        const body = document.querySelector('#timeline .timeline-body');
        return {
          scroll: [root.scrollWidth - root.clientWidth, root.scrollHeight - root.clientHeight],
          bottom: box('#editor-status').bottom,
          frameGap: [area.bottom - frame.bottom, frame.top - tools.bottom, area.width - frame.width],
          lanes: box('#timeline .timeline-ruler').width - (body.clientWidth - document.querySelector('#timeline .timeline-heads').offsetWidth),
        };
      });
      const at = `${width} × ${height}`;
      assert.deepEqual(seen.scroll, [0, 0], at);
      assert.ok(Math.abs(seen.bottom - height) <= 0.5, `${at}: the status line ends the window at ${seen.bottom}`);
      for (const gap of seen.frameGap) assert.ok(gap >= 0 && gap <= 2, `${at}: ${JSON.stringify(seen.frameGap)}`);
      assert.ok(seen.lanes >= 0, `${at}: the lanes stop ${-seen.lanes} px short`);
    } finally {
      await page.close();
    }
  }
});

test("the document's name shows once, and the title marks unsaved changes", async () => {
  const page = await open();
  try {
    await page.waitForFunction(() => document.title === 'Two.kesmo - Kesmo Studio');
    const visible = await page.evaluate(() => document.body.innerText);
    assert.equal(visible.split('Two').length - 1, 1, visible);
    assert.equal(await page.locator('.document-tab [role="tab"]').textContent(), 'Two');
    await page.evaluate((info) => {
      window.tabs[0].modified = true;
      window.shown = { ...info, undo: true, undo_name: 'New Scene', state_sequence: 2 };
      window.refreshEditor();
    }, state);
    await page.waitForFunction(() => document.title === '*Two.kesmo - Kesmo Studio');
    assert.equal(await page.locator('.document-tab [role="tab"]').textContent(), 'Two*');
    // The tab and its close button share one box; the button is the
    // pointer's, and keys reach Close through the tab's menu.
    const [tabBox, closeBox, groupBox] = await page.evaluate(() => ['[role="tab"]', '.tab-close', ''].map((inner) => {
      const r = document.querySelector(`.document-tab ${inner}`.trim()).getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom];
    }));
    assert.ok(closeBox[0] >= tabBox[2] && closeBox[2] <= groupBox[2] && closeBox[1] >= groupBox[1] && closeBox[3] <= groupBox[3], JSON.stringify([tabBox, closeBox, groupBox]));
    await page.focus('.document-tab [role="tab"]');
    await page.keyboard.press('Shift+F10');
    const close = page.locator('.popup-menu [role^="menuitem"]', { hasText: /^Close(?! All)/ });
    await close.waitFor();
    await close.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'document_tab_action'));
    assert.deepEqual(await page.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'document_tab_action')), [['document_tab_action', { label: 'editor-1', action: 'close' }]]);
  } finally {
    await page.close();
  }
});

test('the document window passes the WCAG 2.1 A and AA rules in both themes', async () => {
  for (const theme of ['Dark', 'Royal Blue']) {
    const page = await open({ theme });
    try {
      await page.addScriptTag({ url: '/axe.min.js' });
      assert.deepEqual(await page.evaluate(axeViolations), [], theme);
    } finally {
      await page.close();
    }
  }
});
