// What the pages' HTML menus and toolbars decide: which toolbars are hidden
// (shared by every window through local storage), which arrange commands
// apply, the undo and redo history menus, the Language and Theme choices,
// Open Recent, and the mnemonic marks of menu labels.

import { showShortcut } from './shortcut-keys.js';

export const toolbarNames = ['File', 'Edit', 'Insert', 'Modify'];
export const hiddenToolbarsKey = 'kesmo.toolbars.v1';

export function readHiddenToolbars(text) {
  try {
    const list = JSON.parse(text ?? '[]');
    return Array.isArray(list) ? toolbarNames.filter((name) => list.includes(name)) : [];
  } catch {
    return [];
  }
}

// The File toolbar's stored visibility may decide the list at start. The
// profile lists its toolbars; an object by name is read too.
export function startHiddenToolbars(stored, settings) {
  const toolbars = settings?.previous_workspace?.toolbars;
  const file = Array.isArray(toolbars) ? toolbars.find((row) => row?.name === 'File') : toolbars?.File;
  if (settings?.shared_editor_profile && file) return file.visible === false ? ['File'] : [];
  if (stored === null && file) return file.visible === false ? ['File'] : [];
  return readHiddenToolbars(stored);
}

const distribute = /^(distribute_|space_)/;
const sameSize = /^same_/;

// Whether an arrange command applies to `count` selected elements.
export function arrangeEnabled(id, { count, siblings, alignToParent, editingText }) {
  if (editingText) return false;
  const parent = alignToParent ? 1 : 0;
  if (sameSize.test(id)) return count >= 2;
  if (distribute.test(id)) return siblings && count + parent >= 3;
  return siblings && count + parent >= 2;
}

// The `edit` request of history entry `index` (0-based) of the undo or
// redo menu: every step up to and including it, in one request.
export function historyRequest(labels, index, redo) {
  return { action: redo ? 'redo' : 'undo', history: labels.slice(0, index + 1) };
}

// A label's mnemonic: "&&" is a literal ampersand, the first other "&"
// marks the letter.
export function mnemonicLabel(text) {
  let shown = '';
  let letter = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '&' && text[i + 1] === '&') {
      shown += '&';
      i++;
    } else if (c === '&' && !letter && i + 1 < text.length) {
      letter = text[i + 1].toLowerCase();
    } else {
      shown += c;
    }
  }
  return { shown, letter };
}

// Language and theme choices: nothing is sent for the current one.
export function appearanceChoice(id, current) {
  if (id.startsWith('language-')) {
    // The settings name the language in effect in its id form ("de_DE").
    const code = id.slice('language-'.length);
    return code === String(current.language ?? '').slice(0, 2) ? null : { language: code };
  }
  if (id.startsWith('theme-')) {
    const theme = ['Dark', 'Royal Blue'][Number(id.slice('theme-'.length))];
    return !theme || theme === current.theme ? null : { theme };
  }
  return null;
}

export function recentEntries(paths) {
  return {
    disabled: paths.length === 0,
    entries: paths.map((path, index) => ({ id: `recent-${index}`, label: `${index + 1}. ${path}`, path })),
  };
}

// The page side of the hidden toolbars: applies the list to the groups and
// their toggle entries, and follows the other windows' changes.
export function hiddenToolbars(win, apply) {
  const storage = win.localStorage;
  let hidden = readHiddenToolbars(storage.getItem(hiddenToolbarsKey));
  const set = (list) => {
    hidden = readHiddenToolbars(JSON.stringify(list));
    apply(hidden);
  };
  win.addEventListener('storage', (event) => {
    if (event.key === hiddenToolbarsKey) set(readHiddenToolbars(event.newValue));
  });
  return {
    start(settings) {
      set(startHiddenToolbars(storage.getItem(hiddenToolbarsKey), settings));
    },
    toggle(name) {
      const next = hidden.includes(name) ? hidden.filter((entry) => entry !== name) : [...hidden, name];
      storage.setItem(hiddenToolbarsKey, JSON.stringify(next));
      set(next);
    },
    get hidden() {
      return [...hidden];
    },
  };
}

