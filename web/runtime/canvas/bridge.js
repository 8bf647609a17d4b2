// The stage's end of the channel to the document page. The page attaches
// with a message port once the frame has loaded; everything after that
// travels on the port. For now the stage shows the name of the scene it is
// given and reports it loaded.
'use strict';

(() => {
  let port = null;
  let entries = null; // the stage document, fetched anew on reset or refresh
  let shown = null; // the id of the shown scene

  function post(message) {
    if (port) port.postMessage(message);
  }

  async function fetchScenes() {
    const answer = await fetch('scenes.json', { cache: 'no-store' });
    if (!answer.ok) throw new Error(`scenes.json: ${answer.status}`);
    entries = await answer.json();
  }

  function draw(id) {
    const stage = document.getElementById('stage');
    const entry = (entries ?? []).find((item) => item.scene && item.scene.id === id);
    stage.textContent = entry ? String(entry.scene.name ?? entry.scene.id) : '';
    stage.dataset.scene = id === null ? '' : String(id);
  }

  async function sync(message) {
    const id = message.scene ?? null;
    try {
      if (message.reset || message.refreshScenes || entries === null) await fetchScenes();
    } catch (failure) {
      post({ initFailed: true, error: String(failure.message ?? failure) });
      return;
    }
    shown = id;
    draw(id);
    post({ loaded: shown });
  }

  function receive(event) {
    const message = event.data;
    if (!message || typeof message !== 'object') return;
    if ('flushCanvas' in message) {
      // No edit is ever pending here, so every flush settles at once.
      post({ flushedCanvas: message.flushCanvas });
      return;
    }
    if ('scene' in message || message.reset || message.refreshScenes) sync(message);
  }

  window.addEventListener('message', (event) => {
    // Only the document page that holds this frame may attach.
    if (event.source !== window.parent) return;
    const message = event.data;
    if (!message || message.attach !== true || !event.ports || !event.ports[0]) return;
    if (port) port.close();
    port = event.ports[0];
    port.onmessage = receive;
    post({ ready: true });
  });
})();
