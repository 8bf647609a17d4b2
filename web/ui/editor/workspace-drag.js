// Dragging panes by their headings and tabs: where a drop lands (a stack, a
// place in its tab row, one of its edges, or a floating box), the preview
// of that place, and the grip that resizes a floating frame.

import { slotOf, visiblePanes } from '/editor/workspace-layout.js';
import { areaOf, areas, groupHolding } from '/editor/workspace-splits.js';
import { px } from '/editor/workspace-sizes.js';

// A press that moves less than this (pixels) is a click.
export const threshold = 5;

export function createDrag(ws) {
  const { doc, win, area, panes, slots } = ws;
  let drag = null;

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
    const row = ws.chrome.tabRow(slot);
    const rowBox = row.getBoundingClientRect();
    if (!row.hidden && rowBox.height > 0 && y >= rowBox.top && y <= rowBox.bottom && x >= rowBox.left && x <= rowBox.right) {
      const tab = visiblePanes(ws.layout, slot).filter((item) => item !== key)
        .find((item) => {
          const t = panes[item].tab.getBoundingClientRect();
          return t.left + t.width / 2 > x;
        });
      return { slot, before: tab ?? null, edge: null, row: true, rect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } };
    }
    if (visiblePanes(ws.layout, slot).some((item) => item !== key)) {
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
    return groupHolding(ws.layout.branches[areaOf(slot)], slot)?.direction ?? (['top', 'bottom'].includes(areaOf(slot)) ? 1 : 2);
  }
  function showPreview(found) {
    const { preview } = ws.chrome;
    const rect = found?.rect ?? (found?.box
      ? { left: found.box.x + area.getBoundingClientRect().left, top: found.box.y + area.getBoundingClientRect().top, width: found.box.width, height: found.box.height }
      : null);
    preview.hidden = !rect;
    if (rect) Object.assign(preview.style, { left: px(rect.left), top: px(rect.top), width: px(rect.width), height: px(rect.height) });
  }

  function startDrag(event, key, handle) {
    if (event.button !== 0 || drag || ws.paneWindow.host() || win.kesmoKeys?.contextClick?.(event)) return;
    if (event.target.closest?.('button') && event.target.closest('button') !== handle) return;
    const floats = ws.layout.windows[key];
    const own = (ws.layout.hidden.includes(key) ? slots[slotOf(ws.layout, key)] : panes[key].pane).getBoundingClientRect();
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
      ws.chrome.preview.hidden = true;
      if (cancelled || !current.moved) return;
      if (handle === panes[key].tab) handle.dataset.swallow = '1';
      const found = destinationWith(current, up.clientX, up.clientY);
      if (!found) return;
      if (found.box) {
        ws.docking.leaveGroup(key);
        ws.layout.windows[key] = { ...found.box, screen: null, qt_client: false };
        ws.front = key;
        ws.update();
        return;
      }
      const from = slotOf(ws.layout, key);
      if (found.edge) ws.docking.moveTo([key], found.slot, null, found.edge);
      else if (ws.layout.windows[key] || from !== found.slot || found.row) ws.docking.moveTo([key], found.slot, found.before);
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
    const start = { x: event.clientX, y: event.clientY, width: ws.layout.windows[key].width, height: ws.layout.windows[key].height };
    panes[key].grip.setPointerCapture?.(event.pointerId);
    const moved = (move) => {
      const box = area.getBoundingClientRect();
      const floating = ws.layout.windows[key];
      if (!floating) return;
      floating.width = Math.max(40, Math.min(box.width - floating.x, start.width + move.clientX - start.x));
      floating.height = Math.max(40, Math.min(box.height - floating.y, start.height + move.clientY - start.y));
      ws.chrome.placeFrames();
    };
    const done = () => {
      panes[key].grip.removeEventListener('pointermove', moved);
      panes[key].grip.removeEventListener('lostpointercapture', done);
      ws.preferences.save();
    };
    panes[key].grip.addEventListener('pointermove', moved);
    panes[key].grip.addEventListener('lostpointercapture', done);
  }

  const dragging = () => drag !== null;

  return { start: startDrag, resizeFrame, destination, showPreview, dragging };
}
