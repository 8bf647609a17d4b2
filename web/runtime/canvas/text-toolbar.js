// Editing an element's text in place on the stage, and the toolbar over
// it. The rich-text editor runs inline (no frame of its own, nothing
// evaluated) on a surface laid over the element, whose own text is hidden
// meanwhile: redraws of the scene replace the element's nodes but never
// the surface, so typing survives them. A finished or flushed edit is sent
// as one text command; nothing is sent while the HTML and formats are as
// they were. The toolbar's buttons keep the focus in the text, so the
// selection they act on stays; its labels come from the page's
// translations, by their English text.

import { Combo } from './combo.js';
import { TEXT_ELEMENT, TEXT_KINDS, commandContext, textCommand, textFormatsOf } from './kscommon.js';
import { EDITING_ENDED, TextClipboard, UNSAFE_ELEMENTS, cleanHtml } from './text-clipboard.js';

// [format name, English label, face]; the face is drawn with CSS.
const FORMAT_BUTTONS = [
  ['bold', 'Bold', 'B'],
  ['italic', 'Italic', 'I'],
  ['underline', 'Underline', 'U'],
  ['strikethrough', 'Strikethrough', 'S'],
  ['superscript', 'Superscript', 'x²'],
  ['subscript', 'Subscript', 'x₂'],
];
const ALIGN_BUTTONS = [
  ['justifyleft', 'Align Left', '⯇'],
  ['justifycenter', 'Align Center', '≡'],
  ['justifyright', 'Align Right', '⯈'],
  ['justifyfull', 'Justify', '☰'],
];
const LIST_BUTTONS = [
  ['bullets', 'Bulleted List', '•'],
  ['numbers', 'Numbered List', '1.'],
];
const WEB_SAFE_FONTS = ['Arial', 'Arial Black', 'Comic Sans MS', 'Courier New', 'Georgia', 'Impact', 'Tahoma', 'Times New Roman', 'Trebuchet MS', 'Verdana'];
const FONT_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72, 96];

let systemFonts = null;
// The installed families, asked once per page.
function loadSystemFonts() {
  systemFonts ??= fetch('system-fonts.json', { cache: 'no-store' })
    .then((answer) => (answer.ok ? answer.json() : []))
    .then((list) => (Array.isArray(list) ? list.filter((f) => typeof f === 'string') : []))
    .catch(() => []);
  return systemFonts;
}

let symbols = null;
function loadSymbols() {
  symbols ??= fetch('text-toolbar-symbols.json')
    .then((answer) => (answer.ok ? answer.json() : []))
    .then((list) => (Array.isArray(list) ? list.filter((s) => typeof s === 'string') : []))
    .catch(() => []);
  return symbols;
}

export class TextToolbar {
  // `act(name, value)` runs a toolbar action on the edited text;
  // `localFonts` are the document's own families.
  constructor({ labels, act, localFonts }) {
    this.labels = labels ?? {};
    this.act = act;
    this.localFonts = localFonts ?? [];
    this.installed = [];
    this.node = document.createElement('div');
    this.node.className = 'text-toolbar';
    this.node.setAttribute('role', 'toolbar');
    this.popup = null;
    this.buttons = new Map();
    this.family = new Combo({ name: 'font-family', label: this.label('Font'), rows: () => this.fontRows(), choose: (row) => this.chooseFont(row), width: 130 });
    this.size = new Combo({ name: 'font-size', label: this.label('Font Size'), rows: FONT_SIZES.map((n) => ({ value: String(n) })), choose: (row) => row && this.act('fontSize', row.value), width: 36 });
    this.node.append(this.family.node, this.size.node, this.separator());
    for (const [name, label, face] of FORMAT_BUTTONS) this.node.appendChild(this.button(name, label, face, () => this.act('format', name)));
    this.node.appendChild(this.separator());
    this.node.appendChild(this.button('color', 'Text Color', 'A', (b) => this.act('color', b)));
    this.node.appendChild(this.button('highlight', 'Highlight Color', '▮', (b) => this.act('highlight', b)));
    this.node.appendChild(this.separator());
    for (const [name, label, face] of ALIGN_BUTTONS) this.node.appendChild(this.button(name, label, face, () => this.act('format', name)));
    for (const [name, label, face] of LIST_BUTTONS) this.node.appendChild(this.button(name, label, face, () => this.act('list', name)));
    this.node.appendChild(this.separator());
    this.node.appendChild(this.button('symbol', 'Insert Symbol', 'Ω', (b) => this.openSymbols(b)));
    this.node.appendChild(this.button('clear', 'Clear Formatting', 'T̸', () => this.act('clear')));
    this.node.appendChild(this.button('html', 'Edit HTML', '</>', () => this.act('html')));
    loadSystemFonts().then((list) => (this.installed = list));
  }

