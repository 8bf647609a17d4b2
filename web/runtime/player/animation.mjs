// One animation record of a timeline, [elementId, channelItems,
// presetOptions], compiled once: for every channel its candidate tracks
// (the element's own first, then each effect preset's in order), and the
// element's playback spans ("pb").
//
// At a time, the candidate that governs a channel is the model's: a track
// is active from its first record to its last end, ended after it, waiting
// before it; the last active one wins, else the one that ended latest (the
// earlier on equal ends), and a waiting one only keeps the place while
// nothing else claims it.

import { CHANNELS, RELATIVE_PRESET_KEYS } from './channels.mjs';
import { UNIT_KEYS, unitSpread } from './text_effects.mjs';
import { Track } from './tracks.mjs';

// Text effects (presets that animate letters or words) move text units;
// the box plays their unit channels only after the units, when `ao` asks.
function animatesTextUnits(options) {
  return options && (options.ta === 1 || options.ta === 2);
}

// The element's own track; `shared` (a Map) hands elements with the same
// records one track, evaluated once a frame for all of them.
function ownTrack(channel, records, shared) {
  if (!shared) return new Track(channel, records);
  const key = `${channel.key}${JSON.stringify(records)}`;
  let track = shared.get(key);
  if (!track) shared.set(key, (track = new Track(channel, records)));
  return track;
}

function compileChannel(channel, direct, presets, options, shared, text) {
  const candidates = [];
  let own = null;
  if (Array.isArray(direct) && direct.length > 0) {
    own = { track: ownTrack(channel, direct, shared), start: null, shift: 0, text: null };
    candidates.push(own);
  }
  const relative = RELATIVE_PRESET_KEYS.has(channel.key);
  if (Array.isArray(presets)) {
    for (const entry of presets) {
      if (!Array.isArray(entry)) throw new TypeError('preset');
      const preset = options ? options[String(entry[0])] : undefined;
      const records = entry[1];
      if (!Array.isArray(records) || records.length === 0) continue;
      const candidate = { track: new Track(channel, records), start: null, shift: 0, text: null, own };
      if (animatesTextUnits(preset) && UNIT_KEYS.has(channel.key)) {
        let units = text.get(entry[0]);
        if (!units) text.set(entry[0], (units = { id: Number(entry[0]) || 0, options: preset, channels: [] }));
        units.channels.push({ channel, track: new Track(channel, records) });
        candidate.text = units;
      }
      if (relative) {
        // Both ends of the shift are fixed: the preset's value at its start
        // and, when the element has its own track, that track's value there.
        candidate.start = Number.isFinite(preset?.t) ? preset.t : candidate.track.first;
        candidate.origin = copy(candidate.track.valueAt(candidate.start));
        candidate.base = own ? copy(own.track.valueAt(candidate.start)) : null;
      }
      candidates.push(candidate);
    }
  }
  return candidates.length > 0 ? { channel, candidates, direct: directTrack(candidates) } : null;
}

// The track of a channel that only the element's own track drives, which
// needs no governing; else null.
function directTrack(candidates) {
  const first = candidates[0];
  return candidates.length === 1 && first.start === null && first.shift === 0 ? first.track : null;
}

// The compiled record, or null when it names nothing this runtime plays.
// Throws a TypeError for records it cannot read. Records compiled with one
// `shared` Map share their elements' own tracks where they are equal.
export function compileAnimation(record, shared = null) {
  if (!Array.isArray(record) || !Array.isArray(record[1])) throw new TypeError('animation');
  const options = record[2] && typeof record[2] === 'object' ? record[2] : null;
  const result = { target: record[0], spans: null, channels: [], text: [], bound: false };
  const text = new Map();
  for (const item of record[1]) {
    if (!Array.isArray(item) || typeof item[0] !== 'string') throw new TypeError('channel item');
    if (item[0] === 'pb') {
      if (!Array.isArray(item[1])) throw new TypeError('spans');
      result.spans = item[1];
      continue;
    }
    const channel = CHANNELS.get(item[0]);
    if (!channel) continue;
    const compiled = compileChannel(channel, item[1], item[2], options, shared, text);
    if (compiled) result.channels.push(compiled);
  }
  result.text = [...text.values()];
  return result;
}