// The top menus of the bar, the command groups each one lists and the order
// of their rows' sections (a section not named follows, in table order).
export const topMenus = [
  ['file-menu', 'File', ['File'], ['open', 'save', 'preview', 'export', 'connect', 'quit']],
  ['edit-menu', 'Edit', ['Edit', 'Canvas'], [
    'history', 'clipboard', 'select', 'style', 'events', 'arrange', 'stage', 'visibility', 'preferences',
  ]],
  ['scene-menu', 'Scene', ['Scene'], ['scene', 'delete']],
  ['insert-menu', 'Insert', ['Element'], ['shapes', 'text', 'media', 'behaviour']],
  ['timeline-menu', 'Timeline', ['Timeline'], [
    'timeline', 'playback', 'keys', 'timing', 'markers', 'transitions', 'effects', 'playhead', 'view',
  ]],
  ['view-menu', 'View', ['View'], ['project', 'zoom', 'guides', 'stage', 'layout', 'panes', 'toolbars']],
  ['help-menu', 'Help', ['Help'], ['help', 'feedback', 'updates', 'about']],
];

// A menu's rows by section, in the order `sections` gives, else as they
// come; within a section the rows of each part stay together, the parts in
// the order they first come; rows of one part keep their order.
export function sectionOrder(rows, sections = []) {
  const outer = (row) => String(row.section ?? '').split('/')[0];
  const seen = [...sections];
  const parts = [];
  for (const row of rows) {
    if (!seen.includes(outer(row))) seen.push(outer(row));
    if (!parts.includes(row.section ?? '')) parts.push(row.section ?? '');
  }
  const key = (row) => [seen.indexOf(outer(row)), parts.indexOf(row.section ?? '')];
  return [...rows].sort((a, b) => {
    const [x, y] = [key(a), key(b)];
    return x[0] - y[0] || x[1] - y[1];
  });
}

// A separator between entries of different sections, at the depth of a
// list: the top of a menu divides by a section's first part, a submenu
// gathered from one section by the whole name. Entries of no section, and
// separators already there, stay as they are.
export function divideSections(doc, list, { inner = false } = {}) {
  const sectionOf = (entry) => {
    const section = entry.dataset?.section;
    if (section === undefined) return null;
    return inner ? section : section.split('/')[0];
  };
  let last = null;
  for (const entry of [...list.children]) {
    if (entry.tagName === 'HR') {
      last = null;
      continue;
    }
    const section = sectionOf(entry);
    if (section === null) continue;
    if (last !== null && section !== last) entry.before(menuDivider(doc));
    last = section;
  }
  tidyDividers(list);
}

export function menuDivider(doc) {
  const line = doc.createElement('hr');
  line.className = 'menu-divider';
  return line;
}

// No separator leads, trails or follows another, counting only what is
// shown: of the separators between two shown entries the first shows.
// Only changes are written, so that observers of the list settle.
export function tidyDividers(list) {
  const show = (line, on) => {
    if (line.hidden === on) line.hidden = !on;
  };
  let entryBefore = false;
  let waiting = null;
  for (const child of [...list.children]) {
    if (child.tagName === 'HR') {
      if (entryBefore && !waiting) waiting = child;
      else show(child, false);
    } else if (!child.hidden) {
      if (waiting) show(waiting, true);
      waiting = null;
      entryBefore = true;
    }
  }
  if (waiting) show(waiting, false);
}

// What makes an element the control a row's selector names, when that is
// one id or one attribute; other rows are performed elsewhere (the stage,
// a pane) and have no menu entry of their own.
export function controlHook(selector) {
  const id = /^#([\w-]+)$/.exec(selector);
  if (id) return { id: id[1] };
  const attribute = /^\[([\w-]+)="([^"]*)"\]$/.exec(selector);
  if (attribute) return { attribute: attribute[1], value: attribute[2] };
  return null;
}

// The welcome window's menus: the document's File, Edit, View and Help, with
// the rows that need no document.
export const welcomeMenus = topMenus.filter(([id]) => ['file-menu', 'edit-menu', 'view-menu', 'help-menu'].includes(id));
export const welcomeCommands = ['new', 'open', 'connect', 'quit', 'preferences', 'about-kesmo', 'help-manual', 'help-tutorials', 'help-demos',
  'help-report', 'help-suggestion', 'check-updates'];

