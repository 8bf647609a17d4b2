// The document page's Scenes pane in Chromium with a recording native door
// and a stand-in stage whose thumbnail page reports having drawn when the
// test lets it: reordering by drag, the properties form, keys and the
// context menu, thumbnails on the page's clock, refusals, document text
// kept as text, and the WCAG rules in both themes.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { axeScript, axeViolations } from './menu_walk.mjs';
import { openPages, origin, recordingNative, watchPage } from './page_browser.mjs';
import { routeStageStub, stageOrigin } from './stage_stub.mjs';
import { themedSettings } from './themed_settings.mjs';

const token = '0123456789abcdef0123456789abcdef';
const canvasUrl = `${stageOrigin}/${token}/index.html`;

// What the stand-in thumbnail page was asked for, and the scenes whose
// pages hold their report until a test lets them.
const thumbnails = { loads: [], held: new Set() };
const thumbnailHtml = (report) => `<!doctype html><html><head><title>Thumbnail</title><script src="/${token}/thumb-stub.js?report=${report}"></script></head><body></body></html>`;
const thumbnailScript = `
  const report = new URL(document.currentScript.src).searchParams.get('report') === '1';
  const scene = Number(location.hash.slice(1));
  window.drawn = () => parent.postMessage({ thumbnailDrawn: { scene, width: 160, height: 120 } }, '*');
  if (report) window.drawn();`;

let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative, '/axe.min.js': ['text/javascript', axeScript] });
  await routeStageStub(browser.context);
  await browser.context.route(`${stageOrigin}/${token}/thumb*`, (route) => {
    const url = new URL(route.request().url());
    const headers = { 'Content-Security-Policy': "default-src 'self'; script-src 'self'" };
    if (url.pathname.endsWith('/thumb-stub.js')) return route.fulfill({ status: 200, headers: { ...headers, 'Content-Type': 'text/javascript' }, body: thumbnailScript });
    const scene = Number(url.hash.slice(1) || NaN);
    thumbnails.loads.push({ revision: url.searchParams.get('revision'), query: url.search });
    return route.fulfill({ status: 200, headers: { ...headers, 'Content-Type': 'text/html' }, body: thumbnailHtml(thumbnails.held.has(scene) ? 0 : 1) });
  });
});
after(async () => browser.close());

const settings = (extra = {}) => ({
  width: 800, height: 600, unit_w: 0, unit_h: 0, overflow: 0, auto_advance: false, aspect_ratio_locked: false, class_name: null,
  perspective_x: 50, perspective_y: 50, perspective_z: 1200, transition: 0, transition_ms: 0, easing: 0, direction: 0, overrides: [], ...extra,
});
const scene = (id, name = `Scene ${id}`, extra = {}) => ({ id, name, timeline: 1, has_events: false, settings: settings(extra), tree: [], elements: {} });

// Four scenes, the first current and selected.
const base = (extra = {}) => ({
  document: '1', label: 'editor-1', filename: 'Scenes.kesmo', editable: true, scene: 1, scene_selection: [1], time: 0, playing: false,
  state_sequence: 1, document_revision: 1, canvas_revision: 1, canvas_url: null, selection: [], undo: false, redo: false, workspace_instance: 'run-1',
  can_paste_scenes: false, scene_keyframes: {}, scene_playheads: {}, auto_key: false,
  scenes: [1, 2, 3, 4].map((id) => scene(id)), across_scene: { id: 100, name: 'Across', tree: [], elements: {} }, timelines: [],
  ...extra,
});

