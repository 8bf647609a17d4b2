// The effect dialog's options section on the document page in Chromium: the
// fields an effect fills and the changes they give back, the enabling
// rules and validation, the preview frame and its channel to a stand-in
// stage, the artwork cells laid out from the catalogue, keyboard use and
// accessibility in both themes.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openPages, origin, recordingNative, watchPage } from './page_browser.mjs';
import { axeScript, axeViolations } from './menu_walk.mjs';
import { themed } from './menu_pages.mjs';
import { postFromStage, routeStageStub, stageOrigin, stagePosts, stageUrl } from './stage_stub.mjs';
import { serveStage } from '../../runtime/support/stage_page.mjs';

const state = {
  document: '1', label: 'editor-1', filename: 'Effects.kesmo', editable: true, scene: 1, scene_selection: [1], time: 0, state_sequence: 1, canvas_revision: 1,
  scenes: [{ id: 1, name: 'Intro', duration: 2000, tree: [] }], across_scene: { id: -1, tree: [] }, selection: [],
  timelines: [{ timeline_id: 1, name: 'Main Timeline', is_current: true, is_main: true, effective_duration_ms: 2000, track_view: { tracks: [] } }],
};

let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative, '/axe.min.js': ['text/javascript', axeScript] });
  await routeStageStub(browser.context);
});
after(async () => browser.close());

// The document page with a stand-in for the effect dialog: the section's
// host and the dialog's error line.
async function open({ theme = 'Dark', stages = [stageOrigin] } = {}) {
  const tab = await browser.context.newPage();
  const watch = await watchPage(tab, [origin, ...stages]);
  await tab.addInitScript(([shown, given]) => {
    // (Not in the stage's frame.)
    if (window !== window.top) return;
    localStorage.clear();
    window.kesmoAnswer = async (name) => {
      if (name === 'interface_settings') return given;
      return ['editor_info', 'select_time'].includes(name) ? shown : null;
    };
  }, [state, themed(theme)]);
  await tab.goto(`${origin}/editor/index.html`);
  await tab.evaluate(async () => {
    await window.openEditor('1', 'token-1');
    const dialog = document.createElement('dialog');
    dialog.id = 'timeline-dialog';
    dialog.setAttribute('aria-label', 'Effects');
    const section = document.createElement('section');
    section.id = 'timeline-effect-options';
    section.setAttribute('aria-label', 'Effect Options');
    const line = document.createElement('p');
    line.id = 'timeline-dialog-error';
    line.setAttribute('role', 'alert');
    dialog.append(section, line);
    document.body.append(dialog);
    dialog.showModal();
  });
  return { tab, watch };
}

const shown = (tab) => tab.evaluate(() => {
  const root = document.getElementById('effect-option-fields');
  const field = (name) => root.querySelector(`[name="${name}"]`);
  const off = (name) => field(name).disabled || field(name).closest('fieldset').disabled;
  return {
    easing: field('easing').selectedOptions[0]?.textContent,
    delay: field('text_delay').value,
    unit: document.getElementById('effect-option-text_delay-unit').textContent,
    position: field('text_position').closest('[hidden]') ? 'hidden' : off('text_position') ? 'off' : 'on',
    text: ['text_delay', 'text_direction', 'delay_easing_type', 'animate_element'].map((name) => (off(name) ? 'off' : 'on')).join(' '),
    switches: ['auto_orient', 'auto_morph'].filter((name) => !field(name).closest('[hidden]')).join(' '),
  };
});
const values = (tab) => tab.evaluate(() => {
  try {
    return window.kesmoEffectOptions.values();
  } catch (error) {
    return { thrown: error.message };
  }
});
const show = (tab, effect, duration) => tab.evaluate(([e, d]) => window.kesmoEffectOptions.show(e, true, d), [effect, duration]);

const letters = { text_animation: 'by_letter', text_direction: 'from_end', delay_easing_type: 'out_quad', animate_element: true, text_position: 0, text_delay: 500 };