// The menu bar from the command table: a `details` menu per top menu (of
// `menus`) and a button per row. A row whose control the page already has
// gets an entry that runs the row (`run(id)`); otherwise the entry is that
// control.
export function buildMenuBar(doc, bar, rows, { tr = (text) => text, run = () => false, menus = topMenus } = {}) {
  // Hosts that perform many rows: those rows' entries run the row.
  const shared = new Set(['canvas-frame', 'elements', 'scenes']);
  const made = new Set();
  for (const [id, heading, groups, sections] of menus) {
    const entries = [];
    for (const row of sectionOrder(rows.filter((item) => groups.includes(item.group)), sections)) {
      const hook = controlHook(row.selector);
      if (!hook) continue;
      const entry = doc.createElement('button');
      entry.type = 'button';
      entry.dataset.command = row.id;
      if (row.section) entry.dataset.section = row.section;
      entry.textContent = tr(row.label);
      if (shared.has(hook.id) || made.has(row.selector) || doc.querySelector(row.selector)) entry.addEventListener('click', () => run(row.id));
      else if (hook.id) entry.id = hook.id;
      else entry.setAttribute(hook.attribute, hook.value);
      made.add(row.selector);
      entries.push(entry);
    }
    const menu = submenuElement(doc, id, tr(heading), entries);
    divideSections(doc, menu.querySelector(':scope > .commands'));
    bar.append(menu);
  }
  return bar;
}

// The history button beside Undo or Redo: its steps as a menu; choosing
// one runs it and every step before it as one request through `run`.
// Only the answer to the latest opening is shown.
export function historyMenu(button, { redo, call, run, popup, name = (label) => label, status = () => {} }) {
  let asked = 0;
  toolbarOptions.set(button, async () => {
    const labels = await call('layout_command', { action: 'project_history', args: { redo } });
    return (Array.isArray(labels) ? labels : []).map((label, index) => ({ label: name(label), run: () => run(historyRequest(labels, index, redo)) }));
  });
  button.addEventListener('click', async () => {
    const mine = ++asked;
    let labels;
    try {
      labels = await call('layout_command', { action: 'project_history', args: { redo } });
    } catch (error) {
      status(String(error?.message ?? error));
      return;
    }
    if (mine !== asked || !Array.isArray(labels) || !labels.length) return;
    const rows = labels.map((label, index) => ({ label: name(label), run: () => run(historyRequest(labels, index, redo)) }));
    popup()?.dropdown(button, rows);
  });
}

// A `details` submenu with one radio entry per choice.
function radioMenu(doc, menu, choices, current, choose) {
  const list = menu.querySelector(':scope > .commands');
  list.replaceChildren(
    ...choices.map(({ id, label }) => {
      const entry = doc.createElement('button');
      entry.type = 'button';
      entry.id = id;
      entry.setAttribute('role', 'menuitemradio');
      entry.setAttribute('aria-checked', String(id === current));
      entry.textContent = label;
      entry.addEventListener('click', () => choose(id));
      return entry;
    }),
  );
}

// Every menu of the bar and its submenus: a `details` with its heading and
// a list of class "commands".
export function submenuElement(doc, id, heading, entries = []) {
  const menu = doc.createElement('details');
  if (id) menu.id = id;
  const summary = doc.createElement('summary');
  summary.textContent = heading;
  const list = doc.createElement('div');
  list.className = 'commands';
  list.append(...entries);
  menu.append(summary, list);
  return menu;
}

// View > Language and View > Theme. Choosing what is in effect sends
// nothing; a new language takes effect at the next start.
export function appearanceMenus(win, host, { call, ui, notice = () => {}, status = () => {} }) {
  const doc = win.document;
  const language = host.querySelector('#view-language') ?? host.appendChild(submenuElement(doc, 'view-language', ui.tr('Language')));
  const theme = host.querySelector('#view-theme') ?? host.appendChild(submenuElement(doc, 'view-theme', ui.tr('Theme')));
  function fill() {
    const current = ui.current ?? {};
    const languages = (ui.languages?.() ?? []).map(({ code, label }) => ({ id: `language-${code}`, label }));
    radioMenu(doc, language, languages, `language-${String(current.language ?? '').slice(0, 2)}`, choose);
    const themes = ['Dark', 'Royal Blue'].map((name, index) => ({ id: `theme-${index}`, label: ui.tr(name) }));
    radioMenu(doc, theme, themes, `theme-${['Dark', 'Royal Blue'].indexOf(current.theme)}`, choose);
  }
  async function choose(id) {
    const args = appearanceChoice(id, ui.current ?? {});
    if (!args) return;
    try {
      await call('choose_appearance', args);
      if (args.language) notice('language-restart');
      else await ui.refreshTheme?.();
    } catch (error) {
      status(ui.tr(String(error?.message ?? error)));
    }
    fill();
  }
  fill();
  win.addEventListener('kesmo-theme', fill);
  return { fill };
}

