// The Elements pane's rows: the shown scene's layer and, when it has
// elements, the across-scene layer, each element a row with its name, its
// flag buttons and its Event Handlers button, groups as branches that open
// and close. Choosing rows selects their elements; the rest of what the
// rows do is window.kesmoElementTree's (element-flags.js).

const KIND_GROUP = 6;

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
  pane.append(list);
  host.replaceChildren(pane);
  let drawn = null;
  let held = null;
  let scene = null;
  const tree = () => win.kesmoElementTree;

  // A name, from the state's names of the layer.
  const nameOf = (names, id) => {
    const name = isObject(names) ? names[id] : undefined;
    return typeof name === 'string' ? name : String(id);
  };

  function item(node, layer, names, level, info, selected) {
    const li = doc.createElement('li');
    li.className = 'element-item';
    li.setAttribute('role', 'treeitem');
    li.dataset.level = String(level);
    li.setAttribute('aria-level', String(level));
    const name = nameOf(names, node.id);
    li.dataset.name = name;
    const isSelected = selected.some((pair) => samePair(pair, [node.id, layer]));
    li.setAttribute('aria-selected', String(isSelected));
    const row = doc.createElement('div');
    row.className = 'element-row';
    row.classList.toggle('selected', isSelected);
    row.dataset.layer = String(layer);
    const kids = nodesOf(node.children);
    const label = doc.createElement('button');
    label.type = 'button';
    label.className = 'element-name';
    label.dataset.key = page.elementKey(node.id, layer);
    label.textContent = name;
    label.disabled = node.locked === true;
    label.tabIndex = -1;
    if (kids.length) row.append(disclosure(node.expanded !== false, [node.id, layer]));
    else row.append(spacer());
    row.append(label);
    const flags = doc.createElement('span');
    flags.className = 'element-flags';
    row.append(flags);
    tree()?.flags(flags, node, layer, false);
    tree()?.eventButton(flags, node, layer, false, node.locked === true, 'tree', info.scene);
    tree()?.bindDrag(row, node, layer, false, node.locked === true);
    li.append(row);
    if (kids.length) {
      const inner = group(kids, layer, names, level + 1, info, selected);
      inner.hidden = node.expanded === false;
      li.append(inner);
      li.setAttribute('aria-expanded', String(node.expanded !== false));
    }
    return li;
  }

  function group(nodes, layer, names, level, info, selected) {
    const ul = doc.createElement('ul');
    ul.className = 'element-children';
    ul.setAttribute('role', 'group');
    ul.append(...nodes.map((node) => item(node, layer, names, level, info, selected)));
    return ul;
  }

  function spacer() {
    const gap = doc.createElement('span');
    gap.className = 'disclosure-gap';
    return gap;
  }

  // `target`: [id, layer] of a group, or [null, layer] for a layer.
  function disclosure(open, target) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'disclosure';
    button.tabIndex = -1;
    button.dataset.expanded = String(open);
    button.setAttribute('aria-expanded', String(open));
    button.setAttribute('aria-label', tr('Expand'));
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      expand(target, button.getAttribute('aria-expanded') !== 'true');
    });
    return button;
  }

  function expand([id, layer], expanded) {
    const info = page.snapshot();
    if (!info) return;
    const shownScene = info.scene;
    page.afterLocalEdits(async () => {
      try {
        const answer = await page.call('editor_behavior', {
          operation: 'set_element_tree_expansion', scene: shownScene, elements: (info.selection ?? []).map((pair) => [...pair]), args: { id, layer, expanded },
        });
        const shown = Array.isArray(answer) ? answer[1] : null;
        if (shown) page.show(shown);
      } catch (error) {
        tree()?.refused(error);
      }
    });
  }

  function layerItem(layer, record, info, selected) {
    const nodes = nodesOf(record?.tree);
    const li = doc.createElement('li');
    li.className = 'element-item';
    li.setAttribute('role', 'treeitem');
    li.dataset.level = '0';
    li.setAttribute('aria-level', '1');
    li.setAttribute('aria-selected', 'false');
    const name = typeof record?.name === 'string' ? record.name : tr(layer ? 'Across Scenes' : 'Scene');
    li.dataset.name = name;
    const row = doc.createElement('div');
    row.className = 'element-row element-root';
    row.dataset.layer = String(layer);
    const open = record?.expanded !== false;
    row.append(nodes.length ? disclosure(open, [null, layer]) : spacer());
    const label = doc.createElement('button');
    label.type = 'button';
    label.className = 'element-name';
    label.dataset.root = String(layer);
    label.textContent = name;
    label.tabIndex = -1;
    row.append(label);
    const flags = doc.createElement('span');
    flags.className = 'element-flags';
    row.append(flags);
    tree()?.eventButton(flags, { id: record?.id, kind: 8, has_events: record?.has_events }, layer, true, false, 'tree', info.scene);
    tree()?.bindDrag(row, { id: record?.id, kind: 8 }, layer, true, false);
    li.append(row);
    if (nodes.length) {
      // Rows below a layer count from level 1: the top-level elements.
      const ul = group(nodes, layer, record.elements, 1, info, selected);
      ul.hidden = !open;
      li.append(ul);
      li.setAttribute('aria-expanded', String(open));
    }
    return li;
  }

  // What the rows are made of: they are made again only when this changed;
  // names and the selection are brought up to date in place.
  function structureKey(info) {
    const shownScene = (info.scenes ?? []).find((item) => item?.id === info.scene);
    const across = isObject(info.across_scene) ? info.across_scene : null;
    return JSON.stringify([
      info.document, info.scene, info.editable, info.can_paste, shownScene?.tree, shownScene?.expanded, shownScene?.has_events,
      across?.tree, across?.expanded, across?.has_events, win.kesmoInterface?.current?.language, typeof win.kesmoEventButton,
    ]);
  }

  function namesOf(info) {
    const shownScene = (info.scenes ?? []).find((item) => item?.id === info.scene);
    const across = isObject(info.across_scene) ? info.across_scene : null;
    return [shownScene, across].map((record, layer) => ({ record, layer }));
  }

  // Names and selection of rows already drawn.
  function patch(info) {
    const selected = Array.isArray(info.selection) ? info.selection : [];
    const layers = namesOf(info);
    for (const { record, layer } of layers) {
      const root = list.querySelector(`.element-name[data-root="${layer}"]`);
      if (root && typeof record?.name === 'string' && root.closest('.element-item').dataset.name !== record.name) {
        root.closest('.element-item').dataset.name = record.name;
        root.textContent = record.name;
      }
    }
    for (const label of list.querySelectorAll('.element-name[data-key]')) {
      const pair = page.parseElementKey(label.dataset.key);
      const item = label.closest('.element-item');
      const name = nameOf(layers[pair[1]].record?.elements, pair[0]);
      if (item.dataset.name !== name) {
        item.dataset.name = name;
        label.textContent = name;
      }
      const isSelected = selected.some((other) => samePair(other, pair));
      if ((item.getAttribute('aria-selected') === 'true') !== isSelected) {
        item.setAttribute('aria-selected', String(isSelected));
        label.closest('.element-row').classList.toggle('selected', isSelected);
      }
    }
  }

  function focusOf() {
    const active = doc.activeElement;
    if (!active || !list.contains(active)) return null;
    const name = active.closest('.element-row')?.querySelector('.element-name');
    return name ? { key: name.dataset.key, root: name.dataset.root } : null;
  }

  function findName({ key, root } = {}) {
    if (key !== undefined) return list.querySelector(`.element-name[data-key="${CSS.escape(key)}"]`);
    if (root !== undefined) return list.querySelector(`.element-name[data-root="${CSS.escape(root)}"]`);
    return null;
  }

  function draw(info) {
    if (!info) return;
    if (tree()?.busy()) {
      held = info;
      return;
    }
    held = null;
    if (info.scene !== scene) {
      scene = info.scene;
      tree()?.clearSearch();
    }
    tree()?.toolbar();
    const key = structureKey(info);
    if (key === drawn) {
      patch(info);
      if (tree()?.query()) tree().filter();
      return;
    }
    drawn = key;
    const focus = focusOf();
    const selected = Array.isArray(info.selection) ? info.selection : [];
    const sceneRecord = (info.scenes ?? []).find((item) => item?.id === info.scene);
    const items = [];
    if (sceneRecord) items.push(layerItem(0, sceneRecord, info, selected));
    const across = isObject(info.across_scene) ? info.across_scene : null;
    if (sceneRecord && nodesOf(across?.tree).length) items.push(layerItem(1, across, info, selected));
    list.replaceChildren(...items);
    list.setAttribute('aria-label', tr('Elements'));
    tree()?.filter(true);
    // One name takes the Tab key: the focused one, the anchor, the first selected.
    const anchor = page.treeAnchor ? findName({ key: page.treeAnchor }) : null;
    const first = selected.length ? findName({ key: page.elementKey(selected[0][0], layerOf(selected[0])) }) : null;
    const names = [...list.querySelectorAll('.element-name')].filter((name) => !name.disabled);
    const stop = [focus && findName(focus), anchor, first, names[0]].find((name) => name && !name.disabled && !name.closest('[hidden]'));
    if (stop) stop.tabIndex = 0;
    if (focus) (findName(focus) ?? stop)?.focus();
  }

  // Choosing names.
  function choose(name, event) {
    const info = page.snapshot();
    if (!info || name.disabled) return;
    const selection = Array.isArray(info.selection) ? info.selection : [];
    for (const other of list.querySelectorAll('.element-name[tabindex="0"]')) other.tabIndex = -1;
    name.tabIndex = 0;
    if (name.dataset.root !== undefined) {
      if (selection.length) page.chooseElements([], info.scene);
      return;
    }
    const pair = page.parseElementKey(name.dataset.key);
    let chosen;
    if (event.shiftKey && page.treeAnchor) {
      const names = [...list.querySelectorAll('.element-name[data-key]')].filter((other) => !other.disabled && !other.closest('[hidden]'));
      const from = names.findIndex((other) => other.dataset.key === page.treeAnchor);
      const to = names.indexOf(name);
      chosen = from < 0 || to < 0 ? [pair] : names.slice(Math.min(from, to), Math.max(from, to) + 1).map((other) => page.parseElementKey(other.dataset.key));
    } else if (event.ctrlKey || event.metaKey) {
      chosen = selection.some((item) => samePair(item, pair)) ? selection.filter((item) => !samePair(item, pair)) : [...selection, pair];
      page.treeAnchor = name.dataset.key;
    } else {
      chosen = [pair];
      page.treeAnchor = name.dataset.key;
    }
    const same = chosen.length === selection.length && chosen.every((item, index) => samePair(item, selection[index]));
    if (!same) page.chooseElements(chosen.map((item) => [item[0], layerOf(item)]), info.scene);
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
    const info = page.snapshot();
    const name = row.querySelector('.element-name');
    if (!info || !name) return;
    const shown = info;
    // The double click renames what it chose, once the choice is shown.
    page.queue(async () => {
      const now = page.snapshot();
      if (now?.document !== shown.document || now?.scene !== shown.scene) return;
      const label = findName({ key: name.dataset.key, root: name.dataset.root });
      tree()?.rename({ action: 'rename-element', scene: now.scene, elements: now.selection ?? [] }, label);
    });
  });
  list.addEventListener('keydown', (event) => tree()?.nameKey(event));
  list.addEventListener('contextmenu', (event) => tree()?.contextMenu(event));
  // Below the rows is a drop target too: a press there is no choice.
  tree()?.onIdle(() => {
    if (held) draw(held);
  });

  return draw;
}