test('an effect fills the section and gives back its changes', async () => {
  const { tab, watch } = await open();
  // [name, effect, duration, shown, changes]
  const rows = [
    ['an instantaneous effect shows its delay in seconds', { supports_text: true, options: letters, easing: 'in_out_quad' }, 0,
      { easing: 'InOutQuad', delay: '0.5', unit: 'seconds between letters', position: 'hidden', text: 'on on on on', switches: '' },
      { easing: 'in_out_quad', options: letters }],
    ['a timed effect shows it in percent, by words', { supports_text: true, options: { ...letters, text_animation: 'by_word', text_delay: 5 } }, 1000,
      { easing: 'Mixed', delay: '5', unit: '% between words', position: 'hidden', text: 'on on on on', switches: '' },
      { options: { ...letters, text_animation: 'by_word', text_delay: 5 } }],
    ['an instantaneous effect by words', { supports_text: true, options: { ...letters, text_animation: 'by_word', text_delay: 250 } }, 0,
      { easing: 'Mixed', delay: '0.25', unit: 'seconds between words', position: 'hidden', text: 'on on on on', switches: '' },
      { options: { ...letters, text_animation: 'by_word', text_delay: 250 } }],
    ['an effect without text gives no options', { supports_text: false, options: letters, easing: 'linear' }, 0,
      { easing: 'Linear', delay: '0.5', unit: 'seconds between letters', position: 'hidden', text: 'off off off off', switches: '' },
      { easing: 'linear' }],
    ['no text animation: the defaults, the text fields off', { supports_text: true }, 500,
      { easing: 'Mixed', delay: '0', unit: '% between letters', position: 'hidden', text: 'off off off off', switches: '' },
      { options: { text_animation: 'none', animate_element: false, text_direction: 'from_start', text_position: 0, delay_easing_type: 'linear', text_delay: 0 } }],
    ['a start position for a positioned direction', { supports_text: true, options: { ...letters, text_direction: 'to_position', text_position: 40 } }, 800,
      { easing: 'Mixed', delay: '500', unit: '% between letters', position: 'on', text: 'on on on on', switches: '' },
      { options: { ...letters, text_direction: 'to_position', text_position: 40 } }],
    ['motion-path switches follow the animated properties', { properties: ['motion_path', 'opacity'], auto_orient: true, auto_morph: true }, 500,
      { easing: 'Mixed', delay: '0', unit: '% between letters', position: 'hidden', text: 'off off off off', switches: 'auto_orient' },
      { auto_orient: true }],
    ['and the morphing switch a path', { properties: ['path', 'motion_path'], auto_orient: false, auto_morph: true }, 500,
      { easing: 'Mixed', delay: '0', unit: '% between letters', position: 'hidden', text: 'off off off off', switches: 'auto_orient auto_morph' },
      { auto_orient: false, auto_morph: true }],
    ['names the page does not know fall back to the defaults', { supports_text: true, easing: 'wobble', options: { text_animation: '<img src=x onerror="window.pwned=1">', text_direction: 'sideways', delay_easing_type: 'nope', text_delay: 'x' } }, 500,
      { easing: 'Mixed', delay: '0', unit: '% between letters', position: 'hidden', text: 'off off off off', switches: '' },
      { options: { text_animation: 'none', animate_element: false, text_direction: 'from_start', text_position: 0, delay_easing_type: 'linear', text_delay: 0 } }],
    ['no effect at all', undefined, 500,
      { easing: 'Mixed', delay: '0', unit: '% between letters', position: 'hidden', text: 'off off off off', switches: '' },
      {}],
  ];
  for (const [name, effect, duration, look, changes] of rows) {
    await show(tab, effect, duration);
    assert.deepEqual(await shown(tab), look, name);
    assert.deepEqual(await values(tab), changes, name);
  }
  // A delay typed in seconds comes back in whole milliseconds.
  await show(tab, { supports_text: true, options: letters }, 0);
  await tab.fill('[name="text_delay"]', '1.1');
  assert.equal((await values(tab)).options.text_delay, 1100);
  // Choosing "Mixed" again leaves the easing out.
  await show(tab, { supports_text: true, options: letters, easing: 'out_bounce' }, 0);
  await tab.selectOption('[name="easing"]', '');
  assert.equal('easing' in (await values(tab)), false);
  // The easings in code order, after "Mixed".
  const easings = await tab.evaluate(() => [...document.querySelector('[name="easing"]').options].map((o) => [o.value, o.textContent]));
  assert.equal(easings.length, 42);
  assert.deepEqual(easings.slice(0, 6), [['', 'Mixed'], ['linear', 'Linear'], ['in_quad', 'InQuad'], ['out_quad', 'OutQuad'], ['in_out_quad', 'InOutQuad'], ['out_in_quad', 'OutInQuad']]);
  assert.deepEqual(easings.at(-1), ['out_in_bounce', 'OutInBounce']);
  assert.equal(await tab.evaluate(() => window.pwned), undefined);
  assert.deepEqual(watch.problems(), []);
  await tab.close();
});

