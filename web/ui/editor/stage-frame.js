// The stage frame of the document window: loads the document's stage page
// from its server, attaches a message port to it and keeps it in step with
// the editor state. A stage that does not answer within 4500 ms, or says it
// failed, gets one fresh frame before the page gives up. Flushes wait as
// long for their answer. Messages of a port that a newer frame replaced,
// and every message but `initFailed` before `ready`, change nothing. A
// ready stage is flushed before a new frame replaces it, so a gesture on
// it is not lost.

const limitMs = 4500;
const attempts = 2;
const unavailable = 'The Canvas is unavailable. Try again.';
const unfinished = 'Canvas did not finish the pending edit';

// The sync of an editor state (`reset` clears everything the stage holds).
export function syncOf(info, reset) {
  const current = (info.timelines ?? []).find((t) => t.is_current)?.timeline_id;
  const properties = info.element_properties;
  const record = properties && typeof properties === 'object' ? properties : null;
  const pathKeyed = record && 'path_keyed' in record ? record.path_keyed === true : Boolean(record && 'auto_morph' in record);
  return {
    time: info.time ?? 0,
    timeline: Number.isInteger(current) ? current : 1,
    position: info.canvas_position ?? null,
    keys: info.keys ?? [],
    selection: info.selection ?? [],
    reset,
    revision: info.canvas_revision ?? null,
    pathKeyed,
  };
}

// What the page needs to resync for, beside the revision and the scene.
const watched = (info) => JSON.stringify([info.time ?? 0, info.selection ?? [], info.canvas_position ?? null, info.keys ?? []]);

