// The document window's own additions to its menu bar: the Shape and
// Freeform submenus of Insert, and the mnemonic letters of the entries
// whose labels carry a mark ("&Open Project").

import { divideSections, menuDivider, mnemonicLabel, submenuElement, tidyDividers } from '../shared/command-menu.js';

// The submenus the flat menus are gathered into: [menu, id, heading, the
// selectors of their entries in order].
const cmd = (ids) => ids.map((id) => `#cmd-${id}`);
// An entry that is its command's control, or one that runs its command.
const entries = (ids) => ids.map((id) => `#${id}, [data-command="${id}"]`);
export const gatheredSubmenus = [
  ['#file-menu', 'save-as-menu', 'Save As', ['[data-export="project"]', '[data-export="package"]']],
  ['#edit-menu', 'group-menu', 'Group', ['group', 'ungroup', 'add-to-group', 'remove-from-group', 'layout-group'].map((id) => `[data-organize="${id}"]`)],
  ['#edit-menu', 'alignment-menu', 'Alignment', cmd([
    'align_left', 'align_right', 'align_top', 'align_bottom', 'align_center', 'align_middle', 'distribute_left_edge',
    'distribute_horizontal_center', 'distribute_right_edge', 'distribute_top_edge', 'distribute_vertical_center', 'distribute_bottom_edge',
    'space_horizontally', 'space_vertically',
  ])],
  ['#edit-menu', 'size-menu', 'Size', cmd(['same_width', 'same_height', 'same_size'])],
  ['#edit-menu', 'order-menu', 'Display Order', ['front', 'forward', 'backward', 'back'].map((id) => `[data-order="${id}"]`)],
  ['#edit-menu', 'transform-menu', 'Transform', entries(['restore-original-size', 'flip-horizontal', 'flip-vertical'])],
  ['#edit-menu', 'layer-menu', 'Layer', ['parent', 'main', 'across'].map((id) => `[data-organize="${id}"]`)],
  ['#edit-menu', 'path-menu', 'Path', entries(['finish-drawing-path', 'change-editing-path', 'motion-shape'])],
  ['#insert-menu', 'insert-image-menu', 'Image', ['[data-insert="image"]', ...['background', 'img', 'inline_svg'].map((id) => `[data-image-type="${id}"]`)]],
  ['#view-menu', 'zoom-menu', 'Zoom', ['zoom-in', 'zoom-out', 'zoom-50', 'zoom-75', 'actual-size', 'zoom-200', 'zoom-300', 'zoom-400', 'fit'].map((id) => `[data-canvas-view="${id}"]`)],
  ['#view-menu', 'stage-view-menu', 'Stage View', [0, 1, 2, 3].map((n) => `[data-stage-view="${n}"]`)],
  ['#view-menu', 'toolbars-menu', 'Toolbars', ['file', 'edit', 'insert', 'modify'].map((name) => `#toolbar-toggle-${name}`)],
  ['#timeline-menu', 'timeline-effect-menu', 'Effect', entries([
    'effect-options', 'convert-effects', 'effect-up', 'effect-down', 'rename-effect', 'show-effect-name', 'save-custom-effect',
  ])],
  ['#timeline-menu', 'timeline-playhead-menu', 'Playhead', entries([
    'playhead-start', 'playhead-end', 'playhead-time', 'playhead-next', 'playhead-previous', 'playhead-next-big', 'playhead-previous-big',
    'playhead-next-medium', 'playhead-previous-medium', 'playhead-next-small', 'playhead-previous-small', 'playhead-next-grid',
    'playhead-previous-grid',
  ])],
  ['#timeline-menu', 'timeline-snapping-menu', 'Snapping', entries([
    'timeline-snapping', 'timeline-snap-to-grid', 'timeline-snap-to-playhead', 'timeline-snap-to-keyframes',
  ])],
  ['#timeline-menu', 'timeline-zoom-menu', 'Zoom', entries(['timeline-zoom-in', 'timeline-zoom-out', 'timeline-zoom-fit'])],
];

