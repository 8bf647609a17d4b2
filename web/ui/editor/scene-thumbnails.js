// The scenes pane's live thumbnails: one sandboxed frame of the stage's
// thumbnail page per item in view, under a cover that takes the pointer.
// A new address loads in a hidden frame above the shown one, which it
// replaces once its page reports having drawn (or after a while); items
// long out of view give up their frames.

import { drawnTimeout, framesToDrop, keptFrames, reloadDelay, thumbnailAddress, visibleMargin } from '/editor/scene-rules.js';

// `root`: the scrolling list; `floating()`: whether the pane floats (then no
// thumbnails show).
export function createThumbnails(win, { root, floating = () => false }) {
  const doc = win.document;
  const records = new Map(); // item → record
  let info = null;
  let restarts = 0;
  let seenCount = 0;
  let reloadTimer = null;
  let shownSource = null; // [canvas_url, canvas_revision] last seen

  const observer = new win.IntersectionObserver((entries) => {
    for (const entry of entries) {
      const record = records.get(entry.target);
      if (!record) continue;
      record.visible = entry.isIntersecting;
      if (record.visible) record.seen = ++seenCount;
    }
    refreshVisible();
  }, { root, rootMargin: `${visibleMargin}px 0px` });

  function makeFrame(record, address, hidden) {
    const frame = doc.createElement('iframe');
    frame.className = hidden ? 'scene-frame scene-frame-next' : 'scene-frame';
    frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');
    frame.tabIndex = -1;
    frame.title = record.name;
    frame.src = address;
    record.box.insertBefore(frame, record.cover);
    return frame;
  }

  function wanted(record) {
    return info ? thumbnailAddress(info, record.id, restarts) : null;
  }

  // Loads the record's wanted address: at once without a frame, else in a
  // second frame that takes over once drawn.
  function load(record) {
    const address = wanted(record);
    if (!address || floating()) return;
    if (!record.frame) {
      record.frame = makeFrame(record, address, false);
      record.address = address;
      return;
    }
    // Revisions still coming: the shown picture waits for the last.
    if (record.address === address || record.nextAddress === address || reloadTimer !== null) return;
    dropNext(record);
    record.next = makeFrame(record, address, true);
    record.nextAddress = address;
    record.timer = win.setTimeout(() => takeOver(record), drawnTimeout);
  }

  function takeOver(record) {
    if (!record.next) return;
    win.clearTimeout(record.timer);
    record.frame?.remove();
    record.frame = record.next;
    record.address = record.nextAddress;
    record.frame.classList.remove('scene-frame-next');
    record.next = null;
    record.nextAddress = null;
    markStale(record);
  }

  function dropNext(record) {
    win.clearTimeout(record.timer);
    record.next?.remove();
    record.next = null;
    record.nextAddress = null;
  }

  function dropFrames(record) {
    dropNext(record);
    record.frame?.remove();
    record.frame = null;
    record.address = null;
    markStale(record);
  }

  function markStale(record) {
    record.item.classList.toggle('scene-stale', Boolean(record.frame && record.visible && record.address !== wanted(record)));
  }

  // Visible items without a frame or with an old address load; beyond the
  // kept number, the least recently seen items out of view drop their frames.
  function refreshVisible() {
    if (floating()) {
      for (const record of records.values()) dropFrames(record);
      return;
    }
    for (const record of records.values()) {
      markStale(record);
      if (record.visible) load(record);
    }
    const list = [...records.values()];
    const visible = new Set(list.filter((r) => r.visible).map((r) => r.id));
    const seen = new Map(list.map((r) => [r.id, r.seen]));
    const drop = new Set(framesToDrop(list.filter((r) => r.frame).map((r) => r.id), visible, seen, keptFrames));
    for (const record of list) if (drop.has(record.id)) dropFrames(record);
  }

  // A frame's page reports having drawn, with its size: the new frame takes
  // over and the item takes its proportions.
  win.addEventListener('message', (event) => {
    const drawn = event.data?.thumbnailDrawn;
    if (!drawn || typeof drawn !== 'object') return;
    for (const record of records.values()) {
      const fromNext = record.next && event.source === record.next.contentWindow;
      if (!fromNext && !(record.frame && event.source === record.frame.contentWindow)) continue;
      const { width, height } = drawn;
      if (Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0) record.box.style.setProperty('--scene-ratio', `${width} / ${height}`);
      if (fromNext) takeOver(record);
      return;
    }
  });

  return {
    attach(item, scene) {
      const box = item.querySelector('.scene-thumbnail');
      const cover = box.querySelector('.scene-cover');
      const record = { item, box, cover, id: scene.id, name: String(scene.name ?? ''), frame: null, next: null, address: null, nextAddress: null, timer: null, visible: false, seen: 0 };
      records.set(item, record);
      observer.observe(item);
    },
    // The item's scene name, as its frames' titles.
    show(item, scene) {
      const record = records.get(item);
      if (!record) return;
      record.name = String(scene.name ?? '');
      for (const frame of [record.frame, record.next]) if (frame) frame.title = record.name;
    },
    detach(item) {
      const record = records.get(item);
      if (!record) return;
      observer.unobserve(item);
      dropFrames(record);
      records.delete(item);
    },
    // A new stage address or revision reloads the visible items once the
    // changes stop; otherwise items in view that have no frame load now.
    update(state) {
      info = state;
      const source = [state?.canvas_url ?? null, state?.canvas_revision ?? null];
      const changed = shownSource !== null && (source[0] !== shownSource[0] || source[1] !== shownSource[1]);
      shownSource = source;
      if (changed) {
        win.clearTimeout(reloadTimer);
        reloadTimer = win.setTimeout(() => {
          reloadTimer = null;
          refreshVisible();
        }, reloadDelay);
        for (const record of records.values()) markStale(record);
        return;
      }
      if (reloadTimer !== null) return;
      for (const record of records.values()) if (record.visible && !record.frame) load(record);
      if (floating()) refreshVisible();
    },
    // After the stage's renderer restarts: the visible items reload at once,
    // the others drop their frames.
    reload() {
      restarts += 1;
      for (const record of records.values()) if (!record.visible) dropFrames(record);
      refreshVisible();
    },
  };
}
