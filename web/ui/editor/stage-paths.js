// The stage's requests about shape paths and motion paths. Each becomes one
// `editor_behavior` call on the page's job chain, so the native side takes
// them in the order the stage sent them; where the stage waits for data,
// the answer goes back on the channel. A request made for a scene or a
// revision the page no longer shows is dropped: the stage is about to be
// redrawn anyway.

const CHANGED = 'The shape or playhead changed';

const pairOf = (value) => (Array.isArray(value) && Number.isInteger(value[0]) ? [value[0], value[1] === 1 ? 1 : 0] : null);
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function currentTimeline(info) {
  const marked = (info?.timelines ?? []).find((t) => t.is_current)?.timeline_id;
  if (Number.isInteger(marked)) return marked;
  const scene = (info?.scenes ?? []).find((s) => s.id === info?.scene);
  return Number.isInteger(scene?.timeline) ? scene.timeline : 1;
}

// What a shape-path request was built on.
export function shapePathSnapshot(info) {
  const layout = info?.container?.current ?? {};
  return {
    document: info?.document ?? null,
    scene: info?.scene ?? null,
    timeline: currentTimeline(info),
    time: info?.time ?? 0,
    revision: info?.canvas_revision ?? null,
    layout: [layout.horizontal_id ?? 0, layout.vertical_id ?? 0],
    elements: (info?.selection ?? []).map((pair) => [...pair]),
  };
}

export function sameSnapshot(a, b) {
  for (const name of ['document', 'scene', 'timeline', 'time', 'revision'])
    if (a[name] !== b[name]) return false;
  return JSON.stringify(a.layout) === JSON.stringify(b.layout) && JSON.stringify(a.elements) === JSON.stringify(b.elements);
}

// Freeforms (11) and AutoShapes (9) of the scene, then of the across-scene
// layer, each list from its back to its front, a parent before its children.
export function motionPathSources(info) {
  const out = [];
  const walk = (nodes, layer, names) => {
    for (const node of [...(nodes ?? [])].reverse()) {
      if (node.kind === 9 || node.kind === 11) out.push({ id: node.id, layer, name: names.get(node.id) ?? '' });
      walk(node.children, layer, names);
    }
  };
  // `elements` maps each id to its name.
  const named = (elements) => new Map(Object.entries(isRecord(elements) ? elements : {}).map(([id, name]) => [Number(id), typeof name === 'string' ? name : '']));
  const scene = (info?.scenes ?? []).find((s) => s.id === info?.scene);
  walk(scene?.tree, 0, named(scene?.elements));
  walk(info?.across_scene?.tree, 1, named(info?.across_scene?.elements));
  return out;
}

// Whether a selected element's motion path on the current timeline has
// more than one key.
export function motionShapesOffered(info) {
  const timeline = (info?.timelines ?? []).find((t) => t.is_current);
  const selected = new Set((info?.selection ?? []).map((pair) => `${pair[0]},${pair[1] === 1 ? 1 : 0}`));
  return (timeline?.track_view?.tracks ?? []).some(
    (track) => selected.has(`${track.id},${track.layer === 1 ? 1 : 0}`) && (track.channels ?? []).some((c) => c.property === 'motion_path' && (c.keys?.length ?? 0) > 1),
  );
}