test('the text fields follow the text animation and direction; invalid numbers refuse the changes', async () => {
  const { tab, watch } = await open();
  await show(tab, { supports_text: true }, 1000);
  await tab.selectOption('[name="text_animation"]', 'by_word');
  assert.deepEqual(await shown(tab), { easing: 'Mixed', delay: '0', unit: '% between words', position: 'hidden', text: 'on on on on', switches: '' });
  await tab.selectOption('[name="text_direction"]', 'from_position');
  assert.equal((await shown(tab)).position, 'on');
  // [field, typed, message]
  const refusals = [
    ['text_delay', '', 'Enter a value.'],
    ['text_delay', '1001', 'Enter a number from 0 to 1,000.'],
    ['text_delay', '-1', 'Enter a number from 0 to 1,000.'],
    ['text_position', '101', 'Enter a number from 0 to 100.'],
    ['text_position', '12.5', 'Enter a number from 0 to 100.'],
  ];
  for (const [name, typed, message] of refusals) {
    await show(tab, { supports_text: true, options: { ...letters, text_direction: 'from_position' } }, 1000);
    await tab.fill(`[name="${name}"]`, typed);
    assert.deepEqual(await values(tab), { thrown: message }, `${name} "${typed}"`);
  }
  // A field that is off is not checked: it keeps what it showed.
  await show(tab, { supports_text: true, options: { ...letters, text_direction: 'from_position', text_position: 30 } }, 1000);
  await tab.fill('[name="text_position"]', '500');
  await tab.selectOption('[name="text_direction"]', 'random');
  assert.equal((await values(tab)).options.text_position, 30);
  await tab.fill('[name="text_delay"]', '');
  await tab.selectOption('[name="text_animation"]', 'none');
  assert.equal((await shown(tab)).text, 'off off off off');
  assert.equal((await values(tab)).options.text_delay, 500);
  // The labels of both groups share the widest one's width.
  const widths = await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
    const host = document.getElementById('timeline-effect-options');
    const labels = [...host.querySelectorAll('#effect-timing-options .effect-option-row:not(.effect-option-check) > label, #effect-text-options .effect-option-row:not(.effect-option-check) > label')]
      .filter((label) => !label.closest('[hidden]'));
    resolve({ variable: host.style.getPropertyValue('--effect-label-width'), widths: labels.map((label) => label.getBoundingClientRect().width) });
  }))));
  assert.match(widths.variable, /^\d+px$/);
  assert.ok(widths.widths.every((width) => width === parseInt(widths.variable, 10)), JSON.stringify(widths));
  assert.deepEqual(watch.problems(), []);
  await tab.close();
});

test('every field is reached and changed by keyboard', async () => {
  const { tab, watch } = await open();
  await show(tab, { supports_text: true, properties: ['motion_path', 'path'], options: { ...letters, text_direction: 'from_position' } }, 1000);
  await tab.focus('[name="easing"]');
  const reached = [];
  for (let step = 0; step < 10; step += 1) {
    reached.push(await tab.evaluate(() => document.activeElement.name));
    await tab.keyboard.press('Tab');
  }
  assert.deepEqual(reached.slice(0, 9), ['easing', 'text_animation', 'animate_element', 'text_direction', 'text_position', 'text_delay', 'delay_easing_type', 'auto_orient', 'auto_morph']);
  await tab.focus('[name="easing"]');
  await tab.keyboard.press('ArrowDown');
  await tab.focus('[name="text_animation"]');
  await tab.keyboard.press('ArrowDown');
  await tab.focus('[name="animate_element"]');
  await tab.keyboard.press('Space');
  await tab.focus('[name="text_delay"]');
  await tab.keyboard.press('ArrowUp');
  await tab.focus('[name="auto_orient"]');
  await tab.keyboard.press('Space');
  const changes = await values(tab);
  assert.equal(changes.easing, 'linear');
  assert.equal(changes.options.text_animation, 'by_word');
  assert.equal(changes.options.animate_element, false);
  assert.equal(changes.options.text_delay, 501);
  assert.equal(changes.auto_orient, true);
  assert.equal(await tab.evaluate(() => document.getElementById('effect-option-text_delay-unit').textContent), '% between words');
  assert.deepEqual(watch.problems(), []);
  await tab.close();
});

