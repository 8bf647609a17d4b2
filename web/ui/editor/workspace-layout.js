// The pane layout record of the document page: its defaults, how a stored
// record (or the earlier edition's profile) becomes a sound layout, and the
// dock layout sent back in the earlier edition's shape. No page elements.

import { areaOf, areas, validTree } from '/editor/workspace-splits.js';

export const storageKey = 'kesmo.workspace.v1';
export const dockPanes = ['scenes', 'document', 'properties', 'elements', 'resources', 'functions', 'breakpoints'];
export const titles = {
  scenes: 'Scenes', document: 'Document', properties: 'Properties', elements: 'Elements',
  resources: 'Resources', functions: 'Functions', breakpoints: 'Breakpoints', timeline: 'Timeline',
};
export const paneKeys = [...dockPanes, 'timeline'];
const defaultOrder = {
  left: ['scenes', 'document'], upper: ['properties'], right: ['elements', 'resources', 'functions', 'breakpoints'], top: [], bottom: [],
};
const defaultActive = { left: 'scenes', upper: 'properties', right: 'elements', top: null, bottom: null };
const defaultHidden = ['resources', 'functions'];
export const defaultSlot = Object.fromEntries(Object.entries(defaultOrder).flatMap(([slot, keys]) => keys.map((key) => [key, slot])));

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const finite = (value) => typeof value === 'number' && Number.isFinite(value);
const positive = (value) => finite(value) && value > 0;
const integer = (value) => Number.isInteger(value);
const leaves = (node) => (node.children ? node.children.flatMap(leaves) : [node]);

export function defaultLayout() {
  return {
    order: structuredClone(defaultOrder),
    active: { ...defaultActive },
    windows: {},
    floatingGroups: [],
    hidden: [...defaultHidden],
    sizes: {},
    splitRatio: null,
    qtSplitRatio: null,
    floating: false,
    floatingSession: null,
    timelineBounds: null,
    qtLayoutStamp: null,
    branches: {},
  };
}

// Members a stored record may have, each with the test of its form: a
// record none of whose members passes is one that cannot be read.
const memberForms = {
  order: isObject, active: isObject, windows: isObject, floatingGroups: Array.isArray, hidden: Array.isArray, sizes: isObject,
  splitRatio: finite, qtSplitRatio: (value) => value === null || finite(value), floating: (value) => typeof value === 'boolean',
  floatingSession: (value) => value === null || typeof value === 'string' || finite(value), timelineBounds: isObject,
  qtLayoutStamp: (value) => value === null || typeof value === 'string' || finite(value), branches: isObject,
  left: (value) => typeof value === 'string', right: (value) => typeof value === 'string',
};

// The stored text as a record: {record, unreadable}. No text is no record;
// text that does not parse, is not an object, or whose every member has the
// wrong form is unreadable.
export function parseRecord(text) {
  if (text === null || text === undefined) return { record: null, unreadable: false };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { record: null, unreadable: true };
  }
  if (!isObject(value)) return { record: null, unreadable: true };
  const names = Object.keys(value);
  if (names.length && !names.some((name) => memberForms[name]?.(value[name]))) return { record: null, unreadable: true };
  return { record: value, unreadable: false };
}

// Applies the profile's pane flags ({key: {visible, active}}).
export function applyFlags(layout, panes) {
  if (!isObject(panes)) return;
  for (const [key, flags] of Object.entries(panes)) {
    if (!paneKeys.includes(key) || !isObject(flags)) continue;
    // A pane hidden already keeps its place, so the record reads back as stored.
    if (flags.visible === false) {
      if (!layout.hidden.includes(key)) layout.hidden.push(key);
      continue;
    }
    layout.hidden = layout.hidden.filter((item) => item !== key);
    if (flags.active !== true || key === 'timeline') continue;
    const group = layout.floatingGroups.find((item) => item.members.includes(key));
    if (group) group.active = key;
    else {
      const slot = slotOf(layout, key);
      if (slot) layout.active[slot] = key;
    }
  }
}

export const slotOf = (layout, key) => Object.keys(layout.order).find((slot) => layout.order[slot].includes(key)) ?? null;