// File > Open Recent: one entry per recent project, its heading disabled
// while there is none. The document page opens by `path`, the welcome
// page by `document`.
export function recentMenu(win, menu, { call, key = 'path', status = () => {}, changed = () => {} }) {
  const doc = win.document;
  const list = menu.querySelector(':scope > .commands');
  const heading = menu.querySelector(':scope > summary');
  // Empty until the list is known.
  heading.setAttribute('aria-disabled', 'true');
  async function refresh() {
    let paths = [];
    try {
      const answer = await call('recent_projects', { forMenu: true });
      paths = (Array.isArray(answer) ? answer : answer?.recent ?? []).map((item) => (typeof item === 'string' ? item : item.path)).filter(Boolean);
    } catch (error) {
      status(String(error?.message ?? error));
    }
    const { disabled, entries } = recentEntries(paths);
    heading.setAttribute('aria-disabled', String(disabled));
    if (disabled) menu.open = false;
    list.replaceChildren(
      ...entries.map(({ id, label, path }) => {
        const entry = doc.createElement('button');
        entry.type = 'button';
        entry.id = id;
        entry.textContent = label;
        entry.addEventListener('click', async () => {
          try {
            await call('open_project', { source: 'recent', [key]: path });
          } catch (error) {
            status(String(error?.message ?? error));
          }
          await refresh();
          win.dispatchEvent(new win.CustomEvent('kesmo-recent'));
        });
        return entry;
      }),
    );
    changed();
  }
  // A disabled heading does not open.
  heading.addEventListener('click', (event) => {
    if (heading.getAttribute('aria-disabled') === 'true') event.preventDefault();
  });
  win.addEventListener('focus', refresh);
  menu.closest('#file-menu')?.addEventListener('toggle', (event) => {
    if (event.target.open) refresh();
  });
  refresh();
  return { refresh };
}

if (typeof window !== 'undefined' && window.document && !window.kesmoToolbarsShown) {
  const applyToPage = (hidden) => {
    for (const name of toolbarNames) {
      const group = document.querySelector(`.toolbar [data-toolbar="${name}"]`);
      if (group) group.hidden = hidden.includes(name);
      const toggle = document.getElementById(`toolbar-toggle-${name.toLowerCase()}`);
      if (toggle) toggle.setAttribute('aria-checked', String(!hidden.includes(name)));
    }
  };
  window.kesmoToolbarsShown = hiddenToolbars(window, applyToPage);
  (window.kesmoInterface?.ready ?? Promise.resolve()).then(() => window.kesmoToolbarsShown.start(window.kesmoInterface?.current));
}

// The four toolbars: command ids in order, "|" a divider, and the two
// check boxes of the Modify toolbar.
const arrangeChecks = [
  { check: 'toolbar-align-parent', label: 'Align to Parent', checked: true },
  { check: 'toolbar-fluid', label: 'Flexible Layout', checked: false },
];
export const toolbarItems = {
  File: ['new', 'open', 'save', '|', 'preview-project', 'html', 'video'],
  Edit: ['undo', 'redo', '|', 'cut-elements', 'copy-elements', 'paste-elements', 'delete-elements'],
  Insert: [
    'new-scene', '|', 'insert-rectangle', 'insert-rounded_rectangle', 'insert-ellipse', '|', 'text', 'insert-html_widget', 'insert-image',
    'insert-audio', 'insert-video', 'insert-symbol', 'insert-custom', 'insert-shape', 'insert-freeform',
  ],
  Modify: [
    'align_left', 'align_center', 'align_right', '|', 'align_top', 'align_middle', 'align_bottom', '|',
    'distribute_left_edge', 'distribute_horizontal_center', 'distribute_right_edge', '|',
    'distribute_top_edge', 'distribute_vertical_center', 'distribute_bottom_edge', '|', 'space_horizontally', 'space_vertically', '|',
    ...arrangeChecks, '|', 'same_width', 'same_height', 'same_size', '|', 'order-front', 'order-forward', 'order-back', 'order-backward',
  ],
};