// Starts a preview whose load waits for window.answer[n](answer).
const startPreview = (tab, n) => tab.evaluate((number) => {
  window.answers ??= {};
  window.outcomes ??= {};
  const load = () => new Promise((resolve, reject) => (window.answers[number] = { resolve, reject }));
  window.kesmoEffectOptions.preview(load).then(() => (window.outcomes[number] = 'ok'), (error) => (window.outcomes[number] = error.message));
}, n);
const answer = (tab, n, value) => tab.evaluate(([number, given]) => window.answers[number].resolve(given), [n, value]);
const outcome = (tab, n) => tab.waitForFunction((number) => window.outcomes?.[number], n).then((handle) => handle.jsonValue());
const stageLook = (tab) => tab.evaluate(() => {
  const stage = document.querySelector('#timeline-effect-options .effect-preview-stage');
  return { hidden: stage.hidden, state: stage.dataset.state ?? null, frames: [...stage.querySelectorAll('iframe')].map((f) => [f.getAttribute('src'), f.hidden, f.title, f.getAttribute('sandbox')]) };
});

test('a preview frames the stage, hands it the scene and follows its answers', async () => {
  const { tab, watch } = await open();
  await show(tab, { supports_text: true }, 1000);
  await startPreview(tab, 1);
  await answer(tab, 1, { url: `${stageUrl}?p=1`, scene: { scene: { id: 7 } } });
  await outcome(tab, 1);
  await tab.waitForFunction(() => document.querySelector('.effect-preview-stage')?.dataset.state === 'playing');
  assert.deepEqual(await stageLook(tab), { hidden: false, state: 'playing', frames: [[`${stageUrl}?p=1`, false, 'Preview Effect', 'allow-scripts allow-same-origin']] });
  await tab.waitForFunction(async () => true);
  const posts = async () => {
    for (;;) {
      const got = await stagePosts(tab);
      if (got.length > 0) return got;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  };
  assert.deepEqual(await posts(), [{ effectPreview: { scene: { id: 7 } } }]);
  await postFromStage(tab, { effectPreviewDone: true });
  await tab.waitForFunction(() => document.querySelector('.effect-preview-stage').dataset.state === 'done');
  // The last picture stays until the preview is stopped.
  assert.equal((await stageLook(tab)).frames.length, 1);
  await tab.evaluate(() => window.kesmoEffectOptions.stop());
  assert.deepEqual(await stageLook(tab), { hidden: true, state: null, frames: [] });

  // A stage error is shown as text in the dialog's error line and ends it.
  const markup = '<img src=x onerror="window.pwned=1">';
  await startPreview(tab, 2);
  await answer(tab, 2, { url: stageUrl, scene: {} });
  await tab.waitForFunction(() => document.querySelector('.effect-preview-stage').dataset.state === 'playing');
  await postFromStage(tab, { error: markup });
  await tab.waitForFunction(() => document.getElementById('timeline-dialog-error').textContent !== '');
  assert.equal(await tab.evaluate(() => document.getElementById('timeline-dialog-error').textContent), markup);
  assert.equal(await tab.evaluate(() => document.querySelectorAll('#timeline-dialog-error *').length), 0);
  assert.deepEqual(await stageLook(tab), { hidden: true, state: null, frames: [] });
  assert.equal(await tab.evaluate(() => window.pwned), undefined);
  assert.deepEqual(watch.problems(), []);
  await tab.close();
});

test('only the stage server\'s own address is framed; a failed load stops the preview', async () => {
  const { tab } = await open();
  await show(tab, { supports_text: true }, 1000);
  const places = ['http://localhost:9/index.html', 'https://127.0.0.1/index.html', 'http://127.0.0.2/index.html', `${origin}/editor/index.html`, 'kesmo://pages/index.html', '/index.html', 'http://user@127.0.0.1:9/index.html'];
  for (const [n, url] of places.entries()) {
    await startPreview(tab, n);
    await answer(tab, n, { url, scene: {} });
    assert.equal(await outcome(tab, n), 'Invalid Canvas origin', url);
    assert.deepEqual(await stageLook(tab), { hidden: true, state: null, frames: [] }, url);
  }
  await startPreview(tab, 'failing');
  await tab.evaluate(() => window.answers.failing.reject(new Error('Unknown preset animation')));
  assert.equal(await outcome(tab, 'failing'), 'Unknown preset animation');
  assert.deepEqual(await stageLook(tab), { hidden: true, state: null, frames: [] });
  await tab.close();
});

test('of previews started quickly only the last is shown; a held stop keeps the picture', async () => {
  const { tab, watch } = await open();
  await show(tab, { supports_text: true }, 1000);
  const framed = [];
  tab.on('request', (request) => {
    if (request.url().startsWith(stageUrl)) framed.push(request.url());
  });
  for (const n of [1, 2, 3]) await startPreview(tab, n);
  // Answers in another order than asked: the older two are dropped, never
  // framed.
  for (const n of [3, 1, 2]) await answer(tab, n, { url: `${stageUrl}?p=${n}`, scene: { n } });
  for (const n of [1, 2, 3]) await outcome(tab, n);
  await tab.waitForFunction(() => document.querySelector('.effect-preview-stage').dataset.state === 'playing');
  assert.deepEqual((await stageLook(tab)).frames.map(([src]) => src), [`${stageUrl}?p=3`]);
  assert.deepEqual(framed, [`${stageUrl}?p=3`]);
  // The next effect's preview: the first picture stays while the next loads.
  const held = await tab.evaluate(() => window.kesmoEffectOptions.hold(async () => {
    window.kesmoEffectOptions.stop();
    const stage = document.querySelector('.effect-preview-stage');
    return [stage.hidden, stage.querySelectorAll('iframe').length];
  }));
  assert.deepEqual(held, [false, 1]);
  // The stopped preview's channel is closed: its stage is not heard.
  await postFromStage(tab, { effectPreviewDone: true });
  await startPreview(tab, 4);
  await answer(tab, 4, { url: `${stageUrl}?p=4`, scene: { n: 4 } });
  await tab.waitForFunction(() => [...document.querySelectorAll('.effect-preview-stage iframe')].every((f) => f.src.endsWith('p=4')));
  assert.deepEqual(await stageLook(tab), { hidden: false, state: 'playing', frames: [[`${stageUrl}?p=4`, false, 'Preview Effect', 'allow-scripts allow-same-origin']] });
  // While the next one loads, the shown picture stays and the new frame waits hidden.
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await tab.route(`${stageUrl}?p=5`, async (route) => {
    await released;
    await route.fallback();
  });
  await startPreview(tab, 5);
  await answer(tab, 5, { url: `${stageUrl}?p=5`, scene: { n: 5 } });
  await outcome(tab, 5);
  assert.deepEqual((await stageLook(tab)).frames.map(([src, hidden]) => [src, hidden]), [[`${stageUrl}?p=4`, false], [`${stageUrl}?p=5`, true]]);
  release();
  await tab.waitForFunction(() => document.querySelectorAll('.effect-preview-stage iframe').length === 1);
  assert.deepEqual((await stageLook(tab)).frames.map(([src, hidden]) => [src, hidden]), [[`${stageUrl}?p=5`, false]]);
  assert.deepEqual(watch.problems(), []);
  await tab.close();
});

test('the real stage page plays the preview, and its refusal reaches the error line', async () => {
  // A scene of 200 ms with nothing in it, and one the stage cannot draw.
  const entry = { scene: { id: 1, elems: [], timelines: [{ id: 1, n: 'Main', dur: 200, anims: [] }] }, acrossScene: null, resources: [], localFonts: [], outputCss: '', containerW: 400, containerH: 300 };
  const served = await serveStage([entry], { policy: true });
  const { tab, watch } = await open({ stages: [served.stageOrigin] });
  // Chromium keeps a page of a public origin from framing a loopback
  // address; the application's pages are not on one. The stage's answers
  // are relayed as they are, with their headers.
  await tab.route(`${served.stageOrigin}/**`, async (route) => route.fulfill({ response: await route.fetch() }));
  try {
    await show(tab, { supports_text: true }, 1000);
    for (const [name, scene, state, error] of [
      ['a scene it draws', entry, 'done', ''],
      ['a scene without a timeline', { ...entry, scene: { ...entry.scene, timelines: [] } }, null, 'The effect preview cannot be shown'],
    ]) {
      await tab.evaluate(() => (document.getElementById('timeline-dialog-error').textContent = ''));
      await tab.evaluate(([url, given]) => window.kesmoEffectOptions.preview(async () => ({ url, scene: given })), [`${served.stageOrigin}/index.html`, scene]);
      await tab.waitForFunction(([wanted, text]) => (document.querySelector('.effect-preview-stage').dataset.state ?? null) === wanted && document.getElementById('timeline-dialog-error').textContent === text, [state, error]);
      assert.equal((await stageLook(tab)).frames.length, state ? 1 : 0, name);
    }
    assert.ok(served.state.requests.includes('index.html'));
    assert.deepEqual(watch.problems(), []);
  } finally {
    await tab.close();
    await served.close();
  }
});

// The built cells, checked against the catalogue itself.
test('the artwork cells follow the catalogue; unknown keys and a missing file draw cell [0, 0]', async () => {
  const built = process.env.KESMO_PAGE_ICONS;
  assert.ok(built, 'KESMO_PAGE_ICONS names the built page files (run the test through CTest)');
  const cells = JSON.parse(readFileSync(path.join(built, 'editor', 'preset-effects.json'), 'utf8'));
  const catalogue = JSON.parse(readFileSync(new URL('../../../src/project/data/preset_catalog.json', import.meta.url), 'utf8'));
  const cell = (key) => (cells[key][0] / 32) + 10 * (cells[key][1] / 32);
  assert.equal(Object.keys(cells).length, 104);
  assert.equal(new Set(Object.values(cells).map(String)).size, 99);
  assert.deepEqual(cells.custom, [0, 0]);
  assert.deepEqual([cells.Entrance, cells['Entrance/Appear']], [[32, 0], [32, 0]]);
  assert.equal(cell('Motion Paths'), 40);
  assert.equal(cell('Motion Paths/6 Point Star'), 40);
  assert.deepEqual(cells['Emphasis/Saturate'], cells['Emphasis/Invert Color']);
  // Every catalogue effect has a cell; one cell per artwork name, numbered
  // in order of first appearance.
  const byName = new Map();
  for (const category of catalogue.presets) {
    for (const [key, bitmap] of [[category.category, category.bitmap], ...category.effects.map((e) => [`${category.category}/${e.name}`, e.bitmap])]) {
      assert.ok(key in cells, key);
      if (!byName.has(bitmap)) {
        assert.equal(cell(key), byName.size + 1, key);
        byName.set(bitmap, cell(key));
      }
      assert.equal(cell(key), byName.get(bitmap), key);
    }
  }
  assert.equal(byName.get('emphasis_invert_color'), cell('Emphasis/Saturate'));

  // [name, how the file is answered, key → cell]
  const rows = [
    ['the built file', null, { 'Entrance/Fade': [64, 0], 'Motion Paths': [0, 128], 'Exit/Pop': cells['Exit/Pop'], 'My Effects/Sparkle': [0, 0], custom: [0, 0], toString: [0, 0] }],
    ['a missing file', { status: 404, body: '' }, { 'Entrance/Fade': [0, 0], 'Motion Paths': [0, 0], 'My Effects/Sparkle': [0, 0] }],
    ['an unreadable file', { status: 200, body: '{"Entrance/Fade": [64' }, { 'Entrance/Fade': [0, 0], custom: [0, 0] }],
    ['a damaged cell', { status: 200, body: '{"custom": [32, 0], "Entrance/Fade": "x", "Exit/Pop": [1]}' }, { 'Entrance/Fade': [32, 0], 'Exit/Pop': [32, 0], Emphasis: [32, 0] }],
  ];
  for (const [name, answered, expected] of rows) {
    const tab = await browser.context.newPage();
    if (answered) await tab.route(`${origin}/editor/preset-effects.json`, (route) => route.fulfill({ ...answered, contentType: 'application/json' }));
    await tab.goto(`${origin}/shared/theme.css`);
    const found = await tab.evaluate(async (keys) => {
      const { loadEffectArtwork } = await import('/editor/effect-options.js');
      const lookup = await loadEffectArtwork(window);
      return Object.fromEntries(keys.map((key) => [key, lookup(key)]));
    }, Object.keys(expected));
    assert.deepEqual(found, expected, name);
    await tab.close();
  }
});

for (const theme of ['Dark', 'Royal Blue']) {
  test(`the section and its preview pass axe in ${theme}`, async () => {
    const { tab, watch } = await open({ theme });
    await show(tab, { supports_text: true, properties: ['motion_path', 'path'], options: { ...letters, text_direction: 'from_position' } }, 0);
    await startPreview(tab, 1);
    await answer(tab, 1, { url: stageUrl, scene: {} });
    await tab.waitForFunction(() => document.querySelector('.effect-preview-stage').dataset.state === 'playing');
    await tab.addScriptTag({ url: '/axe.min.js' });
    assert.deepEqual(await tab.evaluate(axeViolations, ['#timeline-effect-options']), []);
    // And with the text options off.
    await show(tab, { supports_text: false }, 1000);
    assert.deepEqual(await tab.evaluate(axeViolations, ['#timeline-effect-options']), []);
    assert.deepEqual(watch.problems(), []);
    await tab.close();
  });
}
