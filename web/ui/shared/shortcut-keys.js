// One notation for key presses ("Ctrl+Shift+Z"), matching of presses against
// shortcut tables, which keys a text field keeps, and the removal of the web
// view's own browser keys and context menu. `keys(mac)` builds the helpers
// for one platform; inside a page, loading the module publishes
// window.kesmoKeys and installs the suppression.

const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Process', 'Unidentified']);
const characterNames = {
  ' ': 'Space', ',': 'Comma', '+': 'Plus', '-': 'Minus', '=': 'Equal', '.': 'Period', ';': 'Semicolon',
};
const optionNames = {
  Semicolon: 'Semicolon', Comma: 'Comma', Period: 'Period', Minus: 'Minus', Equal: 'Equal', Slash: '/',
  Quote: "'", BracketLeft: '[', BracketRight: ']', Backslash: '\\', Backquote: '`',
};
const shownAsCharacter = { Comma: ',', Period: '.', Semicolon: ';', Equal: '=', Minus: '-', Plus: '+' };
const macSymbols = {
  Ctrl: '⌃', Alt: '⌥', Shift: '⇧', Meta: '⌘', Backspace: '⌫', Enter: '↩',
  ArrowLeft: '←', ArrowRight: '→', ArrowUp: '↑', ArrowDown: '↓',
};
const otherNames = { Escape: 'Esc', Delete: 'Del', ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down' };
const modifierOrder = ['Ctrl', 'Alt', 'Shift', 'Meta'];
const ariaNames = { Ctrl: 'Control', Comma: ',', Period: '.', Semicolon: ';', Equal: '=', Minus: '-' };

// A menu entry's key: the text shown at its right (hidden from assistive
// technology, which reads the entry's aria-keyshortcuts instead).
export function showShortcut(element, shown, spoken = '') {
  let span = element.querySelector(':scope > span.shortcut');
  if (!span && shown) {
    span = element.ownerDocument.createElement('span');
    span.className = 'shortcut';
    span.setAttribute('aria-hidden', 'true');
    element.append(span);
  }
  if (span) span.textContent = shown;
  if (shown && spoken) element.setAttribute('aria-keyshortcuts', spoken);
  else element.removeAttribute('aria-keyshortcuts');
}

export function isMacPlatform(platform) {
  return /mac/i.test(String(platform ?? ''));
}

function modifiersOf(event, shift = event.shiftKey) {
  const parts = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (shift) parts.push('Shift');
  if (event.metaKey) parts.push('Meta');
  return parts;
}

function named(key) {
  return characterNames[key] ?? key;
}

function isElement(node) {
  return Boolean(node && node.nodeType === 1);
}

// Whether an input method is composing text with the key.
export const composing = (event) => Boolean(event.isComposing) || event.keyCode === 229;

export function keys(mac) {
  const command = (event) => (mac ? event.metaKey : event.ctrlKey);

  function keyName(event) {
    const { key, code = '' } = event;
    if (!key || modifierKeys.has(key) || composing(event)) return '';
    if (key === 'Dead') {
      if (mac && event.altKey && /^Key[A-Z]$/.test(code)) return code.slice(3);
      return '';
    }
    if (/^Key[A-Z]$/.test(code) && key.length === 1 && !/^[a-z]$/i.test(key)) return code.slice(3);
    if (mac && event.altKey) {
      const codeName = optionNames[code];
      if (codeName) return codeName;
      if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    }
    if (event.shiftKey && /^Digit[0-9]$/.test(code)) return code.slice(5);
    if (code === 'Period' && key === '>') return 'Period';
    if (key.length === 1) return named(key.toUpperCase());
    return key;
  }

  function stroke(event) {
    const name = keyName(event);
    return name ? [...modifiersOf(event), name].join('+') : '';
  }

  function strokes(event) {
    const first = stroke(event);
    if (!first) return [];
    const list = [first];
    const { key } = event;
    if (event.shiftKey && key.length === 1 && !/[\p{L}\p{N}\s]/u.test(key) && !(mac && event.altKey)) {
      const second = [...modifiersOf(event, false), named(key.toUpperCase())].join('+');
      if (second !== first) list.push(second);
    }
    return list;
  }

  function binding(map, event) {
    const has = map instanceof Map ? (k) => map.has(k) : (k) => Object.hasOwn(map, k);
    const get = map instanceof Map ? (k) => map.get(k) : (k) => map[k];
    for (const candidate of strokes(event)) if (has(candidate)) return get(candidate);
    return undefined;
  }

  function display(text) {
    if (!text) return '';
    const parts = String(text).split('+');
    // A trailing "+" names the Plus key itself.
    if (parts.at(-1) === '' && parts.length > 1) parts.splice(-2, 2, 'Plus');
    const shown = parts.map((part) => {
      if (shownAsCharacter[part]) return shownAsCharacter[part];
      if (mac) return macSymbols[part] ?? part;
      return otherNames[part] ?? part;
    });
    return shown.join(mac ? '' : '+');
  }

  // The stroke as assistive technology reads it (aria-keyshortcuts): the
  // modifiers and keys by their KeyboardEvent names.
  function aria(text) {
    if (!text) return '';
    const parts = String(text).split('+');
    if (parts.at(-1) === '' && parts.length > 1) parts.splice(-2, 2, 'Plus');
    return parts.map((part) => ariaNames[part] ?? part).join('+');
  }

  function standard(text) {
    if (!text) return '';
    const parts = String(text).split('+');
    const key = parts.pop();
    const held = new Set(parts.map((part) => (part === 'Mod' ? (mac ? 'Meta' : 'Ctrl') : part)));
    return [...modifierOrder.filter((name) => held.has(name)), key].join('+');
  }

  function textTarget(node) {
    if (!isElement(node)) return false;
    const tag = node.tagName;
    if (tag === 'INPUT') return !node.readOnly && !['checkbox', 'range'].includes(node.type);
    if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (node.classList?.contains('select-listbox')) return true;
    return Boolean(node.isContentEditable);
  }

  function editsText(node) {
    if (!textTarget(node)) return false;
    if (node.tagName === 'SELECT' && !node.multiple && !(node.size > 1)) return false;
    if (node.tagName === 'INPUT' && node.type === 'radio') return false;
    if (node.classList?.contains('select-listbox')) return false;
    return true;
  }

  function listTarget(node) {
    if (!isElement(node)) return false;
    if (node.tagName === 'SELECT') return node.multiple || node.size > 1;
    return Boolean(node.closest?.('.select-listbox'));
  }

  function textKey(event) {
    if (composing(event)) return true;
    const { key } = event;
    const single = typeof key === 'string' && key.length === 1;
    if (mac) {
      if ((event.altKey || event.ctrlKey) && !event.metaKey) return true;
    } else if (event.ctrlKey && event.altKey && single) {
      return true;
    }
    const withCommand = command(event);
    if (!withCommand && !event.altKey) return !/^F\d+$/.test(key);
    if (event.altKey && (key === 'ArrowUp' || key === 'ArrowDown')) {
      const target = event.target;
      return isElement(target) && (target.tagName === 'SELECT' || Boolean(target.closest?.('.select-listbox')));
    }
    if (!withCommand || event.altKey) return false;
    const letter = single && /^[a-z]$/i.test(key) ? key.toUpperCase() : /^Key[A-Z]$/.test(event.code ?? '') ? event.code.slice(3) : '';
    if ('ACVXYZ'.includes(letter) && letter) return editsText(event.target);
    if (['ArrowLeft', 'ArrowRight', 'Home', 'End', 'Backspace', 'Delete', 'Insert'].includes(key)) return true;
    if (key === 'ArrowUp' || key === 'ArrowDown') {
      if (mac) return true;
      const target = event.target;
      return isElement(target) && (target.tagName === 'TEXTAREA' || Boolean(target.isContentEditable));
    }
    return false;
  }

  function deleteKey(event) {
    if (event.key === 'Delete') return true;
    return mac && event.key === 'Backspace' && !textTarget(event.target);
  }

  function documentTabKey(event) {
    if (composing(event) || event.altKey || event.metaKey) return '';
    if (event.key === 'Control') {
      if (event.type === 'keyup') return 'release';
      return event.type === 'keydown' && !event.repeat ? 'start' : '';
    }
    if (event.type !== 'keydown' || !event.ctrlKey) return '';
    if (event.key === 'Tab') return event.shiftKey ? 'previous' : 'next';
    if (event.key === 'Escape') return 'cancel';
    return '';
  }

  // One view's wheel zoom: steps of the event, positive zooms in.
  function wheelSteps() {
    let last = -Infinity;
    let direction = 0;
    let sum = 0;
    return (event) => {
      if (!mac) return event.deltaY < 0 ? 1 : -1;
      const delta = event.deltaMode === 1 ? event.deltaY * 40 : event.deltaY;
      if (delta === 0) return 0;
      const sign = Math.sign(delta);
      const now = event.timeStamp ?? 0;
      const fresh = now - last > 200 || sign !== direction;
      last = now;
      if (fresh) {
        direction = sign;
        sum = 0;
        return -sign;
      }
      sum += delta;
      const whole = Math.trunc(sum / 40);
      sum -= whole * 40;
      return -whole;
    };
  }

  function codeKeys(map) {
    if (!mac) return map;
    const copy = { ...map };
    for (const name of ['Ctrl-E', 'Ctrl-F', 'Ctrl-H', 'Ctrl-O', 'Ctrl-Y']) delete copy[name];
    return copy;
  }

  function cycleTab(event, stops) {
    event.preventDefault();
    if (!stops || stops.length === 0) return;
    const target = event.target;
    let index = stops.indexOf(target);
    if (index < 0) {
      // The first stop after the target in document order, else the end.
      const after = stops.findIndex((stop) => target?.compareDocumentPosition?.(stop) & 4);
      index = after < 0 ? stops.length : after;
      const next = event.shiftKey ? index - 1 : index;
      stops[(next + stops.length) % stops.length].focus();
      return;
    }
    const next = event.shiftKey ? index - 1 : index + 1;
    stops[(next + stops.length) % stops.length].focus();
  }

  // A browser key that the web view would act on.
  function browserKey(event) {
    if (['F3', 'F5', 'F7', 'F12'].includes(event.key)) return true;
    if (['BrowserBack', 'BrowserForward', 'BrowserRefresh', 'BrowserSearch', 'BrowserHome'].includes(event.key))
      return true;
    if (!mac) {
      if (event.altKey && ['ArrowLeft', 'ArrowRight', 'Home'].includes(event.key)) return true;
      const position = /^Key([A-Z])$/.exec(event.code ?? '')?.[1] ?? '';
      if (event.ctrlKey && !event.altKey && position) {
        if (event.shiftKey && 'CI'.includes(position)) return true;
        if ('FGJNOPRSU'.includes(position)) return true;
      }
    }
    return false;
  }

  function selectAllOutsideFields(event) {
    if (!strokes(event).includes(standard('Mod+A'))) return false;
    const target = event.target;
    return !editsText(target) && !listTarget(target);
  }

  function suppressed(event) {
    if (event.defaultPrevented || composing(event)) return false;
    return browserKey(event) || selectAllOutsideFields(event);
  }

  return {
    mac,
    composing,
    multiSelect: (event) => (mac ? event.metaKey : event.ctrlKey || event.metaKey),
    contextClick: (event) => mac && event.ctrlKey && event.button === 0 && !(event.type === 'click' && event.detail === 0),
    zoomWheel: (event) => (mac ? event.metaKey : event.ctrlKey),
    wheelSteps,
    codeKeys,
    cycleTab,
    stroke,
    strokes,
    binding,
    display,
    aria,
    standard,
    textTarget,
    editsText,
    textKey,
    deleteKey,
    listTarget,
    documentTabKey,
    suppressed,
  };
}

// The page's own listeners run first: these are added on the window in the
// bubbling phase, after everything the page put on its nodes.
export function installSuppression(win, helpers) {
  win.addEventListener('keydown', (event) => {
    if (helpers.suppressed(event)) event.preventDefault();
  });
  win.addEventListener('contextmenu', (event) => {
    const target = event.target;
    if (!(isElement(target) && helpers.editsText(target) && target.tagName !== 'SELECT')) event.preventDefault();
  });
  if (!helpers.mac) return;
  const steps = helpers.wheelSteps();
  win.addEventListener(
    'wheel',
    (event) => {
      const input = win.document.activeElement;
      if (!(input instanceof win.HTMLInputElement) || input.type !== 'number' || event.target !== input) return;
      if (event.ctrlKey || event.metaKey || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
      event.preventDefault();
      const count = steps(event);
      if (!count) return;
      const before = input.value;
      if (input.step === 'any') {
        let value = (Number(input.value) || 0) + count;
        if (input.min !== '') value = Math.max(Number(input.min), value);
        if (input.max !== '') value = Math.min(Number(input.max), value);
        input.value = String(value);
      } else if (count > 0) {
        input.stepUp(count);
      } else {
        input.stepDown(-count);
      }
      if (input.value !== before) {
        input.dispatchEvent(new win.Event('input', { bubbles: true }));
        input.dispatchEvent(new win.Event('change', { bubbles: true }));
      }
    },
    { passive: false },
  );
}

if (typeof window !== 'undefined' && window.document && !window.kesmoKeys) {
  window.kesmoKeys = keys(isMacPlatform(window.navigator.userAgentData?.platform ?? window.navigator.platform));
  installSuppression(window, window.kesmoKeys);
}
