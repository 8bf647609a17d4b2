// The document page's own commands: the element and scene commands, paste,
// Select All, Open, Close, Save and the exports, Play/Stop until a timeline
// pane takes it, dropped files and the state of their controls. Controls are found by what they do (the menu
// bar's entries, and any toolbar button that does the same), so one
// listener serves them all.

import {
  dropsSupported,
  isPasteAction,
  isSceneAction,
  pastePoint,
  saveEnabled,
  selectAllPairs,
  structureActions,
  structureEnabled,
} from './requests.js';
import { unavailableText } from '../shared/command-hooks.js';

const exportFormats = new Set(['save', 'project', 'package', 'html', 'video', 'preview-project', 'preview-scene']);
const dialogNames = { html: 'Export to HTML5', video: 'Export to Video' };
// Formats whose failure is a question of its own, not a status line.
const failureQuestions = { package: 'package-error', 'preview-project': 'preview-error', 'preview-scene': 'preview-error' };

// `page` is what the document page shares: its calls, state and barrier.
export function installDocumentCommands(doc, page) {
  const { invoke, route, snapshot, show, report, tr, afterLocalEdits, queue, activeField } = page;
  let canSave = true;
  let closing = false;
  const call = (name, args = {}) => invoke(name, { ...route(), ...args });
  const message = (error) => tr(String(error?.message ?? error));
  const selection = () => snapshot()?.selection ?? [];

  // A question of this page, answered through its callback.
  const ask = (kind, values = {}) => new Promise((resolve) => {
    const shown = doc.defaultView.kesmoFileQuestion?.({ ...values, kind, onDismiss: resolve });
    if (!shown) resolve(null);
  });

  // Exports, file pastes and resource drops make the native side ask this
  // page to finish its own edits, which waits for the queue: they run after
  // the barrier, outside the queue.
  async function afterBarrier(job) {
    if ((await afterLocalEdits(() => true)) !== true) return undefined;
    try {
      return await job();
    } catch (error) {
      report(message(error));
      return undefined;
    }
  }

  async function render(answer) {
    if (answer && typeof answer === 'object') show(answer);
    return answer;
  }

  async function pause() {
    const info = snapshot();
    if (!info?.playing) return;
    await render(await call('edit', { action: 'show', scene: info.scene, changes: { playback: 'pause' } }));
  }

  // Play/Stop plays the shown scene's preview, or pauses it where it is.
  function playStop() {
    const win = doc.defaultView;
    if (win.kesmoTimelineAction) return win.kesmoTimelineAction('play-timeline');
    const scene = snapshot()?.scene;
    if (scene === undefined || scene === null) return;
    return afterLocalEdits(() => {
      const info = snapshot();
      if (info?.scene !== scene) return null;
      return call('edit', { action: 'show', scene, changes: { playback: info.playing ? 'pause' : 'play' } });
    }).then(render);
  }

  // Files pasted or dropped at a stage point become resources and elements.
  async function pasteFiles(args) {
    await pause();
    const result = await call('resource_action', { action: 'paste_canvas_files', args });
    await render(await call('editor_info'));
    if (result?.symbol_refused) await ask('symbol-refused');
    if (Number(result?.failed) > 0) await ask('import-failed', { name: String(result.failed) });
  }

  function paste(action, extra, outside) {
    const before = snapshot();
    const scene = before?.scene;
    const connection = page.stage?.connection?.() ?? null;
    const unchanged = () => snapshot()?.scene === scene && (page.stage?.connection?.() ?? null) === connection;
    return afterBarrier(async () => {
      if (!unchanged()) return;
      const info = snapshot();
      if (outside && info.external_paste) {
        const value = await call('read_canvas_clipboard', { scene });
        if (!unchanged() || snapshot()?.canvas_revision !== info.canvas_revision) return;
        // Nothing newer after all: the editor's own copy pastes.
        if (value !== null && value !== undefined) {
          const point = pastePoint(extra.pastePoint, extra.pasteViewport);
          if (typeof value !== 'string') return pasteFiles({ scene_id: scene, point });
          const freeform = doc.defaultView.kesmoInterface?.current?.paste_svg_freeform !== false;
          page.stage?.externalPaste?.({ scene, revision: info.canvas_revision, point, value, freeform });
          return;
        }
      }
      if (!info.can_paste) return;
      const answer = await call('edit', { action, scene, elements: selection(), ...extra });
      const notices = answer?.notice ? Math.max(1, Number(answer.notice_count) || 0) : 0;
      for (let index = 0; index < notices; index += 1) await ask('symbol-refused');
      await render(answer);
    });
  }

  function structure(action, control) {
    const win = doc.defaultView;
    // A focused pane answers for the command first.
    for (const name of ['scenes', 'resources', 'functions', 'track'])
      if (win.kesmoCommands?.parts?.[name]?.focusCommand?.(action, false)) return;
    const info = snapshot();
    if (control.disabled || !structureEnabled(action, info, { timelineWindow: page.timelineWindow })) return;
    if (isPasteAction(action)) {
      const extra = { time: info.time };
      const viewport = page.stage?.pasteViewport?.(info.scene);
      if (viewport) extra.pasteViewport = viewport;
      const tree = doc.getElementById('elements');
      return paste(action, extra, !tree?.contains(doc.activeElement));
    }
    if (isSceneAction(action))
      return queue.run(() => call('edit', { action, scene: snapshot()?.scene, elements: selection() })).then(render);
    return afterLocalEdits(() => call('edit', { action, scene: snapshot()?.scene, elements: selection() })).then(render);
  }

  function selectAll() {
    const info = snapshot();
    if (!info || info.scene === undefined || info.scene === null) return;
    return afterLocalEdits(() => call('select_elements', { scene: snapshot().scene, elements: selectAllPairs(snapshot()) })).then(render);
  }

  async function exportProject(format) {
    const args = { format };
    if (format === 'package') args.packageLabels = [tr('Save as Package'), tr('Kesmo Studio Package File')];
    if (format.startsWith('preview-')) args.previewLabel = tr('Click to play with sound');
    let result;
    try {
      result = await call('export_project', args);
    } catch (error) {
      if (!failureQuestions[format]) throw error;
      await ask(failureQuestions[format], { name: String(error?.message ?? error) });
      return;
    }
    if (result && (format === 'save' || format === 'project')) {
      await render(await call('editor_info'));
      doc.defaultView.kesmoFrame?.refreshTabs?.();
    }
    // Shown once the state is, which clears the status line.
    if (typeof result === 'string') report(result, 'done');
    if (result && format === 'package') await ask('package-saved');
  }

  function exportCommand(format) {
    return afterBarrier(async () => {
      if (format !== 'package') await pause();
      if (dialogNames[format]) {
        const open = format === 'html' ? doc.defaultView.kesmoHtmlExport : doc.defaultView.kesmoVideoExport;
        if (typeof open?.open !== 'function') throw unavailableText(dialogNames[format], tr);
        return open.open();
      }
      return exportProject(format);
    });
  }

  function openProject() {
    const labels = doc.defaultView.kesmoInterface?.openProjectLabels?.();
    return queue.run(() => invoke('open_project', { ...route(), source: 'file', ...(labels ? { pickerLabels: labels } : {}) }));
  }

  // Closing waits for what is typed; an unfinished draft keeps the document.
  async function requestClose() {
    if (closing || page.timelineWindow) return;
    closing = true;
    try {
      activeField()?.blur();
      await queue.idle();
      if (page.drafts.unfinished()) return;
      await call('close_project');
    } catch (error) {
      report(message(error));
    } finally {
      closing = false;
    }
  }

  // Quitting asks about every open document, this one among them.
  async function quit() {
    try {
      await invoke('quit_application', {});
    } catch (error) {
      report(message(error));
    }
  }

  doc.addEventListener('click', (event) => {
    const control = event.target.closest?.('[data-structure], [data-export], #file-open, #file-close, #app-quit, #select-all, #play-timeline');
    if (!control || control.disabled || control.getAttribute('aria-disabled') === 'true') return;
    if (control.dataset.structure && structureActions.includes(control.dataset.structure)) structure(control.dataset.structure, control);
    else if (control.dataset.export && exportFormats.has(control.dataset.export)) exportCommand(control.dataset.export);
    else if (control.id === 'file-open') openProject();
    else if (control.id === 'file-close') requestClose();
    else if (control.id === 'app-quit') quit();
    else if (control.id === 'select-all') selectAll();
    else if (control.id === 'play-timeline') playStop();
  });

  // The controls follow the shown state.
  function update() {
    const info = snapshot();
    if (!info) return;
    for (const control of doc.querySelectorAll('[data-structure]')) {
      const action = control.dataset.structure;
      // Renaming answers to the element tree while it has the focus.
      const enabled = action === 'rename-element'
        ? doc.defaultView.kesmoElementTree?.commandState?.(action) === true
        : structureEnabled(action, info, { timelineWindow: page.timelineWindow });
      if (structureActions.includes(action)) control.disabled = !enabled;
    }
    const pending = page.drafts.count() > 0 || Boolean(page.stage?.textPending?.());
    for (const control of doc.querySelectorAll('[data-export="save"]'))
      control.disabled = !saveEnabled(info, { timelineWindow: page.timelineWindow, canSave, pending });
    for (const control of doc.querySelectorAll('#select-all'))
      control.disabled = !info.editable || page.timelineWindow || info.scene === undefined || info.scene === null;
    for (const control of doc.querySelectorAll('#play-timeline')) control.disabled = info.scene === undefined || info.scene === null;
  }

  // Files dropped on the window: the resources pane first, then the stage.
  function dropFiles(token, x, y, names) {
    const win = doc.defaultView;
    if (win.kesmoCommands?.parts?.resources?.dropFiles?.(token, x, y, names)) return;
    const info = snapshot();
    if (info?.scene === undefined || info?.scene === null || !dropsSupported(names)) return;
    const point = stagePoint(x, y);
    if (!point) return;
    const scene = info.scene;
    afterBarrier(() => pasteFiles({ scene_id: scene, point, drop_token: token }));
  }

  function dropFloatingResources({ scene, ids, point } = {}) {
    if (!Array.isArray(point) || !stagePoint(point[0], point[1])) return;
    afterBarrier(() => call('resource_action', { action: 'insert_pane_resources', args: { ids, scene_id: scene, point } }).then(render));
  }

  // A window point on the stage frame, in the frame's own pixels.
  function stagePoint(x, y) {
    const frame = doc.getElementById('canvas-frame');
    if (!frame) return null;
    const box = frame.getBoundingClientRect();
    if (x < box.left || y < box.top || x > box.right || y > box.bottom) return null;
    return page.stage?.stagePoint?.(x - box.left, y - box.top) ?? [x - box.left, y - box.top];
  }

  return {
    update,
    requestClose,
    dropFiles,
    dropFloatingResources,
    canSave(flag) {
      canSave = Boolean(flag);
      update();
    },
  };
}
