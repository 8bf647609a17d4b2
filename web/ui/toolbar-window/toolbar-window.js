// The page of a floating toolbar window: it draws the model the document
// page sends, tells the native side its size after each change, and sends
// what the user does back through toolbar_window. The window never takes
// the focus, so the native side reports the pointer through hover(), and
// the tips are drawn by the document page.

import { invoke } from '/shared/native.js';

const row = document.getElementById('toolbar');
const items = document.getElementById('items');
const grip = document.getElementById('grip');
const dockButton = document.getElementById('dock');
const closeButton = document.getElementById('close');
const choices = document.getElementById('choices');
const dragDistance = 3;
const menuLimit = 460;
const iconName = /^[A-Za-z0-9_-]+\.png$/;
const iconName2x = /^[A-Za-z0-9_@-]+\.png$/;

let name = '';
let model = null;
let modelText = '';
let openIndex = null;
let tipped = null;
let hovered = null;

// What the native side called, for the tests of the windowed application:
// the latest only, as every pointer motion over the window is a call.
const calls = [];
function record(call) {
  calls.push(call);
  if (calls.length > 200) calls.shift();
}

function send(operation, data = null) {
  return invoke('toolbar_window', { name, operation, data }).catch(() => {});
}

function sendSize() {
  const menuShown = !choices.hidden;
  const width = Math.ceil(Math.max(row.scrollWidth, row.getBoundingClientRect().width, menuShown ? choices.scrollWidth : 0) + 2);
  const height = Math.ceil(row.getBoundingClientRect().height + (menuShown ? Math.min(choices.scrollHeight, menuLimit) : 0) + 2);
  return send('resize', { width, height });
}

function closeMenu() {
  if (choices.hidden && openIndex === null) return;
  choices.hidden = true;
  choices.replaceChildren();
  openIndex = null;
  sendSize();
}

function button(label, title) {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = 'toolbar-item';
  if (label) element.textContent = label;
  // The tip goes to the document page: no title, which would draw one here.
  if (title) {
    element.dataset.tip = title;
    element.setAttribute('aria-label', title);
  }
  return element;
}

function itemElement(item, index) {
  if (item.kind === 'separator') return Object.assign(document.createElement('span'), { className: 'toolbar-divider' });
  if (item.kind === 'check') {
    const label = document.createElement('label');
    label.className = 'toolbar-check';
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = Boolean(item.checked);
    box.disabled = Boolean(item.disabled);
    if (item.title) label.dataset.tip = item.title;
    box.addEventListener('change', () => send('press', { index }));
    label.append(box, item.text ?? '');
    return label;
  }
  const element = button('', item.title);
  element.disabled = Boolean(item.disabled);
  if (typeof item.icon === 'string' && iconName.test(item.icon)) {
    const image = document.createElement('img');
    image.alt = '';
    image.draggable = false;
    image.src = `/shared/icons/${item.icon}`;
    if (typeof item.icon2x === 'string' && iconName2x.test(item.icon2x)) image.srcset = `/shared/icons/${item.icon2x} 2x`;
    element.append(image);
    element.classList.add('icon');
  } else if (item.kind === 'menu' && !item.text) {
    element.textContent = '▾';
    element.classList.add('split');
  } else element.textContent = item.text ?? '';
  if (item.kind === 'menu') {
    element.setAttribute('aria-haspopup', 'menu');
    element.addEventListener('click', () => {
      if (openIndex === index) closeMenu();
      else send('options', { index });
    });
  } else {
    element.addEventListener('click', () => {
      closeMenu();
      send('press', { index });
    });
  }
  return element;
}

function paint(next) {
  const text = JSON.stringify(next ?? null);
  if (text === modelText) return;
  modelText = text;
  model = next ?? {};
  const root = document.documentElement;
  root.style.setProperty('--toolbar-screen-width', `${Math.max(window.screen?.availWidth ?? 0, 150)}px`);
  for (const [property, value] of Object.entries(model.theme ?? {})) if (property.startsWith('--ks-')) root.style.setProperty(property, String(value));
  for (const [element, label] of [[dockButton, model.dock], [closeButton, model.close]]) {
    element.dataset.tip = label ?? '';
    element.setAttribute('aria-label', label ?? '');
  }
  grip.setAttribute('aria-label', model.title ?? '');
  document.title = model.title ?? '';
  closeMenu();
  items.replaceChildren(...(model.items ?? []).map(itemElement));
  tipped = null;
  hovered = null;
  sendSize();
}

