// The window's frame as the pages draw it: the menu bar's mnemonic letters
// and overflow, and the document tab bar (its tabs, their menu and
// Control+Tab switching). The logic is exported for tests; a page with a
// menu bar gets window.kesmoFrame.

import { submenuElement } from './command-menu.js';
import { iconButton } from './icon-button.js';

// Top menus (file, edit, scene, insert, timeline, view, help), then the 14
// entries: New, Open, Save, Close, Exit, Preferences, Cut, Copy, Paste,
// Delete, Select All, Group, New Scene, Image.
export const mnemonicTable = {
  en: ['fesetvh', 'noscxptcpdagbi'],
  de: ['desezah', 'nosceiakelwglb'],
  es: ['aeeelvy', 'npgcsercpmsgbi'],
  fr: ['féslcai', 'noefqpucoesgsi'],
  it: ['fmsetva', 'nosceptcimagvi'],
  ja: ['fesetvh', 'noscxptcpdagbi'],
  pl: ['peseowp', 'nosmkpwkeuzgpo'],
  ru: ['фпсэшвр', 'аосзыптквуегпи'],
  vi: ['tscpdxg', 'mdlnhytsdxhntn'],
};
export const topMenuIds = ['file-menu', 'edit-menu', 'scene-menu', 'insert-menu', 'timeline-menu', 'view-menu', 'help-menu'];

export function mnemonics(language) {
  const code = String(language ?? '').slice(0, 2).toLowerCase();
  const [top, entries] = mnemonicTable[code] ?? mnemonicTable.en;
  return { top: [...top], entries: [...entries] };
}

// The next top menu for a letter: after the open one, wrapping.
export function nextMnemonicMenu(letters, key, openIndex) {
  const wanted = String(key).toLowerCase();
  const matches = letters.map((letter, index) => (letter === wanted ? index : -1)).filter((index) => index >= 0);
  if (!matches.length) return -1;
  return matches.find((index) => index > openIndex) ?? matches[0];
}

// How many menus stay in the bar: all when they fit, else as many as fit
// beside the overflow menu, never fewer than one.
export function menusThatFit(need, shown, space) {
  let count = shown;
  if (need(count, false) > space + 0.5)
    while (count > 1 && need(count, true) > space + 0.5) count--;
  return count;
}

// A submenu beside its heading: to the right when it fits, else to the
// left (never below 0), its top at the heading's, kept inside the window.
export function submenuPlace(heading, size, view) {
  const left = heading.right + size.width <= view.width ? heading.right : Math.max(0, heading.left - size.width);
  const top = Math.max(0, Math.min(heading.top, view.height - size.height));
  return { left, top };
}

export function tabText(item) {
  const name = String(item.filename ?? '').replace(/\.(kesmo|kesmopack|kesmosym)$/i, '');
  return name + (item.backup ? ' - backup' : '') + (item.modified ? '*' : '');
}

export function windowTitle(item) {
  return `${item.modified ? '*' : ''}${item.filename} - Kesmo Studio`;
}

// The rows of a tab's menu, for the shared popup menu.
export function tabMenuRows(item, count, { tr = (text) => text, shortcut = () => '', send }) {
  const act = (action, command) => () => send(item.label, action, command);
  const rows = [
    { label: tr('Save'), run: act('command', 'save'), disabled: !(item.modified || item.save_as_required), shortcut: shortcut('save') },
    {
      label: tr('Save As'),
      children: [
        { label: tr('Project'), run: act('command', 'project'), disabled: Boolean(item.preloader), shortcut: shortcut('project') },
        { label: tr('Package'), run: act('command', 'package'), disabled: false, shortcut: shortcut('package') },
      ],
      disabled: false,
    },
    { label: tr('Close'), run: act('close'), disabled: false, shortcut: shortcut('close') },
    { label: tr('Close All'), run: act('close-all'), disabled: false },
    item.preloader ? null : { label: tr('Close All But This'), run: act('close-others'), disabled: count < 2 },
    '-',
    { label: tr('Open Folder'), run: act('reveal'), disabled: !item.folder },
  ];
  return rows;
}

// Control+Tab switching. `tabs()` gives the labels in order and the
// current one; `activate(label, action)` sends the choice; `mark(label)`
// shows the candidate (null: none).
export function tabSwitcher({ tabs, own, activate, mark, now, setTimer, clearTimer }) {
  let start = null;
  let candidate = null;
  let timer = null;
  const marked = () => start !== null && now() - start >= 400;
  function reset() {
    if (timer !== null) clearTimer(timer);
    timer = null;
    start = null;
    candidate = null;
    mark(null);
  }
  return {
    reset,
    step(key, allowed = true) {
      if (!allowed || key === 'cancel' || !key) {
        reset();
        return false;
      }
      if (key === 'start') {
        reset();
        start = now();
        timer = setTimer(() => mark(candidate), 400);
        return false;
      }
      if (key === 'next' || key === 'previous') {
        const { labels, current } = tabs();
        let index = labels.indexOf(candidate ?? current ?? own());
        if (index < 0) index = labels.indexOf(own());
        if (labels.length > 1 && index >= 0) {
          if (start === null) start = now();
          const step = key === 'next' ? 1 : -1;
          candidate = labels[(index + step + labels.length) % labels.length];
          mark(marked() ? candidate : null);
        }
        return true;
      }
      if (key === 'release') {
        const quick = start !== null && now() - start < 400;
        const chosen = candidate;
        const { current } = tabs();
        reset();
        if (chosen === null) return false;
        if (quick) activate(own(), 'activate-previous');
        else if (chosen !== current) activate(chosen, 'activate');
        return true;
      }
      return false;
    },
  };
}