  label(text) {
    return typeof this.labels[text] === 'string' ? this.labels[text] : text;
  }

  separator() {
    const node = document.createElement('span');
    node.className = 'text-toolbar-rule';
    return node;
  }

  button(name, label, face, run) {
    const node = document.createElement('button');
    node.type = 'button';
    node.className = 'text-toolbar-button';
    node.dataset.name = name;
    node.title = this.label(label);
    node.setAttribute('aria-label', this.label(label));
    node.textContent = face;
    // The press must not take the focus from the text.
    node.addEventListener('pointerdown', (event) => event.preventDefault());
    node.addEventListener('click', () => run(node));
    this.buttons.set(name, node);
    return node;
  }

  fontRows() {
    const rows = [{ value: 'add-fonts', label: this.label('Add Fonts...'), action: 'googleFonts' }, { value: 'google-fonts', label: this.label('Google Fonts'), action: 'googleFonts' }];
    // The document's own fonts first, then the groups under their headings.
    const group = (heading, names) => {
      if (names.length === 0) return;
      if (heading) rows.push({ heading: true, label: heading });
      for (const name of names) rows.push({ value: name, font: `'${name.replace(/'/g, "\\'")}'` });
    };
    group(null, [...new Set(this.localFonts)]);
    group(this.label('Web Safe Fonts'), WEB_SAFE_FONTS);
    group(this.label('System Fonts'), this.installed);
    return rows;
  }

  chooseFont(row) {
    if (!row) return this.act('focus');
    if (row.action) return this.act(row.action);
    this.act('fontName', row.value);
  }

  async openSymbols(anchor) {
    if (this.popup) return this.closePopups();
    const list = await loadSymbols();
    const popup = document.createElement('div');
    popup.className = 'text-toolbar-popup symbols';
    for (const symbol of list) {
      const cell = document.createElement('button');
      cell.type = 'button';
      cell.className = 'text-symbol';
      cell.textContent = symbol;
      cell.addEventListener('pointerdown', (event) => event.preventDefault());
      cell.addEventListener('click', () => {
        this.closePopups();
        this.act('symbol', symbol);
      });
      popup.appendChild(cell);
    }
    popup.style.left = `${anchor.offsetLeft}px`;
    this.node.appendChild(popup);
    this.popup = popup;
  }

  closePopups() {
    this.popup?.remove();
    this.popup = null;
    this.family.close();
    this.size.close();
  }

  // Shows the selection's state: pressed formats, its font and size.
  show(formats, family, size) {
    for (const [name, node] of this.buttons) node.classList.toggle('on', formats.includes(name));
    this.family.value = family;
    this.size.value = size;
  }

  // Above the edited box (`rect` in the page's pixels), inside the window.
  place(rect) {
    const height = this.node.offsetHeight || 30;
    const top = rect.top - height - 6 >= 0 ? rect.top - height - 6 : rect.bottom + 6;
    const left = Math.max(0, Math.min(rect.left, window.innerWidth - this.node.offsetWidth));
    this.node.style.left = `${left}px`;
    this.node.style.top = `${Math.max(0, top)}px`;
  }

  contains(node) {
    return this.node.contains(node);
  }

  remove() {
    this.closePopups();
    this.node.remove();
  }
}

