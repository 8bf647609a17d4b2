// The Breakpoints pane: the base layout and the container's horizontal and
// vertical breakpoints from the editor state, each choice sent as a layout
// command; drawn again only when what it shows changed.

// `page`: {call, afterLocalEdits, show, tr}.
export function createBreakpointsPane(content, page) {
  const doc = content.ownerDocument;
  const win = doc.defaultView;
  const tr = (text) => page.tr(text);
  let breakpointsDrawn = null;

  // The Breakpoints pane, from the editor state's container.
  return function drawBreakpoints(info) {
    const container = info.container;
    const key = JSON.stringify([container?.h, container?.v, container?.current, container?.responsive_mode, tr('Base Layout')]);
    if (key === breakpointsDrawn) return;
    breakpointsDrawn = key;
    const focused = doc.activeElement && content.contains(doc.activeElement) ? doc.activeElement.dataset.focusKey : null;
    const scrolls = [...content.querySelectorAll('[role="listbox"]')].map((list) => list.scrollTop);
    content.replaceChildren();
    const h = Array.isArray(container?.h) ? container.h : [];
    const v = Array.isArray(container?.v) ? container.v : [];
    if (!container || (!h.length && !v.length)) return;
    const current = container.current ?? {};
    const act = (request) => page.afterLocalEdits(() => page.call('layout_command', request)).then((answer) => answer && page.show(answer));
    const base = doc.createElement('button');
    base.type = 'button';
    base.className = 'breakpoints-base';
    base.dataset.focusKey = 'base';
    base.textContent = tr('Base Layout');
    base.setAttribute('aria-pressed', String(!current.horizontal_id && !current.vertical_id));
    base.addEventListener('click', () => act({ action: 'update_project', args: { changes: { responsive_mode: !container.responsive_mode } } }));
    content.append(base);
    const icon = win.devicePixelRatio >= 2 ? '/shared/icons/responsive_connector@2x.png' : '/shared/icons/responsive_connector.png';
    for (const [rows, title, id] of [[h, 'Horizontal (px)', 'horizontal_id'], [v, 'Vertical (px)', 'vertical_id']]) {
      if (!rows.length) continue;
      const group = doc.createElement('fieldset');
      const legend = doc.createElement('legend');
      legend.textContent = tr(title);
      const list = doc.createElement('div');
      list.setAttribute('role', 'listbox');
      list.setAttribute('aria-label', tr(title));
      const selected = rows.findIndex(([row]) => row === current[id]);
      const options = rows.map(([row, start], index) => {
        const option = doc.createElement('div');
        option.setAttribute('role', 'option');
        option.dataset.focusKey = `${id}:${row}`;
        option.setAttribute('aria-selected', String(index === selected));
        option.tabIndex = index === (selected >= 0 ? selected : 0) ? 0 : -1;
        const connector = doc.createElement('img');
        connector.src = icon;
        connector.alt = '';
        option.append(String(start), connector, index + 1 < rows.length ? String(rows[index + 1][1]) : '...');
        option.addEventListener('click', () => act({ action: 'select_editor_breakpoint', args: { [id]: row } }));
        option.addEventListener('keydown', (event) => {
          const next = { ArrowUp: index - 1, ArrowDown: index + 1, Home: 0, End: rows.length - 1 }[event.key];
          if (next === undefined || next < 0 || next >= rows.length) return;
          event.preventDefault();
          options[next].focus();
          options[next].click();
        });
        return option;
      });
      list.append(...options);
      group.append(legend, list);
      content.append(group);
    }
    [...content.querySelectorAll('[role="listbox"]')].forEach((list, index) => {
      list.scrollTop = scrolls[index] ?? 0;
    });
    if (focused) content.querySelector(`[data-focus-key="${CSS.escape(focused)}"]`)?.focus();
  };
}