// The View menu's panes section, in order ("-" a divider).
export const viewOrder = [
  '#view-language', '#view-theme', '[data-canvas-view="rulers"]', '[data-canvas-view="snap"]', '-', '#stage-view-menu', '#zoom-menu',
  '#toolbars-menu', '-', ...['properties', 'scenes', 'document', 'timeline', 'elements', 'resources', 'functions', 'breakpoints'].map(
    (key) => `[data-pane-key="${key}"]`,
  ), '-', '#reset-pane-layout',
];

// Gathers the entries into their submenus (which take the section of their
// first entry, and divide their own by section: the zoom levels, say) and
// orders the View menu; what the order does not name stays before it.
export function arrangeMenus(doc, tr = (text) => text) {
  for (const [menuSelector, id, heading, selectors] of gatheredSubmenus) {
    const list = doc.querySelector(`${menuSelector} > .commands`);
    const found = selectors.map((selector) => list?.querySelector(selector)).filter(Boolean);
    if (!list || !found.length || doc.getElementById(id)) continue;
    const menu = submenuElement(doc, id, tr(heading), []);
    if (found[0].dataset.section) menu.dataset.section = found[0].dataset.section;
    found[0].before(menu);
    const inner = menu.querySelector(':scope > .commands');
    inner.append(...found);
    divideSections(doc, inner, { inner: true });
  }
  const view = doc.querySelector('#view-menu > .commands');
  if (view) {
    const ordered = viewOrder.map((selector) => (selector === '-' ? menuDivider(doc) : view.querySelector(`:scope > ${selector}`))).filter(Boolean);
    view.append(...ordered);
  }
  for (const list of doc.querySelectorAll('.menu-bar .commands')) tidyDividers(list);
}

// Entry labels with their marks; a label without one has no letter.
export const markedLabels = {
  'New Project...': '&New Project...',
  'Open Project...': '&Open Project...',
  Preferences: 'Pr&eferences',
  Size: '&Size',
  Alignment: '&Alignment',
  'Display Order': '&Display Order',
  Text: '&Text',
  'HTML Widget': 'HTML Widget',
  Audio: 'A&udio',
  'Text to Speech...': 'Text to S&peech...',
  Video: '&Video',
  Symbol: 'S&ymbol',
  'Custom Element': '&Custom Element',
  Rulers: '&Rulers',
  'Canvas Snapping': 'Canvas S&napping',
  'Fit on Screen': '&Fit on Screen',
  Toolbars: '&Toolbars',
  'Stage View': 'Stage &View',
  'Front View': '&Front View',
  'Top View': '&Top View',
  'Side View': '&Side View',
  'Reset View': '&Reset View',
};

// The label shown and its letter: the translation's own mark when there is
// a translation, else the source text's.
export function entryMnemonic(label, tr = (text) => text) {
  const source = markedLabels[label];
  if (source === undefined) return null;
  const translated = tr(label, 'desktop_menu');
  return mnemonicLabel(translated !== label ? translated : source);
}

const star = (n) => [`${n}_point_star`, `${n}-Point Star`, `star_${n}`];
export const shapeGroups = [
  ['Basic Shapes', [
    ['rectangle', 'Rectangle', 'rectangle'], ['rounded_rect', 'Rounded Rectangle', 'roundrect'], ['cross', 'Cross', 'cross'],
    ['oval', 'Oval', 'oval'], ['diamond', 'Diamond', 'diamond'], ['triangle', 'Triangle', 'triangle'],
    ['right_triangle', 'Right Triangle', 'righttriangle'], ['data', 'Data', 'data'], ['regular_pentagon', 'Regular Pentagon', 'polygon_5'],
    ['hexagon', 'Hexagon', 'polygon_6'], ['octagon', 'Octagon', 'polygon_8'], ['plaque', 'Plaque', 'plaque'], ['heart', 'Heart', 'heart'],
    ['moon', 'Moon', 'moon'], ['trapezoid', 'Trapezoid', 'trapezoid'], ['off_page_connector', 'Off-page Connector', 'connector'],
    ['display', 'Display', 'display'], ['card', 'Card', 'card'], ['stored_data', 'Stored Data', 'storedata'], ['wave', 'Wave', 'wave'],
  ]],
  ['Callouts', [
    ['rectangle_callout', 'Rectangle Callout', 'rectcallout'], ['rounded_rectangle_callout', 'Rounded Rectangle Callout', 'roundedrectcallout'],
    ['oval_callout', 'Oval Callout', 'ovalcallout'],
  ]],
  ['Block Arrows', [
    ['right_arrow', 'Right Arrow', 'rightarrow'], ['left_arrow', 'Left Arrow', 'leftarrow'], ['up_arrow', 'Up Arrow', 'uparrow'],
    ['down_arrow', 'Down Arrow', 'downarrow'], ['left_right_arrow', 'Left Right Arrow', 'leftrightarrow'], ['up_down_arrow', 'Up Down Arrow', 'updownarrow'],
    ['right_arrow_callout', 'Right Arrow Callout', 'rightarrowcallout'], ['down_arrow_callout', 'Down Arrow Callout', 'downarrowcallout'],
    ['left_arrow_callout', 'Left Arrow Callout', 'leftarrowcallout'], ['up_arrow_callout', 'Up Arrow Callout', 'uparrowcallout'],
    ['notched_right_arrow', 'Notched Right Arrow', 'notchedrightarrow'], ['chevron', 'Chevron', 'chevron'], ['pentagon', 'Pentagon', 'pentagon'],
  ]],
  ['Stars', [4, 5, 6, 8, 12, 24].map(star)],
];