// The earlier edition's profile as a record (a missing profile gives an
// empty one). `screenScale`: the device pixel ratio.
export function takeOverProfile(profile, screenScale = 1) {
  const record = { order: Object.fromEntries(areas.map((area) => [area, []])), active: {}, windows: {}, floatingGroups: [], sizes: {}, branches: {} };
  if (!isObject(profile)) return record;
  const boxOf = (rect) => {
    if (!Array.isArray(rect) || rect.length !== 4 || !rect.every(finite) || rect[2] <= 0 || rect[3] <= 0) return null;
    return {
      x: 20, y: 60, width: rect[2], height: rect[3],
      screen: [Math.round(rect[0] * screenScale), Math.round(rect[1] * screenScale)], qt_client: true, qt_rect: rect,
    };
  };
  // A node's dock panes join the stack `slot`; floating leaves get a box.
  const collect = (node, slot, rect = null) => {
    if (!isObject(node)) return;
    if (Array.isArray(node.children)) {
      for (const child of node.children) collect(child, slot, rect);
      const shown = node.tab !== null && node.tab !== undefined ? node.children[node.tab] : null;
      if (shown && dockPanes.includes(shown.pane)) record.active[slot] = shown.pane;
      return;
    }
    const floats = node.floating === true || rect !== null;
    if (node.pane === 'timeline') {
      const box = floats ? boxOf(rect ?? node.rect) : null;
      if (box) {
        record.floating = true;
        record.timelineBounds = box;
      }
      return;
    }
    if (!dockPanes.includes(node.pane)) return;
    if (Object.values(record.order).some((keys) => keys.includes(node.pane))) return;
    (record.order[slot] ??= []).push(node.pane);
    if (floats) {
      const box = boxOf(rect ?? node.rect);
      if (box) record.windows[node.pane] = box;
    }
  };
  const docked = (node) => isObject(node) && leaves(node).some((leaf) => dockPanes.includes(leaf.pane) && leaf.floating !== true);
  const treeOf = (area, group) => {
    let count = 0;
    const build = (node) => {
      const parts = Array.isArray(node?.children) && (node.tab === null || node.tab === undefined)
        ? node.children.filter(docked) : null;
      if (parts && parts.length >= 2) {
        for (const child of node.children) if (!docked(child)) collect(child, area);
        return { direction: node.direction === 1 ? 1 : 2, weight: positive(node.span) ? node.span : 1, children: parts.map(build) };
      }
      if (parts && parts.length === 1) {
        for (const child of node.children) if (!docked(child)) collect(child, area);
        return build(parts[0]);
      }
      count += 1;
      const slot = count === 1 ? area : `${area}-${count}`;
      collect(node, slot);
      return { slot, weight: positive(node?.span) ? node.span : 1 };
    };
    const tree = build(group);
    if (tree.children && leaves(tree).length > 1 && validTree(area, tree)) record.branches[area] = tree;
    else {
      // More stacks than names, or a tree without the area's own stack: one stack.
      for (const slot of Object.keys(record.order)) {
        if (slot !== area && areaOf(slot) === area) {
          record.order[area].push(...record.order[slot]);
          delete record.order[slot];
        }
      }
    }
  };
  for (const area of Array.isArray(profile.areas) ? profile.areas : []) {
    if (!isObject(area)) continue;
    const size = Array.isArray(area.size) ? area.size : [];
    if ((area.edge === 'left' || area.edge === 'right') && positive(size[0])) record.sizes[area.edge] = size[0];
    if (area.edge === 'bottom' && positive(size[1])) record.sizes.timeline = size[1];
    const group = area.group;
    if (!['left', 'right', 'top', 'bottom'].includes(area.edge) || !isObject(group)) continue;
    if (area.edge === 'right' && Array.isArray(group.children) && (group.tab === null || group.tab === undefined)
      && group.direction === 2 && group.children.length === 2) {
      treeOf('upper', group.children[0]);
      treeOf('right', group.children[1]);
    } else treeOf(area.edge, group);
  }
  for (const floating of Array.isArray(profile.floating_groups) ? profile.floating_groups : []) {
    if (!isObject(floating) || !Array.isArray(floating.rect) || floating.rect.length !== 4 || !isObject(floating.group)) continue;
    const [left, top, right, bottom] = floating.rect;
    const rect = [left, top, right - left + 1, bottom - top + 1];
    collect(floating.group, 'right', rect);
    const group = floating.group;
    const members = Array.isArray(group.children) ? group.children.map((child) => child?.pane) : [];
    if (group.tab !== null && group.tab !== undefined && members.length > 1 && members.every((pane) => dockPanes.includes(pane)))
      record.floatingGroups.push({ members, active: members[group.tab] ?? members[0] });
  }
  record.tookOver = true;
  record.flags = profile.panes;
  record.splitRatio = profile.split_ratio;
  return record;
}

