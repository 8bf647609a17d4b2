// The effect dialog's options section: an effect's text animation, easing
// and motion-path switches, the changes they make, and the live preview
// played by the stage page in a frame of its own. The section is drawn
// into the dialog's `#timeline-effect-options` host (or uses the fields the host
// already holds), and every text of the effect reaches the page as text.
//
// Previews overlap only while their requests are awaited: each one counts a
// generation, and an answer, a frame load or a stage message of an older
// generation does nothing.

const KINDS = [['in', 'In'], ['out', 'Out'], ['in_out', 'InOut'], ['out_in', 'OutIn']];
const FAMILIES = ['Quad', 'Cubic', 'Quart', 'Quint', 'Sine', 'Expo', 'Circ', 'Elastic', 'Back', 'Bounce'];

// [name, label] by easing code: 0 linear, then each family's four kinds.
export const easingNames = [
  ['linear', 'Linear'],
  ...FAMILIES.flatMap((family) => KINDS.map(([kind, label]) => [`${kind}_${family.toLowerCase()}`, `${label}${family}`])),
];

const TEXT_ANIMATIONS = [['none', 'None'], ['by_letter', 'By Letter'], ['by_word', 'By Word']];
const TEXT_DIRECTIONS = [
  ['from_start', 'From Start'], ['from_end', 'From End'], ['from_center', 'From Center'], ['to_center', 'To Center'],
  ['from_position', 'From Position'], ['to_position', 'To Position'], ['random', 'Random'],
];
const POSITIONED = new Set(['from_position', 'to_position']);

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The stage page of a preview is served by the document's own loopback
// server; an answer naming any other place is not framed.
export function canvasOrigin(url) {
  let parsed;
  try {
    parsed = new URL(String(url));
  } catch {
    return null;
  }
  if (parsed.protocol !== 'http:' || parsed.hostname !== '127.0.0.1' || parsed.username || parsed.password) return null;
  return parsed.origin;
}

// Where each effect's artwork lies in the sheets: a lookup from artwork key
// to [x, y]. A key without a cell has the custom effects' cell; without the
// file every cell is [0, 0].
let artwork = null;
export function loadEffectArtwork(win = window) {
  artwork ??= win
    .fetch('/editor/preset-effects.json')
    .then((answer) => (answer.ok ? answer.json() : {}))
    .catch(() => ({}))
    .then((table) => artworkLookup(isRecord(table) ? table : {}));
  return artwork;
}

const isCell = (value) => Array.isArray(value) && value.length === 2 && value.every(Number.isFinite);

export function artworkLookup(table) {
  const fallback = isCell(table.custom) ? table.custom : [0, 0];
  return (key) => {
    const cell = Object.hasOwn(table, key) ? table[key] : null;
    return [...(isCell(cell) ? cell : fallback)];
  };
}

// [name, label, kind, choices]; labels other than the easing names are
// translated.
const TIMING = [['easing', 'Easing', 'select']];
const TEXT = [
  ['text_animation', 'Text Animation', 'select', TEXT_ANIMATIONS],
  ['animate_element', 'Animate Element', 'check'],
  ['text_direction', 'Direction', 'select', TEXT_DIRECTIONS],
  ['text_position', 'Start Position', 'number'],
  ['text_delay', 'Delay', 'number'],
  ['delay_easing_type', 'Delay Easing', 'select'],
];
const PATH = [
  ['auto_orient', 'Auto-Orient Motion Path', 'check'],
  ['auto_morph', 'Optimize Path for Morphing', 'check'],
];

function buildSection(doc, tr) {
  const fields = doc.createElement('div');
  fields.id = 'effect-option-fields';
  fields.className = 'effect-option-fields';
  const group = (id, legend, rows) => {
    const set = doc.createElement('fieldset');
    set.className = 'effect-option-group';
    if (id) set.id = id;
    const title = doc.createElement('legend');
    title.textContent = tr(legend);
    set.append(title);
    for (const row of rows) set.append(fieldRow(doc, tr, ...row));
    return set;
  };
  fields.append(group('effect-timing-options', 'Timing', TIMING), group('effect-text-options', 'Text Animation', TEXT), group('effect-path-options', 'Motion Path', PATH));
  const stage = doc.createElement('div');
  stage.className = 'effect-preview-stage';
  stage.hidden = true;
  return [fields, stage];
}

function fieldRow(doc, tr, name, label, kind, choices) {
  const row = doc.createElement('div');
  row.className = kind === 'check' ? 'effect-option-row effect-option-check' : 'effect-option-row';
  row.dataset.field = name;
  const caption = doc.createElement('label');
  caption.textContent = tr(label);
  let control;
  if (kind === 'select') {
    control = doc.createElement('select');
    for (const [value, text] of choices ?? []) control.append(new Option(tr(text), value));
  } else {
    control = doc.createElement('input');
    control.type = kind === 'check' ? 'checkbox' : 'number';
    if (kind === 'number') {
      control.required = true;
      control.min = '0';
      control.max = name === 'text_position' ? '100' : '1000';
      control.step = name === 'text_position' ? '1' : 'any';
    }
  }
  control.name = name;
  control.id = `effect-option-${name}`;
  caption.htmlFor = control.id;
  if (kind === 'check') row.append(control, caption);
  else row.append(caption, control);
  if (kind === 'number') {
    const unit = doc.createElement('span');
    unit.className = 'effect-option-unit';
    unit.id = `effect-option-${name}-unit`;
    if (name === 'text_position') unit.textContent = '%';
    control.setAttribute('aria-describedby', unit.id);
    row.append(unit);
  }
  return row;
}

