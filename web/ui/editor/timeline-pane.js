// The timeline pane: the shown timeline's rows from the editor state's
// track view, its keys and segments on a time ruler, key selection and key
// moves, the clock with Play/Pause, Loop and the playhead slider, and the
// values sampled while the editor plays.

import { commandKey, iconButton, nameButton, setIcon } from '../shared/icon-button.js';

const timeCap = 2147483647;
const sampleEvery = 50;
const dragStart = 3;
const playbackKinds = new Set([1, 2, 7]); // audio, video, symbol
const tickSteps = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 30000, 60000, 300000, 600000, 3600000];

// The shown scene, its current timeline row and that row's track view.
export function shownTimeline(info) {
  const scene = (info?.scenes ?? []).find((item) => item.id === info?.scene) ?? null;
  const row = (info?.timelines ?? []).find((item) => item.is_current) ?? null;
  const view = row?.track_view && typeof row.track_view === 'object' ? row.track_view : null;
  return { scene, row, view };
}

const percentPattern = '100(\\.0*)?|\\d{1,2}(\\.\\d*)?';
const numberPattern = '-?(\\d+(\\.\\d*)?|\\.\\d+)';

const keyId = (key) => `${key.layer}:${key.element_id}:${key.property}:${key.time_ms}`;
const layerName = (layer) => (layer === 1 ? 'across' : 'main');

// The pane's rows, top to bottom: labels, triggers, the across-scene layer
// when it holds elements, the scene with its effects and properties, then
// each layer's elements in tree order (children of an expanded element
// after it) with their effects, playback and properties. An element's
// track is found by its layer and id.
export function timelineRows(info, { labels = [], tr = (text) => text } = {}) {
  const { scene, view } = shownTimeline(info);
  if (!scene) return [];
  const tracks = new Map((view?.tracks ?? []).map((track) => [`${track.layer}:${track.id}`, track]));
  const rows = [
    { kind: 'labels', title: tr('Labels'), marks: labels.map((label) => ({ time: label.time_ms, text: label.name })) },
    { kind: 'triggers', title: tr('Triggers'), marks: (view?.trigger_groups ?? []).map((group) => ({ time: group.time_ms, index: group.group_index })) },
  ];
  const channelRows = (channels, owner) =>
    (channels ?? []).map((channel) => ({
      kind: 'property', title: tr(channel.property), owner, property: channel.property,
      keys: channel.keys ?? [], segments: channel.segments ?? [],
    }));
  const effectRows = (effects, owner) =>
    (effects ?? []).map((effect) => ({ kind: 'effect', title: effect.name ?? '', owner, start: effect.start ?? 0, end: effect.end ?? 0 }));
  const elements = (tree, layer, names) => {
    for (const node of tree ?? []) {
      const track = tracks.get(`${layer}:${node.id}`);
      const owner = { layer: layerName(layer), id: node.id, pair: [node.id, layer] };
      rows.push({ kind: 'element', title: names?.[node.id] ?? String(node.id), owner });
      if (track) rows.push(...effectRows(track.effects, owner));
      if (playbackKinds.has(node.kind)) rows.push({ kind: 'playback', title: tr('Playback'), owner, marks: (track?.playback_markers ?? []).map((mark) => ({ time: mark.time_ms })) });
      if (track) rows.push(...channelRows(track.channels, owner));
      if (node.expanded_timeline !== false) elements(node.children, layer, names);
    }
  };
  const across = info.across_scene;
  if ((across?.tree ?? []).length) {
    rows.push({ kind: 'layer', title: across.name ?? tr('Across Scenes'), owner: { layer: 'across' } });
    elements(across.tree, 1, across.elements);
  }
  const sceneOwner = { layer: 'scene', id: scene.id };
  rows.push({ kind: 'scene', title: scene.name ?? String(scene.id), owner: sceneOwner });
  rows.push(...effectRows(view?.scene_effects, sceneOwner));
  rows.push(...channelRows(view?.scene_channels, sceneOwner));
  elements(scene.tree, 0, scene.elements);
  return rows;
}

// Every key time of the track view, once each, in order.
export function keyTimes(view) {
  const times = new Set(view?.scene_keys ?? []);
  for (const track of view?.tracks ?? []) for (const channel of track.channels ?? []) for (const time of channel.keys ?? []) times.add(time);
  return [...times].filter(Number.isFinite).sort((a, b) => a - b);
}

// The ruler's tick spacings (ms) at a zoom of `pixels` per second: small
// ticks at least 8 px apart, medium ones five small, big ones ten; the grid
// at the timeline's frames per second.
export function tickLevels(pixels, gridSize) {
  const small = tickSteps.find((step) => (step * pixels) / 1000 >= 8) ?? tickSteps.at(-1);
  return { small, medium: small * 5, big: small * 10, grid: gridSize > 0 ? 1000 / gridSize : small };
}

// The playhead's next stop from `time`: a key of the track view for the
// level "keyframe", else the next tick of that level; null when none.
export function stepTime(time, direction, level, { view, levels }) {
  if (level === 'keyframe') {
    const times = keyTimes(view);
    const found = direction === 'next' ? times.find((item) => item > time) : times.findLast((item) => item < time);
    return found ?? null;
  }
  const size = levels[level];
  if (!size) return null;
  const index = time / size;
  const target = direction === 'next' ? (Math.floor(index + 1e-9) + 1) * size : (Math.ceil(index - 1e-9) - 1) * size;
  const rounded = Math.round(Math.min(Math.max(target, 0), timeCap));
  return rounded === time ? null : rounded;
}