const EDITOR_FAILED = 'The text editor could not be loaded';
// The formats `textState` reports, by the editor's format names.
const STATE_FORMATS = [
  ['bold', 'bold'],
  ['italic', 'italic'],
  ['underline', 'underline'],
  ['strikethrough', 'strikethrough'],
  ['superscript', 'superscript'],
  ['subscript', 'subscript'],
  ['justifyleft', 'alignleft'],
  ['justifycenter', 'aligncenter'],
  ['justifyright', 'alignright'],
  ['justifyfull', 'alignjustify'],
];
const FORMAT_COMMANDS = {
  bold: 'Bold',
  italic: 'Italic',
  underline: 'Underline',
  strikethrough: 'Strikethrough',
  strikeout: 'Strikethrough',
  superscript: 'Superscript',
  subscript: 'Subscript',
  justifyleft: 'JustifyLeft',
  justifycenter: 'JustifyCenter',
  justifyright: 'JustifyRight',
  justifyfull: 'JustifyFull',
};
const ALIGN_COMMANDS = { left: 'JustifyLeft', center: 'JustifyCenter', right: 'JustifyRight', justify: 'JustifyFull' };
// Styles of the element's text that the surface takes over.
const TEXT_STYLES = ['font-family', 'font-size', 'font-weight', 'font-style', 'color', 'text-decoration', 'line-height', 'letter-spacing', 'word-spacing', 'text-indent', 'text-align', 'background-color'];

let loading = null;
// The editor's script, loaded on the first edit of the page.
function loadEditor() {
  if (window.hugerte) return Promise.resolve(window.hugerte);
  loading ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'hugerte/hugerte.min.js';
    script.onload = () => (window.hugerte ? resolve(window.hugerte) : reject(new Error(EDITOR_FAILED)));
    script.onerror = () => {
      loading = null;
      script.remove();
      reject(new Error(EDITOR_FAILED));
    };
    document.head.appendChild(script);
  });
  return loading;
}

// One editor's HTML as the document keeps it: a lone plain block the
// editor wraps around a one-line text is taken off again.
function storedHtml(html) {
  const lone = /^<div>((?:(?!<\/?div[\s>]).)*)<\/div>$/s.exec(html);
  return lone ? lone[1] : html;
}

const hex = (n) => n.toString(16).padStart(2, '0');
function cssHex(colour) {
  const m = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(colour ?? '');
  return m ? `#${hex(Number(m[1]))}${hex(Number(m[2]))}${hex(Number(m[3]))}` : /^#[0-9a-f]{6}$/i.test(colour ?? '') ? colour.toLowerCase() : '#000000';
}

export class TextEditing {
  constructor(stage, post) {
    this.stage = stage;
    this.post = post;
    this.labels = {};
    this.edit = null;
    this.clipboard = new TextClipboard(post);
    this.requests = 0;
    this.dialogs = new Map(); // request id -> {kind, bookmark}
    this.held = null; // the selection kept while the properties pane has the focus
    // A press outside the text and its toolbar ends the edit.
    window.addEventListener('pointerdown', (event) => this.pressed(event), { capture: true });
  }

  get active() {
    return this.edit !== null;
  }

  setLabels(labels) {
    if (labels && typeof labels === 'object') this.labels = labels;
  }

  record(pair) {
    return this.stage.records.get(`${pair[1]}:${pair[0]}`)?.record ?? null;
  }

  // Whether the element can be edited now.
  editable(pair) {
    const record = pair && this.record(pair);
    return Boolean(record && TEXT_KINDS.has(record.k) && !record.locked && !this.stage.playing && this.stage.view?.node(pair[0], pair[1]));
  }

