// The sizes of the dock areas: the four splitters that set them, the
// minimums of panes, stacks and splits, the grid's tracks bounded by those
// minimums, and the least size of the document window.

import { shownPane, slotOf, visibleActive, visiblePanes } from '/editor/workspace-layout.js';
import { areaOf } from '/editor/workspace-splits.js';
import { timelineMinimum } from '/editor/timeline-pane.js';

const gap = 4;
const canvasMinimum = [196, 53];
export const px = (value) => `${Math.max(0, Math.round(value))}px`;

export function createSizes(ws) {
  const { doc, win, tr, area, column, timeline, panes, slots } = ws;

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
  let lastLowerMinimum = 0;

  // Minimums: a pane's from its style, a stack's the largest of its shown
  // panes plus its tab row, a split's the sum along it.
  function paneMinimum(key, axis) {
    const style = win.getComputedStyle(panes[key].pane);
    return parseFloat(style.getPropertyValue(axis === 0 ? '--pane-min-width' : '--pane-min-height')) || 0;
  }
  function stackMinimum(slot, axis) {
    const shown = visiblePanes(ws.layout, slot);
    let least = shown.reduce((most, key) => Math.max(most, paneMinimum(key, axis)), 0);
    const row = ws.chrome.tabRow(slot);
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
  const areaMinimum = (slot, axis) => (ws.splits.hidden(slot) ? 0 : treeMinimum(ws.layout.branches[slot] ?? { slot }, axis));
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
    const box = (ws.layout.branches[name === 'properties' ? 'right' : name] ? element.closest('.workspace-split-region') : element)?.getBoundingClientRect();
    return ws.layout.sizes[name] ?? (name === 'left' || name === 'right' ? box?.width : box?.height) ?? 0;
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
    ws.layout.sizes[name] = Math.round(Math.max(smallest, Math.min(largest, value)));
    ws.paint();
  }
  function resizeTo(name, x, y) {
    const box = (name === 'properties' ? column : area).getBoundingClientRect();
    const value = { left: x - box.left, right: box.right - x, timeline: box.bottom - y, properties: box.bottom - y }[name];
    setSize(name, value);
  }
  function commitSizes(name) {
    const { layout } = ws;
    if (name === 'properties') {
      const height = column.getBoundingClientRect().height;
      const upperShown = visibleActive(layout, 'upper') === 'properties';
      if (upperShown && !slots.upper.hidden && !slots.right.hidden && !layout.branches.upper && !layout.branches.right) {
        const ratio = layout.sizes.properties / (height - gap);
        if (ratio > 0 && ratio < 1) {
          layout.splitRatio = ratio;
          layout.qtSplitRatio = ratio;
          ws.preferences.savePreference({ kind: 'panel_split', ratio });
        }
      }
    }
    ws.preferences.save();
    ws.preferences.sendLayout();
  }

  // The grid's tracks from the sizes, bounded by the minimums.
  function tracks() {
    const { layout, splits } = ws;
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
    if (ws.ready && least.lower > lastLowerMinimum && lowerHeight > 0 && least.lower - lowerHeight > 0.5 && !propertiesBar.hidden) {
      layout.sizes.properties = least.lower;
      lastLowerMinimum = least.lower;
      ws.preferences.save();
    }
    lastLowerMinimum = Math.max(lastLowerMinimum, least.lower);
    if (ws.ready) windowMinimum(least);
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

  // The splitters as the layout shows them, then the tracks.
  function paint() {
    propertiesBar.hidden = ws.splits.hidden('upper') || ws.splits.hidden('right');
    for (const [name, bar] of splitterBars) bar.setAttribute('aria-valuenow', String(Math.round(currentSize(name))));
    tracks();
  }

  return { paneMinimum, treeMinimum, commit: commitSizes, tracks, windowMinimum, paint };
}