// The 14 entries that take the table's second string of letters.
const entrySelectors = [
  '#new-project, [data-command="new"]', '#file-open, [data-command="open"]', '[data-export="save"]', '#file-close', '#app-quit',
  '#preferences, #welcome-preferences', '[data-structure="cut-elements"]', '[data-structure="copy-elements"]',
  '[data-structure="paste-elements"]', '[data-structure="delete-elements"]', '#select-all', '#group-menu > summary',
  '[data-structure="new-scene"]', '#insert-image-menu > summary',
];

// The HTML menu bar (`details` menus with a `summary` heading and a list of
// class "commands") on systems whose menus are not native: Alt and its
// letters, keyboard movement, and the "More" menu that takes what does not
// fit. `language()` gives the interface language.
export function createMenuBar(win, bar, { language = () => 'en', tr = (text) => text, measure = true, minimum = null } = {}) {
  const doc = win.document;
  const more = submenuElement(doc, null, tr('More'));
  more.className = 'menu-extension';
  more.hidden = true;
  const moreList = more.querySelector(':scope > .commands');
  bar.append(more);

  let armed = false;
  let owner = null;
  let leastSent = null;

  const menus = () => topMenuIds.map((id) => doc.getElementById(id)).filter((menu) => menu && bar.contains(menu) && !menu.hidden);
  const inBar = (menu) => menu.parentElement === bar;
  const heading = (menu) => menu.querySelector(':scope > summary');
  const letters = () => {
    const { top } = mnemonics(language());
    return topMenuIds.map((id, index) => [id, top[index]]);
  };
  const letterOf = (menu) => letters().find(([id]) => id === menu.id)?.[1] ?? '';
  const openTop = () => menus().find((menu) => menu.open) ?? null;
  const keyboardMode = () => bar.classList.contains('keyboard-menu');
  const usable = () =>
    !doc.body?.classList.contains('pane') && !doc.body?.classList.contains('native-workspace-pane') && !doc.querySelector('dialog[open]:modal');

  function giveLetters() {
    const { entries } = mnemonics(language());
    entrySelectors.forEach((selector, index) => {
      const entry = bar.querySelector(selector);
      if (entry && !entry.dataset.menuMnemonic) entry.dataset.menuMnemonic = entries[index];
    });
  }

  // Closing a menu closes the submenus inside it.
  function close(menu) {
    for (const inner of menu.querySelectorAll('details[open]')) inner.open = false;
    menu.open = false;
  }
  function closeAll() {
    for (const menu of bar.querySelectorAll('details[open]')) menu.open = false;
  }
  // Opening a menu closes every other one that does not hold it.
  function open(menu, focus = 'first') {
    if (heading(menu)?.getAttribute('aria-disabled') === 'true') return;
    for (const other of bar.querySelectorAll('details[open]')) if (!other.contains(menu)) other.open = false;
    let holder = menu.parentElement?.closest('details');
    while (holder) {
      holder.open = true;
      holder = holder.parentElement?.closest('details');
    }
    menu.open = true;
    const items = entries(menu);
    const target = focus === 'last' ? items.at(-1) : items[0];
    target?.focus();
  }
  // A menu's entries: its enabled buttons and the headings of its submenus.
  function entries(menu) {
    const list = menu.querySelector(':scope > .commands');
    if (!list) return [];
    return [...list.querySelectorAll(':scope > button, :scope > details > summary')].filter((entry) => {
      if (entry.disabled || entry.hidden || entry.getAttribute('aria-disabled') === 'true') return false;
      return entry.tagName !== 'SUMMARY' || entry.parentElement.hidden !== true;
    });
  }

  function enter() {
    if (!keyboardMode()) owner = doc.activeElement && !bar.contains(doc.activeElement) ? doc.activeElement : owner;
    bar.classList.add('keyboard-menu');
  }
  function leave() {
    closeAll();
    bar.classList.remove('keyboard-menu');
    const back = owner;
    owner = null;
    if (back && back.isConnected && back !== doc.body) back.focus();
    else doc.activeElement?.blur?.();
  }

  function toggle() {
    if (keyboardMode() || openTop() || more.open) {
      leave();
      return;
    }
    enter();
    const first = menus().find(inBar) ?? (more.hidden ? null : more);
    heading(first)?.focus();
  }

  function openMnemonic(key) {
    const shown = menus();
    const wanted = String(key).toLowerCase();
    const current = shown.findIndex((menu) => menu.open);
    const index = nextMnemonicMenu(shown.map(letterOf), wanted, current);
    if (index < 0) return false;
    enter();
    open(shown[index]);
    return true;
  }

  // The menu in charge of a key: the submenu holding the focus, else the
  // menu around the focus, else the open top menu.
  function menuInCharge() {
    const focus = doc.activeElement;
    const around = focus?.closest?.('details');
    if (around && bar.contains(around)) {
      if (focus.tagName === 'SUMMARY' && focus.parentElement === around && !around.open) return around.parentElement.closest('details') ?? null;
      if (focus.tagName === 'SUMMARY' && focus.parentElement === around) return around.parentElement.closest('details') ?? around;
      return around;
    }
    return openTop() ?? (more.open ? more : null);
  }
  const isTop = (menu) => inBar(menu) || menu === more || menu.parentElement === moreList;
  const topHeadings = () => [...menus().filter(inBar), ...(more.hidden ? [] : [more])];

  function moveTop(from, step) {
    const list = topHeadings();
    const index = list.indexOf(inBar(from) || from === more ? from : more);
    return list[(index + step + list.length) % list.length];
  }

  function menuKey(event) {
    const key = event.key;
    const focus = doc.activeElement;
    if (!openTop() && !more.open) {
      const top = focus?.tagName === 'SUMMARY' && topHeadings().includes(focus.parentElement) ? focus.parentElement : null;
      if (key === 'Escape') leave();
      else if (top && (key === 'ArrowDown' || key === 'Enter' || key === ' ')) open(top);
      else if (top && key === 'ArrowUp') open(top, 'last');
      else if (top && (key === 'ArrowLeft' || key === 'ArrowRight')) heading(moveTop(top, key === 'ArrowLeft' ? -1 : 1))?.focus();
      else if (key.length === 1) openMnemonic(key);
      else return false;
      return true;
    }
    const menu = menuInCharge();
    if (!menu) return false;
    const items = entries(menu);
    const index = items.indexOf(focus);
    if (key === 'Escape') {
      if (isTop(menu) && menu.parentElement !== moreList) leave();
      else {
        close(menu);
        heading(menu)?.focus();
      }
    } else if (key === 'ArrowDown' || key === 'ArrowUp') {
      const step = key === 'ArrowDown' ? 1 : -1;
      const next = index < 0 ? (step > 0 ? 0 : items.length - 1) : (index + step + items.length) % items.length;
      items[next]?.focus();
    } else if (key === 'Home' || key === 'End') {
      (key === 'Home' ? items[0] : items.at(-1))?.focus();
    } else if ((key === 'ArrowRight' || key === 'Enter' || key === ' ') && focus?.tagName === 'SUMMARY' && items.includes(focus)) {
      open(focus.parentElement);
    } else if (key === 'ArrowLeft' && !isTop(menu)) {
      close(menu);
      heading(menu)?.focus();
    } else if ((key === 'ArrowLeft' || key === 'ArrowRight') && isTop(menu)) {
      const target = moveTop(menu.parentElement === moreList ? more : menu, key === 'ArrowLeft' ? -1 : 1);
      open(target);
    } else if (key.length === 1 && key !== ' ') {
      const wanted = key.toLowerCase();
      const matching = items.filter((entry) => (entry.dataset.menuMnemonic ?? entry.parentElement?.dataset?.menuMnemonic) === wanted);
      if (!matching.length) return true;
      if (matching.length > 1) matching[(matching.indexOf(focus) + 1) % matching.length].focus();
      else if (matching[0].tagName === 'SUMMARY') open(matching[0].parentElement);
      else {
        matching[0].click();
      }
    } else return false;
    return true;
  }

  doc.addEventListener(
    'keydown',
    (event) => {
      if (event.defaultPrevented || event.isComposing || !usable()) return;
      const plainAlt = event.altKey && !event.ctrlKey && !event.shiftKey && !event.metaKey;
      if (event.key === 'Alt') {
        armed = plainAlt && !event.repeat;
        return;
      }
      armed = false;
      let taken = false;
      if (plainAlt && event.key.length === 1) taken = openMnemonic(event.key);
      else if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
      else if (event.key === 'F10') {
        toggle();
        taken = true;
      }
      else if (keyboardMode() || openTop() || more.open) taken = menuKey(event);
      if (taken) {
        event.preventDefault();
        event.stopImmediatePropagation();
      }
    },
    true,
  );
  doc.addEventListener(
    'keyup',
    (event) => {
      if (event.key !== 'Alt' || !armed) return;
      armed = false;
      if (!usable()) return;
      event.preventDefault();
      toggle();
    },
    true,
  );
  // A command chosen closes the menus and gives the focus back.
  bar.addEventListener('click', (event) => {
    const entry = event.target?.closest?.('button');
    if (!entry || !bar.contains(entry)) return;
    const back = owner;
    if (back && back.isConnected) back.focus();
    closeAll();
    bar.classList.remove('keyboard-menu');
    owner = null;
  });
  doc.addEventListener(
    'pointerdown',
    (event) => {
      if (bar.contains(event.target)) {
        cancelRest();
        if (!keyboardMode() && doc.activeElement && !bar.contains(doc.activeElement)) owner = doc.activeElement;
      } else if (keyboardMode() || openTop() || more.open) {
        // A press elsewhere closes the menus, as a press on the stage
        // does (the window loses the focus to its frame).
        closeAll();
        bar.classList.remove('keyboard-menu');
        owner = null;
      }
    },
    true,
  );
  win.addEventListener('blur', () => {
    if (!openTop() && !more.open) return;
    closeAll();
    bar.classList.remove('keyboard-menu');
    owner = null;
  });
  // A heading clicked opens its menu as the only open one of its level.
  bar.addEventListener(
    'toggle',
    (event) => {
      const menu = event.target;
      if (!menu.open) {
        hoverOpened.delete(menu);
        return;
      }
      for (const other of bar.querySelectorAll('details[open]')) if (other !== menu && !other.contains(menu) && !menu.contains(other)) other.open = false;
      place(menu);
    },
    true,
  );
  // A heading tells whether its menu is open.
  bar.addEventListener(
    'toggle',
    (event) => heading(event.target)?.setAttribute('aria-expanded', String(event.target.open)),
    true,
  );

  // A menu never leaves the window: a top menu drops from its heading and
  // scrolls what the window's height leaves no room for; a submenu stands
  // beside its heading, as high as the window at most.
  function place(menu) {
    const popup = menu.querySelector(':scope > .commands');
    const summary = heading(menu);
    if (!popup || !summary) return;
    if (isTop(menu) && menu.parentElement === bar) {
      const top = popup.getBoundingClientRect().top;
      menu.style.setProperty('--menu-max-height', `${Math.max(0, win.innerHeight - top)}px`);
      return;
    }
    menu.style.setProperty('--menu-max-height', `${win.innerHeight}px`);
    const box = summary.getBoundingClientRect();
    const size = popup.getBoundingClientRect();
    const { left, top } = submenuPlace(box, size, { width: win.innerWidth, height: win.innerHeight });
    menu.style.setProperty('--submenu-left', `${left}px`);
    menu.style.setProperty('--submenu-top', `${top}px`);
  }

  // Pointer: over a top heading while another top menu is open, that one
  // opens; resting on an entry for 225 ms closes the other submenus of its
  // menu and opens its own.
  const hoverOpened = new Set();
  let resting = null;
  let restTimer = null;
  const cancelRest = () => {
    if (restTimer !== null) win.clearTimeout(restTimer);
    restTimer = null;
    resting = null;
  };
  function rest(entry) {
    const menu = entry.closest('details');
    if (!menu || resting !== entry || !entry.matches(':hover')) return;
    const list = entry.tagName === 'SUMMARY' ? entry.parentElement.parentElement : entry.parentElement;
    for (const other of list.querySelectorAll(':scope > details[open]')) {
      if (other === entry.parentElement) continue;
      if (other.contains(doc.activeElement)) entry.focus();
      close(other);
    }
    if (entry.tagName === 'SUMMARY' && !entry.parentElement.open && heading(entry.parentElement)?.getAttribute('aria-disabled') !== 'true') {
      hoverOpened.add(entry.parentElement);
      entry.parentElement.open = true;
    }
  }
  // The highlight is the focus: the pointer moves it as the keys do (off a
  // disabled entry, onto its list).
  function follow(entry) {
    const usableEntry = !entry.disabled && entry.getAttribute('aria-disabled') !== 'true';
    const target = usableEntry ? entry : entry.closest('.commands');
    if (target && doc.activeElement !== target) target.focus({ preventScroll: true });
  }
  bar.addEventListener('pointerover', (event) => {
    const entry = event.target?.closest?.('summary, .commands > button');
    if (!entry || !bar.contains(entry)) return;
    if (entry.closest('.commands')) follow(entry);
    if (entry.tagName === 'SUMMARY' && topHeadings().includes(entry.parentElement)) {
      const open = openTop() ?? (more.open ? more : null);
      if (open && open !== entry.parentElement && heading(entry.parentElement)?.getAttribute('aria-disabled') !== 'true') {
        for (const other of bar.querySelectorAll('details[open]')) other.open = false;
        entry.parentElement.open = true;
      }
      return;
    }
    if (resting === entry) return;
    cancelRest();
    resting = entry;
    restTimer = win.setTimeout(() => {
      restTimer = null;
      rest(entry);
    }, 225);
  });
  // A click on a submenu heading keeps open what hover opened; a disabled
  // heading does nothing.
  bar.addEventListener('click', (event) => {
    const summary = event.target?.closest?.('summary');
    if (!summary || !bar.contains(summary)) return;
    if (summary.getAttribute('aria-disabled') === 'true') {
      event.preventDefault();
      return;
    }
    const menu = summary.parentElement;
    if (menu.open && hoverOpened.has(menu)) {
      event.preventDefault();
      hoverOpened.delete(menu);
    }
  });

  // What does not fit goes into "More", in order, from the last menu back.
  function outer(element) {
    const style = win.getComputedStyle(element);
    return element.getBoundingClientRect().width + parseFloat(style.marginLeft) + parseFloat(style.marginRight);
  }
  function layout() {
    const all = menus();
    const style = win.getComputedStyle(bar);
    const space = bar.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const gap = parseFloat(style.columnGap) || 0;
    const corner = [...bar.children].filter((child) => child !== more && !all.includes(child) && !child.hidden && child.tagName !== 'SCRIPT');
    const reserved = corner.filter((child) => parseFloat(win.getComputedStyle(child).flexGrow) === 0).reduce((sum, child) => sum + outer(child), 0);
    // A menu out of the bar is measured as it would stand there: a hidden
    // copy put in the bar for the time of the reading.
    const standingWidth = (menu) => {
      const probe = menu.cloneNode(true);
      probe.removeAttribute('id');
      probe.classList.add('menu-probe');
      probe.hidden = false;
      probe.open = false;
      probe.style.position = 'absolute';
      probe.style.visibility = 'hidden';
      bar.append(probe);
      const width = outer(probe);
      probe.remove();
      return width;
    };
    const widths = all.map((menu) => (inBar(menu) ? outer(menu) : standingWidth(menu)));
    const moreWidth = more.hidden ? standingWidth(more) : outer(more);
    const need = (count, withMore) =>
      reserved + widths.slice(0, count).reduce((sum, width) => sum + width, 0) + (withMore ? moreWidth : 0) + gap * Math.max(0, corner.length + count + (withMore ? 1 : 0) - 1);
    // Where the page draws the title bar, the window keeps room for the
    // first menu, "More" and the bar's own controls.
    if (minimum) {
      const least = Math.ceil(need(Math.min(1, all.length), true) + win.innerWidth - space);
      if (least !== leastSent) {
        leastSent = least;
        minimum(least);
      }
    }
    const count = menusThatFit(need, all.length, space);
    const staying = all.slice(0, count);
    const moving = all.slice(count);
    const already = staying.every(inBar) && moving.every((menu) => menu.parentElement === moreList) && [...moreList.children].every((child, i) => child === moving[i]);
    if (already) return;
    closeAll();
    for (const menu of staying) if (!inBar(menu)) bar.insertBefore(menu, more);
    // Keep the bar's order: each staying menu after the one before it.
    for (let i = 1; i < staying.length; i++) if (staying[i - 1].nextElementSibling !== staying[i]) staying[i - 1].after(staying[i]);
    moreList.replaceChildren(...moving);
    more.hidden = moving.length === 0;
  }

  // To assistive technology every list is a menu of items and submenus,
  // whatever built its entries and whenever; an entry with a check mark is a
  // check item unless it says it is a radio.
  function giveRoles() {
    // Where the bar is also the window's title bar it holds other controls.
    const role = doc.documentElement.classList.contains('windows-frame') ? null : 'menubar';
    if (bar.getAttribute('role') !== role) {
      if (role) bar.setAttribute('role', role);
      else bar.removeAttribute('role');
    }
    for (const menu of bar.querySelectorAll(':scope > details')) {
      if (menu.getAttribute('role') !== 'none') menu.setAttribute('role', 'none');
      const title = heading(menu);
      if (title && title.getAttribute('role') !== 'menuitem') {
        title.setAttribute('role', 'menuitem');
        title.setAttribute('aria-haspopup', 'menu');
        title.setAttribute('aria-expanded', String(menu.open));
      }
    }
    for (const list of bar.querySelectorAll('.commands')) {
      if (list.getAttribute('role') !== 'menu') list.setAttribute('role', 'menu');
      if (!list.hasAttribute('tabindex')) list.tabIndex = -1;
    }
    for (const entry of bar.querySelectorAll('.commands > button')) {
      const role = entry.getAttribute('role');
      if (role === 'menuitemcheckbox' || role === 'menuitemradio') continue;
      const wanted = entry.hasAttribute('aria-checked') ? 'menuitemcheckbox' : 'menuitem';
      if (role !== wanted) entry.setAttribute('role', wanted);
    }
    for (const menu of bar.querySelectorAll('.commands > details')) {
      menu.setAttribute('role', 'none');
      const title = heading(menu);
      title?.setAttribute('role', 'menuitem');
      title?.setAttribute('aria-haspopup', 'menu');
      title?.setAttribute('aria-expanded', String(menu.open));
    }
  }
  giveRoles();
  new win.MutationObserver(giveRoles).observe(bar, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-checked'] });

  giveLetters();
  // Access keys are underlined while the keys hold the bar, as highlights
  // over the labels' text: the labels keep the nodes other code reads and
  // writes.
  function markLetters() {
    const highlights = win.CSS?.highlights;
    if (!highlights || typeof win.Highlight !== 'function') return;
    if (!keyboardMode()) {
      highlights.delete('menu-mnemonic');
      return;
    }
    const ranges = menus().map((menu) => mnemonicRange(doc, heading(menu), letterOf(menu)));
    for (const entry of bar.querySelectorAll('[data-menu-mnemonic]')) {
      const target = entry.tagName === 'DETAILS' ? heading(entry) : entry;
      ranges.push(mnemonicRange(doc, target, entry.dataset.menuMnemonic));
    }
    highlights.set('menu-mnemonic', new win.Highlight(...ranges.filter(Boolean)));
  }
  new win.MutationObserver(markLetters).observe(bar, { attributes: true, attributeFilter: ['class'] });
  bar.addEventListener('toggle', () => keyboardMode() && markLetters(), true);
  if (measure) {
    const observer = new win.ResizeObserver(() => layout());
    observer.observe(bar);
    for (const child of bar.children) observer.observe(child);
    new win.MutationObserver(() => layout()).observe(bar, { attributes: true, attributeFilter: ['hidden'], subtree: true });
    // Menus built after the bar was installed join it.
    // (The measuring copies that come and go are no change.)
    const real = (node) => node.nodeType === 1 && !node.classList.contains('menu-probe');
    new win.MutationObserver((changes) => {
      const added = changes.flatMap((change) => [...change.addedNodes]).filter(real);
      const removed = changes.flatMap((change) => [...change.removedNodes]).filter(real);
      if (!added.length && !removed.length) return;
      for (const node of added) observer.observe(node);
      giveLetters();
      if (more.nextElementSibling) bar.append(more);
      layout();
    }).observe(bar, { childList: true });
  }

  return {
    openMnemonic,
    toggleKeyboardMenu: toggle,
    active: () => keyboardMode() || Boolean(openTop()) || more.open,
    altUsed: () => {
      armed = false;
    },
    menuMnemonicKeys: () => (usable() ? [...new Set(menus().map(letterOf).filter(Boolean))] : []),
    layout,
  };
}

export function createFrame(win, { call, tr = (t) => t, shortcut = () => '', popup = () => win.kesmoPopupMenu, keys = () => win.kesmoKeys, status = () => {} }) {
  const doc = win.document;
  let documentLabel = null;
  let signature = null;
  let items = [];
  let request = 0;
  let refreshTimer = 0;
  const send = (label, action, command) =>
    call('document_tab_action', command ? { label, action, command } : { label, action }).catch((error) => status(tr(String(error))));

  const bar = () => doc.querySelector('.document-tabs');
  const inPane = () => doc.body?.classList.contains('pane') || doc.body?.classList.contains('native-workspace-pane');
  const modal = () => Boolean(doc.querySelector('dialog[open]:modal'));
  const canSwitchTabs = () => Boolean(bar() && documentLabel && !inPane() && !modal());

  function show(list) {
    const current = list.find((item) => item.current);
    if (!current) return;
    items = list;
    win.kesmoDocumentCanSave?.(Boolean(current.modified || current.save_as_required));
    doc.title = windowTitle(current);
    const host = bar();
    const groups = list.map((item) => {
      const group = doc.createElement('div');
      group.className = 'document-tab';
      group.dataset.tabLabel = item.label;
      const tab = doc.createElement('button');
      tab.type = 'button';
      tab.setAttribute('role', 'tab');
      tab.setAttribute('aria-selected', String(item === current));
      if (item === current) tab.id = 'project';
      tab.textContent = tabText(item);
      tab.title = item.filename;
      tab.addEventListener('click', () => {
        if (item !== current) send(item.label, 'activate');
      });
      const close = iconButton(doc, { icon: 'close-tab', label: `${tr('Close')} ${item.filename}`, className: 'tab-close' });
      // A tab row holds tabs only: the keyboard closes a document through
      // File > Close and the tab's own menu.
      close.tabIndex = -1;
      close.setAttribute('aria-hidden', 'true');
      close.addEventListener('click', () => send(item.label, 'close'));
      group.append(tab, close);
      group.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        popup()?.open(tabMenuRows(item, list.length, { tr, shortcut, send }), { x: event.clientX, y: event.clientY });
      });
      return group;
    });
    host.replaceChildren(...groups);
    doc.getElementById('project')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    win.dispatchEvent(new win.CustomEvent('kesmo-tabs'));
  }

  function refreshTabs() {
    if (!documentLabel || !bar()) return;
    win.clearTimeout(refreshTimer);
    refreshTimer = win.setTimeout(() => {
      const mine = ++request;
      call('document_tabs', {}).then(
        (list) => {
          if (mine === request && Array.isArray(list)) show(list);
        },
        () => {},
      );
    }, 50);
  }

  const switcher = tabSwitcher({
    tabs: () => ({ labels: items.map((item) => item.label), current: items.find((item) => item.current)?.label ?? null }),
    own: () => documentLabel,
    activate: (label, action) => send(label, action),
    mark: (label) => {
      for (const group of doc.querySelectorAll('[data-tab-preview]')) group.removeAttribute('data-tab-preview');
      if (label) doc.querySelector(`[data-tab-label="${CSS.escape(label)}"]`)?.setAttribute('data-tab-preview', '');
    },
    now: () => win.performance.now(),
    setTimer: (run, ms) => win.setTimeout(run, ms),
    clearTimer: (id) => win.clearTimeout(id),
  });

  function documentTabKey(key) {
    return switcher.step(key, canSwitchTabs());
  }

  function listen(event) {
    const helpers = keys();
    if (!helpers || event.defaultPrevented) return;
    const key = helpers.documentTabKey(event);
    if (!key) return;
    if (documentTabKey(key)) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  }
  win.addEventListener('keydown', listen, true);
  win.addEventListener('keyup', listen, true);
  win.addEventListener('blur', () => switcher.reset());
  win.addEventListener('focus', refreshTabs);
  doc.addEventListener('contextmenu', (event) => {
    if (event.target?.closest?.('.document-tab-bar')) event.preventDefault();
  });

  return {
    refreshTabs,
    canSwitchTabs,
    documentTabKey,
    stepTab(step) {
      const labels = items.map((item) => item.label);
      const index = items.findIndex((item) => item.current);
      if (labels.length > 1 && index >= 0) send(labels[(index + step + labels.length) % labels.length], 'activate');
    },
    document(state) {
      if (!String(state?.label ?? '').startsWith('editor-')) return;
      documentLabel = state.label;
      const next = JSON.stringify([state.filename, state.canvas_revision, state.undo_name, state.redo_name]);
      if (next !== signature) {
        signature = next;
        refreshTabs();
      }
    },
  };
}

