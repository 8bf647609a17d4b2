// Actions of triggers and listeners ([code, operands...]), by code. Each
// runs against the context of the document and scene it belongs to; a
// target that is lost (-20) or unknown makes the action do nothing, and
// the actions after it still run. Codes without an entry do nothing.
//
// The context offers: timeline(id) (-1 the scene's main timeline),
// timelineTime(timeline, time or label), playable(target) (a symbol level
// or instance: -1 the current level, -2 its parent, -3 the topmost
// document), element(target) (a view of the scene, [id] the across-scene
// layer's), order() (a number that grows with every start), and
// jumpToScene(target, transition).

const speedOf = (value) => (Number.isFinite(value) && value > 0 ? value : null);

function direct(timeline, speed, reversed) {
  const s = speedOf(speed);
  if (s !== null) timeline.setSpeed(s);
  timeline.backward = reversed === 1;
}

const timelineActions = {
  // start: from its beginning (its end backward).
  1: (ctx, t, [, , speed, reversed]) => {
    direct(t, speed, reversed);
    t.seek(t.backward ? t.length : 0);
    t.play(ctx.order());
  },
  2: (ctx, t, [, , speed, reversed]) => {
    direct(t, speed, reversed);
    t.play(ctx.order());
  },
  3: (ctx, t, [, , time, speed, reversed]) => {
    const at = ctx.timelineTime(t, time);
    if (at === null) return;
    direct(t, speed, reversed);
    t.seek(at);
    t.play(ctx.order());
  },
  4: (ctx, t) => t.pause(),
  5: (ctx, t, [, , time]) => {
    const at = ctx.timelineTime(t, time);
    if (at === null) return;
    t.pause();
    t.seek(at);
  },
  6: (ctx, t) => (t.playing ? t.pause() : t.play(ctx.order())),
  7: (ctx, t, [, , time]) => {
    const at = ctx.timelineTime(t, time);
    if (at !== null) t.seek(at);
  },
};

// Symbol actions: the playable's own start, play, pause and seek.
const symbolActions = {
  20: (p, [, , speed, reversed]) => p.start(signed(speed, reversed)),
  21: (p, [, , speed, reversed]) => p.play(signed(speed, reversed)),
  22: (p, [, , time, speed, reversed]) => p.playFrom(time, signed(speed, reversed)),
  23: (p) => p.pause(),
  24: (p, [, , time]) => p.pauseAt(time),
  25: (p) => p.toggle(),
  26: (p, [, , time]) => p.seek(time),
};

function signed(speed, reversed) {
  const s = speedOf(speed) ?? 1;
  return reversed === 1 ? -s : s;
}

export const ACTIONS = new Map();

for (const [code, run] of Object.entries(timelineActions)) {
  ACTIONS.set(Number(code), (ctx, action) => {
    const timeline = ctx.timeline(action[1]);
    if (timeline) run(ctx, timeline, action);
  });
}
for (const [code, run] of Object.entries(symbolActions)) {
  ACTIONS.set(Number(code), (ctx, action) => {
    const playable = ctx.playable(action[1]);
    if (playable) run(playable, action);
  });
}
ACTIONS.set(70, (ctx, [, target]) => ctx.element(target)?.setForcedVisible(false));
ACTIONS.set(71, (ctx, [, target]) => ctx.element(target)?.setForcedVisible(true));
ACTIONS.set(72, (ctx, [, target]) => {
  const view = ctx.element(target);
  if (view) view.setForcedVisible(!view.visible());
});
ACTIONS.set(100, (ctx, action) => {
  const [, target, type, duration, easing, direction] = action;
  const transition =
    action.length > 2
      ? { type: Number.isInteger(type) ? type : 0, duration: Number.isFinite(duration) && duration > 0 ? duration : 0, easing: Number.isInteger(easing) ? easing : -1, direction: Number.isInteger(direction) ? direction : 0 }
      : null;
  ctx.jumpToScene(target, transition);
});

// Runs the actions of a trigger or listener in order; a failing action is
// reported and the next one runs.
export function runActions(actions, ctx) {
  for (const action of actions) {
    if (!Array.isArray(action)) continue;
    const run = ACTIONS.get(action[0]);
    if (!run) continue;
    try {
      run(ctx, action);
    } catch (error) {
      ctx.fault(error);
    }
  }
}
