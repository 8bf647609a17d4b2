// While a text is edited on the stage, the Edit menu and the toolbar's edit
// buttons act on that text: their choices go to the stage as text actions,
// and the stage, which may not read the system clipboard by itself, asks
// this page for it. The page reads the clipboard only for the text being
// edited when it asked: an answer that arrives after editing ended, or for
// another stage, is refused.

// [command id, text action, label]
const ROWS = [
  ['cut-elements', 'cut', 'Cut'],
  ['copy-elements', 'copy', 'Copy'],
  ['paste-elements', 'paste', 'Paste'],
  ['text-paste-plain', 'plain', 'Paste as Plain Text'],
  ['delete-elements', 'delete', 'Delete'],
  ['select-all', 'selectAll', 'Select All'],
  ['undo', 'undo', 'Undo'],
  ['redo', 'redo', 'Redo'],
];
const ACTION = new Map(ROWS.map(([id, action]) => [id, action]));
const LABEL = new Map(ROWS.map(([id, , label]) => [id, label]));
const ID_OF = new Map(ROWS.map(([id, action]) => [action, id]));
// The rows that stand in for the Edit menu's own while text is edited.
const TWINNED = ROWS.map(([id]) => id).filter((id) => !['text-paste-plain', 'undo', 'redo'].includes(id));
const READS = new Set(['available', 'paste', 'plain']);
const ENDED = 'Text editing ended';
const NO_CLIPBOARD = 'Clipboard access is unavailable';

const blankState = () => ({ selected: false, undo: false, redo: false });

// The clipboard as the browser gives it. "available" is unknown (null)
// unless reading was allowed before: opening a menu must not ask the user.
export async function readBrowserClipboard(nav, action) {
  const clipboard = nav?.clipboard;
  if (!clipboard) throw new Error(NO_CLIPBOARD);
  if (action === 'available') {
    let permission = null;
    try {
      permission = (await nav.permissions?.query({ name: 'clipboard-read' }))?.state ?? null;
    } catch {
      permission = null;
    }
    if (permission !== 'granted') return null;
    return (await clipboard.readText()) !== '';
  }
  if (action === 'paste' && typeof clipboard.read === 'function') {
    for (const item of await clipboard.read()) {
      if (item.types.includes('text/html')) return { html: true, value: await (await item.getType('text/html')).text() };
    }
  }
  return { html: false, value: (await clipboard.readText()) ?? '' };
}

