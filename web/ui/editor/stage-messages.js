// What the document page does with the stage's messages once it is ready,
// and what it tells a stage that has just become ready.

import { createQueue } from './drafts.js';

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

// New bindings or colours reach a stage that is already there; a press on
// the page, outside the stage, closes the text toolbar's popups there.
export function followPageEvents(win, stage) {
  win.addEventListener('pointerdown', (event) => {
    if (event.isTrusted) stage.post({ closeTextPopup: true });
  }, true);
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

const DISCARD_HINT = 'Press Escape to discard the pending text edit.';
const errorText = (error) => String(error?.message ?? error);

// The key of a text edit: a newer edit of the same text, in the same scene,
// symbol and layout, replaces the one still waiting.
export function textDraftKey(command) {
  const first = command.actions?.[0]?.params?.[0]?.value ?? null;
  return JSON.stringify([command.sceneId ?? null, command.symbolResourceId ?? null, command.hLayoutId ?? null, command.vLayoutId ?? null, first]);
}

// The stage's jobs run one after another on a chain of their own, apart
// from the page's commands, so that a flush run by a command can wait for
// them. Text typed on the stage waits as drafts, oldest first, until the
// native side takes it; a refused draft holds back every later stage job
// until it is discarded or typed again, and a flush drops it with its error
// shown, so pending text never keeps an edit from running.
export function createCanvasJobs(page) {
  let drafts = []; // {key, command, error}
  let notice = null;
  const oldestFailed = () => Boolean(drafts[0]?.error);
  const chain = createQueue({
    onFailure: (error) => {
      const text = page.tr(errorText(error));
      page.report(oldestFailed() ? `${text} ${page.tr(DISCARD_HINT)}` : text);
    },
  });

  // Sends the drafts, oldest first; a refusal stays with its draft.
  async function commit() {
    while (drafts.length) {
      const draft = drafts[0];
      if (draft.error) throw draft.error;
      const command = draft.command;
      let info;
      try {
        info = await page.call('canvas_text', { command });
      } catch (error) {
        // A newer edit of the same text came meanwhile: that one is sent.
        if (draft.command !== command) continue;
        draft.error = errorText(error);
        throw error;
      }
      if (drafts[0] === draft && draft.command === command) drafts.shift();
      if (info) page.show(info);
    }
  }

  // `recover` runs when the job fails, held back by a refused draft too.
  const job = (work = () => undefined, recover = null) => chain.run(async () => {
    try {
      await commit();
      return await work();
    } catch (error) {
      if (recover) await recover();
      throw error;
    }
  });

  return {
    job,
    // A page command the stage asked for: in the stage's order, but never
    // held back by a refused text, which the command's own flush drops.
    command: (work) => chain.run(work),
    // A text command of the stage becomes a draft at once, so that an edit
    // that follows it before the first is sent replaces it.
    text(command) {
      notice = null;
      const key = textDraftKey(command);
      const same = drafts.find((draft) => draft.key === key);
      if (same) {
        same.command = command;
        same.error = '';
      } else drafts.push({ key, command, error: '' });
      return job();
    },
    // Escape: a refused oldest draft goes, and the stage shows the document
    // again; the next draft is sent, or the refusal leaves the status line.
    discard() {
      if (!oldestFailed()) return false;
      drafts.shift();
      page.stage?.resync();
      if (drafts.length) job();
      else page.report('');
      return true;
    },
    // What a flush waits for once the stage has answered: the stage's jobs;
    // a draft refused before is tried once more, whatever is still refused
    // then is dropped, its error shown, and the drafts it held back are
    // sent.
    async settle() {
      const before = drafts[0]?.error ? [drafts[0], drafts[0].error] : null;
      await chain.idle();
      if (before && drafts[0] === before[0] && drafts[0].error === before[1]) {
        drafts[0].error = '';
        job();
        await chain.idle();
      }
      const dropped = [];
      while (drafts.some((draft) => draft.error)) {
        dropped.push(...drafts.filter((draft) => draft.error).map((draft) => page.tr(draft.error)));
        drafts = drafts.filter((draft) => !draft.error);
        if (drafts.length) {
          job();
          await chain.idle();
        }
      }
      if (!dropped.length) return;
      notice = dropped.join(' ');
      page.report(notice);
    },
    // The error of text dropped by a flush, kept until the page's next
    // command or the next text: the flushed edit's state and its own report
    // would clear the status line before it was read.
    notice: () => notice,
    forgetNotice() {
      notice = null;
    },
    drafts: () => drafts.map(({ key, command, error }) => ({ key, command, error })),
    count: () => drafts.length,
    idle: () => chain.idle(),
  };
}

// The page's chain of stage jobs, made on first use.
const jobsOf = (page) => (page.jobs ??= createCanvasJobs(page));

// The stage asks for a dialog that this page does not have yet: it is
// answered at once as cancelled, so the text toolbar never waits.
function colorPicker(request, page) {
  const valid = request && Number.isSafeInteger(request.id) && typeof request.value === 'string' && /^#[0-9a-fA-F]{6}$/.test(request.value)
    && Array.isArray(request.rect) && request.rect.length === 4 && request.rect.every(Number.isFinite);
  if (!valid) return;
  const open = window.kesmoTextColorPicker;
  const answer = (value) => page.stage.post({ textColorPickerResult: typeof value === 'string' ? { id: request.id, value } : { id: request.id } });
  if (typeof open !== 'function') return answer();
  Promise.resolve(open({ value: request.value, rect: request.rect, alpha: false, label: page.tr('Color') })).then(answer, () => answer());
}

function editHtml(request, page) {
  if (!request || !Number.isSafeInteger(request.id) || typeof request.value !== 'string') return;
  const open = window.kesmoEditHtml;
  const answer = (value) => page.stage.post({ editHtmlResult: typeof value === 'string' ? { id: request.id, value } : { id: request.id } });
  if (typeof open !== 'function') return answer();
  Promise.resolve(open(request.value)).then(answer, () => answer());
}

// Without the web-font dialog no family is ever chosen: nothing to apply.
function googleFonts(request, page) {
  const open = window.kesmoGoogleFonts;
  if (!request || typeof request !== 'object' || typeof open !== 'function') return;
  const scene = page.scene();
  Promise.resolve(open(request)).then((family) => {
    if (typeof family === 'string' && family && page.scene() === scene) page.stage.post({ googleFontApplied: { ...request, family } });
  }, () => {});
}

// The messages of text editing on the stage: the text clipboard module and
// the text toolbar's dialogs.
function textMessage(message, page) {
  const clipboard = page.textClipboard;
  if ('textEditing' in message) clipboard?.setEditing(message.textEditing === true);
  else if ('propertyTextFormat' in message || 'propertyTextFocus' in message) page.propertyText?.(message);
  else if ('textColorPicker' in message) colorPicker(message.textColorPicker, page);
  else if ('editHtml' in message) editHtml(message.editHtml, page);
  else if ('textClipboard' in message) clipboard?.reply(page.stage.port?.(), message.textClipboard);
  else if ('textState' in message) clipboard?.setState(message.textState);
  else if ('googleFonts' in message) googleFonts(message.googleFonts, page);
  else if (!('cancelTextColorPicker' in message || 'cancelEditHtml' in message || 'nativeEdit' in message)) return false;
  return true;
}

// `page`: {call(name, args), queue, stage, show(info), snapshot(), scene(),
// tr, report, view, pathTools, paths, afterLocalEdits, frame(), menu(),
// textClipboard, jobs}.
// `answered` is called once the page has done with a selection the stage
// made, whatever became of it.
export function stageMessage(message, page, answered = () => {}) {
  if (page.paths?.message(message)) return;
  for (const [name, reaction] of Object.entries(FRAME_MESSAGES))
    if (name in message) {
      reaction(page.frame?.(), message[name]);
      return;
    }
  if (textMessage(message, page)) return;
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
    if (request && typeof request === 'object') jobsOf(page).job(() => page.menu?.()?.open(request));
    return;
  }
  if ('editSymbol' in message) return editSymbol(message.editSymbol, page);
  if ('pasteViewport' in message) {
    const viewport = message.pasteViewport;
    if (viewport && typeof viewport === 'object') page.pasteViewport = viewport;
    return;
  }
  if ('discardFailedText' in message) {
    jobsOf(page).discard();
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
    if (STAGE_COMMANDS.has(command) || bound) jobsOf(page).command(() => window.kesmoCommands?.run(command));
    return;
  }
  if ('insertElement' in message) return stageEdit('insert-element', message.insertElement, message.insertElement?.changes, page);
  if ('externalPasteResult' in message) return stageEdit('paste-canvas-content', message.externalPasteResult, message.externalPasteResult, page);
  if ('selection' in message) {
    const chosen = message.selection;
    // In the stage's order, so that the count says which syncs knew of it.
    if (!chosen || chosen.scene !== page.scene() || !Array.isArray(chosen.elements)) {
      jobsOf(page).command(() => undefined).then(answered);
      return;
    }
    jobsOf(page).job(async () => {
      const info = await page.call('select_elements', { scene: chosen.scene, elements: chosen.elements });
      if (info) page.show(info);
    }).then(answered);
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
  const pause = async () => {
    const answer = await page.call('edit', args);
    if (answer) page.show(answer);
  };
  if (time === null) page.queue.run(pause);
  else jobsOf(page).job(pause);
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
// showed, which must still be the page's. A refused drawing leaves the
// stage resynced, without it.
function stageEdit(action, request, changes, page) {
  if (!request || typeof request !== 'object' || !changes || typeof changes !== 'object' || Array.isArray(changes)) return;
  jobsOf(page).job(async () => {
    if (request.scene !== page.scene()) return;
    const info = await page.call('edit', { action, scene: request.scene, changes, canvasWrite: true });
    if (info) page.show(info);
  }, action === 'insert-element' ? () => page.stage?.resync?.() : null);
}

// A gesture's command: one undo step, or, refused, the state as it is
// drawn anew on a stage resynced from nothing, and the refusal shown. A
// text edit waits as a draft instead.
function stageCommand(command, page) {
  const jobs = jobsOf(page);
  if (command.actions[0]?.cmd === 1008) {
    jobs.text(command);
    return;
  }
  jobs.job(async () => {
    const info = await page.call('canvas_move', { command });
    if (info) page.show(info);
  }, async () => {
    const info = await page.call('editor_info');
    if (info) page.show(info);
    page.stage.resync();
  });
}