// The option list of a toolbar element that opens a popup: a function
// giving its entries ({label, disabled, run}), read by the "»" menu and the
// floating toolbar windows.
export const toolbarOptions = new WeakMap();

// The buttons that open a popup of related commands beside them.
export const toolbarPopups = {
  'preview-project': ['preview-project', 'preview-scene'],
  'insert-audio': ['insert-audio', 'insert-speech'],
  'insert-image': ['image-background', 'image-img', 'image-inline_svg'],
};

// A toolbar button's label and tip: the command's label with its shortcut.
export function toolbarTip(row, shown, tr = (text) => text) {
  const label = tr(row.id === 'open' ? 'Open Project' : row.label);
  return shown ? `${label} (${shown})` : label;
}

// The toolbar groups inside `host` (class "toolbar"). Buttons run their
// command through `run(id)`; Undo and Redo get a history button beside them.
// `menus` gives the rows of buttons whose popup the page fills itself
// (the shape gallery, the freeform tools).
export function buildToolbars(doc, host, rows, { tr = (text) => text, run = () => false, popup = () => null, menus = {} } = {}) {
  const byId = new Map(rows.map((row) => [row.id, row]));
  const groups = {};
  for (const name of toolbarNames) {
    const group = doc.createElement('div');
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', tr(name));
    group.dataset.toolbar = name;
    for (const item of toolbarItems[name]) {
      if (item === '|') {
        const divider = doc.createElement('span');
        divider.className = 'toolbar-divider';
        group.append(divider);
      } else if (typeof item === 'object') {
        const label = doc.createElement('label');
        const box = doc.createElement('input');
        box.type = 'checkbox';
        box.id = item.check;
        box.checked = item.checked;
        label.append(box, tr(item.label));
        group.append(label);
      } else {
        const row = byId.get(item);
        const button = doc.createElement('button');
        button.type = 'button';
        button.className = 'toolbar-button';
        button.dataset.command = row.id;
        if (row.icon) {
          const icon = doc.createElement('img');
          icon.alt = '';
          icon.draggable = false;
          icon.src = row.iconFiles[0];
          if (row.iconFiles[1]) icon.srcset = `${row.iconFiles[1]} 2x`;
          button.append(icon);
        }
        button.setAttribute('aria-label', toolbarTip(row, '', tr));
        button.title = button.getAttribute('aria-label');
        const choices = toolbarPopups[row.id];
        const options = menus[row.id] ?? (choices && (() => choices.map((id) => ({ label: tr(byId.get(id).label), run: () => run(id), disabled: false }))));
        if (options) toolbarOptions.set(button, options);
        button.addEventListener('click', () => {
          if (!options) return run(row.id);
          popup()?.dropdown(button, options());
        });
        group.append(button);
        if (row.id === 'undo' || row.id === 'redo') {
          const history = doc.createElement('button');
          history.type = 'button';
          history.className = 'history-button';
          history.id = `${row.id}-history`;
          history.textContent = '▾';
          history.setAttribute('aria-label', tr(row.id === 'undo' ? 'Undo History' : 'Redo History'));
          group.append(history);
        }
      }
    }
    groups[name] = group;
    host.append(group);
  }
  // Flexible Layout means nothing without Align to Parent.
  const parent = host.querySelector('#toolbar-align-parent');
  const fluid = host.querySelector('#toolbar-fluid');
  if (parent && fluid) {
    const follow = () => {
      fluid.disabled = !parent.checked;
    };
    parent.addEventListener('change', follow);
    follow();
  }
  return groups;
}

// View > Toolbars: the check entries "toolbar-toggle-" + name; choosing
// one calls `toggle(name)`.
export function toolbarToggles(doc, toggle) {
  for (const name of toolbarNames) {
    const entry = doc.getElementById(`toolbar-toggle-${name.toLowerCase()}`);
    if (!entry) continue;
    entry.setAttribute('role', 'menuitemcheckbox');
    if (!entry.hasAttribute('aria-checked')) entry.setAttribute('aria-checked', 'true');
    entry.addEventListener('click', () => toggle(name));
  }
}

