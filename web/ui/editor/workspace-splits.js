// Split trees inside the dock areas: an area holds either one stack or a
// tree of row and column groups whose leaves are stacks named after it
// ("right", "right-2" ...). Builds the page elements and the splitters of
// the trees, and the two edits that docking makes to them.

export const areas = ['left', 'upper', 'right', 'top', 'bottom'];
const most = 8;
const deepest = 12;

// The area a stack belongs to.
export const areaOf = (slot) => slot.replace(/-[2-9]$/, '');
const areaDirection = (area) => (area === 'top' || area === 'bottom' ? 1 : 2);
const weightOf = (node) => (Number(node?.weight) > 0 ? Number(node.weight) : 1);
const leaves = (node) => (node.children ? node.children.flatMap(leaves) : [node]);

// Whether `tree` is a valid tree of `area`.
export function validTree(area, tree) {
  const seen = new Set();
  const form = new RegExp(`^${area}(-[2-9])?$`);
  const valid = (node, depth) => {
    if (!node || typeof node !== 'object' || depth > deepest) return false;
    if ('children' in node) {
      if (node.direction !== 1 && node.direction !== 2) return false;
      if (!Array.isArray(node.children) || node.children.length < 2 || node.children.length > most) return false;
      return node.children.every((child) => valid(child, depth + 1));
    }
    if (typeof node.slot !== 'string' || !form.test(node.slot) || seen.has(node.slot)) return false;
    seen.add(node.slot);
    return true;
  };
  return valid(tree, 1) && tree.children !== undefined && seen.has(area);
}

const copy = (node) => (node.children
  ? { direction: node.direction, weight: weightOf(node), children: node.children.map(copy) }
  : { slot: node.slot, weight: weightOf(node) });

// The group of `tree` that holds the stack `slot`, or null.
export function groupHolding(tree, slot) {
  if (!tree?.children) return null;
  if (tree.children.some((child) => child.slot === slot)) return tree;
  for (const child of tree.children) {
    const found = groupHolding(child, slot);
    if (found) return found;
  }
  return null;
}

// Adds a stack beside `slot` in `trees` ("before" or "after"); answers the
// new stack's name, or null when none can be added (no free name, the
// stack not in the tree, its parent full).
export function addBeside(trees, slot, edge) {
  const area = areaOf(slot);
  const tree = trees[area] ?? { slot: area, weight: 1 };
  const used = new Set(leaves(tree).map((leaf) => leaf.slot));
  const name = [2, 3, 4, 5, 6, 7, 8, 9].map((n) => `${area}-${n}`).find((candidate) => !used.has(candidate));
  if (!name) return null;
  let parent = null;
  let root = tree;
  if (!tree.children) {
    if (tree.slot !== slot) return null;
    root = { direction: areaDirection(area), weight: weightOf(tree), children: [tree] };
    parent = root;
  } else parent = groupHolding(tree, slot);
  if (!parent || parent.children.length >= most) return null;
  const index = parent.children.findIndex((child) => child.slot === slot);
  const target = parent.children[index];
  target.weight = weightOf(target) / 2;
  parent.children.splice(edge === 'before' ? index : index + 1, 0, { slot: name, weight: target.weight });
  trees[area] = root;
  return name;
}

// Drops the stacks without panes from the trees (`order`: slot → panes,
// `active`: slot → pane); the first remaining stack takes the area's name
// when the area's own stack went. True when a tree changed.
export function removeEmpty(trees, order, active) {
  let changed = false;
  for (const area of Object.keys(trees)) {
    const prune = (node) => {
      if (!node.children) {
        if ((order[node.slot] ?? []).length) return node;
        changed = true;
        return null;
      }
      const kept = node.children.map(prune).filter(Boolean);
      if (kept.length !== node.children.length) changed = true;
      if (kept.length === 0) return null;
      if (kept.length === 1) return { ...kept[0], weight: weightOf(node) };
      return { ...node, children: kept };
    };
    let tree = prune(trees[area]);
    const remaining = tree ? leaves(tree) : [];
    if (tree && !remaining.some((leaf) => leaf.slot === area)) {
      const first = remaining[0];
      order[area] = order[first.slot];
      active[area] = active[first.slot] ?? null;
      delete order[first.slot];
      delete active[first.slot];
      first.slot = area;
      changed = true;
    }
    if (!tree || !tree.children) {
      delete trees[area];
      tree = null;
    } else trees[area] = tree;
    const used = new Set(tree ? leaves(tree).map((leaf) => leaf.slot) : [area]);
    for (const slot of Object.keys(order)) {
      if (slot !== area && areaOf(slot) === area && !used.has(slot)) {
        delete order[slot];
        delete active[slot];
      }
    }
  }
  return changed;
}

// The limits of a splitter move: d between (least of the first) − first and
// second − (least of the second), least being the smaller of the size and
// the minimum.
export function clampMove(first, second, firstMinimum, secondMinimum, delta) {
  const low = Math.min(first, firstMinimum) - first;
  const high = second - Math.min(second, secondMinimum);
  return Math.max(low, Math.min(high, delta));
}