// A document window answering `editor_info` with window.shownState (or
// `info`), select_time with that state's selection changed, and the rest
// through window.reply or null.
async function open({ info = base(), theme = 'Dark', size = { width: 1200, height: 800 }, clock = false, grid = false } = {}) {
  const tab = await browser.context.newPage();
  const watch = await watchPage(tab, [origin, stageOrigin]);
  // The toolbar grip's and the question boxes' drawings are missing from
  // the build's icons (a known gap outside this pane): their 404s alone are
  // set aside.
  const missing = [];
  tab.on('response', (response) => {
    if (response.status() === 404) missing.push(new URL(response.url()).pathname);
  });
  await tab.setViewportSize(size);
  if (clock) await tab.clock.install({ time: 0 });
  await tab.addInitScript(([answers, shown, inGrid]) => {
    localStorage.removeItem('kesmo.workspace.v1');
    localStorage.setItem('kesmo.sceneThumbnails.grid', String(inGrid));
    window.shownState = shown;
    window.kesmoAnswer = (name, args) => {
      if (name === 'interface_settings') return Promise.resolve({ ...answers, shared_editor_profile: false });
      const reply = window.reply?.(name, args);
      if (reply !== undefined) return Promise.resolve(reply);
      if (name === 'editor_info') return Promise.resolve(window.shownState);
      if (name === 'select_time') {
        const sequence = window.shownState.state_sequence + 1;
        const ids = args.sceneSelection ?? [args.scene];
        window.shownState = { ...window.shownState, scene: ids.length ? ids[0] : window.shownState.scene, scene_selection: ids, selection: [], state_sequence: sequence };
        return Promise.resolve(window.shownState);
      }
      return Promise.resolve(null);
    };
  }, [themedSettings(theme), info, grid]);
  await tab.goto(`${origin}/editor/index.html`);
  await tab.evaluate(() => window.openEditor('1', 'token-1'));
  await tab.waitForFunction(() => window.kesmoWorkspace?.ready && document.querySelectorAll('#scene-list .scene-item').length > 0);
  tab.problems = () => {
    const grip = missing.filter((path) => /^\/shared\/icons\/(hmovetoolbar|product-warning|product-information|project-question)(@2x)?\.png$/.test(path)).length;
    let skipped = 0;
    const rest = watch.problems().filter((text) => !(text.includes('status of 404') && skipped++ < grip));
    return rest.length ? [...rest, ...missing.map((path) => `404: ${path}`)] : rest;
  };
  return tab;
}
const calls = (tab, name) => tab.evaluate((wanted) => window.kesmoCalls.filter(([call]) => call === wanted).map(([, args]) => args), name);
const shownOrder = (tab) => tab.evaluate(() => [...document.querySelectorAll('#scene-list .scene-item')]
  .sort((a, b) => Number(a.style.order) - Number(b.style.order)).map((item) => [Number(item.dataset.scene), item.querySelector('.scene-number').textContent]));
