// The document page's four toolbars in lines of four docks around the page,
// or floating: a line too short keeps each toolbar at its least and lists
// what does not fit in its "»" menu; a grip drags a toolbar to another
// place. The arrangement lives in local storage, shared by every window,
// and goes back to the shared profile in the earlier edition's shape.

import { label as windowLabel } from '/shared/native.js';
import { toolbarNames, toolbarOptions } from '/shared/command-menu.js';
import { sendStampedPreference } from '/editor/stamped-preference.js';
import { toolbarElements, toolbarLabel } from '/editor/toolbar-host.js';

export const layoutKey = 'kesmo.toolbar-layout.v1';
export const stampKey = 'kesmo.toolbar-layout.qt-stamp-v2';
export const sides = ['top', 'left', 'right', 'bottom'];
const places = [...sides, 'float'];
const startMoving = 5;
const newLineReach = 80;
// What a floating toolbar window is taken to measure while it is dragged.
const windowSize = { width: 240, height: 30 };

const whole = (value, low, high) => Number.isInteger(value) && value >= low && value <= high;
const hasStamp = (stamp) => stamp !== null && stamp !== undefined && stamp !== '';

function record(row) {
  const numbers = (list, count, test) => Array.isArray(list) && list.length === count && list.every(test);
  return {
    name: row.name,
    side: row.side,
    line: whole(row.line, 0, 65535) ? row.line : 0,
    dock: sides.includes(row.dock) ? row.dock : 'top',
    dockLine: whole(row.dockLine, 0, 65535) ? row.dockLine : 0,
    x: Number.isFinite(row.x) ? row.x : 20,
    y: Number.isFinite(row.y) ? row.y : 60,
    screen: numbers(row.screen, 2, Number.isInteger) ? [...row.screen] : null,
    ...(numbers(row.qtRect, 4, Number.isFinite) ? { qtRect: [...row.qtRect] } : {}),
    preferredSize: whole(row.preferredSize, 1, 32768) ? row.preferredSize : -1,
  };
}

// The profile's toolbars as records. Our own profile marks a floating
// toolbar by its dock "floating" before it knows a screen position.
function profileRows(profile, screenScale) {
  const rows = Array.isArray(profile?.toolbars) ? profile.toolbars : [];
  return rows.filter((row) => row && typeof row === 'object').map((row) => {
    const point = Array.isArray(row.screen) && row.screen.length === 2 && row.screen.every(Number.isFinite);
    const floats = point || row.dock === 'floating';
    return {
      name: row.name,
      side: floats ? 'float' : row.dock,
      dock: row.dock,
      line: row.line,
      dockLine: row.line,
      qtRect: row.rect,
      preferredSize: row.preferred_size,
      screen: point ? row.screen.map((value) => Math.round(value * screenScale)) : null,
    };
  });
}

// The records from the profile and the stored list: `discard` when the
// stored list gives way to the profile, `keepStamp` when the profile's
// stamp is to be stored. Damaged rows fall back one by one.
export function readRecords({ profile = null, stored = null, storedStamp = null, otherWindow = false, screenScale = 1 } = {}) {
  let rows = profileRows(profile, screenScale);
  const own = profile?.toolbar_stamp;
  let list = null;
  try {
    const parsed = JSON.parse(stored ?? 'null');
    if (Array.isArray(parsed)) list = parsed;
  } catch {
    list = null;
  }
  let stamp = hasStamp(own) ? own : null;
  let discard = false;
  if (otherWindow) {
    if (hasStamp(storedStamp)) stamp = storedStamp;
    if (list) rows = list;
  } else if (list && hasStamp(own)
    && (String(storedStamp) !== String(own) || list.some((row) => !Number.isInteger(row?.line) || !('preferredSize' in (row ?? {}))))) {
    discard = true;
  } else if (list) rows = list;
  const seen = new Set();
  const records = [];
  const older = [];
  for (const row of rows) {
    if (!row || typeof row !== 'object' || !toolbarNames.includes(row.name) || seen.has(row.name) || !places.includes(row.side)) continue;
    seen.add(row.name);
    const kept = record(row);
    records.push(kept);
    if (kept.side === 'float' && !Number.isInteger(row.line)) older.push([kept, row.index]);
  }
  for (const name of toolbarNames) if (!seen.has(name)) records.push(record({ name, side: 'top' }));
  // An older floating row goes back among the toolbars of its dock.
  for (const [moved, index] of older) {
    records.splice(records.indexOf(moved), 1);
    const docked = records.filter((item) => item.side === moved.dock);
    const before = Number.isInteger(index) ? docked[index] : undefined;
    records.splice(before ? records.indexOf(before) : records.length, 0, moved);
  }
  return { records, stamp, discard, keepStamp: !otherWindow && hasStamp(own) };
}

