// The drawing interface of the stage page (BrenxKesmo.canvas): one entry
// of the stage document drawn into a host node, still at a time or played
// for the editor's preview, with the geometry helpers the stage edits by.
//
// A stage entry is the player form of one scene with the style members on
// each element record (no `rp`) and its timeline's animations in `anims`;
// symbol records in the resource table keep `rp`. Both forms are turned
// into a player document here and played by the exported pages' engine, so
// the stage shows what the page will show. Nothing reacts to the pointer:
// the records carry no listeners, triggers or scripts, and media stay
// still on their first frame.

import { refitScene } from './canvas_refresh.mjs';
import { CHANNELS } from './channels.mjs';
import { evaluateEasing } from './easing.mjs';
import { onceLog } from './log_once.mjs';
import { pathToSvg as svgOfPath, readPathData } from './path_data.mjs';
import { DocumentFault, MEMBERS, readPlayerDocument } from './reader.mjs';
import { shapeOutline } from './shapes.mjs';
import { STYLE_MEMBERS } from './styles.mjs';
import { countUnits } from './text_effects.mjs';
import { TopDocument } from './top_document.mjs';
import { Track } from './tracks.mjs';

// What the stage document adds to each record for the editor; the engine
// reads none of it.
const STAGE_MEMBERS = new Set(['selected', 'locked', 'visible', 'aspectRatioLocked', 'textMinH']);
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A record in the player form: style members gathered into one layout
// entry (0, 0), unless the record keeps its own `rp`. `keys` are the
// members the record's kind has of its own.
function playerRecord(record, keys, depth) {
  const own = {};
  const style = {};
  for (const key in record) {
    if (STAGE_MEMBERS.has(key)) continue;
    if (key === 'elems') continue;
    if (STYLE_MEMBERS.has(key) && !keys.has(key)) style[key] = record[key];
    else own[key] = record[key];
  }
  if (!Array.isArray(record.rp)) own.rp = [[0, 0, style]];
  if (Array.isArray(record.elems)) own.elems = playerElements(record.elems, depth + 1);
  return own;
}

const ELEMENT_KEYS = Object.fromEntries(Object.entries(MEMBERS.element).map(([kind, keys]) => [kind, new Set(keys)]));
const SCENE_KEYS = new Set(MEMBERS.scene);

// Hidden elements are not drawn; their ids stay known to the stage through
// the entry itself.
function playerElements(list, depth) {
  if (!Array.isArray(list)) return list;
  const out = [];
  for (const record of list) {
    if (!isRecord(record) || record.visible === false) continue;
    out.push(playerRecord(record, ELEMENT_KEYS[record.k] ?? new Set(), depth));
  }
  return out;
}

// The timeline the stage shows: its animations as the one layout's.
function playerTimeline(record) {
  if (!isRecord(record)) return record;
  const { anims, motionElems, ...rest } = record;
  if (Array.isArray(anims) && !Array.isArray(rest.ra)) rest.ra = [[0, 0, anims]];
  return rest;
}

function playerScene(record, timelineId) {
  if (!isRecord(record)) return record;
  const scene = playerRecord(record, SCENE_KEYS, 0);
  if (Array.isArray(scene.timelines)) {
    const timelines = scene.timelines.filter(isRecord).map(playerTimeline);
    // The shown timeline plays as the scene's main one.
    const at = timelines.findIndex((t) => t.id === timelineId);
    if (at > 0) timelines.unshift(...timelines.splice(at, 1));
    scene.timelines = timelines;
  }
  return scene;
}

// The player document of one stage entry.
export function entryDocument(entry, timelineId) {
  const scene = isRecord(entry) ? entry.scene : null;
  return {
    w: Number.isFinite(entry?.containerW) ? entry.containerW : undefined,
    h: Number.isFinite(entry?.containerH) ? entry.containerH : undefined,
    scenes: isRecord(scene) ? [playerScene(scene, timelineId)] : [],
    ascene: isRecord(entry?.acrossScene) ? playerScene(entry.acrossScene, undefined) : undefined,
    resources: Array.isArray(entry?.resources) ? entry.resources : [],
  };
}

// The entry but for its element trees: what a refresh must find unchanged
// to draw only the elements again.
function entryFrame(entry, timelineId) {
  const bare = (scene) => (isRecord(scene) ? { ...scene, elems: undefined } : scene);
  return JSON.stringify([timelineId, { ...entry, scene: bare(entry.scene), acrossScene: bare(entry.acrossScene) }]);
}

