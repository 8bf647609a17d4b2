// The toolbar that stands in for the stage toolbar while the stage edits a
// freeform path: the path tools the stage shares by number (0 ends the
// edit). Each button tells the stage and gives it the keyboard back, so
// Escape still ends the edit there.

export const ANCHOR_TOOLS = [
  ['Corner Point', 3],
  ['Free Point', 4],
  ['Smooth Point', 5],
  ['Straight Point', 6],
];

// Whether a state the stage reported is an edit under way.
export const editing = (state) => Boolean(state && state.target !== undefined && state.target !== null && state.tool !== 0);

// `post(message)` reaches the stage; `frame()` is the stage frame.
export function createPathTools(doc, { post, frame = () => null, tr = (text) => text, menus = () => doc.defaultView?.kesmoPopupMenu }) {
  let state = null;
  let anchorTool = 3;
  const bar = doc.createElement('div');
  bar.id = 'path-tools';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', tr('Edit Path'));
  bar.hidden = true;
  const stageBar = () => doc.getElementById('canvas-tools');
  (stageBar() ?? doc.getElementById('canvas-host'))?.before(bar);

  function choose(tool) {
    if (!state) return;
    post({ pathControl: { action: 'tool', tool, scene: state.scene, timeline: state.timeline, target: state.target } });
    frame()?.focus();
  }

  const button = (label, tool) => {
    const made = doc.createElement('button');
    made.type = 'button';
    made.textContent = tr(label);
    made.title = tr(label);
    made.addEventListener('click', () => choose(tool()));
    return made;
  };
  const select = button('Select Tool', () => 1);
  const anchors = button('Add/Remove Anchor', () => 2);
  const anchor = button(ANCHOR_TOOLS[0][0], () => anchorTool);
  const arrow = doc.createElement('button');
  arrow.type = 'button';
  arrow.className = 'path-tools-arrow';
  arrow.setAttribute('aria-haspopup', 'menu');
  arrow.title = tr('Anchor Point Tool');
  arrow.textContent = '▾';
  arrow.addEventListener('click', () => {
    const rows = ANCHOR_TOOLS.map(([label, tool]) => ({
      label: tr(label),
      role: 'menuitemradio',
      checked: state?.tool === tool ? 'true' : 'false',
      run: () => {
        anchorTool = tool;
        anchor.textContent = tr(label);
        anchor.title = tr(label);
        choose(tool);
      },
    }));
    menus()?.dropdown(arrow, rows);
  });
  const end = button('End Edit Path', () => 0);
  bar.append(select, anchors, anchor, arrow, end);

  return {
    update(next) {
      state = editing(next) ? next : null;
      bar.hidden = !state;
      const stage = stageBar();
      if (stage) {
        stage.classList.toggle('path-editing', Boolean(state));
        stage.hidden = Boolean(state);
      }
      if (!state && menus()?.anchor?.() === arrow) menus().dismiss();
      const tool = state?.tool;
      select.setAttribute('aria-pressed', String(tool === 1));
      anchors.setAttribute('aria-pressed', String(tool === 2));
      anchor.setAttribute('aria-pressed', String(tool >= 3 && tool <= 6));
    },
  };
}
