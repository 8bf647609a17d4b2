// Small project documents for the page tests, written the way the editor
// stores them: boxes, tracks, timelines with triggers and labels, scenes
// with transitions. The export turns them into player documents.

const ORANGE = -13668389;

export function box(id, { l = 0, t = 0, w = 100, h = 50, color = ORANGE, type = 5, name, values = {} } = {}) {
  return {
    id,
    type,
    name: name ?? `Box ${id}`,
    respProps: [
      {
        hLayoutId: 0,
        vLayoutId: 0,
        values: {
          path: { l, t, w, h, unitX: 0, unitY: 0, unitW: 0, unitH: 0, coordinateType: 0 },
          background: { fillStyle: 1, solidColor: color },
          ...values,
        },
      },
    ],
  };
}

// A number track: keys [time, value], one easing for every segment.
export function track(type, unit, keys, easing = 0) {
  return {
    type,
    unit,
    keyValues: keys.map(([time, val]) => ({ time, value: { val }, valueMinus: { val } })),
    keyframeSegments: keys.slice(1).map(() => ({ hasTransition: true, easingCurve: easing })),
  };
}

export const opacity = (keys, easing) => track(14, '%', keys, easing);

export function animation(elementId, keyframes) {
  return { element_id: elementId, auto_orient: false, auto_morph: true, inherit: [], keyframes, preset_anims: [] };
}

// One action at a time: [time, action code, its data].
export function trigger(time, action, data = {}) {
  return [{ action, action_data: data, event_value: { action_time: time } }];
}

export function timeline({ id = 1, name = 'Main Timeline', duration = 2000, animations = [], triggers = [], labels = {} } = {}) {
  return {
    id,
    name,
    duration,
    explicit_duration: duration,
    auto_keyframe_time: 0,
    current_time: 0,
    respAnims: [{ hLayoutId: 0, vLayoutId: 0, animations }],
    triggers,
    map_label_to_ts: Object.entries(labels).map(([label_name, label_value]) => ({ label_name, label_value })),
    events: [],
  };
}

export function scene(id, children, { name = `Scene ${id}`, autoAdvance = false, transition = [0, 0, 0, 0], timelines = [timeline()], color = -1, type = 8 } = {}) {
  const [tsType, tsDuration, tsEasing, tsDirection] = transition;
  return {
    id,
    type,
    name,
    autoAdvance,
    tsType,
    tsDuration,
    tsEasing,
    tsDirection,
    respProps: [{ hLayoutId: 0, vLayoutId: 0, values: { background: { fillStyle: 1, solidColor: color } } }],
    children,
    events: [],
    timelines: { current_timeline: timelines[0]?.id ?? 1, timelines },
    nextChildId: 1000,
  };
}

export function project(scenes, extra = {}) {
  return { width: 800, height: 450, containerID: 'stage', autoplay: true, autofit: false, resources: [], scenes, ...extra };
}