// `host`: the section's element; `options.framed()` says whether the
// dialog shows only this section, where a preview is scrolled into view.
export function createEffectOptions(win, host, options = {}) {
  const doc = win.document;
  const tr = (text) => (typeof win.kesmoInterface?.tr === 'function' ? win.kesmoInterface.tr(text) : text);
  const validationText = (field) => (typeof win.kesmoInterface?.validationText === 'function' ? win.kesmoInterface.validationText(field) : field.validationMessage);
  const framed = options.framed ?? (() => host.closest('[data-mode="effect-options"]') !== null);

  let fields = host.querySelector('#effect-option-fields');
  let stage = host.querySelector('.effect-preview-stage');
  if (!fields) {
    [fields, stage] = buildSection(doc, tr);
    host.append(fields, stage);
  } else if (!stage) {
    stage = doc.createElement('div');
    stage.className = 'effect-preview-stage';
    stage.hidden = true;
    host.append(stage);
  }
  const field = (name) => fields.querySelector(`[name="${name}"]`);
  const rowOf = (control) => control?.closest('.effect-option-row') ?? control?.parentElement;
  const textGroup = fields.querySelector('#effect-text-options');
  const fillChoices = (select, list, first) => {
    if (!select) return;
    select.replaceChildren(...(first ? [new Option(tr(first), '')] : []), ...list.map(([value, label]) => new Option(label, value)));
  };
  fillChoices(field('easing'), easingNames, 'Mixed');
  fillChoices(field('delay_easing_type'), easingNames);

  let instant = false;
  let generation = 0;
  let port = null;
  let holding = 0;

  const pick = (value, list, fallback) => (list.some(([name]) => name === value) ? value : fallback);
  const textOn = () => field('text_animation')?.value !== 'none';

  function enable() {
    const on = textOn();
    for (const name of ['text_delay', 'text_direction', 'delay_easing_type', 'animate_element']) if (field(name)) field(name).disabled = !on;
    const position = field('text_position');
    if (position) {
      rowOf(position).hidden = !POSITIONED.has(field('text_direction')?.value);
      position.disabled = !on || rowOf(position).hidden;
    }
    const unit = fields.querySelector('#effect-option-text_delay-unit');
    if (unit) {
      const words = field('text_animation')?.value === 'by_word';
      unit.textContent = tr(instant ? (words ? 'seconds between words' : 'seconds between letters') : words ? '% between words' : '% between letters');
    }
  }
  field('text_animation')?.addEventListener('change', enable);
  field('text_direction')?.addEventListener('change', enable);

  // The widest shown label of the timing and text groups sets the labels'
  // column, so both groups line up.
  function alignLabels() {
    // Measured at their own widths, so the column can also narrow.
    host.style.removeProperty('--effect-label-width');
    let widest = 0;
    for (const label of fields.querySelectorAll('#effect-timing-options .effect-option-row:not(.effect-option-check) > label, #effect-text-options .effect-option-row:not(.effect-option-check) > label')) {
      if (label.closest('[hidden]')) continue;
      widest = Math.max(widest, label.getBoundingClientRect().width);
    }
    if (widest > 0) host.style.setProperty('--effect-label-width', `${Math.ceil(widest)}px`);
  }

  function show(effect, active, duration) {
    host.hidden = active !== true;
    const record = isRecord(effect) ? effect : {};
    const properties = Array.isArray(record.properties) ? record.properties : [];
    const orient = field('auto_orient');
    const morph = field('auto_morph');
    if (orient) {
      rowOf(orient).hidden = !properties.includes('motion_path');
      orient.checked = record.auto_orient === true;
    }
    if (morph) {
      rowOf(morph).hidden = !properties.includes('path');
      morph.checked = record.auto_morph === true;
    }
    const pathGroup = fields.querySelector('#effect-path-options');
    if (pathGroup) pathGroup.hidden = [orient, morph].every((control) => !control || rowOf(control).hidden);
    if (textGroup) textGroup.disabled = record.supports_text !== true;
    if (field('easing')) field('easing').value = typeof record.easing === 'string' ? pick(record.easing, easingNames, '') : '';
    const stored = isRecord(record.options) ? record.options : {};
    field('text_animation').value = pick(stored.text_animation, TEXT_ANIMATIONS, 'none');
    field('text_direction').value = pick(stored.text_direction, TEXT_DIRECTIONS, 'from_start');
    field('delay_easing_type').value = pick(stored.delay_easing_type, easingNames, 'linear');
    field('animate_element').checked = stored.animate_element === true;
    field('text_position').value = String(Number.isFinite(stored.text_position) ? stored.text_position : 0);
    instant = Number(duration) === 0;
    const delay = Number.isFinite(stored.text_delay) ? stored.text_delay : 0;
    field('text_delay').value = String(instant ? delay / 1000 : delay);
    shownNumbers = { text_position: Number(field('text_position').value), text_delay: Number(field('text_delay').value) };
    enable();
    win.requestAnimationFrame(alignLabels);
  }

  // A field that is off keeps what was shown in it when it cannot be read.
  let shownNumbers = {};
  function number(name) {
    const control = field(name);
    if (!control.disabled) {
      if (!control.checkValidity()) throw new Error(validationText(control));
      return Number(control.value);
    }
    return control.value !== '' && control.validity.valid ? Number(control.value) : shownNumbers[name];
  }

  function values() {
    const changes = {};
    const orient = field('auto_orient');
    const morph = field('auto_morph');
    if (orient && !rowOf(orient).hidden) changes.auto_orient = orient.checked;
    if (morph && !rowOf(morph).hidden) changes.auto_morph = morph.checked;
    const easing = field('easing')?.value;
    if (easing) changes.easing = easing;
    if (textGroup && !textGroup.disabled) {
      const position = number('text_position');
      const delay = number('text_delay');
      changes.options = {
        text_animation: field('text_animation').value,
        animate_element: field('animate_element').checked,
        text_direction: field('text_direction').value,
        text_position: position,
        delay_easing_type: field('delay_easing_type').value,
        // Seconds back to milliseconds, without the binary tail of the product.
        text_delay: instant ? Math.round(delay * 1e6) / 1e3 : delay,
      };
    }
    return changes;
  }

  function closePort() {
    port?.close();
    port = null;
  }

  function clearStage() {
    stage.replaceChildren();
    stage.hidden = true;
    delete stage.dataset.state;
  }

  function stop() {
    generation += 1;
    closePort();
    if (!holding) clearStage();
  }

  function stageMessage(own, data) {
    if (!isRecord(data)) return;
    if (data.ready === true) {
      own.port.postMessage({ effectPreview: own.scene });
    } else if ('effectPreviewDone' in data) {
      closePort();
      stage.dataset.state = 'done';
    } else if ('error' in data) {
      const line = doc.getElementById('timeline-dialog-error');
      if (line) line.textContent = tr(String(data.error));
      stop();
    }
  }

  async function preview(load) {
    generation += 1;
    const own = { generation, scene: null, port: null };
    closePort();
    let answer;
    try {
      answer = await load();
    } catch (error) {
      if (own.generation !== generation) return;
      stop();
      throw error;
    }
    if (own.generation !== generation) return;
    const origin = canvasOrigin(answer?.url);
    if (!origin) {
      stop();
      throw new Error(tr('Invalid Canvas origin'));
    }
    own.scene = answer.scene;
    const frame = doc.createElement('iframe');
    frame.title = tr('Preview Effect');
    frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');
    frame.className = 'effect-preview-frame';
    // The picture before stays until this one can be shown, so the
    // section keeps its size from one effect to the next.
    if ([...stage.children].some((other) => !other.hidden)) frame.hidden = true;
    frame.addEventListener('load', () => {
      if (own.generation !== generation) return;
      for (const other of [...stage.children]) if (other !== frame) other.remove();
      frame.hidden = false;
      stage.dataset.state = 'playing';
      const channel = new win.MessageChannel();
      own.port = channel.port1;
      port = own.port;
      own.port.onmessage = (event) => {
        if (own.generation === generation && port === own.port) stageMessage(own, event.data);
      };
      frame.contentWindow?.postMessage({ attach: true }, origin, [channel.port2]);
    });
    frame.src = new URL(answer.url).href;
    stage.append(frame);
    stage.hidden = false;
    if (framed()) stage.scrollIntoView({ block: 'nearest' });
  }

  // A stop while `choose` runs ends the preview but leaves its picture, for
  // the effect chosen next.
  async function hold(choose) {
    holding += 1;
    try {
      return await choose();
    } finally {
      holding -= 1;
    }
  }

  return { show, values, preview, stop, hold };
}

// The page's section, made on first use in the dialog's host.
if (typeof window !== 'undefined' && window.document) {
  let section = null;
  const made = () => {
    if (!section) {
      const host = window.document.getElementById('timeline-effect-options');
      if (!host) throw new Error('The effect dialog has no options section');
      section = createEffectOptions(window, host);
    }
    return section;
  };
  window.kesmoEffectOptions = {
    show: (effect, active, duration) => made().show(effect, active, duration),
    values: () => made().values(),
    preview: (load) => made().preview(load),
    stop: () => made().stop(),
    hold: (choose) => made().hold(choose),
  };
}