// The toolbars' context menu: the View menu's pane entries, a separator and
// its toolbar entries, as check entries that press the menu's own.
export function toolbarContextRows(doc) {
  const check = (entry) => ({
    label: entry.firstChild?.nodeType === 3 ? entry.firstChild.textContent : entry.textContent,
    run: () => entry.click(),
    disabled: entry.disabled,
    role: 'menuitemcheckbox',
    checked: entry.getAttribute('aria-checked') === 'true' ? 'true' : 'false',
  });
  const panes = [...doc.querySelectorAll('#view-menu [data-pane-key]')].map(check);
  const toolbars = toolbarNames.map((name) => doc.getElementById(`toolbar-toggle-${name.toLowerCase()}`)).filter(Boolean).map(check);
  return [...panes, '-', ...toolbars];
}

// The alignment buttons' states, from the selection.
export function arrangeStates(doc, selection) {
  const parent = doc.getElementById('toolbar-align-parent');
  for (const control of doc.querySelectorAll('[id^="cmd-"]')) {
    const id = control.id.slice('cmd-'.length);
    control.disabled = !arrangeEnabled(id, { ...selection, alignToParent: Boolean(parent?.checked ?? true) });
  }
}

// Every element that mirrors a row (`data-command`, `data-tooltip-command`)
// takes its control's state; toolbar buttons name the command and its key,
// menu entries show the key (`display`, and `spoken` for assistive
// technology) and the check state.
export function mirrorCommands(doc, commands, { tr = (text) => text, display = (stroke) => stroke, spoken = () => '', mac = false } = {}) {
  const byId = new Map(commands.rows.map((row) => [row.id, row]));
  for (const element of doc.querySelectorAll('[data-command], [data-tooltip-command]')) {
    const row = byId.get(element.dataset.command ?? element.dataset.tooltipCommand);
    if (!row) continue;
    const control = commands.target(row);
    if (control === element) continue;
    element.disabled = !commands.enabled(row);
    const shown = display(commands.shortcut(row));
    if (element.closest('.toolbar')) {
      if (!element.dataset.ownTip) {
        const tip = toolbarTip(row, shown, tr);
        element.title = tip;
        element.setAttribute('aria-label', tip);
      }
      const history = element.nextElementSibling;
      if (history?.classList.contains('history-button')) history.disabled = element.disabled;
      continue;
    }
    const checked = commands.checked(row);
    if (checked === true || checked === false) element.setAttribute('aria-checked', String(checked));
    showShortcut(element, shown, spoken(commands.shortcut(row)));
  }
  // Menu entries of commands with icons show them (not where menus are
  // native), drawn by the style sheet so that the label stays the entry's
  // first text.
  if (mac) return;
  for (const row of commands.rows) {
    if (!row.icon) continue;
    for (const entry of doc.querySelectorAll(`.menu-bar [data-command="${row.id}"], .menu-bar ${row.selector}`)) {
      if (entry.tagName !== 'BUTTON' || entry.classList.contains('menu-icon')) continue;
      entry.classList.add('menu-icon');
      entry.style.setProperty('--menu-icon', `image-set(url("${row.iconFiles[0]}") 1x, url("${row.iconFiles[1]}") 2x)`);
    }
  }
}

// A submenu is disabled while none of its buttons can be used.
export function emptySubmenus(menus, { editingText = false } = {}) {
  for (const menu of menus) {
    const heading = menu.querySelector(':scope > summary');
    if (!heading) continue;
    const usable = [...menu.querySelectorAll(':scope > .commands button')].some((button) => !button.disabled && !button.hidden);
    const off = !usable || (editingText && Boolean(menu.closest('#edit-menu')));
    heading.setAttribute('aria-disabled', String(off));
    if (off) menu.open = false;
  }
}

// Runs `update` 20 ms after the last request, or at once when forced.
export function scheduler(win, update, delay = 20) {
  let timer = null;
  return (force = false) => {
    if (timer !== null) win.clearTimeout(timer);
    timer = null;
    if (force) update();
    else timer = win.setTimeout(() => {
      timer = null;
      update();
    }, delay);
  };
}

