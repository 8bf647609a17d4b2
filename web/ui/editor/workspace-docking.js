// Showing, hiding, floating and docking panes: the layout changes that the
// tabs, the captions' buttons, the View menu and the pane windows ask for.

import { currentMember, groupOf, paneKeys, slotOf, visibleActive, visiblePanes } from '/editor/workspace-layout.js';
import { addBeside, removeEmpty } from '/editor/workspace-splits.js';

export function createDocking(ws) {
  const { area, panes } = ws;

  // Showing and hiding.
  function show(key) {
    if (!paneKeys.includes(key)) return;
    const host = key === 'timeline' ? null : ws.windows.openHost(key, true);
    if (host) {
      ws.windows.finishInput([host]).then((done) => done && showNow(key));
      return;
    }
    showNow(key);
  }
  function showNow(key) {
    ws.layout.hidden = ws.layout.hidden.filter((item) => item !== key);
    if (key !== 'timeline') {
      if (ws.layout.windows[key]) {
        const group = groupOf(ws.layout, key);
        if (group && currentMember(ws.layout, group) !== key) {
          group.active = key;
          ws.preferences.sendTabs(key);
        }
        ws.chrome.toFront(key);
      } else {
        const slot = slotOf(ws.layout, key);
        if (slot && visibleActive(ws.layout, slot) !== key) ws.preferences.sendTabs(key);
        if (slot) ws.layout.active[slot] = key;
      }
    }
    ws.update();
  }
  function hide(key) {
    if (!paneKeys.includes(key) || ws.layout.hidden.includes(key)) return;
    const host = key === 'timeline' ? null : ws.windows.openHost(key, false);
    const go = () => {
      if (ws.layout.hidden.includes(key)) return;
      ws.layout.hidden.push(key);
      ws.update();
    };
    if (host) ws.windows.finishInput([host]).then((done) => done && go());
    else go();
  }

  function leaveGroup(key) {
    const group = groupOf(ws.layout, key);
    if (!group) return;
    group.members = group.members.filter((member) => member !== key);
    if (group.active === key) group.active = group.members[0];
    if (group.members.length < 2) ws.layout.floatingGroups = ws.layout.floatingGroups.filter((item) => item !== group);
  }

  function toggleFloat(key) {
    const { layout } = ws;
    if (layout.windows[key]) {
      leaveGroup(key);
      delete layout.windows[key];
      const slot = slotOf(layout, key);
      if (slot) layout.active[slot] = key;
      ws.update();
      ws.preferences.sendLayout();
      return;
    }
    const base = area.getBoundingClientRect();
    const own = panes[key].pane.getBoundingClientRect();
    layout.windows[key] = {
      x: own.left - base.left + 20, y: own.top - base.top + 24,
      width: Math.min(440, own.width), height: Math.min(510, own.height), screen: null, qt_client: false,
    };
    ws.front = key;
    ws.update();
  }

  // Moving panes (or a floating group) into a stack, before a tab or on an edge.
  function moveTo(keys, slot, before = null, edge = null, current = keys[0]) {
    const { layout } = ws;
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
    if (removeEmpty(layout.branches, layout.order, layout.active) || added) ws.installSplits(layout.branches);
    ws.update();
    if (within) ws.preferences.sendTabs(current, visiblePanes(layout, target));
    else ws.preferences.sendLayout();
  }

  return { show, hide, leaveGroup, toggleFloat, moveTo };
}