export class CanvasView {
  constructor(host, entry, options, clock) {
    this.host = host;
    this.clock = clock;
    this.tick = (dt) => this.doc.frame(dt);
    this.playing = false;
    const log = options.log ?? onceLog();
    this.log = log;
    this.frame = entryFrame(entry, options.timelineId);
    // The stage asks for resources by their stage paths, beside its page.
    const model = readPlayerDocument(entryDocument(entry, options.timelineId), log.warn);
    model.canvas = true;
    this.doc = new TopDocument(model, host, {}, log, '', false);
    const w = Number.isFinite(entry.containerW) ? entry.containerW : host.clientWidth;
    const h = Number.isFinite(entry.containerH) ? entry.containerH : host.clientHeight;
    this.doc.resize(w, h);
    this.doc.start(false);
    this.seek(Number.isFinite(options.time) ? options.time : 0);
    host.appendChild(this.doc.stage);
  }

  get stage() {
    return this.doc.stage;
  }

  get time() {
    return this.doc.current.main.time;
  }

  seek(time) {
    this.doc.current.main.seek(time);
    this.doc.render();
  }

  play(fromTime) {
    if (Number.isFinite(fromTime)) this.doc.current.main.seek(fromTime);
    this.playing = true;
    this.doc.play();
    this.clock.add(this.tick);
  }

  pause() {
    this.playing = false;
    this.clock.remove(this.tick);
    this.doc.pause();
    this.doc.render();
  }

  // Shows a newer entry of the same scene at `options.time`, drawing only
  // the elements whose records changed (and those `options.redraw` names:
  // "layer:id" keys). False when more than elements changed, or the view
  // plays: the view is then to be destroyed and the entry rendered anew.
  update(entry, options = {}) {
    if (!isRecord(entry) || this.playing || entryFrame(entry, options.timelineId) !== this.frame) return false;
    let model;
    try {
      model = readPlayerDocument(entryDocument(entry, options.timelineId), this.log.warn);
    } catch (fault) {
      if (fault instanceof DocumentFault) return false;
      throw fault;
    }
    const redraw = [new Set(), new Set()];
    for (const name of options.redraw ?? []) {
      const [layer, id] = String(name).split(':').map(Number);
      redraw[layer === 1 ? 1 : 0].add(id);
    }
    const current = this.doc.current;
    if (!current || !refitScene(current, model.scenes[0], redraw[0]) || !refitScene(this.doc.across, model.across, redraw[1])) return false;
    this.seek(Number.isFinite(options.time) ? options.time : this.time);
    return true;
  }

  // The view of an element: layer 0 the scene's, 1 the across-scene layer's.
  view(id, layer) {
    const scene = layer === 1 ? this.doc.across : this.doc.current;
    return scene.views.get(id) ?? null;
  }

  node(id, layer = 0) {
    return this.view(id, layer)?.node ?? null;
  }

  // The element's outer rectangle in stage pixels, whatever zoom the host
  // shows the stage at, and its own transform as CSS computes it.
  box(id, layer = 0) {
    const node = this.node(id, layer);
    if (!node) return null;
    const stage = this.doc.stage.getBoundingClientRect();
    const scale = this.doc.stageSize[0] > 0 ? stage.width / this.doc.stageSize[0] : 1;
    const r = node.getBoundingClientRect();
    const transform = getComputedStyle(node).transform;
    return {
      x: (r.left - stage.left) / scale,
      y: (r.top - stage.top) / scale,
      width: r.width / scale,
      height: r.height / scale,
      matrix: new DOMMatrix(transform === 'none' ? undefined : transform),
    };
  }

  destroy() {
    this.clock.remove(this.tick);
    this.doc.pause();
    this.doc.close();
    this.doc.stage.remove();
  }
}

// The position channel's place at a time: {x, y, angle} of its records,
// null when they cannot be read.
export function sampleMotion(records, time) {
  let track;
  try {
    track = new Track(CHANNELS.get('pos'), records);
  } catch {
    return null;
  }
  const { x, y, angle } = track.valueAt(Number.isFinite(time) ? time : 0);
  return { x, y, angle };
}

export function canvasInterface(clock) {
  return {
    // A view object, or null when the entry holds nothing to play (the
    // fault is written to the console once).
    render(host, entry, options = {}) {
      const log = onceLog();
      try {
        return new CanvasView(host, entry ?? {}, { ...options, log }, clock);
      } catch (fault) {
        if (!(fault instanceof DocumentFault)) throw fault;
        log.error(fault.message);
        return null;
      }
    },
    // Path data [points, width, height], as the records store paths.
    shapeOutline: (type, adjustments, width, height) => {
      const outline = shapeOutline(type, adjustments, width, height);
      return [outline.points, outline.width, outline.height];
    },
    pathToSvg: (value) => {
      const path = readPathData(value);
      return path ? svgOfPath(path) : '';
    },
    sampleMotion,
    evaluateEasing,
    // {words, letters} of an HTML text, counted as the text effects count.
    textUnits: countUnits,
  };
}
