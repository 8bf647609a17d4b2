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

// The view settings, the tools, the key bindings and the path labels, in
// the order the stage takes them before its first sync.
export function stageSettings(tr) {
  const shortcuts = Object.fromEntries(bindings());
  return [
    { canvasView: { factor: 1, fit: false, rulers: true, snap: true } },
    { transformTools: 0 },
    { shortcuts: { shortcuts, menuMnemonics: [], documentTabKeys: true } },
    { pathLabels: Object.fromEntries(PATH_LABELS.map((text) => [text, tr(text)])) },
  ];
}

// `page`: {call(name, args), queue, stage, show(info), scene(), tr, report}.
export function stageMessage(message, page) {
  if ('error' in message) {
    page.report(page.tr(String(message.error)));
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
  if ('selection' in message) {
    const chosen = message.selection;
    if (!chosen || chosen.scene !== page.scene() || !Array.isArray(chosen.elements)) return;
    page.queue.run(async () => {
      const info = await page.call('select_elements', { scene: chosen.scene, elements: chosen.elements });
      if (info) page.show(info);
    });
  }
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
