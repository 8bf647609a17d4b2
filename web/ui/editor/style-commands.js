// Copy Style and Paste Style: the look of the one selected element goes to
// the style clipboard, and from there onto every selected element, of this
// document or of another. Both wait for what is being typed, and neither
// runs while a text is edited on the stage.

const OPERATIONS = { 'copy-style': 'copy_style', 'paste-style': 'paste_style' };
const FLAGS = { 'copy-style': 'can_copy_style', 'paste-style': 'can_paste_style' };

export function styleCommandEnabled(id, info, editingText) {
  return !editingText && Boolean(info?.editable) && info?.[FLAGS[id]] === true;
}

// `page`: {invoke, route, snapshot, show, afterLocalEdits, editingText(),
// closeMenus()}.
export function installStyleCommands(doc, page) {
  const editingText = () => Boolean(page.editingText?.());
  const selector = Object.keys(OPERATIONS)
    .map((id) => `[data-structure="${id}"]`)
    .join(', ');

  function update() {
    const info = page.snapshot();
    for (const control of doc.querySelectorAll(selector)) control.disabled = !styleCommandEnabled(control.dataset.structure, info, editingText());
  }

  // The scene and selection are taken when the command is chosen; the
  // native side refuses them when they changed before the call.
  function run(id) {
    const info = page.snapshot();
    if (!OPERATIONS[id] || !styleCommandEnabled(id, info, editingText())) return undefined;
    page.closeMenus?.();
    const scene = info.scene;
    const elements = (info.selection ?? []).map((pair) => [pair[0], pair[1]]);
    return page
      .afterLocalEdits(() => page.invoke('editor_behavior', { ...page.route(), scene, elements, operation: OPERATIONS[id], args: {} }))
      .then((answer) => {
        if (Array.isArray(answer) && answer[1] && typeof answer[1] === 'object') page.show(answer[1]);
      });
  }

  doc.addEventListener('click', (event) => {
    const control = event.target.closest?.(selector);
    if (!control || control.disabled || control.getAttribute('aria-disabled') === 'true') return;
    run(control.dataset.structure);
  });
  return { update, run };
}
