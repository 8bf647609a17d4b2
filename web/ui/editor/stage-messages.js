// What the document page does with the stage's messages once it is ready,
// and what it tells a stage that has just become ready.

const PATH_LABELS = [
  'Set as Start Point', 'Open Path', 'Close Path', 'Reverse Path', 'Straight Segment', 'Copy Path',
  'Paste Path', 'Fit Size to Path', 'Paste Path (Keep Source Size)', 'Top Left', 'Top Right',
  'Bottom Left', 'Bottom Right', 'Center', 'Keep Source Position', 'End Edit Path',
];
// Commands the stage may always ask for, bound to a key or not.
const STAGE_COMMANDS = new Set(['cut-elements', 'copy-elements', 'paste-elements', 'undo', 'redo', 'select-all']);

function bindings() {
  const commands = window.kesmoCommands;
  return commands ? commands.bindings() : new Map();
}

// The key bindings and the menu letters the stage hands back to the page.
export function shortcutsMessage(win = window) {
  const shortcuts = Object.fromEntries(bindings());
  const letters = win.kesmoFrame?.menuMnemonicKeys?.() ?? [];
  return { shortcuts: { shortcuts, menuMnemonics: letters, documentTabKeys: true } };
}

// The stage's colours, when the interface has any.
export function themeMessage(win = window) {
  const colours = win.kesmoInterface?.canvasColors;
  return colours && typeof colours === 'object' && Object.keys(colours).length ? { theme: colours } : null;
}

// What a stage that has just become ready takes before its first sync: the
// view settings and the tools (through `view.restore`, which posts them),
// the key bindings, the path labels and the colours.
export function stageSettings(tr, view = null, win = window) {
  view?.restore();
  return [
    shortcutsMessage(win),
    { pathLabels: Object.fromEntries(PATH_LABELS.map((text) => [text, tr(text)])) },
    themeMessage(win),
  ].filter(Boolean);
}

// New bindings or colours reach a stage that is already there.
export function followPageEvents(win, stage) {
  win.addEventListener('kesmo-shortcuts', () => stage.post(shortcutsMessage(win)));
  win.addEventListener('kesmo-theme', () => {
    const theme = themeMessage(win);
    if (theme) stage.post(theme);
  });
}

// The pair [id, layer] when the value is one.
const pairOf = (value) => (Array.isArray(value) && Number.isInteger(value[0]) ? [value[0], value[1] === 1 ? 1 : 0] : null);

function nodeKind(info, id) {
  const scene = (info?.scenes ?? []).find((item) => item.id === info.scene);
  const walk = (nodes) => {
    for (const node of nodes ?? []) {
      if (node.id === id) return node.kind;
      const inner = walk(node.children);
      if (inner !== undefined) return inner;
    }
    return undefined;
  };
  return walk(scene?.tree);
}

// Messages that the window's frame answers: menus and document tabs.
const FRAME_MESSAGES = {
  keyboardMenu: (frame) => frame?.toggleKeyboardMenu?.(),
  menuMnemonic: (frame, letter) => typeof letter === 'string' && frame?.openMnemonic?.(letter.toLowerCase()),
  documentTabKey: (frame, key) => typeof key === 'string' && frame?.documentTabKey?.(key),
  tabStep: (frame, step) => (step === 1 || step === -1) && frame?.stepTab?.(step),
};