  // Starts editing `target` ([id, layer]); another edit under way ends first.
  begin(target) {
    const pair = Array.isArray(target) && Number.isInteger(target[0]) ? [target[0], target[1] === 1 ? 1 : 0] : null;
    if (!this.editable(pair)) return false;
    if (this.edit && this.edit.target[0] === pair[0] && this.edit.target[1] === pair[1]) return true;
    this.end();
    const stage = this.stage;
    stage.paths.end();
    stage.cancelGesture();
    if (!stage.selection.some((p) => p[0] === pair[0] && p[1] === pair[1])) stage.select([pair]);
    const record = this.record(pair);
    const surface = document.createElement('div');
    surface.className = 'text-editing';
    const area = document.createElement('div');
    area.className = 'text-editing-area';
    surface.appendChild(area);
    stage.board.appendChild(surface);
    const localFonts = (stage.entry?.localFonts ?? []).map((f) => f?.family).filter((f) => typeof f === 'string');
    const toolbar = new TextToolbar({ labels: this.labels, localFonts, act: (name, value) => this.toolbarAction(name, value) });
    document.body.appendChild(toolbar.node);
    const node = stage.view.node(pair[0], pair[1]);
    this.edit = {
      target: pair,
      kind: record.k,
      surface,
      area,
      toolbar,
      editor: null,
      html: typeof record.txt?.[0] === 'string' ? record.txt[0] : '',
      formats: textFormatsOf(record),
      sentFormats: textFormatsOf(record),
      baseline: null, // the editor's HTML when last sent (or at the start)
      // The box's own height, before any transform.
      minHeight: Number.isFinite(record.textMinH) ? record.textMinH : node.offsetHeight,
      state: '',
      format: '',
    };
    this.place();
    this.post({ textEditing: true });
    stage.drawOverlay();
    const edit = this.edit;
    loadEditor()
      .then((hugerte) => this.startEditor(hugerte, edit))
      .catch((error) => {
        if (this.edit !== edit) return;
        this.end(false);
        this.post({ error: error.message });
      });
    return true;
  }

  async startEditor(hugerte, edit) {
    if (this.edit !== edit) return;
    const [editor] = await hugerte.init({
      target: edit.area,
      inline: true,
      theme: false,
      skin: false,
      content_css: false,
      menubar: false,
      toolbar: false,
      // The list commands are the lists plugin's.
      plugins: ['lists'],
      base_url: 'hugerte',
      suffix: '.min',
      forced_root_block: 'div',
      convert_urls: false,
      entity_encoding: 'raw',
      browser_spellcheck: true,
      paste_data_images: false,
      paste_block_drop: true,
      // What could run or load is never taken, typed in or pasted.
      invalid_elements: UNSAFE_ELEMENTS.replace(/\s+/g, ''),
      allow_script_urls: false,
      paste_preprocess: (_, args) => (args.content = cleanHtml(args.content)),
      setup: (ed) => {
        for (const name of ['input', 'NodeChange', 'SelectionChange', 'Undo', 'Redo', 'SetContent', 'ExecCommand', 'keyup'])
          ed.on(name, () => {
            if (this.edit?.editor === ed) this.changed();
          });
        ed.on('focus', () => {
          if (this.edit?.editor === ed && this.held === null) this.post({ propertyTextFocus: 'release' });
        });
      },
    });
    if (!editor) throw new Error(EDITOR_FAILED);
    if (this.edit !== edit) {
      editor.remove();
      return;
    }
    edit.editor = editor;
    // The page's rebindable keys format the text; the editor's own keys for
    // the same formats would toggle each format back at once.
    for (const key of ['meta+b', 'meta+i', 'meta+u']) editor.shortcuts.remove(key);
    editor.setContent(cleanHtml(edit.html));
    editor.undoManager.clear();
    editor.undoManager.add();
    edit.baseline = editor.getContent();
    editor.focus();
    editor.selection.select(editor.getBody(), true);
    editor.selection.collapse(false);
    this.changed();
  }

  // Lays the surface over the element's text block, in its styles.
  place() {
    const e = this.edit;
    const view = this.stage.view;
    const node = e && view?.node(e.target[0], e.target[1]);
    if (!node) return;
    const block = node.querySelector(':scope > .ks-text') ?? node;
    const html = block.querySelector(':scope > .ks-html');
    const board = this.stage.board.getBoundingClientRect();
    const z = this.stage.zoom();
    const r = block.getBoundingClientRect();
    const s = e.surface.style;
    s.left = `${(r.left - board.left) / z}px`;
    s.top = `${(r.top - board.top) / z}px`;
    s.width = `${r.width / z}px`;
    s.minHeight = `${r.height / z}px`;
    const look = getComputedStyle(html ?? block);
    for (const name of TEXT_STYLES) e.area.style.setProperty(name, look.getPropertyValue(name));
    s.justifyContent = getComputedStyle(block).justifyContent;
    html?.classList.add('text-hidden');
    e.block = block;
    this.placeToolbar();
  }