window.mountWorkspaceSplits = function mountWorkspaceSplits(slots, makeStack, save, minimum) {
  const doc = document;
  const tr = (text) => window.kesmoInterface?.tr?.(text) ?? text;
  let installed = {};
  const minimumOf = (node, axis) => (minimum ? minimum(node, axis) : 0) || 48;
  const visible = (element) => element && !element.hidden;

  function uninstall() {
    for (const [area, entry] of Object.entries(installed)) {
      const own = slots[area];
      entry.region.replaceWith(own);
      const tabs = own.querySelector(':scope > [role="tablist"]');
      for (const slot of entry.extra) {
        const stack = slots[slot];
        for (const pane of stack.querySelectorAll(':scope > .dock-pane')) own.insertBefore(pane, own.firstChild);
        for (const tab of stack.querySelectorAll(':scope > [role="tablist"] > [role="tab"]')) tabs?.append(tab);
        delete slots[slot];
      }
      for (const splitter of entry.splitters) own.append(splitter);
      own.style.flex = '';
    }
    installed = {};
  }

  function splitter(group, direction) {
    const bar = doc.createElement('div');
    bar.className = 'workspace-split-splitter';
    bar.tabIndex = 0;
    bar.setAttribute('role', 'separator');
    bar.setAttribute('aria-orientation', direction === 1 ? 'vertical' : 'horizontal');
    bar.setAttribute('aria-label', tr('Resize'));
    const axis = direction === 1 ? 'width' : 'height';
    // The pair: the last visible part before the splitter and the one after it.
    const pair = () => {
      const parts = group.parts;
      const after = parts.findIndex((part) => part.element.previousElementSibling === bar);
      let before = after - 1;
      while (before >= 0 && !visible(parts[before].element)) before -= 1;
      if (before < 0 || after < 0) return null;
      // Every visible part keeps its place: its rendered size is its weight.
      for (const part of parts) {
        if (!visible(part.element)) continue;
        part.node.weight = part.element.getBoundingClientRect()[axis];
        part.element.style.flex = `${part.node.weight} 1 0px`;
      }
      return [parts[before], parts[after]];
    };
    const move = (found, delta) => {
      const [a, b] = found;
      const first = a.node.weight;
      const second = b.node.weight;
      const d = clampMove(first, second, minimumOf(a.node, axis), minimumOf(b.node, axis), delta);
      a.node.weight = first + d;
      b.node.weight = second - d;
      a.element.style.flex = `${a.node.weight} 1 0px`;
      b.element.style.flex = `${b.node.weight} 1 0px`;
    };
    let drag = null;
    bar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      const found = pair();
      if (!found) return;
      event.preventDefault();
      drag = { found, start: direction === 1 ? event.clientX : event.clientY, first: found[0].node.weight, second: found[1].node.weight };
      bar.setPointerCapture?.(event.pointerId);
    });
    bar.addEventListener('pointermove', (event) => {
      if (!drag) return;
      drag.found[0].node.weight = drag.first;
      drag.found[1].node.weight = drag.second;
      move(drag.found, (direction === 1 ? event.clientX : event.clientY) - drag.start);
    });
    const release = () => {
      if (!drag) return;
      drag = null;
      save?.();
    };
    bar.addEventListener('lostpointercapture', release);
    bar.addEventListener('pointerup', release);
    bar.addEventListener('keydown', (event) => {
      const keys = direction === 1 ? { ArrowLeft: -10, ArrowRight: 10 } : { ArrowUp: -10, ArrowDown: 10 };
      if (!(event.key in keys)) return;
      event.preventDefault();
      const found = pair();
      if (!found) return;
      move(found, keys[event.key]);
      save?.();
    });
    return bar;
  }

  function build(area, node, entry) {
    if (!node.children) {
      let stack = slots[node.slot];
      if (node.slot !== area) {
        stack = makeStack(null, node.slot);
        slots[node.slot] = stack;
        entry.extra.push(node.slot);
      }
      stack.style.flex = `${weightOf(node)} 1 0px`;
      return stack;
    }
    const element = doc.createElement('div');
    element.className = 'workspace-split-group';
    element.dataset.direction = String(node.direction);
    element.style.flex = `${weightOf(node)} 1 0px`;
    const group = { element, parts: [], splitters: [] };
    node.children.forEach((child, index) => {
      if (index > 0) {
        const bar = splitter(group, node.direction);
        group.splitters.push(bar);
        element.append(bar);
      }
      const part = build(area, child, entry);
      group.parts.push({ node: child, element: part });
      element.append(part);
    });
    entry.groups.push(group);
    return element;
  }

  return {
    install(trees = {}) {
      uninstall();
      const accepted = {};
      for (const area of areas) {
        const tree = trees?.[area];
        const own = slots[area];
        if (!tree || !own || !validTree(area, tree)) continue;
        const kept = copy(tree);
        const region = doc.createElement('div');
        region.className = 'workspace-split-region';
        region.dataset.area = area;
        const splitters = [...own.querySelectorAll(':scope > .dock-splitter')];
        own.replaceWith(region);
        const entry = { region, extra: [], splitters, groups: [] };
        installed[area] = entry;
        region.append(build(area, kept, entry));
        for (const bar of splitters) region.append(bar);
        accepted[area] = kept;
      }
      return accepted;
    },
    refresh() {
      for (const entry of Object.values(installed)) {
        // Inner groups first: a group's visibility follows its parts'.
        for (const group of entry.groups) {
          let before = false;
          group.parts.forEach((part, index) => {
            const shown = visible(part.element);
            if (index > 0) group.splitters[index - 1].hidden = !shown || !before;
            before = before || shown;
          });
          group.element.hidden = !before;
        }
        entry.region.hidden = entry.groups.at(-1).element.hidden;
      }
    },
    hidden(slot) {
      const entry = installed[slot];
      return entry ? entry.region.hidden : Boolean(slots[slot]?.hidden);
    },
  };
};