// Steps of reading: the stored record (or the profile taken over) as a
// sound layout. `first`: the page's first read; `profile`: the shared
// profile or null; `instance`: the editor state's workspace_instance.
export function readLayout(text, { first = false, profile = null, instance = null, screenScale = 1 } = {}) {
  const { record: stored, unreadable } = parseRecord(text);
  const takeOver = !stored || (first && profile && profile.layout_stamp !== null && profile.layout_stamp !== undefined
    && profile.layout_stamp !== stored.qtLayoutStamp);
  const record = takeOver ? takeOverProfile(profile, screenScale) : stored;
  const layout = defaultLayout();
  layout.qtLayoutStamp = first && profile ? (profile.layout_stamp ?? null) : (stored?.qtLayoutStamp ?? null);
  for (const area of areas) {
    const tree = record.branches?.[area];
    if (tree && validTree(area, tree)) layout.branches[area] = structuredClone(tree);
  }
  const slots = [...areas, ...Object.values(layout.branches).flatMap((tree) => leaves(tree).map((leaf) => leaf.slot).filter((slot) => !areas.includes(slot)))];
  const seen = new Set();
  if (isObject(record.order)) {
    for (const slot of slots) {
      const listed = Array.isArray(record.order[slot]) ? record.order[slot] : [];
      layout.order[slot] = [];
      for (const key of listed) {
        if (!dockPanes.includes(key) || seen.has(key)) continue;
        seen.add(key);
        layout.order[slot].push(key);
      }
      const active = record.active?.[slot];
      layout.active[slot] = typeof active === 'string' && layout.order[slot].includes(active) ? active : null;
    }
    for (const area of areas) for (const key of defaultOrder[area]) if (!seen.has(key)) layout.order[area].push(key);
  } else {
    for (const side of ['left', 'right']) if (defaultOrder[side].includes(record[side])) layout.active[side] = record[side];
  }
  if (Array.isArray(record.hidden)) layout.hidden = [...new Set(record.hidden.filter((key) => paneKeys.includes(key)))];
  if (finite(record.splitRatio) && record.splitRatio > 0 && record.splitRatio < 1) layout.splitRatio = record.splitRatio;
  if (isObject(record.sizes)) for (const name of ['left', 'right', 'properties', 'timeline']) if (positive(record.sizes[name])) layout.sizes[name] = record.sizes[name];
  layout.qtSplitRatio = finite(record.qtSplitRatio) ? record.qtSplitRatio : null;
  if (first && profile) {
    const ratio = finite(profile.split_ratio) ? profile.split_ratio : null;
    layout.qtSplitRatio = ratio;
    if (ratio !== null || finite(record.qtSplitRatio)) {
      layout.splitRatio = ratio;
      delete layout.sizes.properties;
    }
  }
  if (isObject(record.windows)) {
    for (const key of dockPanes) {
      const box = record.windows[key];
      if (!isObject(box) || ![box.x, box.y, box.width, box.height].every(finite)) continue;
      layout.windows[key] = {
        x: box.x, y: box.y, width: box.width, height: box.height,
        screen: Array.isArray(box.screen) && box.screen.length === 2 && box.screen.every(integer) ? [...box.screen] : null,
        qt_client: box.qt_client === true,
        ...(box.qt_rect !== undefined ? { qt_rect: box.qt_rect } : {}),
      };
    }
  }
  const used = new Set();
  for (const group of Array.isArray(record.floatingGroups) ? record.floatingGroups : []) {
    const members = group?.members;
    if (!Array.isArray(members) || members.length < 2) continue;
    if (new Set(members).size !== members.length || members.some((key) => !layout.windows[key] || used.has(key))) continue;
    for (const key of members) used.add(key);
    layout.floatingGroups.push({ members: [...members], active: members.includes(group.active) ? group.active : members[0] });
  }
  if (takeOver) {
    applyFlags(layout, record.flags);
    const ratio = finite(record.splitRatio) && record.splitRatio > 0 && record.splitRatio < 1 ? record.splitRatio : null;
    if (ratio !== null) layout.splitRatio = ratio;
  }
  if (first && profile) applyFlags(layout, profile.panes);
  layout.floating = record.floating === true && (takeOver || instance === null || instance === undefined || record.floatingSession === instance);
  layout.floatingSession = instance ?? null;
  const bounds = record.timelineBounds;
  if (isObject(bounds) && positive(bounds.width) && positive(bounds.height)) layout.timelineBounds = { ...bounds };
  return { layout, unreadable };
}

// A pane's flags: visible = not hidden; active = visible and shown.
export function paneFlags(layout) {
  const flags = {};
  for (const key of paneKeys) {
    const visible = !layout.hidden.includes(key);
    flags[key] = { visible, active: visible && (key === 'timeline' || shownPane(layout, key)) };
  }
  return flags;
}

export const groupOf = (layout, key) => layout.floatingGroups.find((group) => group.members.includes(key)) ?? null;
export function currentMember(layout, group) {
  if (!layout.hidden.includes(group.active)) return group.active;
  return group.members.find((key) => !layout.hidden.includes(key)) ?? group.active;
}
// Whether a dock pane is shown: not hidden, and the current member of its
// group, floating alone, or its stack's active pane.
export function shownPane(layout, key) {
  if (layout.hidden.includes(key)) return false;
  if (layout.windows[key]) {
    const group = groupOf(layout, key);
    return !group || currentMember(layout, group) === key;
  }
  const slot = slotOf(layout, key);
  return slot !== null && visibleActive(layout, slot) === key;
}
export const visiblePanes = (layout, slot) => (layout.order[slot] ?? []).filter((key) => !layout.hidden.includes(key) && !layout.windows[key]);
export function visibleActive(layout, slot) {
  const shown = visiblePanes(layout, slot);
  return shown.includes(layout.active[slot]) ? layout.active[slot] : (shown[0] ?? null);
}