// The first occurrence of `letter` in the label's text (not its shortcut),
// as a range; null when the label has none.
export function mnemonicRange(doc, element, letter) {
  if (!element || !letter) return null;
  const walker = doc.createTreeWalker(element, 4);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement?.closest('.shortcut')) continue;
    const at = node.textContent.toLowerCase().indexOf(letter.toLowerCase());
    if (at < 0) continue;
    const range = doc.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + letter.length);
    return range;
  }
  return null;
}

// The first text node holding the letter gets its first occurrence marked;
// a Japanese label without it gets "(X)" after its text.
export function underlineMnemonic(doc, element, letter, japanese = false) {
  if (!letter || element.querySelector('.menu-mnemonic')) return;
  if (!element.hasAttribute('aria-label')) element.setAttribute('aria-label', element.textContent.trim());
  const walker = doc.createTreeWalker(element, 4);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement?.classList.contains('shortcut')) continue;
    const at = node.textContent.toLowerCase().indexOf(letter.toLowerCase());
    if (at < 0) continue;
    const mark = doc.createElement('span');
    mark.className = 'menu-mnemonic';
    const rest = node.splitText(at);
    rest.splitText(letter.length);
    rest.replaceWith(mark);
    mark.append(rest);
    return;
  }
  if (japanese) {
    const first = [...element.childNodes].find((node) => node.nodeType === 3 && node.textContent.trim());
    if (first) first.textContent = `${first.textContent.trim()}(${letter.toUpperCase()})`;
  }
}

