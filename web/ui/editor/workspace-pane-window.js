// The page of a floating pane window: its group's current pane above the
// group's tabs; what the user does there goes to the document window
// through the native side.

import { dockPanes, titles } from '/editor/workspace-layout.js';
import { paneTab, tabStep } from '/editor/workspace-chrome.js';
import { threshold } from '/editor/workspace-drag.js';
import { nameButton } from '/shared/icon-button.js';

export function createPaneWindow(ws) {
  const { doc, win, page, tr, panes } = ws;
  // Its host, shown pane, members, tab row.
  const paneWindow = { host: null, shown: null, members: [], row: null, holder: null };

  function sendFromPane(operation, data, member = paneWindow.shown) {
    if (doc.activeElement instanceof win.HTMLElement) doc.activeElement.blur();
    return page.afterLocalEdits(() => ws.windows.call(member, operation, data)).catch(ws.fail);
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
    nameButton(floatButton, `${tr('Dock')} ${tr(titles[group.active])}`);
    if (!paneWindow.row) {
      paneWindow.row = doc.createElement('div');
      paneWindow.row.className = 'dock-tabs floating-group-tabs';
      paneWindow.row.setAttribute('role', 'tablist');
    }
    const row = paneWindow.row;
    paneWindow.holder.append(row);
    row.hidden = group.members.length < 2;
    row.replaceChildren(...group.members.map((member, index) => {
      const tab = paneTab(doc, member, tr(titles[member]), () => {
        if (member !== paneWindow.shown) sendFromPane('activate', undefined, member);
      });
      tab.setAttribute('aria-selected', String(member === group.active));
      tab.tabIndex = member === group.active ? 0 : -1;
      tab.addEventListener('keydown', (event) => {
        const next = tabStep(event.key, index, paneWindow.members.length);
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
    const width = Math.max(...group.members.map((member) => ws.sizes.paneMinimum(member, 0)));
    const height = Math.max(...group.members.map((member) => ws.sizes.paneMinimum(member, 1)));
    win.kesmoInterface?.minimumSize?.('pane', width, height + Math.min(extraHeight, 60));
    ws.fill.refresh();
  }

  return {
    host: () => paneWindow.host,
    shown: () => paneWindow.shown,
    send: sendFromPane,
    display: displayFloating,
    setGroup: setFloatingGroup,
  };
}
