// The stage frame of the document window: loads the document's stage page
// from its server, attaches a message port to it and keeps it in step with
// the editor state. A stage that does not answer within 4500 ms, or says it
// failed, gets one fresh frame before the page gives up.

const attachLimitMs = 4500;
const attempts = 2;
const unavailable = 'The Canvas is unavailable. Try again.';

export function createStageFrame({ host, onLoaded, onFailed }) {
  const stage = {
    url: null, frame: null, port: null, timer: null, attempt: 0,
    ready: false, scene: null, revision: null, loads: 0, flushes: new Map(), nextFlush: 1,
  };

  function clearTimer() {
    if (stage.timer !== null) clearTimeout(stage.timer);
    stage.timer = null;
  }

  function failed(error) {
    clearTimer();
    if (stage.port) stage.port.close();
    stage.port = null;
    stage.ready = false;
    if (stage.attempt < attempts) start();
    else onFailed(error || unavailable);
  }

  function send(message) {
    if (stage.port && stage.ready) stage.port.postMessage(message);
  }

  function receive(event) {
    const message = event.data;
    if (!message || typeof message !== 'object') return;
    if ('initFailed' in message) {
      if (!stage.ready || stage.timer !== null) failed(message.error);
      return;
    }
    if (!stage.ready && !('ready' in message)) return;
    if ('flushedCanvas' in message) {
      const settle = stage.flushes.get(message.flushedCanvas);
      stage.flushes.delete(message.flushedCanvas);
      if (settle) settle(message.failure ?? null);
    } else if ('ready' in message) {
      stage.ready = true;
      send({ scene: stage.scene, revision: stage.revision, reset: true });
    } else if ('loaded' in message) {
      if (message.loaded !== stage.scene) return;
      clearTimer();
      stage.loads += 1;
      onLoaded(message.loaded);
    }
  }

  function start() {
    stage.attempt += 1;
    stage.ready = false;
    const frame = document.createElement('iframe');
    frame.id = 'canvas-frame';
    frame.title = 'Canvas';
    frame.addEventListener('load', () => {
      if (frame !== stage.frame) return;
      const channel = new MessageChannel();
      stage.port = channel.port1;
      stage.port.onmessage = receive;
      frame.contentWindow.postMessage(
        { attach: true, textLabels: {}, language: document.documentElement.lang || 'en' },
        new URL(stage.url).origin, [channel.port2]);
    });
    frame.src = stage.url;
    if (stage.frame) stage.frame.replaceWith(frame);
    else host.append(frame);
    stage.frame = frame;
    clearTimer();
    stage.timer = setTimeout(() => failed(unavailable), attachLimitMs);
  }

  return {
    // Shows the editor state: a new stage address loads a new frame; a new
    // revision or scene makes the stage fetch its data again.
    show(info) {
      const scene = info.scene ?? null;
      const revision = info.canvas_revision ?? null;
      if (!info.canvas_url) return false;
      if (info.canvas_url !== stage.url) {
        stage.url = info.canvas_url;
        stage.scene = scene;
        stage.revision = revision;
        stage.attempt = 0;
        start();
        return true;
      }
      const refresh = revision !== stage.revision;
      if (refresh || scene !== stage.scene) {
        stage.scene = scene;
        stage.revision = revision;
        send({ scene, revision, refreshScenes: refresh });
      }
      return true;
    },
    // Settles with null once the stage has no edit pending, or with its
    // failure text; at once without a stage.
    flush() {
      if (!stage.port || !stage.ready) return Promise.resolve(null);
      const token = `flush-${stage.nextFlush++}`;
      return new Promise((resolve) => {
        stage.flushes.set(token, resolve);
        stage.port.postMessage({ flushCanvas: token });
      });
    },
    loads: () => stage.loads,
  };
}