// Fitting a horizontal line: each toolbar {natural, commands (outer widths),
// preferred (0 for none)}. Gives each its size, how many commands show and
// whether its "»" shows; `size` null leaves the toolbar its own width.
export function fitLine(width, toolbars, moreWidth) {
  const parts = toolbars.map((bar) => {
    const total = bar.commands.reduce((sum, value) => sum + value, 0);
    const frame = bar.natural - total;
    const hint = bar.preferred > 0 ? bar.preferred : bar.natural;
    const minimum = frame + (bar.commands[0] ?? 0) + (bar.commands.length >= 2 ? moreWidth : 0);
    return { ...bar, frame, hint, minimum };
  });
  let spare = Math.max(0, width - parts.reduce((sum, part) => sum + part.minimum, 0));
  const sizes = parts.map((part, index) => {
    if (index === parts.length - 1) return 0;
    const extra = Math.min(spare, Math.max(0, part.hint - part.minimum));
    spare -= extra;
    return part.minimum + extra;
  });
  if (parts.length) sizes[parts.length - 1] = Math.max(0, width - sizes.slice(0, -1).reduce((sum, value) => sum + value, 0));
  return parts.map((part, index) => {
    const size = sizes[index];
    const last = index === parts.length - 1;
    if (part.natural <= size + 0.5) return { size: !last && size > part.natural ? size : null, shown: part.commands.length, more: false };
    const room = size - part.frame - moreWidth + 0.5;
    let used = part.commands[0] ?? 0;
    let shown = Math.min(1, part.commands.length);
    while (shown < part.commands.length && used + part.commands[shown] <= room) used += part.commands[shown++];
    return { size, shown, more: true };
  });
}

const inside = (box, x, y) => box.width > 0 && box.height > 0 && x >= box.left && x < box.right && y >= box.top && y < box.bottom;