  // The toolbar sits in the window, not on the board: a scroll, which
  // carries the surface along with the board, moves only the toolbar.
  placeToolbar() {
    const e = this.edit;
    if (e) e.toolbar.place(e.surface.getBoundingClientRect());
  }

  // A redraw: the surface follows the element; an element gone ends it.
  refreshed() {
    if (!this.edit) return;
    if (!this.stage.view?.node(this.edit.target[0], this.edit.target[1])) return this.end(false);
    this.place();
  }

  // The HTML to send, and whether anything differs from what was sent.
  pending() {
    const e = this.edit;
    if (!e?.editor || e.baseline === null) return null;
    const content = e.editor.getContent();
    const formats = JSON.stringify(e.formats) !== JSON.stringify(e.sentFormats);
    if (content === e.baseline && !formats) return null;
    return { content, html: storedHtml(cleanHtml(content)) };
  }

  // The measured box of a text element: grown to its text, never below
  // its minimum (the box it had when first edited).
  fit() {
    const e = this.edit;
    if (e.kind !== TEXT_ELEMENT || !e.block) return undefined;
    const node = this.stage.view?.node(e.target[0], e.target[1]);
    if (!node) return undefined;
    const frame = node.offsetHeight - e.block.clientHeight;
    const height = Math.max(e.minHeight, frame + e.area.offsetHeight);
    const two = (n) => Math.round(n * 100) / 100;
    return { height: two(height), minHeight: two(e.minHeight) };
  }

  // Sends the text command for what changed; editing goes on.
  flush() {
    const e = this.edit;
    const change = this.pending();
    if (!change) return false;
    const units = window.BrenxKesmo.canvas.textUnits(change.html);
    this.post({ command: textCommand(commandContext(this.stage.entry, this.stage.sync), e.target, change.html, e.formats, units, this.fit()) });
    e.baseline = change.content;
    e.sentFormats = { ...e.formats };
    this.stage.touched.add(`${e.target[1]}:${e.target[0]}`);
    return true;
  }

  // Ends the edit: its command first (unless `commit` is false), then
  // `textEditing` false.
  end(commit = true) {
    const e = this.edit;
    if (!e) return;
    if (commit) this.flush();
    this.edit = null;
    this.held = null;
    this.clipboard.clear();
    for (const [id, dialog] of this.dialogs) this.post(dialog.kind === 'html' ? { cancelEditHtml: id } : { cancelTextColorPicker: id });
    this.dialogs.clear();
    e.editor?.remove();
    e.surface.remove();
    e.toolbar.remove();
    e.block?.querySelector(':scope > .ks-html')?.classList.remove('text-hidden');
    this.stage.touched.add(`${e.target[1]}:${e.target[0]}`);
    this.post({ textEditing: false });
    this.stage.drawOverlay();
    this.stage.viewport.focus({ preventScroll: true });
  }

  pressed(event) {
    const e = this.edit;
    if (!e) return;
    const node = event.target;
    if (e.surface.contains(node) || e.toolbar.contains(node)) return;
    this.end();
  }

  // Escape ends the edit; other keys stay with the text. True when taken.
  key(event) {
    if (!this.edit) return false;
    if (event.key === 'Escape') {
      event.preventDefault();
      if (this.edit.toolbar.popup || this.edit.toolbar.family.list || this.edit.toolbar.size.list) this.edit.toolbar.closePopups();
      else this.end();
      return true;
    }
    return false;
  }

  // --- What the page learns of the edited text.

