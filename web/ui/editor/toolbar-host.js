// The document page's side of the floating toolbar windows: it opens and
// hides them as the toolbars float, sends each a model of its buttons, and
// carries out what the windows report. The page keeps the commands; the
// windows only draw.

import { invoke } from '/shared/native.js';
import { toolbarOptions } from '/shared/command-menu.js';

const tipDelay = 400;

// A toolbar's commands, which its window draws and its "»" menu lists: every
// child of the group but its grip and "»".
export function toolbarElements(group) {
  return [...group.children].filter((child) => !child.classList.contains('toolbar-grip') && !child.classList.contains('toolbar-more'));
}

// A toolbar element's label. A window's button is named by its tip first;
// the "»" menu takes the element's own overflow label, then its accessible
// label before its tip.
export function toolbarLabel(element, { overflow = false } = {}) {
  const tip = element.title;
  const named = element.getAttribute('aria-label');
  return (overflow ? element.dataset.overflowLabel || named || tip : tip || named) || element.textContent.trim();
}

const fileName = (source) => (source ? String(source).split(/[?#]/)[0].split('/').pop() : '');

// The model a toolbar window draws.
export function toolbarModel(doc, group, { title, tr = (text) => text, keys = [] }) {
  const items = toolbarElements(group).map((element) => {
    if (element.classList.contains('toolbar-divider')) return { kind: 'separator' };
    const box = element.querySelector?.('input[type="checkbox"]');
    const opens = toolbarOptions.has(element);
    const image = element.querySelector?.('img');
    const double = image?.getAttribute('srcset')?.split(',').map((part) => part.trim().split(/\s+/)).find(([, scale]) => scale === '2x')?.[0];
    const control = box ?? element;
    return {
      kind: box ? 'check' : opens ? 'menu' : 'button',
      title: toolbarLabel(element),
      text: element.textContent.trim(),
      icon: fileName(image?.getAttribute('src')),
      icon2x: fileName(double),
      disabled: Boolean(control.disabled),
      checked: Boolean(box?.checked),
    };
  });
  const theme = {};
  const style = doc.documentElement.style;
  for (let index = 0; index < style.length; index++) {
    const name = style[index];
    if (name.startsWith('--ks-')) theme[name] = style.getPropertyValue(name).trim();
  }
  return { keys, title, dock: tr('Dock'), close: tr('Close'), items, theme };
}

// `groups`: name → group element; `records()`: the toolbar records;
// `store()`; `dropFloating(record, x, y)` → docked; `restoreOrFloat(record)`;
// `savePosition(name, rect)`; `dropHint(record, x, y)`, without a point
// hiding it; `page`: {afterLocalEdits, report, tr}.
export function mountNativeToolbars(groups, records, store, dropFloating, restoreOrFloat, savePosition, dropHint, page = {}) {
  const doc = Object.values(groups)[0]?.ownerDocument ?? document;
  const win = doc.defaultView;
  const tr = page.tr ?? ((text) => text);
  const report = page.report ?? (() => {});
  const requested = new Set();
  const failed = new Set();
  const ready = new Set();
  const painted = new Map();
  const menus = new Map();
  let scheduled = false;

  const call = (name, operation, data = null) => invoke('toolbar_window', { name, operation, data });
  const recordOf = (name) => records().find((item) => item.name === name);
  const wants = (item) => item.side === 'float' && !groups[item.name]?.hidden && !failed.has(item.name);
  const failure = (error) => report(tr(String(error?.message ?? error)));

  function keys() {
    const table = win.kesmoCommands?.bindings?.();
    if (!table) return [];
    return [...table].filter(([, binding]) => !binding.format).map(([stroke]) => stroke);
  }

  function update() {
    for (const item of records()) {
      const group = groups[item.name];
      if (!group) continue;
      if (item.side !== 'float' || group.hidden) failed.delete(item.name);
      const wanted = wants(item);
      group.classList.toggle('toolbar-native', wanted);
      if (wanted && !requested.has(item.name)) {
        requested.add(item.name);
        call(item.name, 'open', { x: item.x, y: item.y, screen: item.screen }).catch((error) => {
          requested.delete(item.name);
          failed.add(item.name);
          group.classList.remove('toolbar-native');
          failure(error);
        });
      } else if (!wanted && requested.has(item.name)) {
        requested.delete(item.name);
        ready.delete(item.name);
        painted.delete(item.name);
        menus.delete(item.name);
        call(item.name, 'hide', { focus: item.side !== 'float' }).catch(failure);
      }
      if (wanted && ready.has(item.name)) {
        const model = toolbarModel(doc, group, { title: tr(item.name), tr, keys: keys() });
        const text = JSON.stringify(model);
        if (painted.get(item.name) !== text) {
          painted.set(item.name, text);
          call(item.name, 'paint', model).catch(failure);
        }
      }
    }
  }
  // Once at the next turn, after the toolbars' states changed.
  function later() {
    if (scheduled) return;
    scheduled = true;
    win.setTimeout(() => {
      scheduled = false;
      update();
    }, 0);
  }
  const watched = Object.values(groups);
  const observer = new win.MutationObserver(later);
  for (const group of watched)
    observer.observe(group, { subtree: true, attributes: true, attributeFilter: ['hidden', 'disabled', 'aria-checked', 'title'] });
  for (const group of watched) group.addEventListener('change', later);
  win.addEventListener('kesmo-theme', later);

  // The tip of a floating toolbar, drawn in the document page.
  let tip = null;
  let tipTimer = null;
  function showTip(data) {
    if (win.kesmoTooltip?.toolbar) return win.kesmoTooltip.toolbar(data);
    win.clearTimeout(tipTimer);
    if (typeof data?.text === 'string' && data.text) {
      tip ??= Object.assign(doc.createElement('div'), { className: 'toolbar-tip', role: 'tooltip' });
      if (!tip.isConnected) doc.body.append(tip);
      tip.textContent = data.text;
      tip.hidden = false;
      const x = Number.isFinite(data.left) ? data.left : data.x;
      const y = Number.isFinite(data.bottom) ? data.bottom + 4 : data.y + 16;
      tip.style.left = `${Math.max(0, Math.min(x, win.innerWidth - tip.offsetWidth))}px`;
      tip.style.top = `${Math.max(0, y)}px`;
    } else if (tip && data?.press) tip.hidden = true;
    else if (tip) tipTimer = win.setTimeout(() => (tip.hidden = true), tipDelay);
    return undefined;
  }

  const modalOpen = () => doc.querySelector('dialog:modal') !== null;
  async function act(item, kind, data) {
    const element = toolbarElements(groups[item.name])[data?.index];
    if (!element || modalOpen()) return;
    const box = element.querySelector?.('input[type="checkbox"]');
    if ((box ?? element).disabled) return;
    const options = toolbarOptions.get(element);
    if (kind === 'press') {
      if (options) return;
      (box ?? element).click();
    } else if (kind === 'options') {
      if (!options) return;
      const after = page.afterLocalEdits ?? ((job) => job());
      const list = (await after(() => options())) ?? [];
      menus.set(item.name, { element, list });
      await call(item.name, 'menu', { index: data.index, items: list.map((option) => ({ label: option.label, disabled: Boolean(option.disabled) })) }).catch(failure);
    } else if (kind === 'choose') {
      const open = menus.get(item.name);
      menus.delete(item.name);
      if (!open || open.element !== element) return;
      const option = open.list[data?.choice];
      if (option && !option.disabled) option.run?.();
    }
  }

  function event(message) {
    const { name, kind, data } = message ?? {};
    const item = recordOf(name);
    if (!item || item.side !== 'float' || groups[name]?.hidden) return;
    const rect = Array.isArray(message.qt_rect) ? message.qt_rect : null;
    if (kind === 'ready') {
      ready.add(name);
      painted.delete(name);
      update();
    } else if (kind === 'close') doc.getElementById(`toolbar-toggle-${name.toLowerCase()}`)?.click();
    else if (kind === 'tooltip') showTip(data);
    else if (kind === 'focus') win.dispatchEvent(new win.CustomEvent('kesmo-toolbar-focus'));
    else if (kind === 'shortcut') {
      const binding = win.kesmoCommands?.bindings?.().get(data?.key);
      if (binding) win.kesmoCommands.run(binding.id);
    } else if (kind === 'dock') restoreOrFloat(item);
    else if (kind === 'drag-over') {
      if (Number.isFinite(data?.x) && Number.isFinite(data?.y)) dropHint(item, data.x, data.y);
    } else if (kind === 'drop') {
      dropHint(item);
      const point = Number.isFinite(data?.x) && Number.isFinite(data?.y);
      if (point && dropFloating(item, data.x, data.y)) return;
      if (rect) {
        item.qtRect = [...rect];
        store();
        savePosition(name, [...rect]);
      }
    } else if (kind === 'size') {
      if (rect && !item.qtRect) {
        item.qtRect = [...rect];
        store();
        savePosition(name, [...rect]);
      }
    } else if (kind === 'moved') {
      if (Array.isArray(message.screen) && message.screen.length === 2) {
        item.screen = [...message.screen];
        store();
      }
    } else if (kind === 'press' || kind === 'options' || kind === 'choose') act(item, kind, data).then(update);
  }

  return { event, update };
}

if (typeof window !== 'undefined' && window.document) window.mountNativeToolbars = mountNativeToolbars;