// Where a playhead entry moves: 0 for "start", the timeline's length for
// "end", else `step(time, direction, level)`; "focus" for Go to Time, null
// without a scene.
export function playheadDestination(id, info, step) {
  const scene = (info?.scenes ?? []).find((item) => item.id === info?.scene);
  if (!scene) return null;
  if (id === 'playhead-time') return 'focus';
  const [, direction, level = 'keyframe'] = id.split('-');
  if (direction === 'start') return 0;
  if (direction === 'end') {
    const timeline = (info.timelines ?? []).find((item) => item.is_current);
    return timeline?.effective_duration_ms ?? scene.duration ?? 0;
  }
  return step?.(info.time ?? 0, direction, level) ?? null;
}

// The Timeline menu's own entries: marker and item actions start disabled
// (the timeline pane performs them); playhead entries move the playhead
// through `move(time)` once the page's edits are in.
export const timelineMarkerIds = ['insert-label', 'insert-trigger', 'create-transition', 'remove-transition'];
export function timelineEntries(menu, { actions, move, focusClock, info, step }) {
  for (const id of [...timelineMarkerIds, ...actions]) {
    const entry = menu.querySelector(`#${id}`);
    if (entry) entry.disabled = true;
  }
  for (const entry of menu.querySelectorAll('[id^="playhead-"]')) {
    entry.addEventListener('click', () => {
      const destination = playheadDestination(entry.id, info(), step());
      if (destination === 'focus') focusClock();
      else if (destination !== null) move(destination);
    });
  }
}

// The menu bar as the native menu takes it (`sync_command_menu`): the
// application menu, the page's menus with their entries' ids, labels, keys
// and states, and the Window menu before Help. In a modal dialog's page
// every entry is sent disabled.
export function menuDescription(doc, commands, { tr = (text) => text, modal = false } = {}) {
  const rows = new Map();
  for (const row of commands.rows) {
    const control = commands.target(row);
    if (control && !rows.has(control)) rows.set(control, row);
  }
  const byId = new Map(commands.rows.map((row) => [row.id, row]));
  const text = (element) =>
    ([...element.childNodes].find((node) => node.nodeType === 3 && node.textContent.trim())?.textContent ?? element.textContent).trim();
  const entry = (button) => {
    const row = rows.get(button) ?? byId.get(button.dataset.command ?? '');
    const id = row?.id ?? button.id;
    if (!id) return null;
    const item = { id, label: text(button), shortcut: row ? commands.shortcut(row) : '', enabled: !modal && !button.disabled };
    if (button.hasAttribute('aria-checked')) item.checked = button.getAttribute('aria-checked') === 'true';
    return item;
  };
  const items = (list) =>
    [...(list?.children ?? [])].flatMap((child) => {
      if (child.hidden) return [];
      if (child.tagName === 'HR') return [{ separator: true }];
      if (child.tagName === 'BUTTON') return [entry(child)].filter(Boolean);
      if (child.tagName === 'DETAILS') {
        const heading = child.querySelector(':scope > summary');
        return [{ label: text(heading), enabled: !modal && heading.getAttribute('aria-disabled') !== 'true', items: items(child.querySelector(':scope > .commands')) }];
      }
      return [];
    });
  const appEntries = ['about-kesmo', 'preferences', 'quit'].map((id) => byId.get(id)).filter(Boolean).map((row) => {
    const control = commands.target(row);
    return { id: row.id, label: tr(row.label), shortcut: commands.shortcut(row), enabled: !modal && Boolean(control && !control.disabled) };
  });
  const app = { label: 'Kesmo Studio', items: appEntries.length > 1 ? [appEntries[0], { separator: true }, ...appEntries.slice(1)] : appEntries };
  const menus = [...doc.querySelectorAll('.menu-bar details[id$="-menu"]')].filter((menu) => /^(file|edit|scene|insert|timeline|view|help)-menu$/.test(menu.id));
  const groups = menus.map((menu) => ({ id: menu.id, label: text(menu.querySelector(':scope > summary')), items: items(menu.querySelector(':scope > .commands')) }));
  const windowGroup = { label: tr('Window'), items: [{ predefined: 'minimize' }, { predefined: 'zoom' }, { separator: true }, { predefined: 'bring-all-to-front' }] };
  const help = groups.findIndex((group) => group.id === 'help-menu');
  groups.splice(help < 0 ? groups.length : help, 0, windowGroup);
  return [app, ...groups.map(({ label, items: list }) => ({ label, items: list }))];
}
