// The Elements pane's rows: the shown scene's layer and, when it has
// elements, the across-scene layer, each element a row with its name, its
// flag buttons and its Event Handlers button, groups as branches that open
// and close. Choosing rows selects their elements; the rest of what the
// rows do is window.kesmoElementTree's (element-flags.js).
//
// The rows are one flat list of what shows (branches open, the search
// applied), and only those near the scrolled view are built, each placed
// at its own height, so that a scene of thousands of elements draws as
// fast as a short one. The rows that hold the focus, the rename box or the
// Tab stop stay built wherever they are; each built row says its level,
// place and count among its siblings, so a partial tree reads as a whole.

// Rows are built in blocks of this many.
const BLOCK = 20;
// Rows built while the pane has no height yet (hidden in a dock).
const UNMEASURED = 40;

const layerOf = (pair) => (pair?.[1] === 1 ? 1 : 0);
const samePair = (a, b) => a?.[0] === b?.[0] && layerOf(a) === layerOf(b);
const isObject = (value) => value !== null && typeof value === 'object';
const nodesOf = (list) => (Array.isArray(list) ? list.filter((node) => isObject(node) && Number.isInteger(node.id)) : []);

// `host`: the pane's content element; `page`: the editor's page object
// (element-flags.js names what it holds).
export function createElementPane(host, page) {
  const doc = host.ownerDocument;
  const win = doc.defaultView;
  const tr = (text) => page.tr(text);
  const pane = doc.createElement('div');
  pane.id = 'elements';
  pane.className = 'element-pane';
  const list = doc.createElement('ul');
  list.className = 'element-tree';
  list.setAttribute('role', 'tree');
  list.setAttribute('aria-multiselectable', 'true');
  // Holds the focus while the focused row is drawn again.
  list.tabIndex = -1;
  pane.append(list);
  host.replaceChildren(pane);
  let drawn = null;
  let held = null;
  let scene = null;
  let info = null;
  // Every row in tree order, and those that show, in order.
  let entries = [];
  let shown = [];
  // Built rows by the key of their entry.
  const built = new Map();
  let stopKey = null;
  let focusKey = null;
  let lastSelection = '';
  let rowHeight = 0;
  const tree = () => win.kesmoElementTree;

  // An entry's key: the element key of a row, "root:<layer>" of a layer row.
  const keyOf = (entry) => (entry.root ? `root:${entry.layer}` : entry.elementKey);
  const labelKey = (label) => (label.dataset.root !== undefined ? `root:${label.dataset.root}` : label.dataset.key);

  // A name, from the state's names of the layer.
  const nameOf = (names, id) => {
    const name = isObject(names) ? names[id] : undefined;
    return typeof name === 'string' ? name : String(id);
  };

  function model(state) {
    const all = [];
    const add = (entry, parent) => {
      entry.parent = parent;
      entry.children = [];
      entry.index = all.length;
      all.push(entry);
      if (parent) parent.children.push(entry);
      return entry;
    };
    const walk = (nodes, layer, names, level, parent) => {
      for (const node of nodes) {
        const kids = nodesOf(node.children);
        const entry = add({
          root: false, layer, node, level, name: nameOf(names, node.id), elementKey: page.elementKey(node.id, layer),
          branch: kids.length > 0, open: node.expanded !== false, locked: node.locked === true,
        }, parent);
        walk(kids, layer, names, level + 1, entry);
      }
    };
    const layers = layersOf(state);
    layers.forEach(({ record }, layer) => {
      if (!record || (layer === 1 && !nodesOf(record.tree).length)) return;
      const nodes = nodesOf(record.tree);
      const name = typeof record.name === 'string' ? record.name : tr(layer ? 'Across Scenes' : 'Scene');
      const root = add({
        root: true, layer, record, level: 0, name, branch: nodes.length > 0, open: record.expanded !== false, locked: false,
        node: { id: record.id, kind: 8, has_events: record.has_events },
      }, null);
      // Rows below a layer count from level 1: the top-level elements.
      walk(nodes, layer, record.elements, 1, root);
    });
    return all;
  }

  // What shows: without a search every row whose branches are open; with
  // one the rows whose name holds it and those with such a row inside, each
  // branch open exactly while something inside it shows.
  function applySearch() {
    const wanted = tree()?.query?.() ?? '';
    const lower = (text) => tree()?.lower?.(text) ?? String(text).toLowerCase();
    const keep = new Map();
    const visit = (entry) => {
      const inner = entry.children.map(visit).some(Boolean);
      entry.matched = Boolean(wanted) && lower(entry.name).includes(wanted);
      entry.anyInner = inner;
      const stays = !wanted || entry.matched || inner;
      keep.set(entry, stays);
      return stays;
    };
    for (const entry of entries) if (!entry.parent) visit(entry);
    shown = [];
    const place = (entry) => {
      shown.push(entry);
      entry.showsOpen = wanted ? entry.anyInner : entry.open;
      entry.searchEmpty = Boolean(wanted) && entry.branch && !entry.anyInner;
      if (!entry.branch || !entry.showsOpen) return;
      const kept = entry.children.filter((child) => keep.get(child));
      kept.forEach((child, position) => {
        child.setSize = kept.length;
        child.position = position + 1;
        place(child);
      });
    };
    const tops = entries.filter((entry) => !entry.parent && keep.get(entry));
    tops.forEach((entry, position) => {
      entry.setSize = tops.length;
      entry.position = position + 1;
      place(entry);
    });
    shown.forEach((entry, row) => {
      entry.row = row;
    });
    entries.forEach((entry) => {
      if (!keep.get(entry)) entry.row = -1;
    });
    // Rows hidden by a collapsed branch have no place either.
    const placed = new Set(shown);
    entries.forEach((entry) => {
      if (!placed.has(entry)) entry.row = -1;
    });
    return wanted;
  }

  function layersOf(state) {
    const shownScene = (state.scenes ?? []).find((item) => item?.id === state.scene);
    const across = isObject(state.across_scene) ? state.across_scene : null;
    return [{ record: shownScene ?? null }, { record: shownScene ? across : null }];
  }

  const selectedNow = () => (Array.isArray(info?.selection) ? info.selection : []);
  const isSelected = (entry) => !entry.root && selectedNow().some((pair) => samePair(pair, [entry.node.id, entry.layer]));

  function spacer() {
    const gap = doc.createElement('span');
    gap.className = 'disclosure-gap';
    return gap;
  }

  // `target`: [id, layer] of a group, or [null, layer] for a layer.
  function disclosure(entry) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'disclosure';
    button.tabIndex = -1;
    button.dataset.expanded = String(entry.open);
    button.setAttribute('aria-label', tr('Expand'));
    const target = entry.root ? [null, entry.layer] : [entry.node.id, entry.layer];
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      expand(target, button.getAttribute('aria-expanded') !== 'true');
    });
    return button;
  }

  function expand([id, layer], expanded) {
    const now = page.snapshot();
    if (!now) return;
    const shownScene = now.scene;
    page.afterLocalEdits(async () => {
      try {
        const answer = await page.call('editor_behavior', {
          operation: 'set_element_tree_expansion', scene: shownScene, elements: (now.selection ?? []).map((pair) => [...pair]), args: { id, layer, expanded },
        });
        const next = Array.isArray(answer) ? answer[1] : null;
        if (next) page.show(next);
      } catch (error) {
        tree()?.refused(error);
      }
    });
  }

  // The name shows the search's matches marked.
  function label(entry, name) {
    const wanted = tree()?.query?.() ?? '';
    if (wanted && entry.matched && win.kesmoInterface?.markMatches) win.kesmoInterface.markMatches(name, entry.name, wanted);
    else name.textContent = entry.name;
  }

  function build(entry) {
    const li = doc.createElement('li');
    li.className = 'element-item';
    li.setAttribute('role', 'treeitem');
    li.dataset.level = String(entry.level);
    li.dataset.name = entry.name;
    li.setAttribute('aria-level', String(entry.level + 1));
    const row = doc.createElement('div');
    row.className = entry.root ? 'element-row element-root' : 'element-row';
    row.dataset.layer = String(entry.layer);
    row.style.paddingLeft = `calc(var(--ks-space-xs) + ${entry.level * 12}px)`;
    row.append(entry.branch ? disclosure(entry) : spacer());
    const name = doc.createElement('button');
    name.type = 'button';
    name.className = 'element-name';
    if (entry.root) name.dataset.root = String(entry.layer);
    else name.dataset.key = entry.elementKey;
    name.disabled = entry.locked;
    name.tabIndex = keyOf(entry) === stopKey ? 0 : -1;
    label(entry, name);
    row.append(name);
    const flags = doc.createElement('span');
    flags.className = 'element-flags';
    row.append(flags);
    if (!entry.root) tree()?.flags(flags, entry.node, entry.layer, false);
    tree()?.eventButton(flags, entry.node, entry.layer, entry.root, entry.locked, 'tree', info.scene);
    tree()?.bindDrag(row, entry.node, entry.layer, entry.root, entry.locked);
    li.append(row);
    li.style.top = `${entry.row * height()}px`;
    mark(entry, li);
    return li;
  }

  // What changes on a built row without building it again.
  function mark(entry, li) {
    li.setAttribute('aria-setsize', String(entry.setSize));
    li.setAttribute('aria-posinset', String(entry.position));
    const chosen = isSelected(entry);
    li.setAttribute('aria-selected', String(chosen));
    li.querySelector(':scope > .element-row').classList.toggle('selected', chosen);
    const button = li.querySelector(':scope > .element-row > .disclosure');
    if (entry.branch) {
      li.setAttribute('aria-expanded', String(entry.showsOpen));
      button?.setAttribute('aria-expanded', String(entry.showsOpen));
      if (button) button.style.visibility = entry.searchEmpty ? 'hidden' : '';
    }
  }

  function height() {
    if (!rowHeight) {
      const value = parseFloat(win.getComputedStyle(list).getPropertyValue('--element-row-height'));
      rowHeight = Number.isFinite(value) && value > 0 ? value : 20;
    }
    return rowHeight;
  }

  // Builds the rows near the view and those that must stay, drops the
  // others; rows already built keep their place in the page's order.
  function place() {
    const size = height();
    if (list.style.getPropertyValue('--element-rows') !== String(shown.length)) list.style.setProperty('--element-rows', String(shown.length));
    const view = list.clientHeight;
    // Whole blocks, one beyond each edge of the view: most scroll steps change nothing built.
    const first = view > 0 ? Math.max(0, (Math.floor(list.scrollTop / size / BLOCK) - 1) * BLOCK) : 0;
    const last = view > 0 ? Math.min(shown.length, (Math.ceil((list.scrollTop + view) / size / BLOCK) + 1) * BLOCK) : Math.min(shown.length, UNMEASURED);
    const wanted = new Map();
    for (let row = first; row < last; row += 1) wanted.set(keyOf(shown[row]), shown[row]);
    const renaming = list.querySelector('input.element-name')?.closest('.element-item');
    for (const key of [stopKey, focusKey]) {
      const entry = key ? byKey.get(key) : null;
      if (entry && entry.row >= 0) wanted.set(key, entry);
    }
    for (const [key, li] of built) {
      if (wanted.has(key) || li === renaming || li.contains(doc.activeElement)) continue;
      li.remove();
      built.delete(key);
    }
    const order = [...wanted.values()].sort((a, b) => a.row - b.row);
    let next = null;
    for (let at = order.length - 1; at >= 0; at -= 1) {
      const entry = order[at];
      const key = keyOf(entry);
      let li = built.get(key);
      if (!li) {
        li = build(entry);
        built.set(key, li);
        // Before the next built row below it, so that the page's order is the tree's.
        list.insertBefore(li, next && next.parentNode === list ? next : null);
      }
      next = li;
    }
  }

  let byKey = new Map();

  // Names and selection of the rows, without building them again.
  function patch(state) {
    const layers = layersOf(state);
    let renamed = false;
    for (const entry of entries) {
      const record = layers[entry.layer].record;
      const name = entry.root
        ? (typeof record?.name === 'string' ? record.name : entry.name)
        : nameOf(record?.elements, entry.node.id);
      if (name !== entry.name) {
        entry.name = name;
        renamed = true;
        const li = built.get(keyOf(entry));
        if (li) {
          li.dataset.name = name;
          const own = li.querySelector(':scope > .element-row > button.element-name');
          if (own) label(entry, own);
        }
      }
    }
    return renamed;
  }

  function refilter() {
    const focused = doc.activeElement?.closest?.('.element-item');
    applySearch();
    // Rows that no longer show go, those that stay are placed again.
    for (const [key, li] of built) {
      const entry = byKey.get(key);
      if (!entry || entry.row < 0) {
        if (li === focused) list.focus();
        li.remove();
        built.delete(key);
        continue;
      }
      li.style.top = `${entry.row * height()}px`;
      mark(entry, li);
      const own = li.querySelector(':scope > .element-row > button.element-name');
      if (own) label(entry, own);
    }
    chooseStop();
    place();
  }

  // One name takes the Tab key: the focused one, the anchor, the first selected, the first.
  function chooseStop() {
    const usable = (key) => {
      const entry = key ? byKey.get(key) : null;
      return entry && entry.row >= 0 && !entry.locked ? key : null;
    };
    const first = selectedNow()[0];
    const firstKey = first ? page.elementKey(first[0], layerOf(first)) : null;
    const next = usable(focusKey) ?? usable(page.treeAnchor) ?? usable(firstKey) ?? (shown.find((entry) => !entry.locked) ? keyOf(shown.find((entry) => !entry.locked)) : null);
    if (next === stopKey) return;
    const old = stopKey ? built.get(stopKey)?.querySelector(':scope > .element-row > .element-name') : null;
    if (old) old.tabIndex = -1;
    stopKey = next;
    const now = stopKey ? built.get(stopKey)?.querySelector(':scope > .element-row > .element-name') : null;
    if (now) now.tabIndex = 0;
  }

  // Scrolls a row into the view when it is out of it.
  function scrollTo(entry) {
    const size = height();
    const top = entry.row * size;
    const view = list.clientHeight;
    if (view <= 0) return;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (top + size > list.scrollTop + view) list.scrollTop = top + size - view;
  }

  // The name of a row that shows, built and scrolled into view; null when it does not show.
  function reveal(key) {
    const entry = byKey.get(key);
    if (!entry || entry.row < 0) return null;
    scrollTo(entry);
    place();
    if (!built.has(key)) {
      const li = build(entry);
      built.set(key, li);
      const after = [...built.values()].find((other) => byKey.get(labelKey(other.querySelector('.element-name')))?.row > entry.row && other !== li);
      list.insertBefore(li, after ?? null);
    }
    return built.get(key).querySelector(':scope > .element-row > .element-name');
  }

  // With a new selection none of whose rows is in the view, the first comes into it.
  function followSelection() {
    const text = JSON.stringify(selectedNow());
    if (text === lastSelection) return;
    lastSelection = text;
    const view = list.clientHeight;
    if (view <= 0) return;
    const rows = selectedNow().map((pair) => byKey.get(page.elementKey(pair[0], layerOf(pair)))).filter((entry) => entry && entry.row >= 0);
    if (!rows.length) return;
    const size = height();
    const inView = (entry) => entry.row * size + size > list.scrollTop && entry.row * size < list.scrollTop + view;
    if (rows.some(inView)) return;
    scrollTo(rows[0]);
  }

  // What the rows are made of: they are made again only when this changed;
  // names and the selection are brought up to date in place.
  function structureKey(state) {
    const [{ record: shownScene }, { record: across }] = layersOf(state);
    return JSON.stringify([
      state.document, state.scene, state.editable, state.can_paste, shownScene?.tree, shownScene?.expanded, shownScene?.has_events,
      across?.tree, across?.expanded, across?.has_events, win.kesmoInterface?.current?.language, typeof win.kesmoEventButton,
    ]);
  }

  function draw(state) {
    if (!state) return;
    if (tree()?.busy()) {
      held = state;
      return;
    }
    held = null;
    info = state;
    if (state.scene !== scene) {
      scene = state.scene;
      tree()?.clearSearch();
    }
    tree()?.toolbar();
    const key = structureKey(state);
    if (key === drawn) {
      if (patch(state) && tree()?.query()) refilter();
      for (const [rowKey, li] of built) {
        const entry = byKey.get(rowKey);
        if (entry) mark(entry, li);
      }
      chooseStop();
      followSelection();
      place();
      return;
    }
    drawn = key;
    const focused = doc.activeElement && list.contains(doc.activeElement);
    entries = model(state);
    byKey = new Map(entries.map((entry) => [keyOf(entry), entry]));
    applySearch();
    for (const li of built.values()) li.remove();
    built.clear();
    list.setAttribute('aria-label', tr('Elements'));
    tree()?.filter(true);
    stopKey = null;
    chooseStop();
    followSelection();
    place();
    if (focused) {
      const name = (focusKey && reveal(focusKey)) || (stopKey && reveal(stopKey));
      name?.focus();
    }
  }

  // Choosing names.
  function choose(name, event) {
    const now = page.snapshot();
    if (!now || name.disabled) return;
    const selection = Array.isArray(now.selection) ? now.selection : [];
    const old = stopKey ? built.get(stopKey)?.querySelector(':scope > .element-row > .element-name') : null;
    if (old) old.tabIndex = -1;
    name.tabIndex = 0;
    stopKey = labelKey(name);
    if (name.dataset.root !== undefined) {
      if (selection.length) page.chooseElements([], now.scene);
      return;
    }
    const pair = page.parseElementKey(name.dataset.key);
    let chosen;
    if (event.shiftKey && page.treeAnchor) {
      const from = byKey.get(page.treeAnchor);
      const to = byKey.get(name.dataset.key);
      chosen = !from || !to || from.row < 0 || to.row < 0
        ? [pair]
        : shown.slice(Math.min(from.row, to.row), Math.max(from.row, to.row) + 1)
          .filter((entry) => !entry.root && !entry.locked).map((entry) => [entry.node.id, entry.layer]);
    } else if (event.ctrlKey || event.metaKey) {
      chosen = selection.some((item) => samePair(item, pair)) ? selection.filter((item) => !samePair(item, pair)) : [...selection, pair];
      page.treeAnchor = name.dataset.key;
    } else {
      chosen = [pair];
      page.treeAnchor = name.dataset.key;
    }
    const same = chosen.length === selection.length && chosen.every((item, index) => samePair(item, selection[index]));
    if (!same) page.chooseElements(chosen.map((item) => [item[0], layerOf(item)]), now.scene);
  }

  list.addEventListener('click', (event) => {
    const name = event.target.closest('.element-name');
    if (name && name.tagName === 'BUTTON') {
      choose(name, event);
      return;
    }
    const row = event.target.closest('.element-row');
    if (!row || event.target.closest('button, input')) return;
    // A click beside the buttons is a click on the name.
    const own = row.querySelector('.element-name');
    if (!own || own.tagName !== 'BUTTON' || own.disabled) return;
    own.focus();
    own.dispatchEvent(new win.MouseEvent('click', {
      bubbles: true, cancelable: true, detail: event.detail, button: event.button,
      shiftKey: event.shiftKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey, altKey: event.altKey,
    }));
  });
  list.addEventListener('dblclick', (event) => {
    const row = event.target.closest('.element-row');
    if (!row || event.target.closest('input, .element-flag, .disclosure')) return;
    const now = page.snapshot();
    const name = row.querySelector('.element-name');
    if (!now || !name) return;
    const key = labelKey(name);
    // The double click renames what it chose, once the choice is shown.
    page.queue(async () => {
      const latest = page.snapshot();
      if (latest?.document !== now.document || latest?.scene !== now.scene) return;
      tree()?.rename({ action: 'rename-element', scene: latest.scene, elements: latest.selection ?? [] }, reveal(key));
    });
  });
  list.addEventListener('focusin', (event) => {
    const name = event.target.closest?.('.element-item')?.querySelector(':scope > .element-row > .element-name');
    if (name) focusKey = labelKey(name);
  });
  list.addEventListener('keydown', (event) => tree()?.nameKey(event));
  list.addEventListener('contextmenu', (event) => tree()?.contextMenu(event));
  list.addEventListener('scroll', () => place(), { passive: true });
  // A pane shown or resized builds the rows that come into view.
  if (win.ResizeObserver) new win.ResizeObserver(() => place()).observe(list);
  tree()?.onIdle(() => {
    if (held) draw(held);
  });
  // What the tree's behaviour asks of the rows.
  tree()?.attach?.({
    refilter,
    reveal,
    // The rows that show, in order: {key, root, layer, node, level, locked, branch, showsOpen, parent}.
    shown: () => shown.map((entry) => ({ ...entry, key: keyOf(entry) })),
    entry: (key) => byKey.get(key) ?? null,
    // The names of `keys`' rows in tree order, shown or not.
    names: (keys) => entries.filter((entry) => keys.has(keyOf(entry))).map((entry) => entry.name),
    keyOf: labelKey,
    // The bottom of the last row that shows, in the page's coordinates.
    bottom: () => list.getBoundingClientRect().top - list.scrollTop + list.clientTop + shown.length * height(),
  });

  return draw;
}
