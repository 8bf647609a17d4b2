// One scene's picture: its stage entry drawn still at a time, scaled to fit
// the viewport from its top-left corner, with its images and fonts loaded
// before the drawn size is given, so that a picture taken then is whole.

import { addDocumentStyles } from './local-fonts.js';

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The entry of scene `id`, or null when the server has none that reads.
export async function fetchSceneEntry(id) {
  let answer;
  try {
    answer = await fetch(`scene-${id}.json`, { cache: 'no-store' });
    if (!answer.ok) return null;
    const entry = await answer.json();
    return isRecord(entry) && isRecord(entry.scene) && entry.scene.id === id ? entry : null;
  } catch {
    return null;
  }
}

// The scale that fits a w × h stage into the viewport, and the drawn size
// in whole CSS pixels, at least 1 and at most the viewport's.
export function fitStage(stageWidth, stageHeight, viewWidth, viewHeight) {
  const scale = stageWidth > 0 && stageHeight > 0 ? Math.min(viewWidth / stageWidth, viewHeight / stageHeight) : 1;
  const side = (length, view) => Math.min(Math.max(1, Math.round(length * scale)), Math.max(1, Math.floor(view)));
  return { scale, width: side(stageWidth, viewWidth), height: side(stageHeight, viewHeight) };
}

const loaded = (image) =>
  image.complete ? Promise.resolve() : new Promise((resolve) => {
    image.addEventListener('load', resolve, { once: true });
    image.addEventListener('error', resolve, { once: true });
  });

// Every image the entry can show, fetched and decoded (a file that fails
// counts as done: the picture shows what could be drawn), and the images
// the drawing placed.
async function imagesReady(doc, host, view) {
  const addresses = view.doc?.imageAddresses?.() ?? [];
  const decoded = addresses.map((url) => {
    const image = new Image();
    image.src = url;
    return image.decode().catch(() => {});
  });
  await Promise.all([...decoded, ...[...host.querySelectorAll('img')].map(loaded)]);
  await doc.fonts?.ready;
}

const nextFrame = (win) => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

// Draws `entry` at `time` into `host`; gives {width, height} once it is on
// screen, or null when the entry draws nothing.
export async function drawSceneEntry(doc, host, entry, time) {
  const win = doc.defaultView;
  addDocumentStyles(doc, entry);
  const timelineId = Array.isArray(entry.scene.timelines) ? entry.scene.timelines[0]?.id : undefined;
  const view = win.BrenxKesmo?.canvas?.render(host, entry, { time, timelineId });
  if (!view) return null;
  const [stageWidth, stageHeight] = view.doc.stageSize ?? [host.clientWidth, host.clientHeight];
  const place = () => {
    const fit = fitStage(stageWidth, stageHeight, win.innerWidth, win.innerHeight);
    host.style.transform = `scale(${fit.scale})`;
    return fit;
  };
  const fit = place();
  // A frame resized to the picture's proportions shows it whole again.
  win.addEventListener('resize', place);
  await imagesReady(doc, host, view);
  // Two frames: the style and the decoded images are painted.
  await nextFrame(win);
  await nextFrame(win);
  return { width: fit.width, height: fit.height };
}