// Fits the text presets of a compiled animation to the element's units
// (`count(ta)` the number of letters or words it shows), once. A preset over
// no units plays on the box as any preset; otherwise the box plays its unit
// channels only with `ao`, after the last unit: shifted by the units' spread
// and the preset's span.
export function bindTextPresets(animation, count) {
  if (animation.bound) return;
  animation.bound = true;
  if (animation.text.length === 0) return;
  const channels = [];
  for (const c of animation.channels) {
    c.candidates = c.candidates.filter((candidate) => {
      const entry = candidate.text;
      if (!entry) return true;
      const n = count(entry.options.ta);
      if (n === 0) {
        candidate.text = null;
        return true;
      }
      if (entry.options.ao !== 1) return false;
      const d = Number.isFinite(entry.options.d) ? entry.options.d : 0;
      candidate.shift = unitSpread(entry.options, n) + d;
      if (candidate.start !== null && candidate.own) candidate.base = copy(candidate.own.track.valueAt(candidate.start + candidate.shift));
      return true;
    });
    if (c.candidates.length > 0) {
      c.direct = directTrack(c.candidates);
      channels.push(c);
    }
  }
  animation.channels = channels;
  animation.groups = undefined;
  animation.text = animation.text.filter((entry) => count(entry.options.ta) > 0);
}

function rank(candidate, T) {
  const first = candidate.track.first + candidate.shift;
  const last = candidate.track.last + candidate.shift;
  return first <= T && T <= last ? 2 : last < T ? 1 : 0;
}

// The candidate that governs a channel at T.
export function governing(channelAnimation, T) {
  const candidates = channelAnimation.candidates;
  let held = candidates[0];
  if (candidates.length === 1) return held;
  let heldRank = rank(held, T);
  for (let i = 1; i < candidates.length; i++) {
    const c = candidates[i];
    const r = rank(c, T);
    if (r === 2 || r > heldRank || (r === 1 && heldRank === 1 && c.track.last + c.shift > held.track.last + held.shift)) {
      held = c;
      heldRank = r;
    }
  }
  return held;
}

// The value of a channel at T. A preset's position channel moves the
// element from where it stands at the preset's start: base(t0) + (v(T) −
// v(t0)), base being the element's own track there, else `staticValue`
// (a {value, unit} or {x, y} record, or null). Numbers of unlike units are
// added in pixels through `toPixels(key, length)`.
export function channelValue(channelAnimation, T, staticValue, toPixels) {
  const candidate = governing(channelAnimation, T);
  if (candidate.shift !== 0) {
    // The box's run after its text units: before it, the box keeps its look.
    if (T < candidate.track.first + candidate.shift) return null;
    T -= candidate.shift;
  }
  const now = candidate.track.valueAt(T);
  if (candidate.start === null) return now;
  // The shift below changes the track's answer in place.
  candidate.track.forget();
  const base = candidate.base ?? staticValue;
  const origin = candidate.origin;
  if (!base || !origin) return now;
  if (channelAnimation.channel.form === 'point') {
    now.x = (base.x ?? 0) + (now.x - origin.x);
    now.y = (base.y ?? 0) + (now.y - origin.y);
    return now;
  }
  if (base.unit === now.unit && origin.unit === now.unit) {
    now.value = base.value + (now.value - origin.value);
    return now;
  }
  const key = channelAnimation.channel.key;
  now.value = toPixels(key, base) + (toPixels(key, now) - toPixels(key, origin));
  now.unit = 'px';
  return now;
}

function copy(value) {
  if (value === null || typeof value !== 'object') return value;
  return 'x' in value ? { x: value.x, y: value.y } : { value: value.value, unit: value.unit };
}
