// The stage's view controls: zoom, fit, rulers and snapping (the View
// menu's rows, and toggles of their own in the stage's palette), the
// transform tools of the palette and the stage view presets. The settings are the page's: a reloaded stage gets them
// back when it is ready. The rows are the controls the command table names
// (`data-canvas-view`, `data-stage-view`), so keys, the menu bar and the
// stage's context menu all press the same control. The view starts fitted
// to its frame and follows the frame's size until a zoom leaves fitting;
// the zoom is the view's alone, never the document's.

import { commandKey, iconButton, nameButton } from '/shared/icon-button.js';

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;
const PRESETS = { 'zoom-50': 0.5, 'zoom-75': 0.75, 'actual-size': 1, 'zoom-200': 2, 'zoom-300': 3, 'zoom-400': 4 };
const ROTATE_VIEW = 8;

export const TOOLS = [
  ['Select Tool', 0, 'select_tool'],
  ['Translate Tool', 1, 'translate_tool'],
  ['Rotate Tool', 4, 'rotate_tool'],
  ['Scale Tool', 2, 'scale_tool'],
  ['Rotate View Tool', ROTATE_VIEW, 'rotate_view_tool'],
];
export const STAGE_VIEWS = ['Front View', 'Top View', 'Side View', 'Reset View'];
// The view's toggles in the palette, beside their rows of the View menu.
export const VIEW_TOGGLES = [
  ['Fit on Screen', 'fit', 'view-fit'],
  ['Rulers', 'rulers', 'view-rulers'],
  ['Snap to Guides', 'snap', 'view-snap'],
];

export const clampZoom = (factor) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, factor));

// The settings after a view row: zooms leave fitting; toggles flip.
export function pressView(settings, id) {
  const next = { ...settings };
  if (id === 'zoom-in' || id === 'zoom-out') {
    const step = id === 'zoom-in' ? 0.1 : -0.1;
    next.factor = clampZoom(Math.round((settings.factor + step) * 100) / 100);
    next.fit = false;
  } else if (id in PRESETS) {
    next.factor = PRESETS[id];
    next.fit = false;
  } else if (id === 'fit') next.fit = !settings.fit;
  else if (id === 'rulers') next.rulers = !settings.rulers;
  else if (id === 'snap') next.snap = !settings.snap;
  else return null;
  return next;
}

// The tools after pressing the button of value `b`: Rotate View stands
// alone, and any other tool leaves it.
export function toolsAfter(bits, b) {
  if (b === 0) return 0;
  const next = bits ^ b;
  if (!(next & ROTATE_VIEW)) return next;
  return b === ROTATE_VIEW ? ROTATE_VIEW : next & ~ROTATE_VIEW;
}

const pairKeys = (selection) => (Array.isArray(selection) ? selection : []).map((pair) => JSON.stringify(pair));

// Whether `after` names an (id, layer) pair that `before` did not.
export function selectionGained(before, after) {
  const known = new Set(pairKeys(before));
  return pairKeys(after).some((key) => !known.has(key));
}