// `page`: {call(name, args), queue, stage, show(info), snapshot()}.
export function createStagePaths(page) {
  const connected = () => Boolean(page.stage?.connected?.());
  const current = (request) => {
    const info = page.snapshot();
    return Boolean(info) && request.scene === info.scene && request.revision === (info.canvas_revision ?? null);
  };

  // One call; the state that comes back is shown, the result returned.
  async function behave(operation, args, { elements, canvasWrite = false } = {}) {
    const info = page.snapshot();
    const answer = await page.call('editor_behavior', {
      operation, scene: info?.scene ?? null, elements: elements ?? info?.selection ?? [], args, ...(canvasWrite ? { canvasWrite: true } : {}),
    });
    if (!Array.isArray(answer)) return null;
    if (answer[1]) page.show(answer[1]);
    return answer[0];
  }

  const job = (work) => page.queue.run(work);

  function motionShapes() {
    const info = page.snapshot();
    if (!connected() || !info?.editable || !motionShapesOffered(info)) return;
    const req = {
      scene: info.scene, time: info.time ?? 0, revision: info.canvas_revision ?? null, elements: info.selection ?? [],
      timeline_id: currentTimeline(info), label: 'Create Shape from Motion Path',
    };
    job(async () => {
      if (!current(req)) return;
      const paths = await behave('list_motion_shape_paths', req, { elements: req.elements });
      if (Array.isArray(paths) && paths.length) page.stage.post({ motionShapePaths: { req, paths } });
    });
  }

  function createMotionPath(source) {
    const info = page.snapshot();
    const pair = pairOf(source);
    if (!pair || !connected() || !info?.editable || !(info.selection ?? []).length) return;
    const req = {
      scene: info.scene, time: info.time ?? 0, revision: info.canvas_revision ?? null, timeline_id: currentTimeline(info),
      elements: info.selection, source: pair,
    };
    job(async () => {
      if (!current(req)) return;
      const layouts = await behave('list_motion_path_source', req, { elements: req.elements });
      page.stage.post({ motionPathSource: { req, layouts: Array.isArray(layouts) ? layouts : [] } });
    });
  }

  // "Edit Path": a freeform is edited at once; an AutoShape is converted
  // first, from the outlines the stage draws at each layout's size.
  function editPath(target) {
    const info = page.snapshot();
    const pair = pairOf(target);
    if (!pair || !info) return;
    const kind = nodeKind(info, pair);
    const context = { scene: info.scene, timeline: currentTimeline(info), target: pair };
    if (kind === 11) return page.stage.post({ pathControl: { action: 'begin', ...context } });
    if (kind !== 9) return;
    const time = info.time ?? 0;
    const revision = info.canvas_revision ?? null;
    return behave('list_shape_layouts', { time, revision, timeline_id: context.timeline }, { elements: [pair] }).then((layouts) => {
      if (Array.isArray(layouts)) page.stage.post({ pathControl: { action: 'convert', ...context, time, revision, layouts } });
    });
  }

  // The stage's messages of this module: true when the message was one.
  const handlers = {
    motionShapeResult(request) {
      job(async () => {
        if (current(request)) await behave('create_motion_shapes', request, { elements: request.elements, canvasWrite: true });
      });
    },
    motionPathShape(request) {
      job(async () => {
        if (current(request)) await behave('create_motion_path', request, { elements: request.elements, canvasWrite: true });
      });
    },
    pathClipboard(request) {
      const target = pairOf(request.target);
      if (!target) return;
      job(async () => {
        if (request.action === 'copy') {
          await behave('copy_shape_path', request, { elements: [target], canvasWrite: true });
          return;
        }
        const packet = await page.call('editor_behavior', { operation: 'list_path_clipboard', scene: page.snapshot()?.scene ?? null, elements: [target], args: request });
        page.stage.post({ pathClipboard: { packet: Array.isArray(packet) ? (packet[0] ?? null) : null, serial: request.serial } });
      });
    },
    convertedShape(request) {
      const target = pairOf(request.target);
      if (!target) return;
      job(async () => {
        if (!current(request)) return;
        const args = { paths: request.paths, revision: request.revision, timeline_id: request.timeline, time: request.time };
        const created = await behave('convert_to_freeform', args, { elements: [target], canvasWrite: true });
        if (Number.isInteger(created)) page.stage.post({ pathControl: { ...request, action: 'begin', target: [created, target[1]] } });
      });
    },
    shapePathKey(request) {
      job(async () => {
        const info = page.snapshot();
        const asked = {
          document: info?.document ?? null, scene: request.scene, timeline: request.timeline, time: request.time, revision: request.revision,
          layout: request.layout, elements: request.elements,
        };
        if (!info || info.playing || !sameSnapshot(shapePathSnapshot(info), asked)) throw new Error(page.tr ? page.tr(CHANGED) : CHANGED);
        if (!Array.isArray(request.samples) || request.samples.length === 0) return;
        const args = { timeline_id: request.timeline, time: request.time, revision: request.revision, layout: request.layout, samples: request.samples };
        await behave('add_shape_path_keyframes', args, { elements: request.elements, canvasWrite: true });
      });
    },
  };

  return {
    message(message) {
      for (const [name, handle] of Object.entries(handlers)) {
        if (!(name in message)) continue;
        if (isRecord(message[name])) handle(message[name]);
        return true;
      }
      return false;
    },
    // The context menu's "motion-shape" row.
    menuEnabled: (id) => {
      const info = page.snapshot();
      return id !== 'edit-symbol' && connected() && Boolean(info?.editable) && motionShapesOffered(info);
    },
    menuCommand: (id) => {
      if (id !== 'edit-symbol') motionShapes();
    },
    createMotionPath,
    sources: () => (connected() && (page.snapshot()?.selection ?? []).length ? motionPathSources(page.snapshot()) : []),
    editPath,
  };
}

function nodeKind(info, [id, layer]) {
  const scene = (info.scenes ?? []).find((s) => s.id === info.scene);
  const walk = (nodes) => {
    for (const node of nodes ?? []) {
      if (node.id === id) return node.kind;
      const inner = walk(node.children);
      if (inner !== undefined) return inner;
    }
    return undefined;
  };
  return walk(layer === 1 ? info.across_scene?.tree : scene?.tree);
}