// The window's own title bar, where the system draws none: the window icon,
// the title area (drag, double-click zoom, its own menu) and the minimize,
// zoom and close buttons. `call` is the native door.
export function installWindowsFrame(win, bar, { call, tr = (text) => text, popup = () => win.kesmoPopupMenu, label = '' }) {
  const doc = win.document;
  doc.documentElement.classList.add('windows-frame');
  const image = (name) => {
    const icon = doc.createElement('img');
    icon.alt = '';
    icon.draggable = false;
    icon.src = `/shared/icons/${name}.png`;
    icon.srcset = `/shared/icons/${name}@2x.png 2x`;
    return icon;
  };
  const windowIcon = image('frame-icon');
  windowIcon.className = 'frame-icon';
  bar.prepend(windowIcon);
  const title = doc.createElement('div');
  title.className = 'frame-title';
  title.textContent = doc.title;
  new win.MutationObserver(() => {
    title.textContent = doc.title;
  }).observe(doc.head ?? doc.documentElement, { subtree: true, childList: true, characterData: true });
  const buttons = {};
  for (const [action, text, icon] of [['minimize', 'Minimize', 'frame-minimize'], ['zoom', 'Maximize', 'frame-maximize'], ['close', 'Close', 'frame-close']]) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'frame-button';
    button.dataset.frameAction = action;
    button.title = tr(text);
    button.append(image(icon));
    buttons[action] = button;
  }
  bar.append(title, buttons.minimize, buttons.zoom, buttons.close);

  let maximized = false;
  function showState(answer) {
    if (typeof answer !== 'boolean') return;
    maximized = answer;
    const zoom = buttons.zoom;
    zoom.dataset.state = maximized ? 'restore' : 'maximize';
    zoom.title = tr(maximized ? 'Restore Down' : 'Maximize');
    zoom.querySelector('img').src = `/shared/icons/frame-${maximized ? 'restore' : 'maximize'}.png`;
    zoom.querySelector('img').srcset = `/shared/icons/frame-${maximized ? 'restore' : 'maximize'}@2x.png 2x`;
  }
  const frame = (action) => call('window_frame', { action }).then(showState, () => {});
  buttons.minimize.addEventListener('click', () => frame('minimize'));
  buttons.zoom.addEventListener('click', () => frame('zoom'));
  buttons.close.addEventListener('click', () => call('quit_application', {}).catch(() => {}));
  title.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    frame(event.detail === 2 ? 'zoom' : 'drag');
  });
  title.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    const press = (action) => () => buttons[action].click();
    popup()?.open(
      [
        { label: tr('Restore'), run: press('zoom'), disabled: !maximized },
        { label: tr('Minimize'), run: press('minimize'), disabled: false },
        { label: tr('Maximize'), run: press('zoom'), disabled: maximized },
        { label: tr('Close'), run: press('close'), disabled: false },
      ],
      { x: event.clientX, y: event.clientY },
      { focus: null },
    );
  });
  win.addEventListener('resize', () => frame('state'));
  frame('state');

  // The zoom button's box, for a host that lays a snap-layout area over it.
  let sentBox = null;
  let pending = false;
  function sendBox() {
    pending = false;
    const box = buttons.zoom.getBoundingClientRect();
    const args = box.width > 0 ? { action: 'maximize-button', x: box.x, y: box.y, width: box.width, height: box.height, ratio: win.devicePixelRatio } : { action: 'maximize-button' };
    const text = JSON.stringify(args);
    if (sentBox === null && !args.width) return;
    if (text === sentBox) return;
    sentBox = text;
    call('window_frame', args).catch(() => {});
  }
  const schedule = () => {
    if (pending) return;
    pending = true;
    win.requestAnimationFrame(sendBox);
  };
  if (!label.startsWith('workspace-') && !label.startsWith('timeline-')) {
    const observer = new win.ResizeObserver(schedule);
    observer.observe(bar);
    observer.observe(buttons.zoom);
    win.addEventListener('resize', schedule);
    win.matchMedia?.(`(resolution: ${win.devicePixelRatio}dppx)`)?.addEventListener?.('change', schedule);
  }
  return {
    buttons,
    maximizeHover(on) {
      buttons.zoom.classList.toggle('snap-hover', Boolean(on));
    },
  };
}

