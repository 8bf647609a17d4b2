// The script API's document and timeline objects: what user functions and
// the page's own scripts (the sound-start button, tests) call. A document
// object exists as soon as its document is being opened; until its first
// scene shows, its calls answer as for an empty document.

function timelineObject(holder, state) {
  return {
    getDoc: () => holder.api,
    getTimestamp: () => state.time,
    getDuration: () => state.length,
    play: () => state.play(holder.player.nextOrder()),
    pause: () => state.pause(),
    isPlaying: () => state.playing,
    seek: (timeOrLabel) => {
      const at = typeof timeOrLabel === 'string' ? state.model.labels[timeOrLabel] : timeOrLabel;
      if (typeof at === 'number' && Number.isFinite(at)) state.seek(at);
    },
    setSpeed: (speed) => state.setSpeed(Number(speed)),
    getSpeed: () => state.speed,
    setPlayBackward: (flag) => {
      state.backward = Boolean(flag);
    },
    isPlayBackward: () => state.backward,
  };
}

function sceneObject(view) {
  return { id: view.model.id, name: view.model.name };
}

// The document object of an opening document; `player()` gives its
// TopDocument once it has one.
export function documentObject(holder) {
  const player = () => holder.player;
  const current = () => player()?.current ?? null;
  const timelines = new WeakMap();
  const timeline = (state) => {
    let object = timelines.get(state);
    if (!object) timelines.set(state, (object = timelineObject(holder, state)));
    return object;
  };
  const show = (index) => {
    const doc = player();
    if (!doc || index === null || index < 0 || index >= doc.model.scenes.length) return false;
    doc.showScene(index, null);
    return true;
  };
  return {
    getScene: () => (current() ? sceneObject(current()) : null),
    getSceneCount: () => player()?.model.scenes.length ?? 0,
    showScene: (name) => show(player()?.model.scenes.findIndex((s) => s.name === name) ?? null),
    showSceneAt: (index) => show(Number.isInteger(index) ? index : null),
    showNextScene: () => show(player() ? player().jumpTarget(-2) : null),
    showPreviousScene: () => show(player() ? player().jumpTarget(-3) : null),
    getDuration: () => current()?.main.length ?? 0,
    setSpeed: (speed) => current()?.main.setSpeed(Number(speed)),
    getSpeed: () => current()?.main.speed ?? 1,
    setPlayBackward: (flag) => {
      if (current()) current().main.backward = Boolean(flag);
    },
    isPlayBackward: () => current()?.main.backward ?? false,
    play: () => (player() ? player().play() : (holder.paused = false)),
    pause: () => (player() ? player().pause() : (holder.paused = true)),
    isPlaying: () => current()?.main.playing ?? false,
    getTimeline: (name) => {
      const view = current();
      if (!view) return null;
      const state = name === undefined ? view.main : view.timelines.find((t) => t.model.name === name);
      return state ? timeline(state) : null;
    },
  };
}