// `page`: {post(message) to the stage, port() the stage's current port,
// call(name, args) a native command, mac() whether the clipboard is read
// natively, tr(text, domain), changed() after the menu's text rows changed,
// refresh() after editing started or ended}.
export function createTextClipboard(doc, page) {
  const win = doc.defaultView;
  const tr = (text, domain) => page.tr?.(text, domain) ?? text;
  let editing = false;
  let state = blankState();
  let available = null;
  let revision = 0;

  const menuEntries = (id) => [...doc.querySelectorAll(`#edit-menu [data-command="${id}"]:not([data-text-action])`)];
  const twins = (id) => [...doc.querySelectorAll(`#edit-menu [data-text-action="${ACTION.get(id)}"]`)];

  function menuState(id) {
    if (!editing || !ACTION.has(id)) return null;
    const action = ACTION.get(id);
    let enabled = true;
    if (action === 'cut' || action === 'copy' || action === 'delete') enabled = state.selected;
    else if (action === 'paste' || action === 'plain') enabled = available !== false;
    else if (action === 'undo' || action === 'redo') enabled = state[action];
    return { enabled: Boolean(enabled), label: tr(LABEL.get(id), 'text_toolbar') };
  }

  function setLabel(control, text) {
    const node = [...control.childNodes].find((child) => child.nodeType === 3);
    if (node) node.textContent = text;
    else control.prepend(text);
  }

  // The menu and toolbars show what applies: the twins and the text's
  // undo while text is edited, the page's own controls otherwise.
  function refresh() {
    for (const id of TWINNED) {
      for (const control of menuEntries(id)) control.hidden = editing;
      for (const twin of twins(id)) {
        twin.hidden = !editing;
        const shown = menuState(id);
        if (shown) {
          setLabel(twin, shown.label);
          twin.disabled = !shown.enabled;
        }
      }
    }
    for (const id of ['undo', 'redo']) {
      const button = doc.querySelector(`.toolbar [data-command="${id}"]`);
      if (button) button.hidden = editing;
      const history = doc.getElementById(`${id}-history`);
      if (history) history.hidden = editing;
      const shown = menuState(id);
      if (!shown) continue;
      for (const entry of menuEntries(id)) {
        setLabel(entry, shown.label);
        entry.disabled = !shown.enabled;
      }
    }
    const afterRedo = doc.getElementById('redo-history')?.nextElementSibling;
    if (afterRedo?.classList.contains('toolbar-divider')) afterRedo.hidden = editing;
    for (const plain of menuEntries('text-paste-plain')) {
      plain.hidden = !editing;
      plain.disabled = editing && available === false;
    }
    for (const entry of menuEntries('paste-animation')) entry.hidden = editing;
    page.changed?.();
  }

  // The browser's clipboard, unless the native side reads it (macOS). A
  // web view that refuses a read outside the user's own key press
  // (WebKitGTK does, and the stage asks after one) leaves it to the
  // native side too.
  async function read(action) {
    if (page.mac?.()) return page.call('read_text_clipboard', { action });
    try {
      return await readBrowserClipboard(win.navigator, action);
    } catch (error) {
      if (error?.name !== 'NotAllowedError') throw error;
      return page.call('read_text_clipboard', { action });
    }
  }

  function dialogInTheWay() {
    if (doc.querySelector('dialog[open]:modal')) return true;
    return [...doc.querySelectorAll('dialog[open]')].some((dialog) => dialog.contains(doc.activeElement));
  }

  // Where a text action may come from: the page itself, the stage, the
  // Edit menu or a toolbar, never a field of a pane.
  function focusAllows() {
    const active = doc.activeElement;
    return !active || active === doc.body || active.id === 'canvas-frame' || Boolean(active.closest?.('#edit-menu, .toolbar'));
  }

  function command(id) {
    const action = ACTION.get(id);
    if (!editing || !action || dialogInTheWay() || !page.port() || !focusAllows()) return false;
    if (menuState(id).enabled) page.post({ textAction: action });
    return true;
  }

  function setEditing(value) {
    const next = value === true;
    if (next !== editing) {
      revision += 1;
      state = blankState();
    }
    editing = next;
    available = null;
    refresh();
    page.refresh?.();
  }

  function setState(next) {
    if (!next || typeof next !== 'object') return;
    state = {
      selected: next.selected === true,
      undo: next.undo === true,
      redo: next.redo === true,
      ...(Array.isArray(next.formats) ? { formats: next.formats.filter((name) => typeof name === 'string') } : {}),
    };
    if (editing) refresh();
  }

  async function reply(source, request) {
    const { token, action } = request && typeof request === 'object' ? request : {};
    if (!READS.has(action) || !source || source !== page.port()) return;
    const answer = (body) => source.postMessage({ textClipboardReply: { token, ...body } });
    if (!editing) return answer({ error: tr(ENDED) });
    const asked = revision;
    let result;
    let failure = null;
    try {
      result = await read(action);
    } catch (error) {
      failure = String(error?.message ?? error);
    }
    if (source !== page.port() || !editing || revision !== asked) return answer({ error: tr(ENDED) });
    answer(failure === null ? { result: result ?? null } : { error: tr(failure) });
  }

  // The Edit menu's own rows get their twins once the menu bar is built.
  function start() {
    for (const id of TWINNED) {
      for (const control of menuEntries(id)) {
        if (control.nextElementSibling?.dataset.textAction === ACTION.get(id)) continue;
        const twin = doc.createElement('button');
        twin.type = 'button';
        twin.dataset.textAction = ACTION.get(id);
        twin.dataset.command = id;
        twin.textContent = tr(LABEL.get(id), 'text_toolbar');
        twin.hidden = true;
        control.after(twin);
      }
    }
    refresh();
  }

  const editRow = (target) => target?.closest?.('#edit-menu .commands button, .toolbar button');
  const rowId = (row) => (row.dataset.textAction ? ID_OF.get(row.dataset.textAction) : row.dataset.command ?? row.dataset.structure ?? row.id);

  // A press on a row leaves the focus, and the stage's text selection, where
  // they are; the click then goes to the text.
  doc.addEventListener('mousedown', (event) => {
    if (editing && event.button === 0 && editRow(event.target)) event.preventDefault();
  }, true);
  doc.addEventListener('click', (event) => {
    if (!editing) return;
    const row = editRow(event.target);
    if (!row || !command(rowId(row))) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    win.kesmoPopupMenu?.dismiss?.();
    for (const menu of doc.querySelectorAll('.menu-bar details[open]')) menu.open = false;
  }, true);
  // Opening the Edit menu asks again whether there is text to paste.
  doc.addEventListener('toggle', (event) => {
    if (event.target?.id !== 'edit-menu' || !event.target.open || !editing) return;
    const asked = revision;
    read('available').then((value) => {
      if (asked !== revision || !editing) return;
      available = value === true || value === false ? value : null;
      refresh();
    }, () => {});
  }, true);

  return {
    setEditing,
    setState,
    command,
    menuState,
    reply,
    formatChecked: (name) => editing && Array.isArray(state.formats) && state.formats.includes(name),
    start,
    get editing() {
      return editing;
    },
  };
}
