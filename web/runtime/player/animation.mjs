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
import { Track } from './tracks.mjs';

// Text effects (presets that animate letters or words) move text units,
// which the element's own channels do not show.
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

function compileChannel(channel, direct, presets, options, shared) {
  const candidates = [];
  let own = null;
  if (Array.isArray(direct) && direct.length > 0) {
    own = { track: ownTrack(channel, direct, shared), start: null };
    candidates.push(own);
  }
  const relative = RELATIVE_PRESET_KEYS.has(channel.key);
  if (Array.isArray(presets)) {
    for (const entry of presets) {
      if (!Array.isArray(entry)) throw new TypeError('preset');
      const preset = options ? options[String(entry[0])] : undefined;
      if (animatesTextUnits(preset)) continue;
      const records = entry[1];
      if (!Array.isArray(records) || records.length === 0) continue;
      const candidate = { track: new Track(channel, records), start: null };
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
  return candidates.length > 0 ? { channel, candidates } : null;
}

// The compiled record, or null when it names nothing this runtime plays.
// Throws a TypeError for records it cannot read. Records compiled with one
// `shared` Map share their elements' own tracks where they are equal.
export function compileAnimation(record, shared = null) {
  if (!Array.isArray(record) || !Array.isArray(record[1])) throw new TypeError('animation');
  const options = record[2] && typeof record[2] === 'object' ? record[2] : null;
  const result = { target: record[0], spans: null, channels: [] };
  for (const item of record[1]) {
    if (!Array.isArray(item) || typeof item[0] !== 'string') throw new TypeError('channel item');
    if (item[0] === 'pb') {
      if (!Array.isArray(item[1])) throw new TypeError('spans');
      result.spans = item[1];
      continue;
    }
    const channel = CHANNELS.get(item[0]);
    if (!channel) continue;
    const compiled = compileChannel(channel, item[1], item[2], options, shared);
    if (compiled) result.channels.push(compiled);
  }
  return result;
}

function rank(candidate, T) {
  const { first, last } = candidate.track;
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
    if (r === 2 || r > heldRank || (r === 1 && heldRank === 1 && c.track.last > held.track.last)) {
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
