// The Scenes pane: the project's scenes as thumbnails in a column or a grid,
// a selection of one or more scenes chosen by pointer, band or keys, drag
// reordering, the context menu with the scene clipboard, and the view
// setting. Items are placed by their CSS order so that a reorder never
// reloads a frame. The pane offers `kesmoScenes` and `kesmoThumbnails`, and
// answers the Edit commands while it has the focus.

import {
  addRange, allIds, bandShown, clickSelection, columnsOf, commandOperations, contextSelection, dropIndex, dropSlot, edgeStep, edgeZone, isDrag,
  keySelection, keyTarget, movedOrder, operationAvailable, rangeIds, visibleRows,
} from '/editor/scene-rules.js';
import { createThumbnails } from '/editor/scene-thumbnails.js';
import { createSceneProperties, question } from '/editor/scene-properties.js';

export const gridKey = 'kesmo.sceneThumbnails.grid';
const sameIds = (a, b) => a.length === b.length && a.every((id, i) => id === b[i]);
const message = (error) => String(error?.message ?? error);

// `host`: the pane's content; `page`: {call, queue, afterLocalEdits, report,
// tr, snapshot, show, floating(), propertiesHost}.
export function createScenesPane(host, page) {
  const doc = host.ownerDocument;
  const win = doc.defaultView;
  const tr = (text) => page.tr(text);
  const mac = () => Boolean(win.kesmoInterface?.current?.macos);
  const modifier = (event) => (mac() ? event.metaKey : event.ctrlKey);

  const list = doc.createElement('ul');
  list.id = 'scene-list';
  list.className = 'scene-list';
  list.setAttribute('role', 'listbox');
  list.setAttribute('aria-multiselectable', 'true');
  list.tabIndex = 0;
  const band = doc.createElement('div');
  band.className = 'scene-band';
  band.hidden = true;
  host.append(list, band);

  const items = new Map(); // scene id → item
  let info = null;
  let selected = [];
  let pendingSelection = null; // {document, ids, done}
  let focused = false;
  let press = null;
  let bandState = null;
  let rangeAnchor = null; // {document, id}
  let dragging = null;
  let pendingOrder = null; // {document, from, to, source}
  let grid = false;

  const thumbnails = createThumbnails(win, { root: list, floating: () => Boolean(page.floating?.()) });
  const properties = createSceneProperties(page, { selected: () => shownSelection(), floating: () => Boolean(page.floating?.()) });

  const order = () => (info?.scenes ?? []).map((scene) => scene.id);
  const shownOrder = () => (pendingOrder && pendingOrder.document === info?.document && sameIds(pendingOrder.source, order()) ? pendingOrder.to : order());
  const shownSelection = () => (pendingSelection && pendingSelection.document === info?.document ? pendingSelection.ids : selected);
  const editable = () => Boolean(info?.editable);

  // --- Items.

  function makeItem(scene) {
    const item = doc.createElement('li');
    item.className = 'scene-item';
    item.setAttribute('role', 'option');
    item.id = `scene-item-${scene.id}`;
    item.dataset.scene = String(scene.id);
    item.tabIndex = -1;
    const thumbnail = doc.createElement('div');
    thumbnail.className = 'scene-thumbnail';
    const cover = doc.createElement('div');
    cover.className = 'scene-cover';
    thumbnail.append(cover);
    const caption = doc.createElement('div');
    caption.className = 'scene-caption';
    const number = doc.createElement('span');
    number.className = 'scene-number';
    const name = doc.createElement('span');
    name.className = 'scene-name';
    // The item is named by its caption: its number and its name.
    caption.append(number, ' ', name);
    item.append(thumbnail, caption);
    list.append(item);
    thumbnails.attach(item, scene);
    bind(item);
    return item;
  }

  function bind(item) {
    item.addEventListener('pointerdown', (event) => pressItem(event, item));
    item.addEventListener('contextmenu', (event) => contextMenu(event, Number(item.dataset.scene)));
  }

  // Each item's CSS order and number follow `ids`; where the engine moves a
  // frame without reloading it, the document order follows too.
  function arrange(ids) {
    ids.forEach((id, index) => {
      const item = items.get(id);
      if (!item) return;
      item.style.order = String(index);
      item.querySelector('.scene-number').textContent = String(index + 1);
      item.setAttribute('aria-posinset', String(index + 1));
      item.setAttribute('aria-setsize', String(ids.length));
    });
    if (typeof list.moveBefore === 'function') {
      let previous = null;
      for (const id of ids) {
        const item = items.get(id);
        if (!item) continue;
        const next = previous ? previous.nextSibling : list.firstChild;
        if (next !== item) list.moveBefore(item, next);
        previous = item;
      }
    }
  }

  function paint() {
    const shown = shownSelection();
    const anchorId = rangeAnchor?.document === info?.document ? rangeAnchor.id : shown[0];
    let roving = null;
    for (const [id, item] of items) {
      item.setAttribute('aria-selected', String(shown.includes(id)));
      item.classList.toggle('scene-current', id === shown[0]);
      if (id === anchorId) roving = item;
    }
    roving ??= items.get(shownOrder()[0]) ?? null;
    for (const item of items.values()) item.tabIndex = item === roving ? 0 : -1;
    list.tabIndex = roving ? -1 : 0;
    const floating = Boolean(page.floating?.());
    for (const control of doc.querySelectorAll('[data-structure="duplicate-scene"]'))
      control.disabled = !(editable() && shown.length === 1 && !floating);
    if (!(info?.selection ?? []).length && shown.length) {
      const first = (info?.scenes ?? []).find((scene) => scene.id === shown[0]);
      win.kesmoPropertyTabs?.title?.(first?.name ?? '', shown.length);
    }
    properties.render(info);
  }

  // The state's scenes: items made and removed, named, arranged, painted.
  function render(state) {
    if (!state) return;
    info = state;
    list.setAttribute('aria-label', tr('Scenes'));
    const scenes = Array.isArray(state.scenes) ? state.scenes.filter((scene) => Number.isInteger(scene?.id)) : [];
    const ids = new Set(scenes.map((scene) => scene.id));
    for (const [id, item] of items) {
      if (ids.has(id)) continue;
      thumbnails.detach(item);
      item.remove();
      items.delete(id);
    }
    for (const scene of scenes) {
      const item = items.get(scene.id) ?? makeItem(scene);
      items.set(scene.id, item);
      const name = String(scene.name ?? scene.id);
      item.querySelector('.scene-name').textContent = name;
      thumbnails.show(item, scene);
    }
    selected = (Array.isArray(state.scene_selection) ? state.scene_selection : []).filter((id) => ids.has(id));
    if (pendingSelection?.done) pendingSelection = null;
    if (pendingOrder && !sameIds(pendingOrder.source, order())) pendingOrder = null;
    arrange(shownOrder());
    thumbnails.update(state);
    paint();
  }

  // --- Selection requests.

  // Shows `ids` at once and asks for them; the answer is painted.
  function select(ids) {
    if (!info) return Promise.resolve();
    const request = { document: info.document, ids: ids.slice(), done: false };
    pendingSelection = request;
    paint();
    const scene = ids[0] ?? info.scene;
    return page.afterLocalEdits(async () => {
      try {
        return await page.call('select_time', { scene, sceneSelection: ids });
      } catch (error) {
        return { refused: message(error) };
      }
    }).then((answer) => {
      request.done = true;
      if (pendingSelection === request) pendingSelection = null;
      if (answer?.refused !== undefined) return refused(answer.refused);
      if (answer) page.show(answer);
      else paint();
    });
  }

  // A refusal shows its message and the last state again.
  function refused(text) {
    paint();
    arrange(shownOrder());
    return question(win, 'open-error', { name: text });
  }

  const anchorOf = () => (rangeAnchor?.document === info?.document && items.has(rangeAnchor.id) ? rangeAnchor.id : info?.scene ?? shownSelection()[0]);
  const setAnchor = (id) => {
    rangeAnchor = { document: info?.document, id };
  };

  // --- Pointer.

  function pressItem(event, item) {
    if (event.button !== 0 || (mac() && event.ctrlKey)) return;
    const id = Number(item.dataset.scene);
    event.stopPropagation();
    event.preventDefault();
    item.setPointerCapture?.(event.pointerId);
    item.focus({ preventScroll: true });
    focused = true;
    const withModifier = modifier(event);
    press = { id, item, pointer: event.pointerId, x: event.clientX, y: event.clientY, top: list.scrollTop, left: list.scrollLeft, shift: event.shiftKey, modifier: withModifier };
    const shown = shownSelection();
    if (event.shiftKey) {
      const range = rangeIds(shownOrder(), anchorOf(), id);
      select(withModifier ? addRange(shown, range) : range);
      return;
    }
    setAnchor(id);
    // A press that chose the scene alone leaves nothing for its release.
    press.chosen = !withModifier && !shown.includes(id);
    if (press.chosen) select([id]);
    else if (shown.includes(id) && (info?.selection ?? []).length) select(shown);
  }

  function pressList(event) {
    if (event.button !== 0 || event.target.closest('.scene-item')) return;
    list.focus({ preventScroll: true });
    focused = true;
    const start = modifier(event) ? shownSelection().slice() : [];
    if (!modifier(event) && shownSelection().length) select([]);
    bandState = { pointer: event.pointerId, x: event.clientX, y: event.clientY, top: list.scrollTop, left: list.scrollLeft, start, document: info?.document, selection: start, shown: false };
    list.setPointerCapture?.(event.pointerId);
  }

  function move(event) {
    if (bandState && event.pointerId === bandState.pointer) return moveBand(event);
    if (!press || event.pointerId !== press.pointer) return;
    if (dragging) return moveDrag(event);
    const dx = event.clientX - press.x + (list.scrollLeft - press.left);
    const dy = event.clientY - press.y + (list.scrollTop - press.top);
    if (!(event.buttons & 1) || !editable() || !isDrag(dx, dy)) return;
    startDrag();
    moveDrag(event);
  }

  function release(event) {
    if (bandState && event.pointerId === bandState.pointer) return endBand(event);
    if (!press || event.pointerId !== press.pointer) return;
    const done = press;
    press = null;
    if (dragging) return endDrag();
    if (done.shift || done.chosen) return;
    const shown = shownSelection();
    if (done.modifier) select(clickSelection(shown, done.id, true));
    else if (!(shown.length === 1 && shown[0] === done.id)) select([done.id]);
  }

  function cancel() {
    press = null;
    if (dragging) clearDrag();
    if (bandState) {
      bandState = null;
      band.hidden = true;
    }
  }

  // The list scrolls near its top or bottom edge.
  function edgeScroll(event) {
    const box = list.getBoundingClientRect();
    const up = edgeStep(box.top + edgeZone - event.clientY);
    const down = edgeStep(event.clientY - (box.bottom - edgeZone));
    if (up) list.scrollTop -= up;
    else if (down) list.scrollTop += down;
  }

  // --- Band.

  function moveBand(event) {
    edgeScroll(event);
    const b = bandState;
    const dx = event.clientX - b.x;
    const dy = event.clientY - b.y;
    if (!b.shown && !bandShown(dx, dy)) return;
    b.shown = true;
    const pane = host.getBoundingClientRect();
    // The start point moves with the list's scroll.
    const startX = b.x - (list.scrollLeft - b.left);
    const startY = b.y - (list.scrollTop - b.top);
    const left = Math.max(pane.left, Math.min(startX, event.clientX));
    const right = Math.min(pane.right, Math.max(startX, event.clientX));
    const top = Math.max(pane.top, Math.min(startY, event.clientY));
    const bottom = Math.min(pane.bottom, Math.max(startY, event.clientY));
    Object.assign(band.style, { left: `${left - pane.left}px`, top: `${top - pane.top}px`, width: `${Math.max(0, right - left)}px`, height: `${Math.max(0, bottom - top)}px` });
    band.hidden = false;
    const touched = shownOrder().filter((id) => {
      const r = items.get(id)?.getBoundingClientRect();
      return r && r.right >= Math.min(startX, event.clientX) && r.left <= Math.max(startX, event.clientX) && r.bottom >= Math.min(startY, event.clientY) && r.top <= Math.max(startY, event.clientY);
    });
    b.selection = addRange(b.start, touched);
    pendingSelection = { document: b.document, ids: b.selection, done: false };
    paint();
  }

  function endBand() {
    const b = bandState;
    bandState = null;
    band.hidden = true;
    if (!b.shown) return;
    if (b.document !== info?.document) return;
    select(b.selection);
  }

  // --- Dragging.

  function startDrag() {
    const ids = shownOrder();
    const from = ids.indexOf(press.id);
    if (from < 0) return;
    const origin = list.getBoundingClientRect();
    const boxes = ids.map((id) => {
      const r = items.get(id).getBoundingClientRect();
      return { left: r.left - origin.left + list.scrollLeft, right: r.right - origin.left + list.scrollLeft, top: r.top - origin.top + list.scrollTop, bottom: r.bottom - origin.top + list.scrollTop };
    });
    dragging = { document: info?.document, ids, items: ids.map((id) => items.get(id)), from, index: from, boxes, slot: null };
    list.classList.add('scene-dragging');
    press.item.classList.add('scene-dragged');
    if (!(shownSelection().length === 1 && shownSelection()[0] === press.id)) select([press.id]);
  }

  function moveDrag(event) {
    edgeScroll(event);
    const origin = list.getBoundingClientRect();
    const slot = dropSlot(dragging.boxes, event.clientX - origin.left + list.scrollLeft, event.clientY - origin.top + list.scrollTop);
    if (slot === null) return;
    dragging.slot = slot;
    dragging.index = dropIndex(slot, dragging.from);
    // The items from the slot on move aside to show the gap.
    dragging.items.forEach((item, i) => item.classList.toggle('scene-shifted', i !== dragging.from && i >= slot));
  }

  function clearDrag() {
    for (const item of dragging.items) item.classList.remove('scene-shifted', 'scene-dragged');
    list.classList.remove('scene-dragging');
    dragging = null;
  }

  function endDrag() {
    const drag = dragging;
    clearDrag();
    const id = drag.ids[drag.from];
    if (drag.index === drag.from || drag.document !== info?.document || !sameIds(drag.ids, order())) return;
    const request = { document: drag.document, from: drag.from, to: movedOrder(drag.ids, drag.from, drag.index), source: drag.ids };
    pendingOrder = request;
    arrange(request.to);
    page.afterLocalEdits(async () => {
      try {
        await page.call('layout_command', { action: 'update_scene_properties', args: { scene_ids: [id], changes: { index: drag.index }, scene_order: drag.ids } });
        return { state: await page.call('editor_info') };
      } catch (error) {
        return { refused: message(error) };
      }
    }).then((answer) => {
      if (pendingOrder === request) pendingOrder = null;
      if (answer?.refused !== undefined) return refused(answer.refused);
      if (answer?.state) page.show(answer.state);
      arrange(shownOrder());
      if (answer?.state) items.get(id)?.focus();
    });
  }

  list.addEventListener('pointerdown', pressList);
  for (const target of [list]) {
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', release);
    target.addEventListener('pointercancel', cancel);
    target.addEventListener('lostpointercapture', (event) => {
      if (press?.pointer === event.pointerId && !dragging) return;
      if (bandState?.pointer === event.pointerId) endBand(event);
    });
  }
  list.addEventListener('contextmenu', (event) => {
    if (!event.target.closest('.scene-item')) contextMenu(event, null);
  });

  // --- Keys.

  function geometry() {
    const ids = shownOrder();
    const tops = ids.map((id) => items.get(id).getBoundingClientRect().top);
    const columns = columnsOf(tops);
    const first = items.get(ids[0])?.getBoundingClientRect();
    const second = columns < ids.length ? items.get(ids[columns]).getBoundingClientRect() : null;
    const rowHeight = second ? second.top - first.top : first?.height ?? 0;
    return { ids, columns, rows: visibleRows(list.clientHeight, rowHeight) };
  }

  list.addEventListener('keydown', (event) => {
    if (event.target.closest('input, textarea, select, [contenteditable]')) return;
    if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault();
      const item = doc.activeElement?.closest?.('.scene-item');
      const box = (item ?? list).getBoundingClientRect();
      openMenu({ x: box.left + 8, y: box.top + Math.min(box.height, 24) });
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const { ids, columns, rows } = geometry();
    const current = doc.activeElement?.closest?.('.scene-item');
    const fromId = current ? Number(current.dataset.scene) : anchorOf();
    const to = keyTarget(event.key, ids.indexOf(fromId), ids.length, columns, rows);
    if (to === null) return;
    event.preventDefault();
    const toId = ids[to];
    setAnchor(toId);
    const item = items.get(toId);
    item.tabIndex = 0;
    item.focus();
    item.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    if (toId !== fromId || !shownSelection().includes(toId)) select(keySelection(shownSelection(), fromId, toId));
  });

  // --- Focus: presses and focus changes inside the pane, menus aside.

  const outsideMenus = (target) => !target?.closest?.('.menu-bar, .toolbar, .popup-menu, [role=menu], [role=menubar]');
  doc.addEventListener('pointerdown', (event) => {
    if (outsideMenus(event.target)) focused = host.contains(event.target);
  }, true);
  doc.addEventListener('focusin', (event) => {
    if (outsideMenus(event.target)) focused = host.contains(event.target);
  });

  // --- Commands.

  function commandState(id) {
    const operation = commandOperations[id];
    if (!operation || !focused || !info) return undefined;
    const active = doc.activeElement;
    if (active && active.matches?.('input, textarea, select, [contenteditable=""], [contenteditable=true]')) return undefined;
    if (doc.querySelector('dialog[open]:modal') || [...doc.querySelectorAll('dialog[open]')].some((d) => d.contains(active))) return undefined;
    if (!host.isConnected || host.closest('[hidden]') || host.offsetParent === null) return undefined;
    return operationAvailable(operation, info, shownSelection().length);
  }

  function focusCommand(id) {
    const state = commandState(id);
    if (state === undefined) return false;
    if (state) runOperation(commandOperations[id]);
    return true;
  }

  function runOperation(operation) {
    if (operation === 'all') return select(allIds(shownSelection(), shownOrder()));
    const chosen = shownSelection().slice();
    const opening = pendingSelection;
    return page.afterLocalEdits(async () => {
      if (opening && !opening.done) return null;
      if (operation !== 'paste' && !sameIds(selected, chosen)) return null;
      try {
        return await page.call('edit', { action: 'scene-clipboard', scene: info?.scene ?? undefined, changes: { operation, scene_ids: chosen } });
      } catch (error) {
        return { refused: message(error) };
      }
    }).then(async (answer) => {
      if (!answer) return;
      if (answer.refused !== undefined) return refused(answer.refused);
      page.show(answer);
      (items.get(shownSelection()[0]) ?? list).focus();
      if (answer.notice) await question(win, 'symbol-refused');
    });
  }

  function sceneEdit(action) {
    return page.afterLocalEdits(async () => {
      try {
        return await page.call('edit', { action, scene: info?.scene ?? undefined, elements: info?.selection ?? [] });
      } catch (error) {
        return { refused: message(error) };
      }
    }).then((answer) => {
      if (answer?.refused !== undefined) return refused(answer.refused);
      if (answer) page.show(answer);
    });
  }

  // --- Context menu.

  const shortcutOf = (id) => {
    const stroke = win.kesmoCommands?.shortcut?.(id) ?? win.kesmoCommands?.rows?.find((row) => row.id === id)?.shortcut ?? '';
    return { shortcut: win.kesmoKeys?.display?.(stroke) ?? stroke, keys: win.kesmoKeys?.aria?.(stroke) ?? '' };
  };

  function menuRows() {
    const count = shownSelection().length;
    const entry = (label, run, disabled, extra = {}) => ({ label: tr(label), run, disabled, ...extra });
    const command = (label, id, operation) => entry(label, () => runOperation(operation), !operationAvailable(operation, info, count), shortcutOf(id));
    return [
      entry('Blank Scene', () => sceneEdit('new-scene'), !editable(), shortcutOf('new-scene')),
      entry('Duplicate Scene', () => sceneEdit('duplicate-scene'), !(editable() && count === 1), shortcutOf('duplicate-scene')),
      '-',
      command('Cut', 'cut-elements', 'cut'),
      command('Copy', 'copy-elements', 'copy'),
      command('Paste', 'paste-elements', 'paste'),
      command('Delete', 'delete-elements', 'delete'),
      '-',
      command('Select All', 'select-all', 'all'),
      '-',
      entry('Show in Column', () => showGrid(false), false, { role: 'menuitemradio', checked: grid ? 'false' : 'true' }),
      entry('Show in Grid', () => showGrid(true), false, { role: 'menuitemradio', checked: grid ? 'true' : 'false' }),
    ];
  }

  // The menu gives the focus back to the item it was opened on.
  function openMenu(place, item = doc.activeElement?.closest?.('.scene-item')) {
    const home = item ?? list;
    const menu = win.kesmoPopupMenu?.open(menuRows(), place, { home: () => home, label: tr('Scenes') });
    if (menu) menu.id = 'scene-context';
  }

  async function contextMenu(event, id) {
    event.preventDefault();
    event.stopPropagation();
    focused = true;
    const place = { x: event.clientX, y: event.clientY };
    if (id !== null && !shownSelection().includes(id)) {
      setAnchor(id);
      await select(contextSelection(shownSelection(), id));
    }
    openMenu(place, id === null ? null : items.get(id));
  }

  // --- View.

  function readGrid() {
    const settings = win.kesmoInterface?.current ?? {};
    const recorded = settings.previous_workspace?.scene_view_grid;
    if (settings.shared_editor_profile && typeof recorded === 'boolean') return recorded;
    const stored = win.localStorage.getItem(gridKey);
    if (stored !== null) return stored === 'true';
    return typeof recorded === 'boolean' ? recorded : false;
  }

  function applyGrid(on) {
    grid = on;
    list.classList.toggle('scene-grid', on);
    list.setAttribute('aria-orientation', on ? 'horizontal' : 'vertical');
    win.kesmoCommands?.update?.();
  }

  function showGrid(on) {
    const value = Boolean(on);
    win.localStorage.setItem(gridKey, String(value));
    applyGrid(value);
    win.kesmoInterface?.saveWorkspacePreference?.({ kind: 'scene_view', grid: value }, null, (error) => page.report(message(error)));
  }

  win.addEventListener('storage', (event) => {
    if (event.key === gridKey) applyGrid(event.newValue === 'true');
  });
  (win.kesmoInterface?.ready ?? Promise.resolve()).then(() => applyGrid(readGrid()), () => applyGrid(readGrid()));
  applyGrid(readGrid());

  const scenes = {
    bind,
    arrange,
    update: (state) => render(state),
    focusCommand,
    commandState,
    clock: (state) => properties.clock(state),
    showGrid,
    ids: () => shownSelection().slice(),
  };
  win.kesmoScenes = scenes;
  win.kesmoThumbnails = thumbnails;
  // The command table's slot for the pane, once the table is there.
  const attach = () => {
    const parts = win.kesmoCommands?.parts;
    if (!parts) return;
    parts.scenes = {
      state: commandState,
      focusCommand,
      layout: () => (grid ? 'grid' : 'column'),
      setLayout: (name) => {
        showGrid(name === 'grid');
        return true;
      },
    };
  };
  attach();
  win.addEventListener('kesmo-commands', attach);
  return { render, list, thumbnails };
}
