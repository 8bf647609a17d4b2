// The thumbnail page's start: the scene named by the address's fragment,
// drawn at the query's `time` (0 when absent), then reported in the title,
// which the welcome window reads, and to the frame's parent, which the
// scenes pane listens to. A scene that cannot be drawn reports nothing.

import { drawSceneEntry, fetchSceneEntry } from './thumbnail.js';

const sceneId = (hash) => (/^#\d+$/.test(hash) ? Number(hash.slice(1)) : null);

function timeOf(search) {
  const time = Number(new URLSearchParams(search).get('time') ?? 0);
  return Number.isSafeInteger(time) && time >= 0 ? time : 0;
}

async function start() {
  const id = sceneId(location.hash);
  if (id === null || !Number.isSafeInteger(id)) return;
  const entry = await fetchSceneEntry(id);
  if (!entry) return;
  const size = await drawSceneEntry(document, document.getElementById('thumbnail'), entry, timeOf(location.search));
  if (!size) return;
  document.title = `welcome-thumbnail ${id} ${size.width} ${size.height}`;
  if (window.parent !== window) window.parent.postMessage({ thumbnailDrawn: { scene: id, width: size.width, height: size.height } }, '*');
}

start().catch((error) => console.warn(error));