// `settings()` gives the messages the stage gets on `ready` before its
// first sync (view settings, shortcuts, labels, colours); `onMessage` takes
// every other stage message once the stage is ready; `tr` translates.
// `report` shows a text in the status line. `settle()` is what a flush
// waits for once the stage has answered: the work the stage's messages
// started.
export function createStageFrame({ host, onLoaded, onFailed, onMessage = () => {}, settings = () => [], report = () => {}, tr = (text) => text, settle = async () => {} }) {
  const stage = {
    url: null, frame: null, port: null, timer: null, attempt: 0,
    ready: false, loaded: false, info: null, scene: null, revision: null, watched: null, playing: null,
    loads: 0, flushes: new Map(), nextFlush: 1, wanted: null, replacing: 0,
    // Selections of the current stage whose answers the page has shown.
    answered: 0,
  };

  function clearTimer() {
    if (stage.timer !== null) clearTimeout(stage.timer);
    stage.timer = null;
  }

  // Every flush still waiting fails with the text.
  function failFlushes(text) {
    const waiting = [...stage.flushes.values()];
    stage.flushes.clear();
    for (const settle of waiting) settle(text);
  }

  function disconnect() {
    clearTimer();
    if (stage.port) stage.port.close();
    stage.port = null;
    stage.ready = false;
    stage.loaded = false;
    failFlushes(tr(unavailable));
  }

  function failed(error) {
    disconnect();
    if (stage.attempt < attempts) start();
    else onFailed(error || tr(unavailable));
  }

  function send(message) {
    if (stage.port && stage.ready) stage.port.postMessage(message);
  }

  // The preview's play state, whenever it changes and for every new port.
  function playback(always) {
    const playing = stage.info?.playing === true;
    if (!always && playing === stage.playing) return;
    stage.playing = playing;
    send({ playback: { playing, time: stage.info?.time ?? 0 } });
  }

  function sync(reset, refresh) {
    const info = stage.info;
    if (!info) return;
    const message = syncOf(info, reset);
    if (refresh) message.refreshScenes = true;
    if (reset || refresh || info.scene !== stage.scene) message.scene = info.scene ?? null;
    stage.scene = info.scene ?? null;
    stage.revision = info.canvas_revision ?? null;
    stage.watched = watched(info);
    message.answered = stage.answered;
    send(message);
  }

  function receive(port, event) {
    if (port !== stage.port) return;
    const message = event.data;
    if (!message || typeof message !== 'object') return;
    if ('initFailed' in message) {
      if (!stage.loaded) failed(message.error);
      return;
    }
    if (!stage.ready && !('ready' in message)) return;
    if ('flushedCanvas' in message) {
      const waiter = stage.flushes.get(message.flushedCanvas);
      stage.flushes.delete(message.flushedCanvas);
      if (waiter) waiter(message.failure ?? null);
    } else if ('ready' in message) {
      stage.ready = true;
      for (const m of settings()) send(m);
      sync(true, false);
      playback(true);
    } else if ('loaded' in message) {
      if (message.loaded !== stage.scene) return;
      clearTimer();
      stage.loads += 1;
      if (!stage.loaded) {
        stage.loaded = true;
        onLoaded(message.loaded);
      }
    } else if ('selection' in message) {
      onMessage(message, () => {
        if (port === stage.port) stage.answered += 1;
      });
    } else {
      onMessage(message);
    }
  }

  function start() {
    stage.attempt += 1;
    stage.ready = false;
    stage.loaded = false;
    const frame = document.createElement('iframe');
    frame.id = 'canvas-frame';
    frame.title = 'Canvas';
    frame.addEventListener('load', () => {
      if (frame !== stage.frame) return;
      // A frame that loaded again holds a new stage: a new connection.
      if (stage.port) stage.port.close();
      stage.ready = false;
      stage.loaded = false;
      const channel = new MessageChannel();
      const port = channel.port1;
      stage.port = port;
      stage.answered = 0;
      port.onmessage = (event) => receive(port, event);
      frame.contentWindow.postMessage(
        { attach: true, textLabels: {}, language: document.documentElement.lang || 'en' },
        new URL(stage.url).origin, [channel.port2]);
    });
    frame.src = stage.url;
    if (stage.frame) stage.frame.replaceWith(frame);
    else host.append(frame);
    stage.frame = frame;
    clearTimer();
    stage.timer = setTimeout(() => failed(tr(unavailable)), limitMs);
  }

  // The stage's own answer: null once it has no edit pending, or its
  // failure text; at once without a stage.
  function answer() {
    if (!stage.port || !stage.ready) return Promise.resolve(null);
    const token = `flush-${stage.nextFlush++}`;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        if (stage.flushes.delete(token)) resolve(tr(unfinished));
      }, limitMs);
      stage.flushes.set(token, (failure) => {
        clearTimeout(timer);
        resolve(failure);
      });
      stage.port.postMessage({ flushCanvas: token });
    });
  }

  // Settles with null once what the stage held is committed, or with the
  // failure text; a stage replaced meanwhile is a failure.
  async function flush() {
    const port = stage.port;
    const failure = await answer();
    if (failure) return failure;
    await settle();
    return port && stage.port !== port ? tr(unavailable) : null;
  }

  // A new frame for `url`, from its first attempt; a ready stage finishes
  // what it holds first unless it is known to be gone (one that does not
  // answer is replaced anyway, its failure in the status line). A newer
  // replacement overtakes this one.
  function replace(url, { flush: flushFirst = true } = {}) {
    stage.wanted = url;
    const mine = ++stage.replacing;
    const flushed = stage.ready && flushFirst ? flush() : Promise.resolve(null);
    return flushed.then((failure) => {
      if (mine !== stage.replacing) return;
      if (failure) report(failure);
      disconnect();
      stage.wanted = null;
      stage.url = url;
      stage.scene = stage.info?.scene ?? null;
      stage.revision = stage.info?.canvas_revision ?? null;
      stage.playing = null;
      stage.attempt = 0;
      start();
    });
  }

  return {
    // Shows the editor state: a new stage address loads a new frame; a new
    // revision refetches the scene; a state that did not come from a stage
    // message also resyncs for a new scene, time, selection, position or
    // keys.
    show(info, fromStage = false) {
      if (!info.canvas_url) return false;
      stage.info = info;
      if (info.canvas_url !== (stage.wanted ?? stage.url)) {
        replace(info.canvas_url);
        return true;
      }
      // The stage about to come gets a full sync when it is ready.
      if (stage.wanted !== null) return true;
      playback(false);
      const refresh = (info.canvas_revision ?? null) !== stage.revision;
      const moved = (info.scene ?? null) !== stage.scene || watched(info) !== stage.watched;
      if (refresh || (!fromStage && moved)) sync(false, refresh);
      return true;
    },
    // A full resync, after the stage's edit was refused.
    resync() {
      sync(true, false);
    },
    flush,
    // "Reload Canvas": the same stage page anew; the view settings come
    // back with its `ready`. `flush` false: the stage's process is gone.
    reload(options) {
      const url = stage.wanted ?? stage.url;
      return url ? replace(url, options) : Promise.resolve();
    },
    // Starts again from the first attempt after the stage failed.
    retry() {
      if (!stage.url || stage.ready || stage.timer !== null) return false;
      stage.attempt = 0;
      start();
      return true;
    },
    post: send,
    // A looping preview begins its next cycle.
    restart() {
      if (stage.playing) send({ playback: { playing: true, time: 0 } });
    },
    // Outside content for the stage to turn into paste content.
    externalPaste(request) {
      send({ externalPaste: request });
    },
    connected: () => Boolean(stage.port && stage.ready),
    port: () => (stage.ready ? stage.port : null),
    frame: () => stage.frame,
    loads: () => stage.loads,
  };
}