// `bar`: the element of class "toolbar" holding the groups (one per name,
// `data-toolbar`); `page`: {afterLocalEdits, report}.
export function mountToolbars(bar, names = toolbarNames, tr = (text) => text, page = {}) {
  const doc = bar.ownerDocument;
  const win = doc.defaultView;
  const report = page.report ?? ((text) => {
    const line = doc.getElementById('editor-status');
    if (line) line.textContent = text;
  });
  const groups = {};
  const grips = {};
  const mores = {};
  let records = [];
  let stamp = null;
  let dragging = null;
  let moreWidth = null;
  let host = null;
  let painting = false;

  const docks = {};
  for (const side of sides) {
    const dock = doc.createElement('div');
    dock.className = 'toolbar-dock';
    dock.dataset.edge = side;
    docks[side] = dock;
  }
  const layer = doc.createElement('div');
  layer.className = 'toolbar-floating-layer';
  const preview = doc.createElement('div');
  preview.className = 'dock-preview toolbar-preview';
  preview.hidden = true;
  bar.prepend(docks.top);
  bar.append(docks.left, docks.right, docks.bottom, layer, preview);

  const shown = (item) => !groups[item.name]?.hidden;
  const vertical = (side) => side === 'left' || side === 'right';

  for (const name of names) {
    const group = bar.querySelector(`[data-toolbar="${name}"]`);
    if (!group) continue;
    groups[name] = group;
    const grip = doc.createElement('button');
    grip.type = 'button';
    grip.className = 'toolbar-grip';
    grip.setAttribute('aria-label', tr(name));
    grip.title = tr(name);
    group.prepend(grip);
    grips[name] = grip;
    const more = doc.createElement('button');
    more.type = 'button';
    more.className = 'toolbar-more';
    more.textContent = '»';
    more.setAttribute('aria-label', tr('More'));
    more.setAttribute('aria-haspopup', 'menu');
    more.title = tr('More');
    more.hidden = true;
    group.append(more);
    mores[name] = more;
    grip.addEventListener('pointerdown', (event) => startDrag(event, name));
    grip.addEventListener('dblclick', () => restoreOrFloat(find(name)));
    grip.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      restoreOrFloat(find(name));
    });
    more.addEventListener('click', () => openMore(name));
    more.addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowDown') return;
      event.preventDefault();
      openMore(name);
    });
  }
  const find = (name) => records.find((item) => item.name === name);

  // Storage may refuse: the arrangement then lives in this page only.
  const readItem = (key) => {
    try {
      return win.localStorage.getItem(key);
    } catch {
      return null;
    }
  };
  const writeItem = (key, value) => {
    try {
      if (value === null) win.localStorage.removeItem(key);
      else win.localStorage.setItem(key, value);
    } catch {
      // a full or refused storage keeps the arrangement in this page
    }
  };
  const profile = () => {
    const settings = win.kesmoInterface?.current ?? {};
    return settings.shared_editor_profile ? (settings.previous_workspace ?? null) : null;
  };
  const screenScale = () => (win.kesmoInterface?.current?.windows ? 1 : (win.devicePixelRatio || 1));

  function read(otherWindow = false) {
    const result = readRecords({
      profile: profile(), stored: readItem(layoutKey), storedStamp: readItem(stampKey), otherWindow, screenScale: screenScale(),
    });
    records = result.records;
    stamp = result.stamp;
    if (result.discard) writeItem(layoutKey, null);
    if (result.keepStamp) writeItem(stampKey, String(stamp));
  }
  function store() {
    writeItem(layoutKey, JSON.stringify(records));
    if (hasStamp(stamp)) writeItem(stampKey, String(stamp));
  }

  // Painting: a line element per line number in use, the toolbars in list
  // order, the floating ones in their layer.
  function paint() {
    const focused = bar.contains(doc.activeElement) ? doc.activeElement : null;
    painting = true;
    for (const side of sides) {
      const numbers = [...new Set(records.filter((item) => item.side === side).map((item) => item.line))].sort((a, b) => a - b);
      const lines = new Map([...docks[side].children].map((line) => [Number(line.dataset.line), line]));
      for (const [number, line] of lines) if (!numbers.includes(number)) line.remove();
      for (const number of numbers) {
        let line = lines.get(number);
        if (!line) {
          line = doc.createElement('div');
          line.className = 'toolbar-line';
          line.dataset.line = String(number);
        }
        docks[side].append(line);
      }
    }
    for (const item of records) {
      const group = groups[item.name];
      if (!group) continue;
      group.dataset.side = item.side;
      if (item.side === 'float') layer.append(group);
      else docks[item.side].querySelector(`:scope > [data-line="${item.line}"]`).append(group);
      group.append(mores[item.name]);
    }
    for (const side of sides)
      for (const line of docks[side].children) line.hidden = ![...line.children].some((group) => !group.hidden);
    painting = false;
    measure();
    host?.update();
    if (focused && focused !== doc.activeElement && focused.isConnected) focused.focus({ preventScroll: true });
  }

  // The room between the menu bar and the status bar.
  function shell() {
    const menu = doc.querySelector('.menu-bar');
    const status = doc.getElementById('editor-status');
    const top = menu ? menu.getBoundingClientRect().bottom : 0;
    const bottom = status ? Math.min(win.innerHeight, status.getBoundingClientRect().top) : win.innerHeight;
    return { top, bottom: Math.max(top, bottom) };
  }

  function measure() {
    if (painting) return;
    const { top, bottom } = shell();
    bar.style.setProperty('--toolbar-shell-top', `${top}px`);
    bar.style.setProperty('--toolbar-shell-bottom', `${bottom}px`);
    for (const side of ['top', 'bottom']) for (const line of docks[side].children) fit(line);
    const bottomBox = docks.bottom.getBoundingClientRect();
    docks.bottom.style.bottom = `${win.innerHeight - bottom}px`;
    const bodyTop = docks.top.getBoundingClientRect().bottom;
    const bodyBottom = bottom - bottomBox.height;
    for (const side of ['left', 'right']) {
      docks[side].style.top = `${bodyTop}px`;
      docks[side].style.height = `${Math.max(0, bodyBottom - bodyTop)}px`;
    }
    const root = doc.documentElement.style;
    root.setProperty('--toolbar-body-top', `${bodyTop}px`);
    root.setProperty('--toolbar-space-left', `${docks.left.getBoundingClientRect().width}px`);
    root.setProperty('--toolbar-space-right', `${docks.right.getBoundingClientRect().width}px`);
    root.setProperty('--toolbar-space-bottom', `${docks.bottom.getBoundingClientRect().height}px`);
    for (const item of records) {
      if (item.side !== 'float') continue;
      const group = groups[item.name];
      const box = group.getBoundingClientRect();
      group.style.left = `${Math.max(0, Math.min(item.x, win.innerWidth - box.width))}px`;
      group.style.top = `${Math.max(top, Math.min(item.y, bottom - box.height))}px`;
    }
  }

  function outerWidth(element, gap) {
    const style = win.getComputedStyle(element);
    return element.getBoundingClientRect().width + (parseFloat(style.marginLeft) || 0) + (parseFloat(style.marginRight) || 0) + gap;
  }
  function fit(line) {
    const names = [...line.children].map((group) => group.dataset.toolbar).filter((name) => groups[name] && !groups[name].hidden);
    for (const name of names) {
      groups[name].style.width = '';
      for (const child of toolbarElements(groups[name])) child.classList.remove('toolbar-overflow');
      mores[name].hidden = true;
    }
    if (!names.length) return;
    if (moreWidth === null) {
      const probe = mores[names[0]];
      probe.hidden = false;
      const gap = parseFloat(win.getComputedStyle(groups[names[0]]).columnGap) || 0;
      moreWidth = outerWidth(probe, gap);
      probe.hidden = true;
    }
    const measured = names.map((name) => {
      const gap = parseFloat(win.getComputedStyle(groups[name]).columnGap) || 0;
      const children = toolbarElements(groups[name]).filter((child) => child.getBoundingClientRect().width > 0);
      return {
        name, children,
        natural: groups[name].getBoundingClientRect().width,
        commands: children.map((child) => outerWidth(child, gap)),
        preferred: Math.max(0, find(name)?.preferredSize ?? -1) / (win.kesmoInterface?.current?.windows ? (win.devicePixelRatio || 1) : 1),
      };
    });
    const fitted = fitLine(line.clientWidth - (parseFloat(win.getComputedStyle(line).paddingLeft) || 0) - (parseFloat(win.getComputedStyle(line).paddingRight) || 0)
      - (parseFloat(win.getComputedStyle(line).columnGap) || 0) * (names.length - 1), measured, moreWidth);
    measured.forEach(({ name, children }, index) => {
      const { size, shown: count, more } = fitted[index];
      if (size !== null) groups[name].style.width = `${size}px`;
      children.slice(count).forEach((child) => child.classList.add('toolbar-overflow'));
      mores[name].hidden = !more;
    });
  }

  // The "»" menu: the commands its toolbar hides, with their labels and icons.
  function moreRows(name) {
    const listed = new Set();
    const rows = [];
    for (const element of toolbarElements(groups[name])) {
      if (!element.classList.contains('toolbar-overflow') || element.classList.contains('toolbar-divider')) continue;
      const box = element.querySelector?.('input[type="checkbox"]');
      const options = toolbarOptions.get(element);
      if (options && listed.has(options)) continue;
      if (options) listed.add(options);
      const image = element.querySelector('img');
      const icon = image ? `url("${image.getAttribute('src')}")` : '';
      const label = toolbarLabel(element, { overflow: true });
      if (box) {
        rows.push({
          label, role: 'menuitemcheckbox', checked: box.checked ? 'true' : 'false', disabled: box.disabled,
          run: () => box.click(),
        });
      } else if (options) {
        rows.push({ label, disabled: element.disabled, children: [], fill: options, element });
      } else {
        rows.push({ label, disabled: element.disabled, iconStyle: icon, run: () => element.click() });
      }
    }
    return rows;
  }
  async function openMore(name) {
    const menu = win.kesmoPopupMenu;
    if (!menu) return;
    if (menu.isOpen?.() && menu.anchor?.() === mores[name]) {
      menu.dismiss();
      return;
    }
    const rows = moreRows(name);
    // Option lists are read after the page's own edits are in.
    const after = page.afterLocalEdits ?? ((job) => job());
    for (const row of rows) {
      if (!row.fill) continue;
      const options = (await after(() => row.fill())) ?? [];
      row.children = options.map((option) => ({ label: option.label, disabled: Boolean(option.disabled), run: option.run }));
      row.disabled = row.disabled || !row.children.length;
      delete row.fill;
      delete row.element;
    }
    if (rows.length) menu.dropdown(mores[name], rows);
  }

  // Where a point of the page docks a toolbar, or null.
  function dockAt(x, y, moving) {
    for (const side of sides) {
      if (!inside(docks[side].getBoundingClientRect(), x, y)) continue;
      const line = [...docks[side].children].find((element) => inside(element.getBoundingClientRect(), x, y));
      if (!line) return null;
      const number = Number(line.dataset.line);
      const others = records.filter((item) => item !== moving && item.side === side && item.line === number && shown(item));
      const next = others.find((item) => {
        const box = groups[item.name].getBoundingClientRect();
        return vertical(side) ? box.top + box.height / 2 > y : box.left + box.width / 2 > x;
      });
      const anchor = next ? { name: next.name, after: false } : others.length ? { name: others.at(-1).name, after: true } : null;
      return { side, line: number, before: next?.name ?? null, anchor, newLine: false, element: line };
    }
    const { top, bottom } = shell();
    if (x < 0 || x >= win.innerWidth || y < top || y >= bottom) return null;
    let nearest = null;
    for (const side of sides) {
      const box = docks[side].getBoundingClientRect();
      const distance = { left: x - box.right, right: box.left - x, top: y - box.bottom, bottom: box.top - y }[side];
      if (distance >= 0 && distance < newLineReach && (!nearest || distance < nearest.distance)) nearest = { side, distance };
    }
    if (!nearest) return null;
    const used = records.flatMap((item) => (item.side === nearest.side ? [item.line] : item.side === 'float' && item.dock === nearest.side ? [item.dockLine] : []));
    const line = used.length ? Math.min(65535, Math.max(...used) + 1) : 0;
    return { side: nearest.side, line, before: null, anchor: null, newLine: true, element: null };
  }

  // The preview of where a drop would go.
  function showPreview(found, size, floatingAt = null) {
    const { top, bottom } = shell();
    let box = null;
    if (found?.newLine) {
      const dock = docks[found.side].getBoundingClientRect();
      if (vertical(found.side)) {
        const length = Math.min(bottom - top, size.width);
        box = { left: found.side === 'left' ? dock.right : dock.left - 28, top: dock.top, width: 28, height: length };
      } else {
        const width = Math.min(win.innerWidth, size.width);
        box = { left: dock.left, top: found.side === 'top' ? dock.bottom : dock.top - 30, width, height: 30 };
      }
    } else if (found) {
      const line = found.element.getBoundingClientRect();
      const next = found.before ? groups[found.before].getBoundingClientRect() : null;
      const last = found.anchor?.after ? groups[found.anchor.name].getBoundingClientRect() : null;
      if (vertical(found.side)) {
        const at = next ? next.top : last ? last.bottom : line.top;
        box = { left: line.left, top: at - 2, width: line.width, height: 4 };
      } else {
        const at = next ? next.left : last ? last.right : line.left;
        box = { left: at - 2, top: line.top, width: 4, height: line.height };
      }
    } else if (floatingAt) box = { left: floatingAt.x, top: floatingAt.y, width: size.width, height: size.height };
    preview.hidden = !box;
    if (!box) return null;
    const left = Math.max(0, Math.min(box.left, win.innerWidth - box.width));
    const topEdge = Math.max(top, Math.min(box.top, bottom - box.height));
    Object.assign(preview.style, { left: `${left}px`, top: `${topEdge}px`, width: `${box.width}px`, height: `${box.height}px` });
    return { left, top: topEdge, width: box.width, height: box.height };
  }

  function startDrag(event, name) {
    if (event.button !== 0) return;
    const item = find(name);
    const grip = grips[name];
    const box = groups[name].getBoundingClientRect();
    const offset = { x: event.clientX - box.left, y: event.clientY - box.top };
    const size = { width: box.width, height: box.height };
    const start = { x: event.clientX, y: event.clientY };
    let moving = false;
    let done = false;
    grip.setPointerCapture?.(event.pointerId);
    const finish = () => {
      done = true;
      dragging = null;
      preview.hidden = true;
      doc.body.classList.remove('dock-moving');
      grip.removeEventListener('pointermove', moved);
      grip.removeEventListener('pointerup', released);
      grip.removeEventListener('lostpointercapture', lost);
      win.removeEventListener('keydown', escape, true);
    };
    const moved = (move) => {
      if (!moving && Math.hypot(move.clientX - start.x, move.clientY - start.y) < startMoving) return;
      if (!moving) {
        moving = true;
        dragging = name;
        doc.body.classList.add('dock-moving');
      }
      showPreview(dockAt(move.clientX, move.clientY, item), size, { x: move.clientX - offset.x, y: move.clientY - offset.y });
    };
    const released = (up) => {
      const wasMoving = moving;
      finish();
      if (!wasMoving) return;
      const found = dockAt(up.clientX, up.clientY, item);
      moveTo(item, found ?? { side: 'float', x: up.clientX - offset.x, y: up.clientY - offset.y });
    };
    const lost = () => {
      if (!done) finish();
    };
    const escape = (key) => {
      if (key.key !== 'Escape') return;
      key.preventDefault();
      key.stopImmediatePropagation();
      finish();
    };
    grip.addEventListener('pointermove', moved);
    grip.addEventListener('pointerup', released);
    grip.addEventListener('lostpointercapture', lost);
    win.addEventListener('keydown', escape, true);
  }

  // The toolbars after the one moved within its line, in list order.
  const nextInLine = (item) => {
    const line = records.filter((other) => other.side === item.side && other.line === item.line);
    return line[line.indexOf(item) + 1]?.name ?? null;
  };
  // `position`: a dock position, or {side: "float", x, y}; `restore`: back to
  // its dock, keeping its place in the list.
  function moveTo(item, position, restore = false) {
    if (!item) return;
    const floating = item.side === 'float';
    const docking = position.side !== 'float';
    if (!floating && docking && position.side === item.side && position.line === item.line && !position.newLine && (position.before ?? null) === nextInLine(item)) return;
    if (!floating) {
      item.dock = item.side;
      item.dockLine = item.line;
    }
    if (docking && !restore) {
      records.splice(records.indexOf(item), 1);
      const line = records.filter((other) => other.side === position.side && other.line === position.line);
      const before = position.before ? records.find((other) => other.name === position.before) : null;
      const at = before ? records.indexOf(before) : line.length ? records.indexOf(line.at(-1)) + 1 : records.length;
      records.splice(at, 0, item);
    }
    item.side = position.side;
    if (docking) item.line = position.line;
    else {
      item.x = position.x;
      item.y = position.y;
    }
    item.screen = null;
    delete item.qtRect;
    paint();
    store();
    if (!docking) return;
    const order = records.filter((other) => other.side === item.side).sort((a, b) => a.line - b.line).map((other) => other.name);
    sendStamped(() => ({
      kind: 'toolbar_move', name: item.name, side: item.side, order,
      ...(position.anchor ? { anchor: { ...position.anchor } } : {}), new_line: Boolean(position.newLine), restore_source: restore,
    }));
    if (floating) grips[item.name].focus({ preventScroll: true });
  }

  function restoreOrFloat(item) {
    if (!item) return;
    if (item.side === 'float') {
      moveTo(item, { side: item.dock, line: item.dockLine, anchor: null, newLine: false }, true);
      return;
    }
    const box = groups[item.name].getBoundingClientRect();
    moveTo(item, { side: 'float', x: box.left + 15, y: box.top + 30 });
  }

  // A toolbar preference with the toolbars' stamp.
  function sendStamped(build) {
    const failed = (error) => report(String(error?.message ?? error));
    const save = (preference, applied) => win.kesmoInterface?.saveWorkspacePreference?.(preference, applied, failed);
    return sendStampedPreference(save, {
      stamp: () => stamp,
      build,
      layout: () => win.kesmoWorkspace?.qtLayout?.(),
      toolbars: snapshot,
      applied: (answer, used) => {
        if (stamp === used) adopt(answer?.toolbar_stamp);
      },
      other: (answer) => win.kesmoWorkspace?.adoptQtLayout?.(answer),
    });
  }

  // The toolbars in the earlier edition's shape; null while a floating one
  // has no rectangle yet.
  function snapshot() {
    if (records.some((item) => item.side === 'float' && !item.qtRect)) return null;
    return records.map((item) => {
      const floats = item.side === 'float';
      return {
        name: item.name, edge: floats ? item.dock : item.side, line: floats ? item.dockLine : item.line,
        preferred_size: item.preferredSize, visible: shown(item), ...(floats ? { rect: [...item.qtRect] } : {}),
      };
    });
  }
  function adopt(next) {
    if (!hasStamp(next)) return;
    stamp = next;
    writeItem(stampKey, String(stamp));
  }

  // Another window's change: its stamp, or its list while no drag runs.
  win.addEventListener('storage', (event) => {
    if (event.key === stampKey && hasStamp(event.newValue)) stamp = event.newValue;
    else if (event.key === layoutKey && !dragging) {
      read(true);
      paint();
    }
  });
  win.addEventListener('resize', measure);
  if (win.ResizeObserver) {
    const observer = new win.ResizeObserver(() => measure());
    for (const element of [doc.querySelector('.menu-bar'), doc.getElementById('editor-status'), ...sides.map((side) => docks[side]), ...Object.values(groups)])
      if (element) observer.observe(element);
  }
  // A toolbar hidden or shown changes its line.
  new win.MutationObserver((changes) => {
    if (changes.some((change) => change.target.dataset?.toolbar && groups[change.target.dataset.toolbar] === change.target)) paint();
  }).observe(bar, { subtree: true, attributes: true, attributeFilter: ['hidden'] });

  read();
  const nativeWindows = windowLabel.startsWith('editor-') && typeof win.mountNativeToolbars === 'function';
  if (nativeWindows) {
    host = win.mountNativeToolbars(groups, () => records, store, (item, x, y) => {
      const found = dockAt(x, y, item);
      if (found) moveTo(item, found);
      return Boolean(found);
    }, restoreOrFloat, (name, rect) => sendStamped(() => ({ kind: 'floating_toolbar', name, rect })), (item, x, y) => {
      if (x === undefined) preview.hidden = true;
      else showPreview(dockAt(x, y, item), windowSize);
    }, { afterLocalEdits: page.afterLocalEdits, report, tr });
    win.kesmoToolbarWindow = host;
  }
  paint();

  win.kesmoToolbarLayout = {
    snapshot,
    adopt,
    visibility: (visible) => sendStamped(() => ({ kind: 'file_toolbar', visible: Boolean(visible) })),
    // What the tests and the host read.
    get records() {
      return records;
    },
    get stamp() {
      return stamp;
    },
    dockAt: (x, y, name) => dockAt(x, y, name ? find(name) : null),
    restoreOrFloat: (name) => restoreOrFloat(find(name)),
    moveTo: (name, position) => moveTo(find(name), position),
  };
  return { measure };
}

if (typeof window !== 'undefined' && window.document) window.mountToolbars = mountToolbars;