if (typeof window !== 'undefined' && window.document && !window.kesmoFrame) {
  const { invoke, label: windowLabel } = await import('./native.js');
  const frame = createFrame(window, {
    call: invoke,
    tr: (text) => window.kesmoInterface?.tr?.(text) ?? text,
    shortcut: (id) => {
      const commands = window.kesmoCommands;
      const row = commands?.rows.find((entry) => entry.id === id);
      return row ? (window.kesmoKeys?.display(commands.shortcut(row)) ?? '') : '';
    },
    status: (text) => {
      const line = document.getElementById('status') ?? document.querySelector('.status[role=status]');
      if (line) {
        line.textContent = text;
        line.hidden = false;
      }
    },
  });
  const menuBar = document.querySelector('.menu-bar');
  const macos = () => Boolean(window.kesmoInterface?.current?.macos);
  if (menuBar && !macos()) {
    const bar = createMenuBar(window, menuBar, {
      language: () => window.kesmoInterface?.current?.language ?? 'en',
      tr: (text) => window.kesmoInterface?.tr?.(text) ?? text,
      minimum: (width) => {
        if (window.kesmoInterface?.current?.windows) window.kesmoInterface.minimumSize?.('menu', width, 0);
      },
    });
    Object.assign(frame, {
      openMnemonic: bar.openMnemonic,
      toggleKeyboardMenu: bar.toggleKeyboardMenu,
      shortcutUsed: bar.altUsed,
      menuMnemonicKeys: bar.menuMnemonicKeys,
    });
    // The command table leaves keys to the bar while it is in use; the
    // table may come after the frame (it waits for its own data).
    const lend = () => {
      window.kesmoCommands.parts.menuBar = bar;
    };
    if (window.kesmoCommands) lend();
    else window.addEventListener('kesmo-commands', lend, { once: true });
    // Where the system draws no title bar, the page does, once it knows.
    (window.kesmoInterface?.ready ?? Promise.resolve()).then(() => {
      const current = window.kesmoInterface?.current ?? {};
      if (!current.windows) return;
      const drawn = installWindowsFrame(window, menuBar, {
        call: invoke,
        tr: (text) => window.kesmoInterface?.tr?.(text) ?? text,
        label: windowLabel ?? '',
      });
      frame.maximizeHover = drawn.maximizeHover;
      const japanese = String(current.language ?? '').startsWith('ja');
      const { top } = mnemonics(current.language);
      // Menus the page builds later get their marks too.
      const underline = () => {
        topMenuIds.forEach((id, index) => {
          const summary = document.querySelector(`#${id} > summary`);
          if (summary) underlineMnemonic(document, summary, top[index], japanese);
        });
        for (const entry of menuBar.querySelectorAll('[data-menu-mnemonic]')) {
          const target = entry.tagName === 'DETAILS' ? entry.querySelector(':scope > summary') : entry;
          if (target) underlineMnemonic(document, target, entry.dataset.menuMnemonic, japanese);
        }
      };
      new MutationObserver(underline).observe(menuBar, { childList: true });
      underline();
    });
  } else if (menuBar) menuBar.classList.add('native-menubar');
  window.kesmoFrame = frame;
}