// `page`: {call(name, args), queue, stage, show(info), snapshot(), scene(),
// tr, report, view, pathTools, paths, afterLocalEdits, frame(), menu()}.
export function stageMessage(message, page) {
  if (page.paths?.message(message)) return;
  for (const [name, reaction] of Object.entries(FRAME_MESSAGES))
    if (name in message) {
      reaction(page.frame?.(), message[name]);
      return;
    }
  if ('pauseTimeline' in message) return pauseTimeline(message, page);
  if ('canvasFocus' in message) {
    const frame = page.stage.frame?.();
    // A press on the page closes its open menus, as a click there would.
    if (frame && document.activeElement === frame) frame.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    return;
  }
  if ('pathEditing' in message) {
    const state = message.pathEditing && typeof message.pathEditing === 'object' ? message.pathEditing : null;
    page.pathTools?.update(state);
    reportPathEditing(state, page);
    return;
  }
  if ('canvasMenu' in message) {
    const request = message.canvasMenu;
    if (request && typeof request === 'object') page.queue.run(() => page.menu?.()?.open(request));
    return;
  }
  if ('editSymbol' in message) return editSymbol(message.editSymbol, page);
  if ('pasteViewport' in message) {
    const viewport = message.pasteViewport;
    if (viewport && typeof viewport === 'object') page.pasteViewport = viewport;
    return;
  }
  if ('error' in message) {
    page.report(page.tr(String(message.error)));
    return;
  }
  if ('canvasViewState' in message) {
    page.view?.report(message.canvasViewState);
    return;
  }
  if ('command' in message) {
    const command = message.command;
    if (command && typeof command === 'object' && Array.isArray(command.actions)) return stageCommand(command, page);
    if (typeof command !== 'string') return;
    const bound = [...bindings().values()].find((binding) => binding.id === command);
    // Text formats belong to a text being edited, never to the page.
    if (bound?.format) return;
    if (STAGE_COMMANDS.has(command) || bound) window.kesmoCommands?.run(command);
    return;
  }
  if ('insertElement' in message) return stageEdit('insert-element', message.insertElement, message.insertElement?.changes, page);
  if ('externalPasteResult' in message) return stageEdit('paste-canvas-content', message.externalPasteResult, message.externalPasteResult, page);
  if ('selection' in message) {
    const chosen = message.selection;
    if (!chosen || chosen.scene !== page.scene() || !Array.isArray(chosen.elements)) return;
    page.queue.run(async () => {
      const info = await page.call('select_elements', { scene: chosen.scene, elements: chosen.elements });
      if (info) page.show(info);
    });
  }
}

// The properties pane learns which path the stage edits; an ended edit
// names the shown scene and timeline without a target.
function reportPathEditing(state, page) {
  const info = page.snapshot?.();
  const timeline = (info?.timelines ?? []).find((t) => t.is_current)?.timeline_id ?? 1;
  const editing = state && state.tool !== 0 && Array.isArray(state.target);
  const data = editing
    ? { scene: state.scene, timeline: state.timeline, target: state.target, revision: state.revision }
    : { scene: info?.scene ?? null, timeline };
  Promise.resolve(page.call('workspace_window', { name: 'properties', operation: 'path-editing', data })).catch((error) => page.report(page.tr(String(error?.message ?? error))));
}

// A press on a playing stage pauses at the time it showed.
function pauseTimeline(message, page) {
  const info = page.snapshot?.();
  if (!info?.playing) return;
  const time = Number.isFinite(message.time) && message.time >= 0 ? Math.round(message.time) : null;
  const changes = time === null ? { playback: 'pause' } : { playback: 'pause', time_ms: time };
  const args = { action: 'show', scene: info.scene, changes, ...(time === null ? {} : { canvasWrite: true }) };
  page.queue.run(async () => {
    const answer = await page.call('edit', args);
    if (answer) page.show(answer);
  });
}

// A double-click on a symbol opens it, selected alone first.
function editSymbol(request, page) {
  const target = pairOf(request?.target);
  if (!target) return;
  page.afterLocalEdits(async () => {
    let info = page.snapshot?.();
    if (!info || info.scene !== request.scene) return;
    const selection = info.selection ?? [];
    const alone = selection.length === 1 && selection[0][0] === target[0] && (selection[0][1] === 1 ? 1 : 0) === target[1];
    if (!alone) {
      info = await page.call('select_elements', { scene: request.scene, elements: [target] });
      if (!info) return;
      page.show(info);
    }
    const resource = info.element_properties?.resource_id;
    if (nodeKind(info, target[0]) === 7 && Number.isInteger(resource) && resource > 0) await page.call('open_related_document', { id: resource });
  });
}

// A drawn element or pasted content: one edit of the scene the stage
// showed, which must still be the page's.
function stageEdit(action, request, changes, page) {
  if (!request || typeof request !== 'object' || !changes || typeof changes !== 'object' || Array.isArray(changes)) return;
  page.queue.run(async () => {
    if (request.scene !== page.scene()) return;
    const info = await page.call('edit', { action, scene: request.scene, changes, canvasWrite: true });
    if (info) page.show(info);
  });
}

// A gesture's command: one undo step, or, refused, the state as it is
// drawn anew on a stage resynced from nothing, and the refusal shown.
function stageCommand(command, page) {
  page.queue.run(async () => {
    try {
      const info = await page.call('canvas_move', { command });
      if (info) page.show(info);
    } catch (error) {
      const info = await page.call('editor_info');
      if (info) page.show(info);
      page.stage.resync();
      throw error;
    }
  });
}
