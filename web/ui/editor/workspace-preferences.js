// The layout record in local storage, shared by every document window, and
// what goes to the shared profile: the panes' flags, the dock layout in the
// earlier edition's shape, the current tabs and the split ratio, each sent
// with the layout's stamp.

import { paneFlags, paneKeys, readLayout, storageKey, visibleActive } from '/editor/workspace-layout.js';
import { areaOf } from '/editor/workspace-splits.js';
import { sendStampedPreference } from '/editor/stamped-preference.js';

const toolbarNames = ['File', 'Edit', 'Insert', 'Modify'];

export function createPreferences(ws) {
  const { win, page, area, column, canvas, timeline, slots } = ws;
  let sentFlags = null;

  // Local storage may refuse: the layout then lives for this page only.
  const readStored = () => {
    try {
      return win.localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  };
  function save() {
    if (!ws.ready) return;
    const { layout } = ws;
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

  // The record as stored, or the shared profile's on the first reading.
  function read(first) {
    const settings = win.kesmoInterface?.current ?? {};
    const profile = settings.shared_editor_profile ? (settings.previous_workspace ?? null) : null;
    const text = readStored();
    return readLayout(text, {
      first, profile, instance: page.snapshot()?.workspace_instance ?? null, screenScale: win.devicePixelRatio || 1,
    });
  }
  // The flags of the layout just read count as sent.
  const flagsSent = () => {
    sentFlags = paneFlags(ws.layout);
  };

  function savePreference(preference, applied) {
    return win.kesmoInterface?.saveWorkspacePreference?.(preference, applied, ws.fail);
  }

  // A preference with the layout's stamp, its members computed when its turn
  // comes.
  function sendStamped(kind, members) {
    return sendStampedPreference(savePreference, {
      stamp: () => ws.layout.qtLayoutStamp,
      build: () => {
        const extra = ws.ready ? members() : null;
        return extra ? { kind, ...extra } : null;
      },
      layout: qtLayout,
      toolbars: toolbarSnapshot,
      applied: (answer, used) => {
        if (ws.layout.qtLayoutStamp === used) adoptQtLayout(answer);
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
    ws.layout.qtLayoutStamp = profile.layout_stamp;
    save();
  }

  function toolbarSnapshot() {
    const module = win.kesmoToolbarLayout;
    if (module?.snapshot) return module.snapshot() ?? null;
    return toolbarNames.map((name) => ({ name, edge: 'top', visible: true }));
  }

  // The dock layout in the earlier edition's shape, or null.
  function qtLayout() {
    if (!ws.ready) return null;
    const { layout } = ws;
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

  return { read, flagsSent, save, savePreference, sendStamped, sendLayout, sendTabs, adoptQtLayout, qtLayout };
}