function menu(next) {
  const list = Array.isArray(next?.items) ? next.items : [];
  openIndex = Number.isInteger(next?.index) ? next.index : null;
  choices.replaceChildren(...list.map((item, choice) => {
    const element = button(item.label ?? '', '');
    element.setAttribute('role', 'menuitem');
    element.disabled = Boolean(item.disabled);
    element.addEventListener('click', () => {
      const index = openIndex;
      closeMenu();
      send('choose', { index, choice });
    });
    return element;
  }));
  choices.hidden = list.length === 0;
  if (choices.hidden) openIndex = null;
  sendSize();
  enabledChoices()[0]?.focus({ preventScroll: true });
}
const enabledChoices = () => [...choices.children].filter((element) => !element.disabled);

// The tip under the pointer, reported when it changes.
function tipAt(x, y, force = false) {
  const under = x === undefined ? null : document.elementFromPoint(x, y)?.closest?.('[data-tip]');
  const target = under && under.dataset.tip ? under : null;
  if (target === tipped && !force) return;
  tipped = target;
  if (!target) return send('tooltip', {});
  const box = target.getBoundingClientRect();
  return send('tooltip', { text: target.dataset.tip, x, y, left: box.left, top: box.top, right: box.right, bottom: box.bottom });
}

function hover(x, y) {
  const under = x === undefined ? null : document.elementFromPoint(x, y)?.closest?.('button, label');
  if (under !== hovered) {
    hovered?.classList.remove('hovered');
    under?.classList.add('hovered');
    hovered = under;
  }
  tipAt(x, y);
}

document.addEventListener('pointerover', (event) => tipAt(event.clientX, event.clientY));
document.documentElement.addEventListener('pointerleave', () => tipAt());
addEventListener('pointerdown', () => {
  if (tipped) send('tooltip', { press: true });
}, true);

// A press on the grip that moves more than 3 pixels asks for the window drag, once.
grip.addEventListener('pointerdown', (down) => {
  if (down.button !== 0) return;
  const moved = (move) => {
    if (Math.hypot(move.clientX - down.clientX, move.clientY - down.clientY) <= dragDistance) return;
    stop();
    send('drag');
  };
  const stop = () => {
    removeEventListener('pointermove', moved);
    removeEventListener('pointerup', stop);
  };
  addEventListener('pointermove', moved);
  addEventListener('pointerup', stop);
});
grip.addEventListener('dblclick', () => send('dock'));
dockButton.addEventListener('click', () => send('dock'));
closeButton.addEventListener('click', () => send('close'));

addEventListener('keydown', (event) => {
  if (!choices.hidden) {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeMenu();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const list = enabledChoices();
      if (!list.length) return;
      const at = list.indexOf(document.activeElement);
      const step = event.key === 'ArrowDown' ? 1 : -1;
      list[(at + step + list.length) % list.length].focus({ preventScroll: true });
    }
    return;
  }
  if (event.key === 'Enter' && event.target === grip) {
    event.preventDefault();
    send('dock');
    return;
  }
  const strokes = window.kesmoKeys?.strokes?.(event) ?? [];
  const key = strokes.find((stroke) => (model?.keys ?? []).includes(stroke));
  if (!key) return;
  event.preventDefault();
  send('shortcut', { key });
});

window.kesmoToolbarWindow = {
  calls,
  start(toolbar) {
    record(['start', toolbar]);
    name = toolbar;
    sendSize();
  },
  paint(next) {
    record(['paint', next]);
    paint(next);
  },
  menu(next) {
    record(['menu', next]);
    menu(next);
  },
  hover(x, y) {
    record(x === undefined ? ['hover'] : ['hover', x, y]);
    hover(x, y);
  },
};