// `post(message)` reaches the stage when it is there; `snapshot()` gives the
// editor state; `pause()` pauses a playing preview; `pane` is true in a
// floating window, where the controls do nothing.
export function createStageView(doc, { post, snapshot, pause = () => {}, pane = false, tr = (text) => text, menus = () => doc.defaultView?.kesmoPopupMenu }) {
  const settings = { factor: 1, fit: true, rulers: true, snap: true };
  let tools = 0;
  let selection = [];
  const hasStage = () => Boolean(snapshot()?.canvas_url) && !pane;

  const toolbar = doc.getElementById('canvas-tools') ?? (() => {
    const bar = doc.createElement('div');
    bar.id = 'canvas-tools';
    bar.setAttribute('role', 'toolbar');
    bar.setAttribute('aria-label', tr('Stage'));
    doc.getElementById('canvas-host')?.before(bar);
    return bar;
  })();
  const toolButtons = TOOLS.map(([label, value, icon]) => {
    const button = iconButton(doc, { icon, label: tr(label) });
    button.dataset.transformTool = String(value);
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', () => chooseTool(value));
    return button;
  });
  const arrow = iconButton(doc, { icon: 'stage-view', label: tr('Stage View'), className: 'stage-view-arrow' });
  arrow.setAttribute('aria-haspopup', 'menu');
  arrow.addEventListener('click', () => {
    const rows = STAGE_VIEWS.flatMap((label, index) => [
      ...(index === 3 ? ['-'] : []),
      { label: tr(label), run: () => stageView(index), disabled: !hasStage() },
    ]);
    menus()?.dropdown(arrow, rows);
  });
  // Their own attribute: the menus' rows keep `data-canvas-view`.
  const toggles = VIEW_TOGGLES.map(([label, id, icon]) => {
    const button = iconButton(doc, { icon, label: tr(label) });
    button.dataset.viewToggle = id;
    button.addEventListener('click', () => press(id));
    return button;
  });
  const divider = doc.createElement('span');
  divider.className = 'toolbar-divider';
  toolbar.append(...toolButtons, arrow, divider, ...toggles);

  function send() {
    if (!pane) post({ canvasView: { ...settings } });
  }

  function stageView(index) {
    if (!hasStage()) return;
    post({ stageView: index });
    menus()?.dismiss();
  }

  function chooseTool(value) {
    if (!hasStage() || snapshot()?.scene === undefined || snapshot()?.scene === null) return;
    tools = toolsAfter(tools, value);
    post({ transformTools: tools });
    update();
  }

  function press(id) {
    if (!hasStage()) return;
    const next = pressView(settings, id);
    if (!next) return;
    if (next.factor !== settings.factor || next.fit !== settings.fit) pause();
    Object.assign(settings, next);
    send();
    update();
    menus()?.dismiss();
    for (const open of doc.querySelectorAll('.menu-bar details[open]')) open.open = false;
  }

  // Every view row of the page is a press, however it was clicked.
  doc.addEventListener('click', (event) => {
    const view = event.target?.closest?.('[data-canvas-view]');
    if (view) press(view.dataset.canvasView);
    const preset = event.target?.closest?.('[data-stage-view]');
    if (preset) stageView(Number(preset.dataset.stageView));
  });

  function check(control, on) {
    if (!control.getAttribute('role')?.startsWith('menuitem')) control.setAttribute('role', 'menuitemcheckbox');
    control.setAttribute('aria-checked', String(on));
  }

  function update() {
    const info = snapshot();
    if (selectionGained(selection, info?.selection) && tools & ROTATE_VIEW) {
      tools = 0;
      post({ transformTools: 0 });
    }
    selection = info?.selection ?? [];
    const stage = hasStage();
    const scene = stage && info?.scene !== undefined && info?.scene !== null;
    for (const button of toolButtons) {
      const value = Number(button.dataset.transformTool);
      button.disabled = !scene;
      button.setAttribute('aria-pressed', String(value === 0 ? tools === 0 : (tools & value) !== 0));
    }
    arrow.disabled = !scene;
    for (const button of toggles) {
      const id = button.dataset.viewToggle;
      const [label] = VIEW_TOGGLES.find(([, row]) => row === id);
      nameButton(button, tr(label), commandKey(doc.defaultView, id));
      button.disabled = !stage;
      button.setAttribute('aria-pressed', String(settings[id]));
    }
    for (const control of doc.querySelectorAll('[data-stage-view]')) control.disabled = !stage;
    for (const control of doc.querySelectorAll('[data-canvas-view]')) {
      const id = control.dataset.canvasView;
      control.disabled = !stage || (id === 'zoom-in' && settings.factor >= MAX_ZOOM) || (id === 'zoom-out' && settings.factor <= MIN_ZOOM);
      if (id in PRESETS) check(control, Math.abs(PRESETS[id] - settings.factor) < 0.001);
      else if (id === 'fit' || id === 'rulers' || id === 'snap') check(control, settings[id]);
    }
  }

  return {
    // A ready stage: the settings and the tools again.
    restore() {
      send();
      post({ transformTools: tools });
      update();
    },
    // The stage changed its own zoom (Ctrl+wheel), or fitted the stage to
    // a frame of a new size, which is no zoom of the user's.
    report(value) {
      if (!value || typeof value !== 'object') return;
      if (Number.isFinite(value.factor)) {
        const factor = clampZoom(value.factor);
        if (factor !== settings.factor && value.fit !== true) pause();
        settings.factor = factor;
      }
      if (typeof value.fit === 'boolean') settings.fit = value.fit;
      update();
    },
    update,
    settings: () => ({ ...settings }),
    tools: () => tools,
  };
}
