// The pane workspace of the document page: seven panes in tabbed stacks of
// five dock areas around the stage, floating frames, the splitters and the
// sizes of the areas, the layout record kept in local storage and shared by
// every document window, and what is sent back to the shared profile.

import {
  currentMember, defaultLayout, dockPanes, groupOf, paneFlags, paneKeys, readLayout, shownPane, slotOf, storageKey, titles,
  visibleActive, visiblePanes,
} from '/editor/workspace-layout.js';
import { addBeside, areaOf, areas, removeEmpty } from '/editor/workspace-splits.js';
import { sendStampedPreference } from '/editor/stamped-preference.js';
import { timelineMinimum } from '/editor/timeline-pane.js';

export const unreadableText = 'The saved pane layout could not be read; the default layout is used.';
const gap = 4;
const canvasMinimum = [196, 53];
const threshold = 5;
const toolbarNames = ['File', 'Edit', 'Insert', 'Modify'];
const px = (value) => `${Math.max(0, Math.round(value))}px`;

// `page`: {call(name, args) with the route, afterLocalEdits, report, tr,
// snapshot(), show(info)}.
export function createWorkspace(doc, page) {
  const win = doc.defaultView;
  const tr = (text) => page.tr(text);
  const area = doc.getElementById('editor-area');
  const column = doc.getElementById('workspace-right');
  const canvas = doc.getElementById('workspace-canvas');
  const timeline = doc.getElementById('timeline');
  let layout = defaultLayout();
  let ready = false;
  let warned = false;
  let changedElsewhere = false;
  let sentFlags = null;
  let revision = 0;
  let drag = null;
  let front = null;
  let lastLowerMinimum = 0;
  const panes = {};
  const slots = {};
  // Floating pane windows: hosts asked to open, those that reported ready,
  // the group last sent to each, one synchronisation at a time.
  const requested = new Set();
  const opened = new Set();
  const lastGroup = new Map();
  const geometryTimers = new Map();
  // Hosts whose first rectangle has not yet gone out in a whole layout: until
  // it has, the profile does not list the pane as floating.
  const owedLayout = new Set();
  let syncing = Promise.resolve();
  let focusAfterClose = null;
  // A floating pane window's page: its host, shown pane, members, tab row.
  const paneWindow = { host: null, shown: null, members: [], row: null, holder: null };

  // Stacks: a column of panes above a tab row.
  function makeStack(parent, slot) {
    const stack = doc.createElement('section');
    stack.className = 'dock-stack';
    stack.dataset.slot = slot;
    const tabs = doc.createElement('div');
    tabs.className = 'dock-tabs';
    tabs.setAttribute('role', 'tablist');
    stack.append(tabs);
    parent?.append(stack);
    return stack;
  }
  slots.left = area.querySelector('[data-slot="left"]');
  slots.right = column.querySelector('[data-slot="right"]');
  slots.upper = makeStack(null, 'upper');
  slots.right.before(slots.upper);
  slots.top = makeStack(area, 'top');
  slots.bottom = makeStack(area, 'bottom');
  const baseStacks = { ...slots };
  const tabRow = (slot) => slots[slot].querySelector(':scope > [role="tablist"]');

  const splits = win.mountWorkspaceSplits(slots, makeStack, () => commitSizes(), (node, axis) => treeMinimum(node, axis === 'width' ? 0 : 1));

  const layer = doc.createElement('div');
  layer.id = 'floating-layer';
  layer.className = 'floating-layer';
  doc.body.append(layer);
  const preview = doc.createElement('div');
  preview.className = 'dock-preview';
  preview.hidden = true;
  doc.body.append(preview);

  // The panes, their captions, tabs and floating frames.
  for (const key of dockPanes) {
    const pane = doc.createElement('section');
    pane.className = 'dock-pane';
    pane.dataset.pane = key;
    const caption = doc.createElement('div');
    caption.className = 'dock-caption';
    const heading = doc.createElement('h2');
    heading.className = 'pane-heading';
    heading.tabIndex = 0;
    heading.textContent = tr(titles[key]);
    const floatButton = doc.createElement('button');
    floatButton.type = 'button';
    floatButton.className = 'dock-float';
    floatButton.textContent = '⧉';
    const closeButton = doc.createElement('button');
    closeButton.type = 'button';
    closeButton.className = 'dock-close';
    closeButton.textContent = '×';
    caption.append(heading, floatButton, closeButton);
    const content = doc.createElement('div');
    content.className = 'pane-content';
    content.id = `workspace-${key}`;
    pane.append(caption, content);
    const tab = doc.createElement('button');
    tab.type = 'button';
    tab.setAttribute('role', 'tab');
    tab.dataset.pane = key;
    tab.textContent = tr(titles[key]);
    const frame = doc.createElement('div');
    frame.className = 'floating-frame';
    frame.dataset.pane = key;
    frame.hidden = true;
    const grip = doc.createElement('div');
    grip.className = 'floating-grip';
    frame.append(grip);
    layer.append(frame);
    panes[key] = { pane, heading, floatButton, closeButton, content, tab, frame, grip };

    floatButton.addEventListener('click', () => (paneWindow.host ? sendFromPane('dock') : toggleFloat(key)));
    closeButton.addEventListener('click', () => (paneWindow.host ? sendFromPane('close') : hide(key)));
    heading.addEventListener('dblclick', () => (paneWindow.host ? sendFromPane('dock') : toggleFloat(key)));
    tab.addEventListener('click', () => {
      if (tab.dataset.swallow) {
        delete tab.dataset.swallow;
        return;
      }
      show(key);
    });
    tab.addEventListener('keydown', (event) => tabKey(event, key));
    for (const handle of [heading, tab]) {
      handle.addEventListener('pointerdown', (event) => startDrag(event, key, handle));
      handle.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        paneMenu(key, event.clientX, event.clientY);
      });
      handle.addEventListener('keydown', (event) => {
        if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
          event.preventDefault();
          const box = handle.getBoundingClientRect();
          paneMenu(key, box.left + 8, box.bottom);
        }
      });
    }
    frame.addEventListener('pointerdown', () => toFront(key), true);
    grip.addEventListener('pointerdown', (event) => resizeFrame(event, key));
  }
  // The Scenes pane holds the page's scene list.
  const sceneList = doc.getElementById('scene-list');
  if (sceneList) panes.scenes.content.append(sceneList);
  if (slots.upper) slots.upper.style.setProperty('--dock-caption-height', '0px');

  // The four splitters that change the sizes; each tells the size it sets.
  const splitterBars = new Map();
  const splitter = (name, parent, orientation) => {
    const bar = doc.createElement('div');
    bar.className = 'dock-splitter';
    bar.dataset.splitter = name;
    bar.tabIndex = 0;
    bar.setAttribute('role', 'separator');
    bar.setAttribute('aria-orientation', orientation);
    bar.setAttribute('aria-label', tr('Resize'));
    parent.append(bar);
    splitterBars.set(name, bar);
    bar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      bar.setPointerCapture?.(event.pointerId);
      const moved = (move) => resizeTo(name, move.clientX, move.clientY);
      const done = () => {
        bar.removeEventListener('pointermove', moved);
        bar.removeEventListener('lostpointercapture', done);
        bar.removeEventListener('pointerup', done);
        commitSizes(name);
      };
      bar.addEventListener('pointermove', moved);
      bar.addEventListener('lostpointercapture', done);
      bar.addEventListener('pointerup', done);
    });
    bar.addEventListener('keydown', (event) => {
      const along = orientation === 'vertical' ? ['ArrowLeft', 'ArrowRight'] : ['ArrowUp', 'ArrowDown'];
      if (!along.includes(event.key)) return;
      event.preventDefault();
      const grows = name === 'left' ? event.key === 'ArrowRight' : !(event.key === 'ArrowRight' || event.key === 'ArrowDown');
      setSize(name, currentSize(name) + (grows ? 10 : -10));
      commitSizes(name);
    });
    return bar;
  };
  splitter('left', slots.left, 'vertical');
  splitter('right', column, 'vertical');
  splitter('timeline', timeline, 'horizontal');
  const propertiesBar = splitter('properties', column, 'horizontal');
  slots.right.before(propertiesBar);

  // Local storage may refuse: the layout then lives for this page only.
  const readStored = () => {
    try {
      return win.localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  };
  function save() {
    if (!ready) return;
    layout.floatingSession = page.snapshot()?.workspace_instance ?? layout.floatingSession;
    try {
      win.localStorage.setItem(storageKey, JSON.stringify(layout));
    } catch {
      // a full or refused storage keeps the layout in this page
    }
    const flags = paneFlags(layout);
    const changed = {};
    for (const key of paneKeys) {
      const was = sentFlags?.[key];
      if (!was || was.visible !== flags[key].visible || was.active !== flags[key].active) changed[key] = flags[key];
    }
    sentFlags = flags;
    if (Object.keys(changed).length) savePreference({ kind: 'panes', panes: changed });
  }

  function savePreference(preference, applied) {
    return win.kesmoInterface?.saveWorkspacePreference?.(preference, applied, (error) => page.report(String(error?.message ?? error)));
  }

  // A preference with the layout's stamp, its members computed when its turn
  // comes.
  function sendStamped(kind, members) {
    return sendStampedPreference(savePreference, {
      stamp: () => layout.qtLayoutStamp,
      build: () => {
        const extra = ready ? members() : null;
        return extra ? { kind, ...extra } : null;
      },
      layout: qtLayout,
      toolbars: toolbarSnapshot,
      applied: (answer, used) => {
        if (layout.qtLayoutStamp === used) adoptQtLayout(answer);
      },
      other: (answer) => win.kesmoToolbarLayout?.adopt?.(answer?.toolbar_stamp),
    });
  }
  const sendLayout = () => sendStamped('dock_layout', () => {
    const dock = qtLayout();
    return dock ? { layout: dock } : null;
  });
  const sendTabs = (active, order = []) => sendStamped('dock_tabs', () => ({ active, order }));

  // The layout stamp of a profile the native side answered with.
  function adoptQtLayout(profile) {
    if (profile?.layout_stamp === undefined) return;
    layout.qtLayoutStamp = profile.layout_stamp;
    save();
  }

  function toolbarSnapshot() {
    const module = win.kesmoToolbarLayout;
    if (module?.snapshot) return module.snapshot() ?? null;
    return toolbarNames.map((name) => ({ name, edge: 'top', visible: true }));
  }

  // The dock layout in the earlier edition's shape, or null.
  function qtLayout() {
    if (!ready) return null;
    if (Object.entries(layout.windows).some(([, box]) => !box.qt_rect)) return null;
    const size = (element) => {
      const box = element?.getBoundingClientRect?.() ?? { width: 0, height: 0 };
      return [Math.max(0, Math.round(box.width)), Math.max(0, Math.round(box.height))];
    };
    const stackGroup = (slot) => {
      const keys = layout.order[slot] ?? [];
      if (!keys.length) return null;
      return {
        direction: areaOf(slot) === 'top' || areaOf(slot) === 'bottom' ? 1 : 2,
        size: size(slots[slot]),
        active: visibleActive(layout, slot) ?? layout.active[slot] ?? null,
        children: keys.map((key) => ({
          pane: key, visible: !layout.hidden.includes(key), ...(layout.windows[key] ? { rect: layout.windows[key].qt_rect } : {}),
        })),
      };
    };
    const combine = (direction, groups) => {
      const parts = groups.filter(Boolean);
      if (!parts.length) return null;
      if (parts.length === 1) return parts[0];
      const along = direction === 1 ? 0 : 1;
      const total = [0, 0];
      total[along] = parts.reduce((sum, part) => sum + part.size[along], 0);
      total[1 - along] = Math.max(...parts.map((part) => part.size[1 - along]));
      return { direction, size: total, children: parts };
    };
    const treeGroup = (slot) => {
      const tree = layout.branches[slot];
      if (!tree) return stackGroup(slot);
      const build = (node) => (node.children ? combine(node.direction, node.children.map(build)) : stackGroup(node.slot));
      return build(tree);
    };
    const result = [];
    const left = treeGroup('left');
    if (left) result.push({ edge: 'left', group: left, size: left.size });
    const upper = treeGroup('upper');
    const lower = treeGroup('right');
    if (upper || lower) {
      const parts = [upper, lower].filter(Boolean);
      const group = { direction: 2, size: size(column), children: parts };
      result.push({ edge: 'right', group, size: group.size });
    }
    const top = treeGroup('top');
    if (top) result.push({ edge: 'top', group: top, size: top.size });
    const rendered = size(timeline);
    if (rendered[0] === 0) rendered[0] = size(area)[0];
    if (rendered[1] === 0) rendered[1] = Math.round(layout.sizes.timeline ?? 220);
    const timelineGroup = { direction: 1, size: rendered, children: [{ pane: 'timeline', visible: !layout.hidden.includes('timeline') }] };
    const bottom = treeGroup('bottom');
    const bottomGroup = bottom
      ? { direction: 2, size: [Math.max(bottom.size[0], rendered[0]), bottom.size[1] + rendered[1]], children: [bottom, timelineGroup] }
      : timelineGroup;
    result.push({ edge: 'bottom', group: bottomGroup, size: bottomGroup.size });
    return {
      center: size(canvas),
      areas: result,
      floating_groups: layout.floatingGroups.map((group) => ({
        members: [...group.members], active: group.active, rect: layout.windows[group.members[0]]?.qt_rect ?? null,
      })),
    };
  }

  // Reading the record: on the first acknowledgement and when another
  // window changed it.
  function restore(first = !ready) {
    const settings = win.kesmoInterface?.current ?? {};
    const profile = settings.shared_editor_profile ? (settings.previous_workspace ?? null) : null;
    const text = readStored();
    const { layout: read, unreadable } = readLayout(text, {
      first, profile, instance: page.snapshot()?.workspace_instance ?? null, screenScale: win.devicePixelRatio || 1,
    });
    if (unreadable && !warned) {
      warned = true;
      page.report(tr(unreadableText));
    }
    layout = read;
    layout.branches = splits.install(layout.branches);
    for (const slot of Object.keys(slots)) layout.order[slot] ??= [];
    changedElsewhere = false;
    sentFlags = paneFlags(layout);
    ready = true;
    for (const key of dockPanes) {
      panes[key].heading.textContent = tr(titles[key]);
      panes[key].tab.textContent = tr(titles[key]);
    }
    synchronise();
    paint();
    refresh();
    // A record read unreadable is written again in its sound form.
    if (unreadable) save();
    const open = page.snapshot()?.timeline_open === true;
    const hidden = layout.hidden.includes('timeline');
    if (layout.floating && !open && !hidden) timelineWindow('open');
    else if (open && (!layout.floating || hidden)) timelineWindow(layout.floating ? 'hide' : 'dock');
  }

  // Painting: stacks, tabs, frames, the splits, the grid's tracks.
  function paint() {
    for (const [slot, stack] of Object.entries(slots)) {
      const shown = visiblePanes(layout, slot);
      const active = visibleActive(layout, slot);
      layout.active[slot] = active;
      stack.hidden = shown.length === 0;
      const row = tabRow(slot);
      row.hidden = shown.length < 2 && slot !== 'left' && slot !== 'right';
      // Docked panes in their order above the tab row.
      for (const key of layout.order[slot] ?? []) {
        const { pane, tab } = panes[key];
        row.append(tab);
        tab.hidden = !shown.includes(key);
        tab.setAttribute('aria-selected', String(key === active));
        tab.tabIndex = key === active ? 0 : -1;
        if (layout.windows[key]) continue;
        stack.insertBefore(pane, row);
        pane.hidden = key !== active;
      }
    }
    for (const key of dockPanes) {
      const { pane, frame, floatButton, closeButton } = panes[key];
      const floats = Boolean(layout.windows[key]);
      if (floats) {
        if (pane.parentElement !== frame) frame.prepend(pane);
        pane.hidden = !shownPane(layout, key) || opened.has(hostOf(key));
        frame.hidden = pane.hidden;
      } else frame.hidden = true;
      floatButton.setAttribute('aria-pressed', String(floats));
      floatButton.setAttribute('aria-label', `${tr(floats ? 'Dock' : 'Float')} ${tr(titles[key])}`);
      floatButton.title = floatButton.getAttribute('aria-label');
      closeButton.setAttribute('aria-label', `${tr('Close')} ${tr(titles[key])}`);
      closeButton.title = closeButton.getAttribute('aria-label');
    }
    splits.refresh();
    column.hidden = splits.hidden('upper') && splits.hidden('right');
    propertiesBar.hidden = splits.hidden('upper') || splits.hidden('right');
    timeline.hidden = layout.hidden.includes('timeline') || layout.floating;
    for (const entry of doc.querySelectorAll('[data-pane-key]')) {
      entry.setAttribute('role', 'menuitemcheckbox');
      entry.setAttribute('aria-checked', String(!layout.hidden.includes(entry.dataset.paneKey)));
    }
    for (const [name, bar] of splitterBars) bar.setAttribute('aria-valuenow', String(Math.round(currentSize(name))));
    tracks();
    placeFrames();
  }

  // Minimums: a pane's from its style, a stack's the largest of its shown
  // panes plus its tab row, a split's the sum along it.
  function paneMinimum(key, axis) {
    const style = win.getComputedStyle(panes[key].pane);
    return parseFloat(style.getPropertyValue(axis === 0 ? '--pane-min-width' : '--pane-min-height')) || 0;
  }
  function stackMinimum(slot, axis) {
    const shown = visiblePanes(layout, slot);
    let least = shown.reduce((most, key) => Math.max(most, paneMinimum(key, axis)), 0);
    const row = tabRow(slot);
    if (axis === 1 && least > 0 && !row.hidden) least += row.getBoundingClientRect().height;
    return least;
  }
  function treeMinimum(node, axis) {
    if (!node.children) return stackMinimum(node.slot, axis);
    const parts = node.children.map((child) => treeMinimum(child, axis));
    if ((node.direction === 1 ? 0 : 1) !== axis) return Math.max(0, ...parts);
    const shown = parts.filter((value) => value > 0);
    return shown.reduce((sum, value) => sum + value, 0) + gap * Math.max(0, shown.length - 1);
  }
  const areaMinimum = (slot, axis) => (splits.hidden(slot) ? 0 : treeMinimum(layout.branches[slot] ?? { slot }, axis));
  function minimums() {
    const timelineShown = !timeline.hidden;
    const spanning = Math.max(timelineShown ? timelineMinimum.width : 0, areaMinimum('top', 0), areaMinimum('bottom', 0));
    let left = areaMinimum('left', 0);
    if (left > 0) left = Math.max(left, spanning - canvasMinimum[0]);
    const canvasWidth = Math.max(canvasMinimum[0], spanning - left);
    const right = column.hidden ? 0 : Math.max(areaMinimum('upper', 0), areaMinimum('right', 0));
    const centre = Math.max(canvasMinimum[1], areaMinimum('left', 1));
    const top = areaMinimum('top', 1);
    const bottom = areaMinimum('bottom', 1);
    const timelineHeight = timelineShown ? timelineMinimum.height : 0;
    const upper = areaMinimum('upper', 1);
    const lower = areaMinimum('right', 1);
    return { left, canvas: canvasWidth, right, top, centre, bottom, timeline: timelineHeight, upper, lower };
  }

  function currentSize(name) {
    const element = { left: slots.left, right: column, timeline, properties: slots.right }[name];
    const box = (layout.branches[name === 'properties' ? 'right' : name] ? element.closest('.workspace-split-region') : element)?.getBoundingClientRect();
    return layout.sizes[name] ?? (name === 'left' || name === 'right' ? box?.width : box?.height) ?? 0;
  }
  function setSize(name, value) {
    const least = minimums();
    const box = area.getBoundingClientRect();
    let largest = Infinity;
    let smallest = 0;
    if (name === 'left') {
      largest = Math.min(Math.max(120, 0.57 * box.width), box.width - least.canvas - least.right - 2 * gap);
      smallest = least.left;
    } else if (name === 'right') {
      largest = Math.min(Math.max(120, 0.57 * box.width), box.width - least.left - least.canvas - 2 * gap);
      smallest = least.right;
    } else if (name === 'timeline') {
      const shownRows = [least.top, least.centre, least.bottom].filter((value) => value > 0).length;
      largest = box.height - least.top - least.centre - least.bottom - gap * shownRows;
      smallest = least.timeline;
    } else {
      largest = column.getBoundingClientRect().height - least.upper - gap;
      smallest = least.lower;
    }
    layout.sizes[name] = Math.round(Math.max(smallest, Math.min(largest, value)));
    paint();
  }
  function resizeTo(name, x, y) {
    const box = (name === 'properties' ? column : area).getBoundingClientRect();
    const value = { left: x - box.left, right: box.right - x, timeline: box.bottom - y, properties: box.bottom - y }[name];
    setSize(name, value);
  }
  function commitSizes(name) {
    if (name === 'properties') {
      const height = column.getBoundingClientRect().height;
      const upperShown = visibleActive(layout, 'upper') === 'properties';
      if (upperShown && !slots.upper.hidden && !slots.right.hidden && !layout.branches.upper && !layout.branches.right) {
        const ratio = layout.sizes.properties / (height - gap);
        if (ratio > 0 && ratio < 1) {
          layout.splitRatio = ratio;
          layout.qtSplitRatio = ratio;
          savePreference({ kind: 'panel_split', ratio });
        }
      }
    }
    save();
    sendLayout();
  }

  // The grid's tracks from the sizes, bounded by the minimums.
  function tracks() {
    const least = minimums();
    const width = win.innerWidth;
    const small = width <= 800;
    const leftShown = !splits.hidden('left');
    const topShown = !splits.hidden('top');
    const bottomShown = !splits.hidden('bottom');
    const wideRight = ['resources', 'functions'].some((key) => shownPane(layout, key) && ['upper', 'right'].includes(areaOf(slotOf(layout, key) ?? '')));
    const leftWidth = layout.sizes.left ?? (small ? Math.min(0.19 * width, 150) : 210);
    const rightWidth = layout.sizes.right ?? (small ? Math.min(0.31 * width, 230) : Math.min(380, Math.max(wideRight ? 308 : 280, 0.22 * width)));
    const band = (shown) => (shown ? 'clamp(90px, 18vh, 190px)' : '0px');
    const timelineHeight = layout.sizes.timeline !== undefined ? px(layout.sizes.timeline) : 'clamp(220px, 30vh, 420px)';
    area.style.gridTemplateColumns = `${leftShown ? `max(${px(least.left)}, ${px(leftWidth)})` : '0px'} minmax(${px(least.canvas)}, 1fr) ${column.hidden ? '0px' : `max(${px(least.right)}, ${px(rightWidth)})`}`;
    area.style.gridTemplateRows = `${band(topShown)} minmax(${px(least.centre)}, 1fr) ${band(bottomShown)} ${timeline.hidden ? '0px' : `max(${px(least.timeline)}, ${timelineHeight})`}`;
    const lower = layout.sizes.properties !== undefined ? px(layout.sizes.properties)
      : layout.splitRatio !== null ? `${layout.splitRatio * 100}%` : 'max(200px, 35%)';
    const lowerElement = layout.branches.right ? slots.right.closest('.workspace-split-region') : slots.right;
    const upperElement = layout.branches.upper ? slots.upper.closest('.workspace-split-region') : slots.upper;
    if (lowerElement) lowerElement.style.flex = splits.hidden('upper') ? '1 1 0px' : `0 0 max(${px(least.lower)}, ${lower})`;
    if (upperElement) upperElement.style.flex = '1 1 0px';
    const names = { left: least.left, canvas: least.canvas, right: least.right, top: least.top, center: least.centre, bottom: least.bottom, timeline: least.timeline, upper: least.upper, lower: least.lower };
    for (const [name, value] of Object.entries(names)) area.style.setProperty(`--dock-${name}-min`, px(value));
    // The lower stack keeps a minimum it grew to.
    const lowerHeight = slots.right.getBoundingClientRect().height;
    if (ready && least.lower > lastLowerMinimum && lowerHeight > 0 && least.lower - lowerHeight > 0.5 && !propertiesBar.hidden) {
      layout.sizes.properties = least.lower;
      lastLowerMinimum = least.lower;
      save();
    }
    lastLowerMinimum = Math.max(lastLowerMinimum, least.lower);
    if (ready) windowMinimum(least);
  }

  function windowMinimum(least = minimums()) {
    const ui = win.kesmoInterface;
    if (!ui?.minimumSize) return;
    const box = area.getBoundingClientRect();
    const rows = [least.top, least.centre, least.bottom, least.timeline].filter((value) => value > 0);
    const w = least.left + least.canvas + least.right + 2 * gap + Math.max(0, win.innerWidth - box.width);
    const h = rows.reduce((sum, value) => sum + value, 0) + gap * Math.max(0, rows.length - 1) + Math.max(0, win.innerHeight - box.height);
    ui.minimumSize('layout', w, h);
  }

  // Floating frames: inside the editor area, the front one above the others.
  function placeFrames() {
    const box = area.getBoundingClientRect();
    for (const [key, floating] of Object.entries(layout.windows)) {
      const frame = panes[key]?.frame;
      if (!frame) continue;
      const width = Math.min(floating.width, Math.max(0, box.width));
      const height = Math.min(floating.height, Math.max(0, box.height));
      const x = Math.max(0, Math.min(floating.x, box.width - width));
      const y = Math.max(0, Math.min(floating.y, box.height - height));
      Object.assign(frame.style, { left: px(box.left + x), top: px(box.top + y), width: px(width), height: px(height) });
      frame.classList.toggle('front', front === key);
    }
  }
  function toFront(key) {
    front = key;
    placeFrames();
  }

  function update() {
    synchronise();
    paint();
    save();
    refresh();
  }

  // The host of a pane: itself without a group; in a group the first member
  // shown that already has a window asked for, else the first one shown.
  function hostOf(key) {
    const group = groupOf(layout, key);
    if (!group) return key;
    const shown = group.members.filter((member) => !layout.hidden.includes(member));
    return shown.find((member) => requested.has(member)) ?? shown[0] ?? key;
  }
  const nativeWindows = () => ready && page.snapshot()?.native_workspace === true;
  const windowCall = (name, operation, data) => page.call('workspace_window', { name, operation, ...(data === undefined ? {} : { data }) });

  // Keeps the floating pane windows in step with the layout.
  function synchronise() {
    if (!nativeWindows()) return syncing;
    syncing = syncing.then(async () => {
      const wanted = new Map();
      for (const key of Object.keys(layout.windows)) {
        if (layout.hidden.includes(key) || hostOf(key) !== key) continue;
        const group = groupOf(layout, key);
        wanted.set(key, group
          ? { members: group.members.filter((member) => !layout.hidden.includes(member)), active: currentMember(layout, group) }
          : { members: [key], active: key });
      }
      try {
        for (const host of [...requested]) {
          const group = wanted.get(host);
          if (!group) {
            requested.delete(host);
            opened.delete(host);
            lastGroup.delete(host);
            owedLayout.delete(host);
            await windowCall(host, 'hide');
            paint();
            refresh();
            continue;
          }
          const last = lastGroup.get(host);
          if (last && last.members.some((member) => !group.members.includes(member))) {
            const members = last.members.filter((member) => group.members.includes(member));
            const narrowed = { members, active: members.includes(group.active) ? group.active : host };
            lastGroup.set(host, narrowed);
            await windowCall(host, 'group', { group: narrowed });
          }
        }
        for (const [host, group] of wanted) {
          const title = tr(titles[group.active]);
          if (!requested.has(host)) {
            const box = layout.windows[host];
            if (!box) continue;
            const base = area.getBoundingClientRect();
            requested.add(host);
            lastGroup.set(host, group);
            try {
              await windowCall(host, 'open', { ...box, x: box.x + base.left, y: box.y + base.top, title, group });
            } catch (error) {
              requested.delete(host);
              lastGroup.delete(host);
              throw error;
            }
          } else if (JSON.stringify(lastGroup.get(host)) !== JSON.stringify(group)) {
            lastGroup.set(host, group);
            await windowCall(host, 'group', { group, title });
          }
        }
      } catch (error) {
        page.report(String(error?.message ?? error));
      }
    });
    return syncing;
  }

  // Events of the floating pane windows and of the timeline window.
  function nativeEvent(event) {
    const { name, kind, data } = event ?? {};
    if (name === 'timeline') {
      if (kind === 'geometry') {
        layout.timelineBounds = { screen: event.screen, width: event.width, height: event.height };
        save();
      } else if (kind === 'close') {
        if (!layout.hidden.includes('timeline')) layout.hidden.push('timeline');
        layout.floating = true;
        update();
      }
      return;
    }
    if (!dockPanes.includes(name)) return;
    const own = hostOf(name) === name && requested.has(name);
    if (['ready', 'geometry', 'drag-over', 'drop', 'close-group'].includes(kind) && !own) return;
    if (kind === 'geometry') {
      if (!layout.windows[name]) return;
      const group = groupOf(layout, name);
      if (event.qt_rect && !layout.windows[name].qt_rect) owedLayout.add(name);
      for (const member of group ? group.members : [name]) {
        const box = layout.windows[member];
        if (!box) continue;
        Object.assign(box, { screen: event.screen, width: event.width, height: event.height, qt_client: false });
        if (event.qt_rect) box.qt_rect = event.qt_rect;
      }
      save();
      if (event.qt_rect && opened.has(name)) {
        clearTimeout(geometryTimers.get(name));
        geometryTimers.set(name, setTimeout(() => {
          geometryTimers.delete(name);
          if (!layout.windows[name] || !opened.has(name)) return;
          if (owedLayout.delete(name)) sendLayout();
          else sendStamped('floating_pane', () => ({ pane: name, rect: layout.windows[name].qt_rect }));
        }, 180));
      }
      return;
    }
    if (!requested.has(hostOf(name))) return;
    if (kind === 'ready') {
      opened.add(name);
      paint();
      if (focusAfterClose && hostOf(focusAfterClose) === name) {
        focusAfterClose = null;
        windowCall(name, 'focus').catch((error) => page.report(String(error?.message ?? error)));
      }
      let owed = owedLayout.delete(name);
      if (event.qt_rect && layout.windows[name] && !layout.windows[name].qt_rect) {
        const group = groupOf(layout, name);
        for (const member of group ? group.members : [name]) if (layout.windows[member]) layout.windows[member].qt_rect = event.qt_rect;
        save();
        owed = true;
      }
      if (owed) sendLayout();
    } else if (kind === 'activate') show(name);
    else if (kind === 'reorder') {
      const group = groupOf(layout, name);
      const before = data?.before ?? null;
      if (!group || (before !== null && (before === name || !group.members.includes(before)))) return;
      group.members = group.members.filter((member) => member !== name);
      const at = before === null ? group.members.length : group.members.indexOf(before);
      group.members.splice(at, 0, name);
      group.active = name;
      update();
      sendLayout();
    } else if (kind === 'dock') {
      const group = groupOf(layout, name);
      const whole = data?.wholeGroup === true && group;
      const focus = whole ? currentMember(layout, group) : name;
      const known = typeof data?.slot === 'string' && slots[data.slot];
      const slot = known ? data.slot : slotOf(layout, name);
      moveTo(whole ? [...group.members] : [name], slot, data?.before ?? null, known ? (data?.edge ?? null) : null, focus);
      const target = panes[focus];
      (target.tab.hidden ? target.heading : target.tab).focus({ preventScroll: true });
    } else if (kind === 'drag-over') {
      const found = data && !drag ? destination(data.x, data.y, name, true) : null;
      showPreview(found?.slot ? found : null);
    } else if (kind === 'drop') {
      if (!drag) preview.hidden = true;
      if (!data) return;
      const found = destination(data.x, data.y, name, true);
      if (!found?.slot) return;
      windowCall(name, 'request-dock', { slot: found.slot, before: found.before ?? null, edge: found.edge ?? null, wholeGroup: true })
        .catch((error) => page.report(String(error?.message ?? error)));
    } else if (kind === 'close' || kind === 'close-group') {
      const group = groupOf(layout, name);
      const closing = kind === 'close-group' && group ? [...group.members] : [name];
      const host = hostOf(name);
      for (const key of closing) if (!layout.hidden.includes(key)) layout.hidden.push(key);
      if (group && closing.includes(host)) focusAfterClose = group.members.find((member) => !layout.hidden.includes(member)) ?? null;
      update();
      sendLayout();
    }
  }

  // The timeline in a window of its own.
  function timelineWindow(operation) {
    const docked = timeline.getBoundingClientRect();
    const bounds = layout.timelineBounds ?? {
      x: Math.max(20, docked.left + 20), y: Math.max(25, docked.top + 20),
      width: Math.max(240, docked.width || 520), height: Math.max(100, docked.height || 300),
    };
    return page.call('toggle_timeline', { ...(operation ? { operation } : {}), bounds }).catch((error) => page.report(String(error?.message ?? error)));
  }

  // What is typed in the given floating windows is committed before a change
  // that takes their pane away; a refusal leaves everything as it was.
  async function finishInput(hosts) {
    try {
      for (const host of hosts) await windowCall(host, 'finish-input');
      return true;
    } catch (error) {
      page.report(String(error?.message ?? error));
      return false;
    }
  }
  // The open window of a floating pane's group, when it shows another member
  // (`other`) or the pane itself.
  function openHost(key, other) {
    const group = groupOf(layout, key);
    if (!layout.windows[key] || !opened.has(hostOf(key))) return null;
    const shows = !group || currentMember(layout, group) === key;
    return shows !== other ? hostOf(key) : null;
  }

  // Showing and hiding.
  function show(key) {
    if (!paneKeys.includes(key)) return;
    const host = key === 'timeline' ? null : openHost(key, true);
    if (host) {
      finishInput([host]).then((done) => done && showNow(key));
      return;
    }
    showNow(key);
  }
  function showNow(key) {
    layout.hidden = layout.hidden.filter((item) => item !== key);
    if (key !== 'timeline') {
      if (layout.windows[key]) {
        const group = groupOf(layout, key);
        if (group && currentMember(layout, group) !== key) {
          group.active = key;
          sendTabs(key);
        }
        toFront(key);
      } else {
        const slot = slotOf(layout, key);
        if (slot && visibleActive(layout, slot) !== key) sendTabs(key);
        if (slot) layout.active[slot] = key;
      }
    }
    update();
  }
  function hide(key) {
    if (!paneKeys.includes(key) || layout.hidden.includes(key)) return;
    const host = key === 'timeline' ? null : openHost(key, false);
    const go = () => {
      if (layout.hidden.includes(key)) return;
      layout.hidden.push(key);
      update();
    };
    if (host) finishInput([host]).then((done) => done && go());
    else go();
  }

  function leaveGroup(key) {
    const group = groupOf(layout, key);
    if (!group) return;
    group.members = group.members.filter((member) => member !== key);
    if (group.active === key) group.active = group.members[0];
    if (group.members.length < 2) layout.floatingGroups = layout.floatingGroups.filter((item) => item !== group);
  }

  function toggleFloat(key) {
    if (layout.windows[key]) {
      leaveGroup(key);
      delete layout.windows[key];
      const slot = slotOf(layout, key);
      if (slot) layout.active[slot] = key;
      update();
      sendLayout();
      return;
    }
    const base = area.getBoundingClientRect();
    const own = panes[key].pane.getBoundingClientRect();
    layout.windows[key] = {
      x: own.left - base.left + 20, y: own.top - base.top + 24,
      width: Math.min(440, own.width), height: Math.min(510, own.height), screen: null, qt_client: false,
    };
    front = key;
    update();
  }

  // Moving panes (or a floating group) into a stack, before a tab or on an edge.
  function moveTo(keys, slot, before = null, edge = null, current = keys[0]) {
    let target = slot;
    let added = false;
    if (edge) {
      const name = addBeside(layout.branches, slot, edge);
      if (name) {
        layout.order[name] = [];
        layout.active[name] = null;
        target = name;
        added = true;
      }
    }
    const from = slotOf(layout, current);
    const within = !added && from === target && keys.every((key) => !layout.windows[key]);
    for (const key of keys) {
      leaveGroup(key);
      delete layout.windows[key];
      const old = slotOf(layout, key);
      if (old) layout.order[old] = layout.order[old].filter((item) => item !== key);
    }
    const order = layout.order[target];
    const at = before && order.includes(before) ? order.indexOf(before) : order.length;
    order.splice(at, 0, ...keys);
    layout.active[target] = current;
    if (removeEmpty(layout.branches, layout.order, layout.active) || added) {
      layout.branches = splits.install(layout.branches);
      for (const name of Object.keys(slots)) layout.order[name] ??= [];
    }
    update();
    if (within) sendTabs(current, visiblePanes(layout, target));
    else sendLayout();
  }

  // Where a drop at (x, y) goes: {slot, before, edge, rect} or a floating box.
  function destination(x, y, key, floatingWindow = false) {
    const order = [...areas, ...Object.keys(slots).filter((slot) => !areas.includes(slot))];
    const inside = (box) => box.width > 0 && box.height > 0 && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    let slot = order.find((name) => !slots[name].hidden && slots[name].isConnected && inside(slots[name].getBoundingClientRect()));
    const box = area.getBoundingClientRect();
    if (!slot && inside(box)) {
      const distances = [['left', x - box.left], ['right', box.right - x], ['top', y - box.top], ['bottom', box.bottom - y]];
      const [edge, distance] = distances.reduce((best, item) => (item[1] < best[1] ? item : best));
      if (distance < 38) slot = edge;
    }
    if (!slot) {
      if (floatingWindow || !drag) return null;
      return { box: { x: x - drag.dx - box.left, y: y - drag.dy - box.top, width: drag.width, height: drag.height } };
    }
    const stack = slots[slot];
    const rect = stack.getBoundingClientRect();
    if (stack.hidden || rect.width === 0) {
      // An empty area: a band along its edge.
      const side = ['left', 'right'].includes(areaOf(slot)) ? Math.min(210, box.width / 3) : Math.min(150, box.height / 3);
      const band = {
        left: { left: box.left, top: box.top, width: side, height: box.height },
        right: { left: box.right - side, top: box.top, width: side, height: box.height },
        upper: { left: box.right - side, top: box.top, width: side, height: box.height / 2 },
        top: { left: box.left, top: box.top, width: box.width, height: side },
        bottom: { left: box.left, top: box.bottom - side, width: box.width, height: side },
      }[areaOf(slot)];
      return { slot, before: null, edge: null, rect: band };
    }
    const row = tabRow(slot);
    const rowBox = row.getBoundingClientRect();
    if (!row.hidden && rowBox.height > 0 && y >= rowBox.top && y <= rowBox.bottom && x >= rowBox.left && x <= rowBox.right) {
      const tab = visiblePanes(layout, slot).filter((item) => item !== key)
        .find((item) => {
          const t = panes[item].tab.getBoundingClientRect();
          return t.left + t.width / 2 > x;
        });
      return { slot, before: tab ?? null, edge: null, row: true, rect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } };
    }
    if (visiblePanes(layout, slot).some((item) => item !== key)) {
      const direction = splitDirection(slot);
      const offset = direction === 1 ? (x - rect.left) / rect.width : (y - rect.top) / rect.height;
      const half = direction === 1 ? { width: rect.width / 2, height: rect.height } : { width: rect.width, height: rect.height / 2 };
      if (offset <= 1 / 6) return { slot, before: null, edge: 'before', rect: { left: rect.left, top: rect.top, ...half } };
      if (offset >= 5 / 6) {
        return {
          slot, before: null, edge: 'after',
          rect: { left: rect.left + (direction === 1 ? half.width : 0), top: rect.top + (direction === 1 ? 0 : half.height), ...half },
        };
      }
    }
    return { slot, before: null, edge: null, rect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } };
  }
  function splitDirection(slot) {
    const tree = layout.branches[areaOf(slot)];
    const find = (node) => {
      if (!node?.children) return null;
      if (node.children.some((child) => child.slot === slot)) return node.direction;
      for (const child of node.children) {
        const found = find(child);
        if (found) return found;
      }
      return null;
    };
    return find(tree) ?? (['top', 'bottom'].includes(areaOf(slot)) ? 1 : 2);
  }
  function showPreview(found) {
    const rect = found?.rect ?? (found?.box
      ? { left: found.box.x + area.getBoundingClientRect().left, top: found.box.y + area.getBoundingClientRect().top, width: found.box.width, height: found.box.height }
      : null);
    preview.hidden = !rect;
    if (rect) Object.assign(preview.style, { left: px(rect.left), top: px(rect.top), width: px(rect.width), height: px(rect.height) });
  }

  function startDrag(event, key, handle) {
    if (event.button !== 0 || drag || paneWindow.host || win.kesmoKeys?.contextClick?.(event)) return;
    if (event.target.closest?.('button') && event.target.closest('button') !== handle) return;
    const floats = layout.windows[key];
    const own = (layout.hidden.includes(key) ? slots[slotOf(layout, key)] : panes[key].pane).getBoundingClientRect();
    const width = floats ? floats.width : Math.min(440, own.width);
    const height = floats ? floats.height : Math.min(510, own.height);
    const paneBox = panes[key].pane.getBoundingClientRect();
    drag = {
      key, pointer: event.pointerId, x: event.clientX, y: event.clientY, width, height, moved: false, handle,
      dx: Math.max(8, Math.min(95, event.clientX - paneBox.left)), dy: Math.max(6, Math.min(18, event.clientY - paneBox.top)),
    };
    handle.setPointerCapture?.(event.pointerId);
    const moved = (move) => {
      if (!drag || move.pointerId !== drag.pointer) return;
      if (!drag.moved && Math.hypot(move.clientX - drag.x, move.clientY - drag.y) < threshold) return;
      drag.moved = true;
      doc.body.classList.add('dock-moving');
      showPreview(destination(move.clientX, move.clientY, key));
    };
    const finish = (up, cancelled) => {
      if (!drag) return;
      const current = drag;
      drag = null;
      handle.removeEventListener('pointermove', moved);
      handle.removeEventListener('pointerup', released);
      handle.removeEventListener('lostpointercapture', lost);
      win.removeEventListener('keydown', escape, true);
      doc.body.classList.remove('dock-moving');
      preview.hidden = true;
      if (cancelled || !current.moved) return;
      if (handle === panes[key].tab) handle.dataset.swallow = '1';
      const found = destinationWith(current, up.clientX, up.clientY);
      if (!found) return;
      if (found.box) {
        leaveGroup(key);
        layout.windows[key] = { ...found.box, screen: null, qt_client: false };
        front = key;
        update();
        return;
      }
      const from = slotOf(layout, key);
      if (found.edge) moveTo([key], found.slot, null, found.edge);
      else if (layout.windows[key] || from !== found.slot || found.row) moveTo([key], found.slot, found.before);
    };
    const destinationWith = (current, x, y) => {
      drag = current;
      const found = destination(x, y, key);
      drag = null;
      return found;
    };
    const released = (up) => finish(up, false);
    const lost = (up) => finish(up, true);
    const escape = (down) => {
      if (down.key !== 'Escape') return;
      down.stopPropagation();
      down.preventDefault();
      finish(down, true);
    };
    handle.addEventListener('pointermove', moved);
    handle.addEventListener('pointerup', released);
    handle.addEventListener('lostpointercapture', lost);
    win.addEventListener('keydown', escape, true);
  }
  function resizeFrame(event, key) {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const start = { x: event.clientX, y: event.clientY, width: layout.windows[key].width, height: layout.windows[key].height };
    panes[key].grip.setPointerCapture?.(event.pointerId);
    const moved = (move) => {
      const box = area.getBoundingClientRect();
      const floating = layout.windows[key];
      if (!floating) return;
      floating.width = Math.max(40, Math.min(box.width - floating.x, start.width + move.clientX - start.x));
      floating.height = Math.max(40, Math.min(box.height - floating.y, start.height + move.clientY - start.y));
      placeFrames();
    };
    const done = () => {
      panes[key].grip.removeEventListener('pointermove', moved);
      panes[key].grip.removeEventListener('lostpointercapture', done);
      save();
    };
    panes[key].grip.addEventListener('pointermove', moved);
    panes[key].grip.addEventListener('lostpointercapture', done);
  }

  function tabKey(event, key) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const slot = slotOf(layout, key);
    const shown = visiblePanes(layout, slot);
    const index = shown.indexOf(key);
    const next = { Home: 0, End: shown.length - 1, ArrowLeft: (index - 1 + shown.length) % shown.length, ArrowRight: (index + 1) % shown.length }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    panes[shown[next]].tab.click();
    panes[shown[next]].tab.focus();
  }

  function paneMenu(key, x, y) {
    const menu = win.kesmoPopupMenu;
    if (!menu?.open) return;
    const floats = Boolean(layout.windows[key]) || Boolean(paneWindow.host);
    const remote = Boolean(paneWindow.host);
    menu.open([
      { label: tr(floats ? 'Dock' : 'Float'), run: () => (remote ? sendFromPane('dock') : toggleFloat(key)) },
      ...['left', 'right', 'top', 'bottom'].map((slot) => ({
        label: tr(slot[0].toUpperCase() + slot.slice(1)),
        run: () => (remote ? sendFromPane('dock', { slot }) : moveTo([key], slot)),
      })),
      { label: tr('Close'), run: () => (remote ? sendFromPane('close') : hide(key)) },
    ], { x, y });
  }

  // Filling the shown panes; a fill overtaken by a newer refresh is dropped.
  function refresh() {
    const info = page.snapshot();
    if (!info || (!ready && !paneWindow.host)) return;
    const mine = ++revision;
    const fails = (error) => page.report(String(error?.message ?? error));
    const shown = (key) => (paneWindow.host ? key === paneWindow.shown : shownPane(layout, key));
    if (shown('breakpoints')) drawBreakpoints(info);
    if (shown('resources') && win.openResourceTab) win.openResourceTab(panes.resources.content);
    if (shown('functions') && win.kesmoFunctions?.mount) {
      page.call('editor_behavior', { operation: 'list_function_pane', args: {}, scene: info.scene, selection: info.selection })
        .then((answer) => {
          if (mine === revision && shown('functions')) win.kesmoFunctions.mount(panes.functions.content, Array.isArray(answer) ? answer[0] : answer);
        }, fails);
    }
    if (shown('document') && win.renderDocumentPane) {
      page.call('layout_command', { action: 'get_project_info', args: {} }).then((project) => {
        if (mine !== revision || !shown('document')) return;
        const key = JSON.stringify([info.document, project?.title, project?.description, project?.keywords, project?.author, project?.alignment,
          project?.auto_fit, project?.autoplay, project?.embed_system_fonts, project?.has_document_events, project?.output, project?.preloader, tr('Document')]);
        if (panes.document.content.dataset.drawn === key) return;
        panes.document.content.dataset.drawn = key;
        win.renderDocumentPane(panes.document.content, project);
      }, fails);
    }
  }

  // The Breakpoints pane, from the editor state's container.
  let breakpointsDrawn = null;
  function drawBreakpoints(info) {
    const container = info.container;
    const key = JSON.stringify([container?.h, container?.v, container?.current, container?.responsive_mode, tr('Base Layout')]);
    if (key === breakpointsDrawn) return;
    breakpointsDrawn = key;
    const content = panes.breakpoints.content;
    const focused = doc.activeElement && content.contains(doc.activeElement) ? doc.activeElement.dataset.focusKey : null;
    const scrolls = [...content.querySelectorAll('[role="listbox"]')].map((list) => list.scrollTop);
    content.replaceChildren();
    const h = Array.isArray(container?.h) ? container.h : [];
    const v = Array.isArray(container?.v) ? container.v : [];
    if (!container || (!h.length && !v.length)) return;
    const current = container.current ?? {};
    const act = (request) => page.afterLocalEdits(() => page.call('layout_command', request)).then((answer) => answer && page.show(answer));
    const base = doc.createElement('button');
    base.type = 'button';
    base.className = 'breakpoints-base';
    base.dataset.focusKey = 'base';
    base.textContent = tr('Base Layout');
    base.setAttribute('aria-pressed', String(!current.horizontal_id && !current.vertical_id));
    base.addEventListener('click', () => act({ action: 'update_project', args: { changes: { responsive_mode: !container.responsive_mode } } }));
    content.append(base);
    const icon = win.devicePixelRatio >= 2 ? '/shared/icons/responsive_connector@2x.png' : '/shared/icons/responsive_connector.png';
    for (const [rows, title, id] of [[h, 'Horizontal (px)', 'horizontal_id'], [v, 'Vertical (px)', 'vertical_id']]) {
      if (!rows.length) continue;
      const group = doc.createElement('fieldset');
      const legend = doc.createElement('legend');
      legend.textContent = tr(title);
      const list = doc.createElement('div');
      list.setAttribute('role', 'listbox');
      list.setAttribute('aria-label', tr(title));
      const selected = rows.findIndex(([row]) => row === current[id]);
      const options = rows.map(([row, start], index) => {
        const option = doc.createElement('div');
        option.setAttribute('role', 'option');
        option.dataset.focusKey = `${id}:${row}`;
        option.setAttribute('aria-selected', String(index === selected));
        option.tabIndex = index === (selected >= 0 ? selected : 0) ? 0 : -1;
        const connector = doc.createElement('img');
        connector.src = icon;
        connector.alt = '';
        option.append(String(start), connector, index + 1 < rows.length ? String(rows[index + 1][1]) : '...');
        option.addEventListener('click', () => act({ action: 'select_editor_breakpoint', args: { [id]: row } }));
        option.addEventListener('keydown', (event) => {
          const next = { ArrowUp: index - 1, ArrowDown: index + 1, Home: 0, End: rows.length - 1 }[event.key];
          if (next === undefined || next < 0 || next >= rows.length) return;
          event.preventDefault();
          options[next].focus();
          options[next].click();
        });
        return option;
      });
      list.append(...options);
      group.append(legend, list);
      content.append(group);
    }
    [...content.querySelectorAll('[role="listbox"]')].forEach((list, index) => {
      list.scrollTop = scrolls[index] ?? 0;
    });
    if (focused) content.querySelector(`[data-focus-key="${CSS.escape(focused)}"]`)?.focus();
  }

  // Pane mode: the page of a floating pane window shows its group's current
  // pane above the group's tabs and sends what the user does to the
  // document window through the native side.
  function sendFromPane(operation, data, member = paneWindow.shown) {
    if (doc.activeElement instanceof win.HTMLElement) doc.activeElement.blur();
    return page.afterLocalEdits(() => page.call('workspace_window', { name: member, operation, ...(data === undefined ? {} : { data }) }))
      .catch((error) => page.report(String(error?.message ?? error)));
  }
  function displayFloating(host, group) {
    paneWindow.host = host;
    doc.body.classList.add('native-workspace-pane');
    if (!paneWindow.holder) {
      paneWindow.holder = doc.createElement('div');
      paneWindow.holder.className = 'floating-pane-host';
      doc.body.prepend(paneWindow.holder);
    }
    setFloatingGroup(group ?? { members: [host], active: host });
  }
  function setFloatingGroup(group) {
    const { host } = paneWindow;
    if (!host || !Array.isArray(group?.members) || !group.members.includes(host) || !group.members.includes(group.active)) return;
    const onTab = Boolean(paneWindow.row?.contains(doc.activeElement));
    if (paneWindow.shown && paneWindow.shown !== group.active) panes[paneWindow.shown].pane.hidden = true;
    paneWindow.shown = group.active;
    paneWindow.members = [...group.members];
    for (const key of dockPanes) if (key !== group.active) panes[key].pane.hidden = true;
    const { pane, floatButton } = panes[group.active];
    pane.hidden = false;
    pane.dataset.shownNatively = 'true';
    paneWindow.holder.prepend(pane);
    floatButton.setAttribute('aria-pressed', 'true');
    floatButton.setAttribute('aria-label', `${tr('Dock')} ${tr(titles[group.active])}`);
    if (!paneWindow.row) {
      paneWindow.row = doc.createElement('div');
      paneWindow.row.className = 'dock-tabs floating-group-tabs';
      paneWindow.row.setAttribute('role', 'tablist');
    }
    const row = paneWindow.row;
    paneWindow.holder.append(row);
    row.hidden = group.members.length < 2;
    row.replaceChildren(...group.members.map((member, index) => {
      const tab = doc.createElement('button');
      tab.type = 'button';
      tab.setAttribute('role', 'tab');
      tab.dataset.pane = member;
      tab.textContent = tr(titles[member]);
      tab.setAttribute('aria-selected', String(member === group.active));
      tab.tabIndex = member === group.active ? 0 : -1;
      tab.addEventListener('click', () => {
        if (tab.dataset.swallow) {
          delete tab.dataset.swallow;
          return;
        }
        if (member !== paneWindow.shown) sendFromPane('activate', undefined, member);
      });
      tab.addEventListener('keydown', (event) => {
        const count = paneWindow.members.length;
        const next = { Home: 0, End: count - 1, ArrowLeft: (index - 1 + count) % count, ArrowRight: (index + 1) % count }[event.key];
        if (next === undefined) return;
        event.preventDefault();
        row.children[next]?.click();
      });
      tab.addEventListener('pointerdown', (down) => {
        if (down.button !== 0) return;
        const start = down.clientX;
        tab.setPointerCapture?.(down.pointerId);
        const up = (release) => {
          tab.removeEventListener('pointerup', up);
          tab.removeEventListener('pointercancel', cancel);
          if (Math.abs(release.clientX - start) < threshold) return;
          tab.dataset.swallow = '1';
          const before = paneWindow.members.filter((other) => other !== member)
            .find((other) => {
              const box = row.querySelector(`[data-pane="${other}"]`).getBoundingClientRect();
              return box.left + box.width / 2 > release.clientX;
            }) ?? null;
          sendFromPane('reorder', { before }, member);
        };
        const cancel = () => {
          tab.removeEventListener('pointerup', up);
          tab.removeEventListener('pointercancel', cancel);
        };
        tab.addEventListener('pointerup', up);
        tab.addEventListener('pointercancel', cancel);
      });
      return tab;
    }));
    if (onTab) row.querySelector('[aria-selected="true"]')?.focus();
    // The window's minimum: the largest of its members' and what shows around the pane.
    const around = panes[group.active].pane.getBoundingClientRect();
    const extraHeight = (row.hidden ? 0 : row.getBoundingClientRect().height) + Math.max(0, win.innerHeight - around.height - (row.hidden ? 0 : row.getBoundingClientRect().height));
    const width = Math.max(...group.members.map((member) => paneMinimum(member, 0)));
    const height = Math.max(...group.members.map((member) => paneMinimum(member, 1)));
    win.kesmoInterface?.minimumSize?.('pane', width, height + Math.min(extraHeight, 60));
    refresh();
  }

  // Reset Pane Layout.
  async function reset() {
    if (!(await finishInput([...opened]))) return;
    const stamp = layout.qtLayoutStamp;
    layout = defaultLayout();
    layout.qtLayoutStamp = stamp;
    layout.floatingSession = page.snapshot()?.workspace_instance ?? null;
    layout.branches = splits.install({});
    for (const name of Object.keys(slots)) layout.order[name] ??= [];
    win.kesmoPopupMenu?.dismiss?.();
    doc.querySelector('#view-menu[open]')?.removeAttribute('open');
    update();
    savePreference({ kind: 'panel_split', ratio: null });
    sendLayout();
    if (page.snapshot()?.timeline_open === true) page.afterLocalEdits(() => timelineWindow());
  }

  // The View menu's pane entries and Reset Pane Layout.
  doc.addEventListener('click', (event) => {
    const entry = event.target.closest?.('[data-pane-key]');
    if (entry) {
      const key = entry.dataset.paneKey;
      if (layout.hidden.includes(key)) show(key);
      else hide(key);
      doc.querySelector('#view-menu[open]')?.removeAttribute('open');
      return;
    }
    if (event.target.closest?.('#reset-pane-layout')) reset();
  });

  // Another window's change is read once this one has the focus and no dialog.
  const check = () => {
    if (!ready || !changedElsewhere || !doc.hasFocus() || doc.querySelector('dialog[open]')) return;
    restore(false);
  };
  win.addEventListener('storage', (event) => {
    if (event.key !== storageKey) return;
    changedElsewhere = true;
    check();
  });
  win.addEventListener('focus', check);
  doc.addEventListener('close', check, true);
  win.addEventListener('resize', () => {
    if (ready) tracks();
    placeFrames();
  });

  const workspace = {
    restore: () => restore(true),
    qtLayout,
    adoptQtLayout,
    windowMinimum: () => windowMinimum(),
    nativeEvent,
    timelineWindow,
    // Go to Time: the clock of the timeline wherever it shows.
    focusTimelineClock() {
      const info = page.snapshot();
      if (!info?.editable || info.scene === undefined || info.scene === null) return;
      if (layout.hidden.includes('timeline')) show('timeline');
      if (layout.floating || info.timeline_open) timelineWindow('focus-time');
      else doc.getElementById('time')?.focus();
    },
    displayFloating,
    setFloatingGroup,
    dockFloating: (data) => sendFromPane('dock', data),
    closeFloating: () => sendFromPane('close'),
    floated(floating) {
      if (!ready || layout.hidden.includes('timeline')) return;
      layout.floating = Boolean(floating);
      paint();
      save();
    },
    show,
    hide,
    refresh,
    reset,
    get layout() {
      return layout;
    },
    get ready() {
      return ready;
    },
  };
  // The defaults show until the record is read.
  paint();
  win.kesmoWorkspace = workspace;
  return workspace;
}
