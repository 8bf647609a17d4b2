// The panes' chrome: the stacks with their tab rows, each pane's caption
// (heading, then the Float and Close icon buttons), its tab and its
// floating frame with a grip, painted from the layout; the handles' keys
// and menu.

import { dockPanes, shownPane, slotOf, titles, visibleActive, visiblePanes } from '/editor/workspace-layout.js';
import { px } from '/editor/workspace-sizes.js';
import { iconButton, nameButton } from '/shared/icon-button.js';

// A pane's tab; the click that ends a drag of it chooses nothing.
export function paneTab(doc, key, label, choose) {
  const tab = doc.createElement('button');
  tab.type = 'button';
  tab.setAttribute('role', 'tab');
  tab.dataset.pane = key;
  tab.textContent = label;
  tab.addEventListener('click', () => {
    if (tab.dataset.swallow) {
      delete tab.dataset.swallow;
      return;
    }
    choose();
  });
  return tab;
}

// Where Home, End and the arrows go in a tab row from `index` of `count`.
export const tabStep = (key, index, count) => ({ Home: 0, End: count - 1, ArrowLeft: (index - 1 + count) % count, ArrowRight: (index + 1) % count })[key];

// Builds the stacks (`ws.slots`) and the panes (`ws.panes`).
export function createChrome(ws) {
  const { doc, win, tr, area, column, panes, slots } = ws;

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
  const tabRow = (slot) => slots[slot].querySelector(':scope > [role="tablist"]');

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
    const floatButton = iconButton(doc, { icon: 'pane-float', label: `${tr('Float')} ${tr(titles[key])}`, className: 'dock-float' });
    const closeButton = iconButton(doc, { icon: 'close-tab', label: `${tr('Close')} ${tr(titles[key])}`, className: 'dock-close' });
    caption.append(heading, floatButton, closeButton);
    const content = doc.createElement('div');
    content.className = 'pane-content';
    content.id = `workspace-${key}`;
    pane.append(caption, content);
    const tab = paneTab(doc, key, tr(titles[key]), () => ws.docking.show(key));
    const frame = doc.createElement('div');
    frame.className = 'floating-frame';
    frame.dataset.pane = key;
    frame.hidden = true;
    const grip = doc.createElement('div');
    grip.className = 'floating-grip';
    frame.append(grip);
    layer.append(frame);
    panes[key] = { pane, heading, floatButton, closeButton, content, tab, frame, grip };

    floatButton.addEventListener('click', () => (ws.paneWindow.host() ? ws.paneWindow.send('dock') : ws.docking.toggleFloat(key)));
    closeButton.addEventListener('click', () => (ws.paneWindow.host() ? ws.paneWindow.send('close') : ws.docking.hide(key)));
    heading.addEventListener('dblclick', () => (ws.paneWindow.host() ? ws.paneWindow.send('dock') : ws.docking.toggleFloat(key)));
    tab.addEventListener('keydown', (event) => tabKey(event, key));
    for (const handle of [heading, tab]) {
      handle.addEventListener('pointerdown', (event) => ws.drag.start(event, key, handle));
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
    grip.addEventListener('pointerdown', (event) => ws.drag.resizeFrame(event, key));
  }
  if (slots.upper) slots.upper.style.setProperty('--dock-caption-height', '0px');

  // Painting the stacks, their tabs and the floating frames' panes.
  function paint() {
    const { layout } = ws;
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
        pane.hidden = !shownPane(layout, key) || ws.windows.showsNatively(key);
        frame.hidden = pane.hidden;
      } else frame.hidden = true;
      floatButton.setAttribute('aria-pressed', String(floats));
      nameButton(floatButton, `${tr(floats ? 'Dock' : 'Float')} ${tr(titles[key])}`);
      nameButton(closeButton, `${tr('Close')} ${tr(titles[key])}`);
    }
  }

  // Floating frames: inside the editor area, the front one above the others.
  function placeFrames() {
    const box = area.getBoundingClientRect();
    for (const [key, floating] of Object.entries(ws.layout.windows)) {
      const frame = panes[key]?.frame;
      if (!frame) continue;
      const width = Math.min(floating.width, Math.max(0, box.width));
      const height = Math.min(floating.height, Math.max(0, box.height));
      const x = Math.max(0, Math.min(floating.x, box.width - width));
      const y = Math.max(0, Math.min(floating.y, box.height - height));
      Object.assign(frame.style, { left: px(box.left + x), top: px(box.top + y), width: px(width), height: px(height) });
      frame.classList.toggle('front', ws.front === key);
    }
  }
  function toFront(key) {
    ws.front = key;
    placeFrames();
  }

  function tabKey(event, key) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const slot = slotOf(ws.layout, key);
    const shown = visiblePanes(ws.layout, slot);
    const index = shown.indexOf(key);
    const next = tabStep(event.key, index, shown.length);
    if (next === undefined) return;
    event.preventDefault();
    panes[shown[next]].tab.click();
    panes[shown[next]].tab.focus();
  }

  function paneMenu(key, x, y) {
    const menu = win.kesmoPopupMenu;
    if (!menu?.open) return;
    const floats = Boolean(ws.layout.windows[key]) || Boolean(ws.paneWindow.host());
    const remote = Boolean(ws.paneWindow.host());
    menu.open([
      { label: tr(floats ? 'Dock' : 'Float'), run: () => (remote ? ws.paneWindow.send('dock') : ws.docking.toggleFloat(key)) },
      ...['left', 'right', 'top', 'bottom'].map((slot) => ({
        label: tr(slot[0].toUpperCase() + slot.slice(1)),
        run: () => (remote ? ws.paneWindow.send('dock', { slot }) : ws.docking.moveTo([key], slot)),
      })),
      { label: tr('Close'), run: () => (remote ? ws.paneWindow.send('close') : ws.docking.hide(key)) },
    ], { x, y });
  }

  return { makeStack, tabRow, preview, paint, placeFrames, toFront };
}