// The opacity key the opacity field edits: one selected main-layer
// element of an editable document on the main timeline, with a key at the
// playhead; its value (0 to 1) as sampled there.
export function opacityKey(info) {
  const { row, view } = shownTimeline(info);
  const pair = info?.selection?.length === 1 ? info.selection[0] : null;
  if (!info?.editable || !pair || pair[1] !== 0 || !row?.is_main) return null;
  const track = (view?.tracks ?? []).find((item) => item.layer === 0 && item.id === pair[0]);
  const channel = (track?.channels ?? []).find((item) => item.property === 'opacity');
  if (!(channel?.keys ?? []).includes(info.time)) return null;
  return { element: pair[0], value: view.values?.[`0:${pair[0]}`]?.opacity ?? null };
}

// The key tools of one selected element: the chosen property's scalar
// track, its key at the playhead and the value shown there (percent for
// opacity); null without key tracks.
export function keyTrack(info, property) {
  const tracks = Array.isArray(info?.scalar_tracks) ? info.scalar_tracks : [];
  const pair = info?.selection?.length === 1 ? info.selection[0] : null;
  if (!tracks.length || !pair || info?.scene === null || info?.scene === undefined) return null;
  const track = tracks.find((item) => item.property === property) ?? tracks[0];
  const keys = Array.isArray(track.keys) ? track.keys : [];
  const key = keys.find((item) => item.time === info.time) ?? null;
  const member = `${pair[1] === 1 ? 1 : 0}:${pair[0]}`;
  const sampled = shownTimeline(info).view?.values?.[member]?.[track.property];
  const raw = key ? key.value : keys.length && typeof sampled === 'number' ? sampled : track.base_value;
  const scale = track.property === 'opacity' ? 100 : 1;
  return { track, property: track.property, pair, key, scale, value: typeof raw === 'number' ? Math.round(raw * scale * 1000) / 1000 : null };
}

// The key time list: the chosen track's key times, or without key tracks
// the editor's listed keys of the one selected main-layer element.
export function keyTimeList(info, property) {
  const tools = keyTrack(info, property);
  if (tools) return { times: [...new Set(tools.track.keys.map((key) => key.time))].sort((a, b) => a - b), element: null };
  const pair = info?.selection?.length === 1 ? info.selection[0] : null;
  if (!pair || pair[1] !== 0) return { times: [], element: null };
  const times = (info.keys ?? []).filter((key) => key.scene === info.scene && key.element === pair[0]).map((key) => key.time);
  return { times: [...new Set(times)].sort((a, b) => a - b), element: pair[0] };
}

// The least room the timeline pane lays its clock and one lane out in.
export const timelineMinimum = { width: 196, height: 100 };

// The clock fields' texts of a time, read together as hh:mm:ss.zzz: hours
// of two digits or more, minutes and seconds of two, milliseconds of three
// (2060 ms is 00:00:02.060); and their sum capped to what a time holds.
export function clockParts(time) {
  const t = Math.max(0, Math.floor(Number(time) || 0));
  const digits = (value, width) => String(value).padStart(width, '0');
  return {
    hours: digits(Math.floor(t / 3600000), 2),
    minutes: digits(Math.floor(t / 60000) % 60, 2),
    seconds: digits(Math.floor(t / 1000) % 60, 2),
    ms: digits(t % 1000, 3),
  };
}
export function clockText(time) {
  const { hours, minutes, seconds, ms } = clockParts(time);
  return `${hours}:${minutes}:${seconds}.${ms}`;
}
export function clockTime({ hours = 0, minutes = 0, seconds = 0, ms = 0 }) {
  const sum = Number(hours) * 3600000 + Number(minutes) * 60000 + Number(seconds) * 1000 + Number(ms);
  return Number.isFinite(sum) ? Math.min(Math.max(Math.round(sum), 0), timeCap) : 0;
}