const selectedIds = (tab) => tab.evaluate(() => [...document.querySelectorAll('#scene-list .scene-item[aria-selected=true]')].map((item) => Number(item.dataset.scene)));
const centre = async (tab, id) => {
  const box = await tab.locator(`#scene-item-${id}`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
};

test('the second of four dropped on the fourth\'s right half moves to index 3 with the old order; 8 px is a click, 9 px a drag', async () => {
  const tab = await open();
  // The answer waits, so the new order shows before it.
  await tab.evaluate(() => {
    window.reply = (name, args) => {
      if (name !== 'layout_command') return undefined;
      return new Promise((resolve) => {
        window.finishMove = () => {
          const scenes = window.shownState.scenes;
          const moved = scenes.find((s) => s.id === args.args.scene_ids[0]);
          const rest = scenes.filter((s) => s !== moved);
          rest.splice(args.args.changes.index, 0, moved);
          window.shownState = { ...window.shownState, scenes: rest, state_sequence: window.shownState.state_sequence + 1 };
          resolve({});
        };
      });
    };
  });
  const second = await centre(tab, 2);
  const fourth = await centre(tab, 4);
  // 8 px down is a click: the scene is selected, nothing moves.
  await tab.mouse.move(second.x, second.y);
  await tab.mouse.down();
  await tab.mouse.move(second.x, second.y + 8);
  await tab.mouse.up();
  await tab.waitForFunction(() => window.shownState.scene_selection[0] === 2);
  assert.deepEqual(await calls(tab, 'layout_command'), []);
  assert.deepEqual(await selectedIds(tab), [2]);
  // 9 px starts a drag; the drop on the fourth's right half sends index 3.
  await tab.mouse.move(second.x, second.y);
  await tab.mouse.down();
  await tab.mouse.move(second.x, second.y + 9);
  await tab.mouse.move(fourth.box.x + fourth.box.width * 0.75, fourth.y, { steps: 4 });
  await tab.mouse.up();
  await tab.waitForFunction(() => typeof window.finishMove === 'function');
  assert.deepEqual((await calls(tab, 'layout_command')).map((c) => c.args), [{ scene_ids: [2], changes: { index: 3 }, scene_order: [1, 2, 3, 4] }]);
  assert.deepEqual(await shownOrder(tab), [[1, '1'], [3, '2'], [4, '3'], [2, '4']], 'the new order shows at once');
  await tab.evaluate(() => window.finishMove());
  await tab.waitForFunction(() => document.activeElement?.id === 'scene-item-2');
  assert.deepEqual(await shownOrder(tab), [[1, '1'], [3, '2'], [4, '3'], [2, '4']]);
  // No frame was made again: the items are those of the first drawing.
  assert.equal(await tab.locator('#scene-list .scene-item').count(), 4);
  assert.deepEqual(tab.problems(), []);
  await tab.close();
});

const field = (tab, key) => tab.locator(`#scene-field-${key}`);
const fieldState = (tab, key) => field(tab, key).evaluate((box) => [box.value, box.disabled]);

test('the form: a taken name asks and restores, mixed units blank Width, Direction only for Push, a non-finite number is put back', async () => {
  const scenes = [scene(1, 'Intro', { transition: 2 }), scene(2, 'Middle', { transition: 2, unit_w: 1, width: 50 }), scene(3, 'End', { transition: 1 }), scene(4)];
  const tab = await open({ info: base({ scenes }) });
  await tab.evaluate(() => {
    window.kesmoRejections['layout_command update_scene_properties'] = 'The scene name already exists.\nPlease enter another name.';
  });
  assert.deepEqual(await fieldState(tab, 'name'), ['Intro', false]);
  await field(tab, 'name').fill('  End  ');
  await field(tab, 'name').press('Enter');
  const question = tab.locator('dialog.file-question[open]');
  await question.waitFor();
  assert.match(await question.textContent(), /The scene name already exists\.Please enter another name\./);
  assert.deepEqual((await calls(tab, 'layout_command')).map((c) => c.args), [{ scene_id: 1, timeline_id: 1, time_ms: 0, auto_key: false, scene_ids: [1], changes: { name: 'End' } }]);
  await tab.keyboard.press('Enter');
  await question.waitFor({ state: 'detached' }).catch(() => question.waitFor({ state: 'hidden' }));
  await tab.waitForFunction(() => document.activeElement?.id === 'scene-field-name');
  assert.deepEqual(await fieldState(tab, 'name'), ['Intro', false]);
  // Blanks and the same name send nothing.
  for (const text of ['   ', ' Intro ']) {
    await field(tab, 'name').fill(text);
    await field(tab, 'name').press('Enter');
  }
  assert.equal((await calls(tab, 'layout_command')).length, 1);
  assert.deepEqual(await fieldState(tab, 'name'), ['Intro', false]);
  // Direction is open while every selected scene pushes.
  assert.deepEqual(await fieldState(tab, 'direction'), ['0', false]);

  // A non-finite width is put back with its tip; nothing is sent.
  await field(tab, 'width').fill('1e999');
  await field(tab, 'width').press('Enter');
  await tab.locator('.ks-validation').waitFor();
  assert.deepEqual(await fieldState(tab, 'width'), ['800', false]);
  assert.equal((await calls(tab, 'layout_command')).length, 1);

  // Intro and Middle: widths in px and percent; both push.
  await tab.click('#scene-item-2', { modifiers: ['Control'] });
  await tab.waitForFunction(() => window.shownState.scene_selection.length === 2);
  await tab.waitForFunction(() => document.getElementById('scene-field-name').disabled);
  assert.deepEqual(await fieldState(tab, 'width'), ['', true]);
  assert.deepEqual(await fieldState(tab, 'height'), ['600', false]);
  assert.deepEqual(await fieldState(tab, 'direction'), ['0', false]);
  assert.equal(await field(tab, 'height').evaluate((box) => box.step), '0.1');
  // With End (a fade) as well, Direction is blank and disabled.
  await tab.click('#scene-item-3', { modifiers: ['Control'] });
  await tab.waitForFunction(() => document.getElementById('scene-field-direction').disabled);
  assert.deepEqual(await fieldState(tab, 'direction'), ['', true]);
  assert.deepEqual(tab.problems(), []);
  await tab.close();
});