export const freeformTools = [
  [590, 'Line', 'line'], [591, 'Arrow', 'arrow'], [592, 'Double Arrow', 'double_arrow'], [593, 'Curve', 'curve'],
  [594, 'Shape', 'freeform'], [595, 'Scribble', 'scribble'], [596, 'Line and Curve', 'line_curve'],
];

// Adds the submenus and letters to a built bar. `draw()` gives the stage's
// drawing functions once it has them; until then both submenus stay
// disabled, as they do while `ready()` (an editable state with a scene) is false.
export function installDesktopMenus(doc, { tr = (text) => text, draw = () => null, ready = () => false } = {}) {
  const insert = doc.querySelector('#insert-menu > .commands');
  const t = (text) => tr(text, 'shape_menu');
  const button = (label, run) => {
    const entry = doc.createElement('button');
    entry.type = 'button';
    entry.textContent = label;
    entry.addEventListener('click', run);
    return entry;
  };
  let shape = null;
  let freeform = null;
  if (insert) {
    const shapes = shapeGroups.flatMap(([, rows], index) => [
      ...(index ? [menuDivider(doc)] : []),
      ...rows.map(([id, label]) => button(t(label), () => draw()?.drawAutoShape?.(id))),
    ]);
    shape = submenuElement(doc, 'insert-shape-menu', tr('Shape'), shapes);
    const tools = freeformTools.map(([code, label]) => button(t(label), () => draw()?.drawFreeform?.(code)));
    freeform = submenuElement(doc, 'insert-freeform-menu', tr('Freeform'), tools);
    // Each submenu stands where its command's own entry was, which it
    // replaces in the menu (the entry stays, hidden, for the table).
    for (const [menu, kind] of [[shape, 'shape'], [freeform, 'freeform']]) {
      const own = insert.querySelector(`:scope > [data-insert="${kind}"], :scope > [data-command="insert-${kind}"]`);
      if (own?.dataset.section) menu.dataset.section = own.dataset.section;
      if (own) {
        own.before(menu);
        own.hidden = true;
      } else insert.append(menu);
    }
  }
  arrangeMenus(doc, tr);
  for (const entry of doc.querySelectorAll('.menu-bar .commands > button, .menu-bar details > summary')) {
    const text = entry.firstChild?.nodeType === 3 ? entry.firstChild.textContent : entry.textContent;
    const marked = entryMnemonic(text, tr);
    if (!marked) continue;
    if (entry.firstChild?.nodeType === 3) entry.firstChild.textContent = marked.shown;
    else entry.textContent = marked.shown;
    const holder = entry.tagName === 'SUMMARY' ? entry.parentElement : entry;
    if (marked.letter) holder.dataset.menuMnemonic = marked.letter;
  }
  const update = () => {
    const usable = ready() && Boolean(draw());
    for (const menu of [shape, freeform]) {
      if (!menu) continue;
      menu.querySelector(':scope > summary').setAttribute('aria-disabled', String(!usable));
      if (!usable) menu.open = false;
    }
  };
  update();
  return { update };
}