// `page`: {call(name, args) with the route, queue(job), afterLocalEdits,
// trackField, report, tr, snapshot(), show(info), refresh(), floating
// timeline window flag, workspace()}.
export function createTimelinePane(doc, host, page) {
  const win = doc.defaultView;
  const tr = (text) => page.tr(text);
  const make = (tag, className, text) => {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };
  const button = (className, text) => Object.assign(make('button', className, text), { type: 'button' });

  // Controls: the clock, Play/Pause, Loop, zoom, Float/Dock, the slider.
  const bar = make('div', 'timeline-bar');
  const play = iconButton(doc, { icon: 'play', label: tr('Play'), className: 'timeline-play' });
  const loop = iconButton(doc, { icon: 'loop', label: tr('Loop'), className: 'timeline-loop' });
  const autoKey = iconButton(doc, { icon: 'auto-key', label: tr('Auto-Keyframe'), className: 'timeline-auto-key' });
  const autoRange = iconButton(doc, { icon: 'auto-key-range', label: tr('Auto-Keyframe Range'), className: 'timeline-auto-range' });
  const clock = make('span', 'timeline-clock');
  const fields = {};
  for (const [part, max, label] of [['hours', '', 'Hours'], ['minutes', 59, 'Minutes'], ['seconds', 59, 'Seconds'], ['ms', 999, 'Milliseconds']]) {
    const field = Object.assign(make('input', `clock-${part}`), { type: 'number', min: '0', step: '1' });
    if (max !== '') field.max = String(max);
    field.setAttribute('aria-label', tr(label));
    fields[part] = field;
    if (part !== 'hours') clock.append(part === 'ms' ? '.' : ':');
    clock.append(field);
  }
  fields.hours.id = 'time';
  // The opacity of the one selected element's key at the playhead.
  const opacity = Object.assign(make('input', 'timeline-opacity'), { type: 'text', inputMode: 'decimal', pattern: percentPattern, required: true });
  opacity.setAttribute('aria-label', tr('Opacity'));
  // The key tools: which property the value field keys, its keys at the
  // playhead added and removed, and the list of its key times.
  const keyProperty = make('select', 'timeline-key-property');
  keyProperty.setAttribute('aria-label', tr('Keyframe Property'));
  const keyAdd = button('timeline-key-add', '+');
  keyAdd.setAttribute('aria-label', tr('Add Keyframe'));
  const keyRemove = button('timeline-key-remove', '−');
  keyRemove.setAttribute('aria-label', tr('Remove Keyframe'));
  const timeList = make('select', 'timeline-key-times');
  timeList.setAttribute('aria-label', tr('Keyframes'));
  // Adding without a typed value asks for it first.
  const ask = make('dialog', 'timeline-key-ask');
  const askForm = Object.assign(make('form'), { method: 'dialog' });
  const askField = Object.assign(make('input', 'timeline-key-ask-value'), { type: 'text', inputMode: 'decimal', required: true });
  askField.setAttribute('aria-label', tr('Value'));
  const askOk = Object.assign(button('timeline-key-ask-ok', tr('OK')), { type: 'submit', value: 'ok' });
  const askCancel = Object.assign(button('timeline-key-ask-cancel', tr('Cancel')), { type: 'submit', value: 'cancel', formNoValidate: true });
  askForm.append(askField, askOk, askCancel);
  ask.append(askForm);
  const zoomOut = button('timeline-zoom-out', '−');
  const zoomIn = button('timeline-zoom-in', '+');
  zoomOut.setAttribute('aria-label', tr('Zoom Out'));
  zoomIn.setAttribute('aria-label', tr('Zoom In'));
  const float = button('timeline-float', tr(page.floatingWindow ? 'Dock' : 'Float'));
  const slider = Object.assign(make('input', 'timeline-slider'), { type: 'range', min: '0', max: '0', step: '1', value: '0' });
  slider.setAttribute('aria-label', tr('Playhead'));
  bar.append(play, loop, autoKey, autoRange, clock, slider, keyProperty, opacity, keyAdd, keyRemove, timeList, zoomOut, zoomIn, float);
  const body = make('div', 'timeline-body');
  body.tabIndex = 0;
  const heads = make('div', 'timeline-heads');
  const lanes = make('div', 'timeline-lanes');
  const ruler = make('div', 'timeline-ruler');
  const rowsBox = make('div', 'timeline-rows');
  const playhead = make('div', 'timeline-playhead');
  const marquee = make('div', 'timeline-marquee');
  marquee.hidden = true;
  lanes.append(ruler, rowsBox, playhead, marquee);
  body.append(heads, lanes);
  host.replaceChildren(bar, body, ask);
  host.classList.add('timeline-pane');

  let info = null;
  let zoom = 1;
  let labels = [];
  let labelsKey = null;
  let selected = new Map(); // key id -> key ref
  let gesture = null;
  let deferred = false;
  let shownAt = { time: 0, at: 0 };
  let frame = null;
  let lastOpen = null;
  // Scrubbing: the request in flight and the last position not yet sent.
  const scrub = { flight: null, pending: null, position: null };
  // Sampling while playing: one request at a time, at most every 50 ms.
  const sampling = { timer: null, busy: false, last: -Infinity, values: null };
  // A pane of another width draws its lanes again.
  let drawnWidth = null;
  new win.ResizeObserver(() => {
    if (!info || body.clientWidth === drawnWidth) return;
    drawnWidth = body.clientWidth;
    draw();
  }).observe(body);

  const pixels = () => Number(shownTimeline(info).view?.options?.pixel_per_second) * zoom || 100 * zoom;
  const toX = (time) => (time * pixels()) / 1000;
  const toTime = (x) => Math.max(0, Math.round((x * 1000) / pixels()));
  const levels = () => tickLevels(pixels(), Number(shownTimeline(info).view?.options?.grid_size) || 0);
  const duration = () => {
    const { scene, row } = shownTimeline(info);
    return Number(row?.effective_duration_ms ?? scene?.duration ?? 0) || 0;
  };
  const loops = () => Boolean(shownTimeline(info).row?.loop);
  const editable = () => Boolean(info?.editable);
  const visible = () => !host.hidden && host.isConnected && !doc.hidden && host.getClientRects().length > 0;

  // The clock fields stay drafts until select_time takes them.
  const clockFields = Object.values(fields).map((field) =>
    page.trackField(field, {
      command: 'select_time',
      args: () => ({ scene: info?.scene, time: clockTime(Object.fromEntries(Object.entries(fields).map(([part, item]) => [part, item.value]))), extend: editable() }),
    }));

  // A part left reads as the clock again: a typed 60 shows as 060.
  for (const field of Object.values(fields)) field.addEventListener('blur', () => showClock(currentTime()));

  // The value field keys the chosen property: its key at the playhead is
  // updated; between keys Auto-Keyframe keys the value, or else a key is
  // added with it. Without key tracks it changes the opacity key at the
  // playhead.
  let chosen = 'opacity';
  const opacityField = page.trackField(opacity, {
    command: 'edit',
    args: (value) => {
      const now = page.snapshot();
      const tools = keyTrack(now, chosen);
      if (!tools) return { scene: now?.scene, time: now?.time, element: opacityKey(now)?.element, action: 'opacity', opacity: Number(value) / 100 };
      return keyRequest(now, tools, tools.key ? 'update' : now.auto_key ? 'auto-key-value' : 'add', Number(value));
    },
    scope: (shown) => {
      const tools = keyTrack(shown, chosen);
      return [shown.scene ?? null, shown.time ?? null, (tools ? tools.pair[0] : opacityKey(shown)?.element) ?? null, tools?.property ?? 'opacity'];
    },
  });
  // `how`: "add", "update", "remove" or "auto-key-value"; `value` as shown.
  function keyRequest(now, tools, how, value) {
    const keyEdit = { action: how === 'auto-key-value' ? 'add' : how, property: tools.property, time: now.time };
    if (value !== undefined) keyEdit.value = value / tools.scale;
    return { scene: now.scene, time: now.time, element: tools.pair[0], elements: now.selection ?? [], action: how === 'auto-key-value' ? how : 'keyframe', keyEdit };
  }
  // A key request for what the state shows now, after local edits; none
  // when the chosen track or the key at the playhead moved on meanwhile.
  function sendKey(how, value, expected) {
    page.afterLocalEdits(() => {
      const now = page.snapshot();
      const tools = keyTrack(now, chosen);
      if (!tools || tools.property !== expected.property || now.time !== expected.time || tools.pair[0] !== expected.element || Boolean(tools.key) !== (how === 'remove')) return null;
      return page.call('edit', keyRequest(now, tools, how, value));
    }).then((answer) => answer && page.show(answer));
  }
  const shownKey = () => {
    const tools = keyTrack(info, chosen);
    return tools && { tools, expected: { property: tools.property, time: info.time, element: tools.pair[0] } };
  };
  keyAdd.addEventListener('click', () => {
    const shown = shownKey();
    if (!shown || shown.tools.key) return;
    // A typed value is the new key's; without one the value is asked for.
    if (opacity.value !== '' && opacity.checkValidity() && opacity.value !== String(shown.tools.value ?? '')) {
      sendKey('add', Number(opacity.value), shown.expected);
      return;
    }
    const base = shown.tools.track.base_value;
    askField.pattern = opacity.pattern;
    askField.value = typeof base === 'number' ? String(Math.round(base * shown.tools.scale * 1000) / 1000) : '';
    ask.returnValue = '';
    ask.onclose = () => {
      if (ask.returnValue === 'ok' && askField.checkValidity()) sendKey('add', Number(askField.value), shown.expected);
    };
    ask.showModal();
    askField.select();
  });
  keyRemove.addEventListener('click', () => {
    const shown = shownKey();
    if (shown?.tools.key) sendKey('remove', undefined, shown.expected);
  });
  keyProperty.addEventListener('change', () => {
    chosen = keyProperty.value;
    if (info) render(info);
  });
  // Choosing a key time moves the playhead there; without key tracks it
  // also selects the element through its listed key.
  timeList.addEventListener('change', () => {
    const time = Number(timeList.value);
    const scene = info?.scene;
    const { element } = keyTimeList(info, chosen);
    if (timeList.value === '' || scene === undefined || scene === null) return;
    page.queue(async () => {
      if (page.snapshot()?.scene !== scene) return;
      const answer = await page.call('select_time', element === null ? { scene, time } : { scene, time, keyElement: element });
      if (answer) page.show(answer);
    });
  });

  function showKeyTools() {
    const tools = keyTrack(info, chosen);
    const tracks = Array.isArray(info?.scalar_tracks) ? info.scalar_tracks : [];
    const names = tracks.map((track) => track.property);
    if (keyProperty.dataset.names !== names.join(',')) {
      keyProperty.replaceChildren(...names.map((name) => Object.assign(make('option', '', tr(name)), { value: name })));
      keyProperty.dataset.names = names.join(',');
    }
    if (tools) keyProperty.value = tools.property;
    keyProperty.hidden = !tools;
    const open = editable() && !info?.playing;
    keyAdd.hidden = keyRemove.hidden = !tools;
    keyAdd.disabled = !tools || !open || Boolean(tools.key);
    keyRemove.disabled = !tools || !open || !tools.key;
    if (tools) {
      opacity.pattern = tools.property === 'opacity' ? percentPattern : numberPattern;
      opacity.setAttribute('aria-label', tr(tools.property === 'opacity' ? 'Opacity' : tools.property));
      opacity.disabled = !open;
      opacityField.show(tools.value === null ? '' : String(tools.value));
    } else {
      opacity.pattern = percentPattern;
      opacity.setAttribute('aria-label', tr('Opacity'));
      const key = opacityKey(info);
      opacity.disabled = !key;
      opacityField.show(key && typeof key.value === 'number' ? String(Math.round(key.value * 1000) / 10) : '');
    }
    const list = keyTimeList(info, chosen);
    const shown = [''].concat(list.times.map(String));
    if (timeList.dataset.times !== shown.join(',')) {
      timeList.replaceChildren(...shown.map((time) => Object.assign(make('option', '', time === '' ? tr('Keyframes') : time), { value: time })));
      timeList.dataset.times = shown.join(',');
    }
    timeList.value = list.times.includes(info?.time) ? String(info.time) : '';
    timeList.disabled = !list.times.length;
  }

  // --- Drawing ---------------------------------------------------------

  function draw() {
    if (gesture) {
      deferred = true;
      return;
    }
    deferred = false;
    const rows = timelineRows(info, { labels, tr });
    const end = Math.max(duration(), ...keyTimes(shownTimeline(info).view), 0);
    // The lanes and their ruler fill the pane, and go on past the end.
    const width = Math.max(toX(end) + 80, 200, body.clientWidth - heads.offsetWidth);
    heads.replaceChildren();
    rowsBox.replaceChildren();
    rowsBox.style.width = `${width}px`;
    ruler.style.width = `${width}px`;
    drawRuler(end, width);
    const valuesOf = sampling.values ?? shownTimeline(info).view?.values ?? {};
    for (const row of rows) {
      const head = make('div', `timeline-head timeline-${row.kind}`, row.title);
      if (row.kind === 'element') head.dataset.pair = JSON.stringify(row.owner.pair);
      const lane = make('div', `timeline-lane timeline-${row.kind}`);
      lane.dataset.kind = row.kind;
      if (row.owner?.layer) lane.dataset.layer = row.owner.layer;
      if (row.owner?.id !== undefined) lane.dataset.id = String(row.owner.id);
      if (row.property) {
        lane.dataset.property = row.property;
        const member = row.owner.layer === 'scene' ? 'scene' : `${row.owner.layer === 'across' ? 1 : 0}:${row.owner.id}`;
        const value = valuesOf[member]?.[row.property];
        const cell = make('span', 'timeline-value', value === undefined ? '' : formatValue(value));
        cell.dataset.value = `${member}/${row.property}`;
        head.append(cell);
      }
      for (const segment of row.segments ?? []) {
        const span = make('span', `timeline-segment${segment.transition ? ' transition' : ''}`);
        span.style.left = `${toX(segment.start)}px`;
        span.style.width = `${Math.max(0, toX(segment.end) - toX(segment.start))}px`;
        lane.append(span);
      }
      if (row.kind === 'effect') {
        const span = make('span', 'timeline-effect', row.title);
        span.style.left = `${toX(row.start)}px`;
        span.style.width = `${Math.max(2, toX(row.end) - toX(row.start))}px`;
        lane.append(span);
      }
      for (const mark of row.marks ?? []) {
        const span = make('span', 'timeline-mark', mark.text ?? '');
        span.style.left = `${toX(mark.time)}px`;
        span.dataset.time = String(mark.time);
        lane.append(span);
      }
      for (const time of row.keys ?? []) {
        const ref = { element_id: row.owner.id, layer: row.owner.layer, property: row.property, time_ms: time };
        const key = make('span', 'timeline-key');
        key.dataset.key = keyId(ref);
        key.dataset.time = String(time);
        key.style.left = `${toX(time)}px`;
        key.dataset.selected = String(selected.has(keyId(ref)));
        keyRefs.set(key, ref);
        lane.append(key);
      }
      heads.append(head);
      rowsBox.append(lane);
    }
    drawTime(currentTime());
  }
  const keyRefs = new WeakMap();
  const formatValue = (value) => (typeof value === 'number' ? String(Math.round(value * 1000) / 1000) : typeof value === 'object' ? JSON.stringify(value) : String(value));

  function drawRuler(end, width) {
    ruler.replaceChildren();
    const { small, big } = levels();
    const last = Math.max(end, toTime(width));
    for (let time = 0; time <= last && time / small < 5000; time += small) {
      const tick = make('span', time % big === 0 ? 'timeline-tick big' : 'timeline-tick');
      tick.style.left = `${toX(time)}px`;
      if (time % big === 0) tick.textContent = time >= 1000 ? `${time / 1000}s` : `${time}`;
      ruler.append(tick);
    }
  }

  // The playhead, the slider and the clock at a time.
  function drawTime(time) {
    playhead.style.left = `${toX(time)}px`;
    slider.max = String(Math.max(duration(), time));
    if (doc.activeElement !== slider || scrub.position === null) slider.value = String(time);
    slider.setAttribute('aria-valuetext', clockText(time));
    showClock(time);
  }
  // The field being typed in keeps its text until it is left.
  function showClock(time) {
    const parts = clockParts(time);
    for (const [part, field] of Object.entries(fields)) {
      if (doc.activeElement === field) continue;
      clockFields[Object.keys(fields).indexOf(part)].show(parts[part]);
    }
  }

  function cycleOf() {
    const length = duration();
    return loops() && length > 0 ? Math.floor((shownAt.time + (performance.now() - shownAt.at)) / length) : 0;
  }
  function currentTime() {
    if (scrub.position !== null) return scrub.position;
    if (!info?.playing) return Number(info?.time) || 0;
    const total = shownAt.time + (performance.now() - shownAt.at);
    const length = duration();
    if (length <= 0) return shownAt.time;
    return loops() ? total % length : Math.min(total, length);
  }

  // --- The editor state ------------------------------------------------

  function render(next) {
    info = next;
    if (!info) return;
    const { scene, row } = shownTimeline(info);
    shownAt = { time: Number(info.time) || 0, at: performance.now() };
    sampling.values = null;
    // Keys that are gone leave the selection.
    const present = new Set();
    const view = shownTimeline(info).view;
    for (const track of view?.tracks ?? [])
      for (const channel of track.channels ?? [])
        for (const time of channel.keys ?? []) present.add(keyId({ element_id: track.id, layer: layerName(track.layer), property: channel.property, time_ms: time }));
    for (const channel of view?.scene_channels ?? [])
      for (const time of channel.keys ?? []) present.add(keyId({ element_id: scene?.id, layer: 'scene', property: channel.property, time_ms: time }));
    for (const id of [...selected.keys()]) if (!present.has(id)) selected.delete(id);
    setIcon(play, info.playing ? 'pause' : 'play');
    // Keys may be bound anew at any time: the tooltips follow them.
    const key = (id) => commandKey(doc.defaultView, id);
    nameButton(play, tr(info.playing ? 'Pause' : 'Play'), key('play-timeline'));
    nameButton(loop, tr('Loop'), key('loop-playback'));
    nameButton(autoKey, tr('Auto-Keyframe'), key('auto-key'));
    nameButton(autoRange, tr('Auto-Keyframe Range'), key('auto-key-range'));
    play.disabled = !scene;
    loop.setAttribute('aria-pressed', String(loops()));
    loop.disabled = !scene || !row;
    autoKey.setAttribute('aria-pressed', String(Boolean(info.auto_key)));
    autoKey.disabled = !editable();
    autoRange.setAttribute('aria-pressed', String(Boolean(row?.auto_key_range)));
    autoRange.disabled = !editable() || !scene || !row;
    for (const field of Object.values(fields)) field.disabled = !scene;
    slider.disabled = !scene;
    showKeyTools();
    if (page.floatingWindow) float.textContent = tr('Dock');
    else float.textContent = tr(info.timeline_open ? 'Dock' : 'Float');
    // The timeline window closed by its Dock brings the timeline back here.
    const workspace = page.workspace();
    if (lastOpen === true && info.timeline_open === false && workspace?.layout?.floating && !workspace.layout.hidden.includes('timeline')) workspace.floated(false);
    lastOpen = info.timeline_open ?? null;
    fetchLabels();
    draw();
    animate();
  }

  // The label row's marks, read again when the document or timeline changed.
  function fetchLabels() {
    const { scene, row } = shownTimeline(info);
    if (!scene || !row) {
      labels = [];
      labelsKey = null;
      return;
    }
    const key = JSON.stringify([info.document_revision, scene.id, row.timeline_id]);
    if (key === labelsKey) return;
    labelsKey = key;
    page.call('editor_behavior', { operation: 'list_timeline_labels', args: { scene_id: scene.id, timeline_id: row.timeline_id }, scene: scene.id, elements: info.selection ?? [] })
      .then((answer) => {
        if (labelsKey !== key) return;
        const list = Array.isArray(answer) ? answer[0]?.labels : answer?.labels;
        labels = Array.isArray(list) ? list : [];
        draw();
      }, () => {});
  }

  // While playing, the clock runs here and the values are sampled.
  function animate() {
    if (frame !== null) win.cancelAnimationFrame(frame);
    frame = null;
    if (!info?.playing || duration() <= 0) {
      stopSampling();
      return;
    }
    let cycle = cycleOf();
    const tick = () => {
      frame = null;
      if (!info?.playing) return;
      const time = currentTime();
      drawTime(time);
      // Each new loop cycle starts the stage's preview again; a scrub
      // shows its own time, and no cycle ends under it.
      const next = scrub.position === null ? cycleOf() : cycle;
      if (next !== cycle) {
        cycle = next;
        page.cycle?.();
      }
      if (!loops() && time >= duration()) {
        page.refresh();
        return;
      }
      frame = win.requestAnimationFrame(tick);
    };
    frame = win.requestAnimationFrame(tick);
    startSampling();
  }

  function startSampling() {
    if (sampling.timer !== null) return;
    const next = () => {
      sampling.timer = null;
      if (!info?.playing) return;
      const wait = sampleEvery - (performance.now() - sampling.last);
      if (wait > 0 || sampling.busy) {
        sampling.timer = win.setTimeout(next, Math.max(wait, 5));
        return;
      }
      if (visible()) sample();
      sampling.timer = win.setTimeout(next, sampleEvery);
    };
    sampling.timer = win.setTimeout(next, 0);
  }
  function stopSampling() {
    if (sampling.timer !== null) win.clearTimeout(sampling.timer);
    sampling.timer = null;
  }
  function sample() {
    const { scene, row } = shownTimeline(info);
    if (!scene || !row) return;
    const asked = info;
    sampling.busy = true;
    sampling.last = performance.now();
    page.call('timeline_values', { scene: scene.id, timeline: row.timeline_id, time: Math.round(currentTime()), revision: info.document_revision ?? 0 })
      .then((values) => {
        if (asked !== info || !values || typeof values !== 'object') return;
        sampling.values = values;
        for (const cell of heads.querySelectorAll('.timeline-value')) {
          const [member, property] = cell.dataset.value.split('/');
          const value = values[member]?.[property];
          cell.textContent = value === undefined ? '' : formatValue(value);
        }
      }, () => {})
      .finally(() => {
        sampling.busy = false;
      });
  }

  // --- Scrubbing -------------------------------------------------------

  // One select_time in flight; later positions replace the pending one,
  // and only the answer to the last position is rendered.
  function scrubTo(time) {
    const scene = info?.scene;
    if (scene === undefined || scene === null) return;
    scrub.position = Math.min(Math.max(0, Math.round(time)), timeCap);
    scrub.pending = { scene, time: scrub.position, extend: editable() };
    drawTime(scrub.position);
    if (!scrub.flight) sendScrub();
  }
  function sendScrub() {
    const request = scrub.pending;
    scrub.pending = null;
    if (!request) return;
    scrub.flight = page.call('select_time', request).then(
      (answer) => {
        scrub.flight = null;
        if (scrub.pending && scrub.pending.scene === request.scene) {
          sendScrub();
          return;
        }
        scrub.position = null;
        if (answer) page.show(answer);
        else drawTime(currentTime());
      },
      (error) => {
        scrub.flight = null;
        scrub.position = null;
        page.report(tr(String(error?.message ?? error)));
        sendScrub();
      },
    );
  }
  slider.addEventListener('input', () => scrubTo(Number(slider.value)));

  // --- Selecting and moving keys -----------------------------------------

  function paintSelection() {
    for (const key of rowsBox.querySelectorAll('.timeline-key')) key.dataset.selected = String(selected.has(key.dataset.key));
  }
  // The elements that own selected keys become the selection, so that the
  // keys can be edited.
  function selectOwners() {
    const pairs = [];
    const seen = new Set();
    for (const ref of selected.values()) {
      if (ref.layer === 'scene') continue;
      const pair = [ref.element_id, ref.layer === 'across' ? 1 : 0];
      if (!seen.has(pair.join(':'))) {
        seen.add(pair.join(':'));
        pairs.push(pair);
      }
    }
    const current = new Set((info?.selection ?? []).map((pair) => pair.join(':')));
    if (!pairs.length || (pairs.length === current.size && [...seen].every((item) => current.has(item)))) return;
    selectElements(pairs);
  }
  function selectElements(pairs) {
    const scene = info?.scene;
    if (scene === undefined || scene === null) return;
    page.queue(async () => {
      const answer = await page.call('select_elements', { scene, elements: pairs });
      if (answer) page.show(answer);
    });
  }

  function keyEdit(command, extra = {}) {
    const refs = [...selected.values()];
    if (!refs.length) return Promise.resolve(null);
    return page.afterLocalEdits(() => {
      const now = page.snapshot();
      const { scene, row } = shownTimeline(now);
      if (!scene || !row) return null;
      return page.call('editor_behavior', {
        operation: 'edit_timeline_keys',
        args: { command, scene_id: scene.id, timeline_id: row.timeline_id, revision: now.canvas_revision, keys: refs, ...extra },
        scene: scene.id,
        elements: now.selection ?? [],
      });
    }).then((answer) => {
      const state = Array.isArray(answer) ? answer[1] : null;
      // Moved keys stay selected at their new times.
      if (state && command === 'move')
        selected = new Map(refs.map((ref) => {
          const next = { ...ref, time_ms: ref.time_ms + extra.delta_ms };
          return [keyId(next), next];
        }));
      if (state) page.show(state);
      return answer;
    });
  }

  const lanePoint = (event) => {
    const box = lanes.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  // An element's row heading selects the element.
  heads.addEventListener('click', (event) => {
    const pair = event.target.closest('.timeline-head[data-pair]')?.dataset.pair;
    if (pair) selectElements([JSON.parse(pair)]);
  });

  lanes.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !info) return;
    const point = lanePoint(event);
    if (event.target.closest('.timeline-ruler')) {
      gesture = { kind: 'scrub' };
      lanes.setPointerCapture?.(event.pointerId);
      scrubTo(toTime(point.x));
      return;
    }
    const key = event.target.closest('.timeline-key');
    if (key) {
      const ref = keyRefs.get(key);
      const id = key.dataset.key;
      // A press on one of several selected keys drags them all; released
      // without a move it keeps that key alone.
      const collapse = !event.shiftKey && selected.has(id) && selected.size > 1;
      if (event.shiftKey) {
        if (selected.has(id)) selected.delete(id);
        else selected.set(id, ref);
      } else if (!selected.has(id)) {
        selected = new Map([[id, ref]]);
      }
      paintSelection();
      selectOwners();
      gesture = { kind: 'move', start: point, dx: 0, moving: false, collapse, id, ref };
      lanes.setPointerCapture?.(event.pointerId);
      event.preventDefault();
      body.focus({ preventScroll: true });
      return;
    }
    gesture = { kind: 'marquee', start: point, additive: event.shiftKey, before: new Map(selected) };
    lanes.setPointerCapture?.(event.pointerId);
    body.focus({ preventScroll: true });
  });

  lanes.addEventListener('pointermove', (event) => {
    if (!gesture) return;
    const point = lanePoint(event);
    if (gesture.kind === 'scrub') {
      scrubTo(toTime(point.x));
    } else if (gesture.kind === 'move') {
      const dx = point.x - gesture.start.x;
      if (!gesture.moving && Math.abs(dx) < dragStart) return;
      gesture.moving = true;
      gesture.dx = dx;
      for (const key of rowsBox.querySelectorAll('.timeline-key[data-selected="true"]')) key.style.transform = `translateX(${dx}px)`;
    } else {
      const left = Math.min(point.x, gesture.start.x);
      const top = Math.min(point.y, gesture.start.y);
      Object.assign(marquee.style, { left: `${left}px`, top: `${top}px`, width: `${Math.abs(point.x - gesture.start.x)}px`, height: `${Math.abs(point.y - gesture.start.y)}px` });
      marquee.hidden = false;
      const box = marquee.getBoundingClientRect();
      selected = new Map(gesture.additive ? gesture.before : []);
      for (const key of rowsBox.querySelectorAll('.timeline-key')) {
        const own = key.getBoundingClientRect();
        const x = own.left + own.width / 2;
        const y = own.top + own.height / 2;
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) selected.set(key.dataset.key, keyRefs.get(key));
      }
      paintSelection();
    }
  });

  function endGesture(event, cancelled = false) {
    const done = gesture;
    gesture = null;
    if (!done) return;
    marquee.hidden = true;
    if (done.kind === 'move') {
      const delta = done.moving && !cancelled ? Math.round((done.dx * 1000) / pixels()) : 0;
      const earliest = Math.min(...[...selected.values()].map((ref) => ref.time_ms));
      const moved = Math.max(delta, -earliest);
      if (moved !== 0) {
        keyEdit('move', { delta_ms: moved }).then((answer) => {
          if (!answer) for (const key of rowsBox.querySelectorAll('.timeline-key')) key.style.transform = '';
        });
      } else {
        for (const key of rowsBox.querySelectorAll('.timeline-key')) key.style.transform = '';
        if (done.collapse && !done.moving) {
          selected = new Map([[done.id, done.ref]]);
          paintSelection();
          selectOwners();
        }
      }
    } else if (done.kind === 'marquee') {
      if (!event || (Math.abs(lanePoint(event).x - done.start.x) < dragStart && Math.abs(lanePoint(event).y - done.start.y) < dragStart)) {
        if (!done.additive) selected.clear();
        paintSelection();
      }
      selectOwners();
    }
    if (deferred) draw();
  }
  lanes.addEventListener('pointerup', (event) => endGesture(event));
  lanes.addEventListener('pointercancel', () => endGesture(null, true));

  const deleteKeys = () =>
    keyEdit('delete').then((answer) => {
      if (answer) selected.clear();
    });
  body.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || (event.key !== 'Delete' && event.key !== 'Backspace') || !selected.size) return;
    event.preventDefault();
    deleteKeys();
  });

  // --- The clock's buttons ---------------------------------------------

  play.addEventListener('click', () => {
    const scene = info?.scene;
    if (scene === undefined || scene === null) return;
    page.afterLocalEdits(() => {
      const now = page.snapshot();
      if (now?.scene !== scene) return null;
      return page.call('edit', { action: 'show', scene, changes: { playback: now.playing ? 'pause' : 'play' } });
    }).then((answer) => answer && page.show(answer));
  });
  loop.addEventListener('click', () => {
    page.afterLocalEdits(() => {
      const { scene, row } = shownTimeline(page.snapshot());
      if (!scene || !row) return null;
      return page.call('editor_behavior', {
        operation: 'set_editor_loop',
        args: { scene_id: scene.id, timeline_id: row.timeline_id, loop: !row.loop },
        scene: scene.id,
        elements: page.snapshot().selection ?? [],
      });
    }).then((answer) => Array.isArray(answer) && answer[1] && page.show(answer[1]));
  });
  // Auto-Keyframe, and its range anchored at the playhead when switched on.
  autoKey.addEventListener('click', () => {
    page.afterLocalEdits(() => page.call('edit', { action: 'auto-key', autoKey: !page.snapshot()?.auto_key }))
      .then((answer) => answer && page.show(answer));
  });
  autoRange.addEventListener('click', () => {
    page.afterLocalEdits(() => {
      const now = page.snapshot();
      const { scene, row } = shownTimeline(now);
      if (!scene || !row) return null;
      const enabled = !row.auto_key_range;
      return page.call('edit', { action: 'auto-key-range', scene: scene.id, time: now.time, changes: { timeline_id: row.timeline_id, enabled, set_anchor: enabled } });
    }).then((answer) => answer && page.show(answer));
  });
  const rezoom = (factor) => {
    zoom = Math.min(Math.max(zoom * factor, 1 / 64), 64);
    draw();
  };
  zoomIn.addEventListener('click', () => rezoom(2));
  zoomOut.addEventListener('click', () => rezoom(0.5));
  float.addEventListener('click', () => {
    if (page.floatingWindow) {
      page.call('toggle_timeline', { operation: 'dock' }).catch((error) => page.report(tr(String(error?.message ?? error))));
      return;
    }
    const workspace = page.workspace();
    if (!workspace) return;
    if (info?.timeline_open) {
      workspace.floated(false);
      workspace.timelineWindow('dock');
    } else {
      workspace.floated(true);
      workspace.timelineWindow('open');
    }
  });

  return {
    render,
    // The element commands while the pane has the focus: Delete takes the
    // selected keys.
    focusCommand(id) {
      if (id !== 'delete-elements' || !selected.size || !body.contains(doc.activeElement)) return false;
      deleteKeys();
      return true;
    },
    // The Timeline menu's playhead steps: keys of the track view, ticks of the ruler.
    step: (time, direction, level) => stepTime(time, direction, level, { view: shownTimeline(info).view, levels: levels() }),
    focusClock: () => fields.hours.focus(),
    // The pane's least size plus what its window shows around it.
    minimum() {
      const box = host.getBoundingClientRect();
      return {
        width: timelineMinimum.width + Math.max(0, win.innerWidth - box.width),
        height: timelineMinimum.height + Math.max(0, win.innerHeight - box.height),
      };
    },
    scrollTo(time) {
      const x = lanes.offsetLeft + toX(time);
      if (x < body.scrollLeft + lanes.offsetLeft || x > body.scrollLeft + body.clientWidth) body.scrollLeft = Math.max(0, x - body.clientWidth / 2);
    },
    get selection() {
      return [...selected.values()];
    },
    get zoom() {
      return zoom;
    },
  };
}
