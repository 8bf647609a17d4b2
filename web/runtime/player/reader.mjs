// Reading a player document into the runtime's model. A document that
// cannot play at all (too new, no scenes, nesting past the limit, not a
// record) is refused with one message; faults inside it (an element of an
// unknown kind, an animation that cannot be read, a member the format
// lacks) are warned about once and played around.
//
// The member tables below are every key the runtime reads, by record; the
// tests hold them equal to the player document's schema.

import { STYLE_MEMBERS } from './styles.mjs';

export class DocumentFault extends Error {}

export const NEWER_PLAYER = 'This document needs a newer player';
export const DAMAGED_SCENES = 'The player document is damaged: scenes';
export const TOO_DEEP = 'The player document is damaged: elements nest too deeply';
export const DAMAGED_DOCUMENT = 'The player document is damaged: document';

// Exports nest elements at most some 60 levels deep; a deeper tree comes
// from a damaged or hostile file and would only exhaust the stack.
export const ELEMENT_DEPTH_LIMIT = 100;

const COMMON = ['id', 'n', 'k', 'rp', 'elems', 'e', 'taf'];

export const MEMBERS = {
  document: ['v', 'mpv', 'w', 'h', 'dur', 'mm', 'scenes', 'ascene', 'resources', 'resourceFolder', 'b', 'e'],
  scene: [...COMMON.filter((key) => key !== 'taf'), 'aa', 'sceneLayer', 'autoKeyTime', 'currentTime', 'st', 'timelines', 't3d'],
  element: {
    0: [...COMMON, 'rs', 'it'],
    1: [...COMMON, 'rs', 'ap', 'ct', 'pl', 'lo', 'vol'],
    2: [...COMMON, 'rs', 'ap', 'ct', 'pl', 'lo', 'vol'],
    3: [...COMMON, 'useresource', 'srcdoc', 'HTMLSelected', 'HTMLWidgetType', 'rs', 'url'],
    4: COMMON,
    5: COMMON,
    6: COMMON,
    7: [...COMMON, 'rs', 'ap'],
    9: COMMON,
    11: COMMON,
    12: [...COMMON, 'ch'],
  },
  style: [...STYLE_MEMBERS],
  timeline: ['id', 'n', 'dur', 'minDur', 'ra', 't', 'l', 'e'],
  segment: ['t', 'd', 's', 'e', 'es', 'cp', 'ao', 'dm'],
  presetOptions: ['ao', 't', 'd', 'de', 'ta', 'td', 'to', 'tp'],
  span: ['t', 'd', 'a'],
  symbol: ['align', 'af', 'b', 'e', 'scenes', 'ascene', 'dur'],
  breakpoints: ['h', 'v'],
};

// Members the page, not the export, adds to the document it opens: the
// stylesheet, the script functions, and a preloader's events and
// indicator.
export const PAGE_MEMBERS = ['cssUrl', 'f', 'pe', 'li'];

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const DOCUMENT_KEYS = new Set([...MEMBERS.document, ...PAGE_MEMBERS]);
const SCENE_KEYS = new Set(MEMBERS.scene);
const ELEMENT_KEYS = Object.fromEntries(Object.entries(MEMBERS.element).map(([kind, keys]) => [kind, new Set(keys)]));
const STYLE_KEYS = new Set(MEMBERS.style);
const TIMELINE_KEYS = new Set(MEMBERS.timeline);
const SEGMENT_KEYS = new Set(MEMBERS.segment);
const OPTION_KEYS = new Set(MEMBERS.presetOptions);
const SPAN_KEYS = new Set(MEMBERS.span);
const SYMBOL_KEYS = new Set(MEMBERS.symbol);

class Reader {
  constructor(warn) {
    this.warn = warn;
    this.reported = new Set();
  }

  // One warning per member the format lacks, per kind of record.
  members(record, known, kind) {
    for (const key in record) {
      if (known.has(key)) continue;
      const note = `${kind} ${key}`;
      if (this.reported.has(note)) continue;
      this.reported.add(note);
      this.warn(`Unknown member ${key} in a ${kind} record`);
    }
  }

  styles(rp) {
    if (!Array.isArray(rp)) return [];
    for (const entry of rp) if (Array.isArray(entry) && isRecord(entry[2])) this.members(entry[2], STYLE_KEYS, 'style');
    return rp;
  }

  elements(list, depth) {
    if (list === undefined || list === null) return [];
    if (!Array.isArray(list)) throw new DocumentFault(DAMAGED_DOCUMENT);
    if (list.length > 0 && depth > ELEMENT_DEPTH_LIMIT) throw new DocumentFault(TOO_DEEP);
    const out = [];
    for (const record of list) {
      if (!isRecord(record)) continue;
      const kind = record.k;
      const keys = ELEMENT_KEYS[kind];
      if (!keys) {
        this.warn(`Unknown element kind ${kind}`);
        continue;
      }
      this.members(record, keys, 'element');
      const element = { ...record, kind, rp: this.styles(record.rp), elems: this.elements(record.elems, depth + 1) };
      out.push(element);
    }
    return out;
  }

  timeline(record) {
    this.members(record, TIMELINE_KEYS, 'timeline');
    const ra = Array.isArray(record.ra) ? record.ra : [];
    for (const layout of ra) {
      if (!Array.isArray(layout) || !Array.isArray(layout[2])) continue;
      for (const animation of layout[2]) this.animation(animation);
    }
    const dur = Number.isFinite(record.dur) && record.dur > 0 ? record.dur : 0;
    const triggers = Array.isArray(record.t)
      ? record.t.filter((t) => Array.isArray(t) && Number.isFinite(t[0]) && Array.isArray(t[1]))
      : [];
    return {
      id: record.id,
      name: typeof record.n === 'string' ? record.n : '',
      dur: Number.isFinite(record.minDur) && record.minDur > dur ? record.minDur : dur,
      ra,
      triggers: triggers.slice().sort((a, b) => a[0] - b[0]),
      labels: isRecord(record.l) ? record.l : {},
      events: record.e,
    };
  }