  changed() {
    const e = this.edit;
    const editor = e?.editor;
    if (!editor) return;
    const formats = STATE_FORMATS.filter(([, name]) => editor.formatter.match(name)).map(([reported]) => reported);
    const state = { selected: !editor.selection.isCollapsed(), undo: editor.undoManager.hasUndo(), redo: editor.undoManager.hasRedo(), formats };
    const text = JSON.stringify(state);
    if (text !== e.state) {
      e.state = text;
      this.post({ textState: state });
    }
    const node = editor.selection.getNode();
    const look = node ? getComputedStyle(node) : null;
    const family = editor.queryCommandValue('FontName') || look?.fontFamily || '';
    const size = Math.round(parseFloat(look?.fontSize ?? '')) || null;
    const format = {
      font_family: family.replace(/['"]/g, ''),
      font_size: size,
      color: cssHex(look?.color),
      highlight_color: cssHex(look?.backgroundColor),
      bold: formats.includes('bold'),
      italic: formats.includes('italic'),
      underline: formats.includes('underline'),
      strikeout: formats.includes('strikethrough'),
      superscript: formats.includes('superscript'),
      subscript: formats.includes('subscript'),
      align: ['left', 'center', 'right', 'justify'][['justifyleft', 'justifycenter', 'justifyright', 'justifyfull'].findIndex((f) => formats.includes(f))] ?? look?.textAlign ?? 'left',
    };
    const formatText = JSON.stringify(format);
    if (formatText !== e.format) {
      e.format = formatText;
      this.post({ propertyTextFormat: format });
    }
    e.toolbar.show([...formats, ...(editor.queryCommandState('InsertUnorderedList') ? ['bullets'] : []), ...(editor.queryCommandState('InsertOrderedList') ? ['numbers'] : [])], format.font_family, size === null ? '' : String(size));
  }

  // --- Acting on the text.

  // The editor takes the focus for the command itself. Its ExecCommand
  // event reports the change before its undo manager records the step, so
  // the report after it is the one with the text's undo state.
  run(command, value) {
    const editor = this.edit?.editor;
    if (!editor) return;
    editor.execCommand(command, false, value);
    this.changed();
  }

  // A format of a Text shortcut or the toolbar, by its format name.
  applyFormat(name) {
    const command = FORMAT_COMMANDS[name];
    if (!command || !this.edit?.editor) return false;
    this.run(command);
    return true;
  }

  // The Edit menu's actions while the text is edited.
  async action(name) {
    const editor = this.edit?.editor;
    if (!editor) return;
    const edit = this.edit;
    switch (name) {
      case 'undo':
        editor.undoManager.undo();
        break;
      case 'redo':
        editor.undoManager.redo();
        break;
      case 'selectAll':
        editor.execCommand('SelectAll');
        break;
      case 'delete':
        editor.execCommand('Delete');
        break;
      case 'copy':
      case 'cut':
        editor.focus();
        // The browser's own copy, where the web view lets a page use it.
        try {
          document.execCommand('copy');
        } catch {
          // refused outside a key press: nothing was copied
        }
        if (name === 'cut' && !editor.selection.isCollapsed()) editor.execCommand('Delete');
        break;
      case 'paste':
      case 'plain':
        try {
          const result = await this.clipboard.request(name);
          if (this.edit !== edit || !result || typeof result.value !== 'string') return;
          editor.focus();
          if (result.html === true && name === 'paste') editor.execCommand('mceInsertClipboardContent', false, { html: cleanHtml(result.value) });
          else editor.execCommand('mceInsertClipboardContent', false, { text: result.value });
        } catch (error) {
          if (error.message !== EDITING_ENDED && this.edit === edit) this.post({ error: error.message });
        }
        break;
      default:
        return;
    }
    this.changed();
  }

  // One format from the properties pane ({key, value}, the pane's names).
  propertyChange({ key, value }) {
    const editor = this.edit?.editor;
    if (!editor) return;
    this.restoreHeld();
    const flags = { bold: 'bold', italic: 'italic', underline: 'underline', strikeout: 'strikethrough', superscript: 'superscript', subscript: 'subscript' };
    if (flags[key]) {
      if (value === true) editor.formatter.apply(flags[key]);
      else if (value === false) editor.formatter.remove(flags[key]);
    } else if (key === 'font_family' && typeof value === 'string') editor.execCommand('FontName', false, value);
    else if (key === 'font_size' && Number.isFinite(value)) editor.execCommand('FontSize', false, `${value}px`);
    else if (key === 'color' && typeof value === 'string') editor.execCommand('ForeColor', false, value);
    else if (key === 'highlight_color' && typeof value === 'string') editor.execCommand('HiliteColor', false, value);
    else if (key === 'align' && ALIGN_COMMANDS[value]) editor.execCommand(ALIGN_COMMANDS[value]);
    else if (key === 'line_height' && Number.isFinite(value)) editor.execCommand('LineHeight', false, String(value));
    else return;
    this.changed();
  }

  // The pane holds the text's selection while one of its fields has the
  // focus, and gives it back after.
  propertyFocus(value) {
    const editor = this.edit?.editor;
    if (!editor) return;
    if (value === 'hold') this.held = editor.selection.getBookmark(2, true);
    else if (value === 'release') {
      this.restoreHeld();
      editor.focus();
    }
  }

  restoreHeld() {
    const editor = this.edit?.editor;
    if (editor && this.held !== null) editor.selection.moveToBookmark(this.held);
    this.held = null;
  }

  toolbarAction(name, value) {
    const e = this.edit;
    const editor = e?.editor;
    if (!editor) return;
    switch (name) {
      case 'format':
        this.applyFormat(value);
        break;
      case 'list':
        this.run(value === 'bullets' ? 'InsertUnorderedList' : 'InsertOrderedList');
        break;
      case 'fontName':
        this.run('FontName', value);
        break;
      case 'fontSize': {
        const size = Number(value);
        if (Number.isFinite(size) && size > 0) this.run('FontSize', `${Math.round(size)}px`);
        else editor.focus();
        break;
      }
      case 'symbol':
        this.run('mceInsertContent', value);
        break;
      case 'clear':
        this.run('RemoveFormat');
        break;
      case 'focus':
        editor.focus();
        break;
      case 'color':
      case 'highlight': {
        const id = ++this.requests;
        const look = getComputedStyle(editor.selection.getNode());
        const rect = value.getBoundingClientRect();
        this.dialogs.set(id, { kind: name, bookmark: editor.selection.getBookmark(2, true) });
        this.post({ textColorPicker: { id, value: cssHex(name === 'color' ? look.color : look.backgroundColor), rect: [rect.x, rect.y, rect.width, rect.height] } });
        break;
      }
      case 'html': {
        const id = ++this.requests;
        this.dialogs.set(id, { kind: 'html', bookmark: null });
        this.post({ editHtml: { id, value: storedHtml(editor.getContent()) } });
        break;
      }
      case 'googleFonts':
        this.dialogs.set(++this.requests, { kind: 'font', bookmark: editor.selection.getBookmark(2, true) });
        this.post({ googleFonts: { id: this.requests, scene: this.stage.sceneId, target: e.target } });
        break;
      default:
        break;
    }
  }

  // The answer of a colour picker, the HTML dialog or the web-font dialog;
  // one without a value was cancelled.
  dialogResult(kind, value) {
    const id = value?.id;
    const dialog = this.dialogs.get(id);
    const editor = this.edit?.editor;
    const matches = dialog && (kind === 'color' ? dialog.kind === 'color' || dialog.kind === 'highlight' : dialog.kind === kind);
    if (!matches) return;
    this.dialogs.delete(id);
    if (!editor) return;
    if (dialog.bookmark) editor.selection.moveToBookmark(dialog.bookmark);
    editor.focus();
    if (kind === 'html') {
      if (typeof value.value === 'string') editor.undoManager.transact(() => editor.setContent(cleanHtml(value.value)));
    } else if (kind === 'font') {
      if (typeof value.family === 'string' && value.family !== '') editor.execCommand('FontName', false, value.family);
    } else if (typeof value.value === 'string' && /^#[0-9a-f]{6}$/i.test(value.value)) {
      editor.execCommand(dialog.kind === 'color' ? 'ForeColor' : 'HiliteColor', false, value.value);
    }
    this.changed();
  }

  closePopups() {
    this.edit?.toolbar.closePopups();
  }
}