  animation(record) {
    if (!Array.isArray(record)) return;
    if (isRecord(record[2])) for (const id in record[2]) if (isRecord(record[2][id])) this.members(record[2][id], OPTION_KEYS, 'preset options');
    if (!Array.isArray(record[1])) return;
    for (const item of record[1]) {
      if (!Array.isArray(item)) continue;
      const lists = item[0] === 'pb' ? [item[1]] : [item[1], ...(Array.isArray(item[2]) ? item[2].map((p) => p?.[1]) : [])];
      for (const list of lists) {
        if (!Array.isArray(list)) continue;
        for (const r of list) if (isRecord(r)) this.members(r, item[0] === 'pb' ? SPAN_KEYS : SEGMENT_KEYS, item[0] === 'pb' ? 'span' : 'segment');
      }
    }
  }

  scene(record, layer) {
    if (!isRecord(record)) throw new DocumentFault(DAMAGED_SCENES);
    this.members(record, SCENE_KEYS, 'scene');
    const st = Array.isArray(record.st) ? record.st : [];
    const timelines = (Array.isArray(record.timelines) ? record.timelines : []).filter(isRecord).map((t) => this.timeline(t));
    if (timelines.length === 0) timelines.push(this.timeline({ id: 0, n: '', dur: 0 }));
    return {
      id: record.id,
      name: typeof record.n === 'string' ? record.n : '',
      kind: 8,
      layer,
      rp: this.styles(record.rp),
      elems: this.elements(record.elems, 1),
      events: record.e,
      aa: record.aa === true,
      t3d: record.t3d === true,
      transition: {
        type: Number.isInteger(st[0]) ? st[0] : 0,
        duration: Number.isFinite(st[1]) && st[1] > 0 ? st[1] : 0,
        easing: Number.isInteger(st[2]) ? st[2] : -1,
        direction: Number.isInteger(st[3]) ? st[3] : 0,
      },
      timelines,
    };
  }

  // The body every document and symbol shares: scenes, the across-scene
  // layer, breakpoints, events.
  body(record) {
    if (!Array.isArray(record.scenes) || record.scenes.length === 0) throw new DocumentFault(DAMAGED_SCENES);
    const scenes = record.scenes.map((s) => this.scene(s, 0));
    const across = isRecord(record.ascene) ? this.scene(record.ascene, 1) : this.scene(DEFAULT_ACROSS, 1);
    const b = isRecord(record.b) ? record.b : null;
    if (b) this.members(b, new Set(MEMBERS.breakpoints), 'breakpoints');
    return { scenes, across, b, events: record.e };
  }

  resources(list) {
    const table = new Map();
    if (!Array.isArray(list)) return table;
    for (const entry of list) {
      if (!Array.isArray(entry)) continue;
      const [id, kind, name] = entry;
      const resource = { id, kind, name };
      if (kind === 0 || kind === 7 || kind === 9) {
        resource.file = entry[3];
        resource.svg = typeof entry[4] === 'string' ? entry[4] : null;
        resource.webp = typeof entry[5] === 'string' ? entry[5] : null;
      } else if (kind === 1 || kind === 2) {
        resource.files = Array.isArray(entry[3]) ? entry[3].filter((f) => typeof f === 'string') : [];
      } else if (kind === 3) {
        resource.symbol = this.symbol(entry[3]);
      }
      if (!table.has(id)) table.set(id, resource);
    }
    return table;
  }

  symbol(record) {
    if (!isRecord(record)) return null;
    this.members(record, SYMBOL_KEYS, 'symbol');
    try {
      return {
        ...this.body(record),
        align: Number.isInteger(record.align) ? record.align : 0,
        autofit: record.af === true,
        dur: Number.isFinite(record.dur) && record.dur > 0 ? record.dur : 0,
      };
    } catch (fault) {
      if (!(fault instanceof DocumentFault)) throw fault;
      this.warn(fault.message);
      return null;
    }
  }
}

const DEFAULT_ACROSS = {
  aa: true,
  id: 1,
  k: 8,
  n: 'Across-Scene Layer',
  rp: [[0, 0, { r: [0, 0, '100%', '100%', 0] }]],
  sceneLayer: 1,
  st: [0, 0],
  timelines: [{ dur: 0, id: 1, n: 'Timeline' }],
};

// The runtime's model of a player document, or a DocumentFault. `warn`
// receives the faults it plays around.
export function readPlayerDocument(data, warn) {
  if (!isRecord(data)) throw new DocumentFault(DAMAGED_DOCUMENT);
  if (typeof data.mpv === 'number' && data.mpv > 2) throw new DocumentFault(NEWER_PLAYER);
  const reader = new Reader(warn);
  reader.members(data, DOCUMENT_KEYS, 'document');
  const body = reader.body(data);
  return {
    ...body,
    width: Number.isFinite(data.w) ? data.w : null,
    height: Number.isFinite(data.h) ? data.h : null,
    dur: Number.isFinite(data.dur) ? data.dur : 0,
    mediaCounts: Array.isArray(data.mm) ? data.mm : [0, 0],
    resources: reader.resources(data.resources),
    resourceFolder: data.resourceFolder,
    cssUrl: typeof data.cssUrl === 'string' && data.cssUrl !== '' ? data.cssUrl : null,
    functions: Array.isArray(data.f) ? data.f : [],
  };
}
