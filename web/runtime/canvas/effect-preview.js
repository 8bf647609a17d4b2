// The stage as an effect dialog's preview: the entry it is given (a scene
// whose one timeline plays only the previewed effect) fitted to the frame,
// without rulers, handles or editing, played once from 0 to the timeline's
// length; then the dialog hears that it is done, and the last picture
// stays. An entry that cannot be drawn is reported instead.

const CANNOT_DRAW = 'The effect preview cannot be shown';

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export class EffectPreview {
  constructor(stage, post, win = window) {
    this.stage = stage;
    this.post = post;
    this.win = win;
    this.active = false;
    // The number of the latest preview: an older one's frames do nothing.
    this.run = 0;
  }

  start(entry) {
    const run = ++this.run;
    const stage = this.stage;
    if (!this.active) {
      this.active = true;
      stage.cancelGesture();
      stage.cancelDrawing();
      stage.paths.end();
      stage.text.end(false);
      stage.setTools(0);
      stage.setContainerHandles(false);
      stage.root.classList.add('effect-preview');
    }
    stage.settings = { ...stage.settings, fit: true, rulers: false, snap: false };
    const timeline = isRecord(entry) && isRecord(entry.scene) && Array.isArray(entry.scene.timelines) ? entry.scene.timelines.find(isRecord) : undefined;
    stage.playing = false;
    try {
      stage.show(timeline ? entry : null, { time: 0, timeline: timeline?.id, selection: [] });
    } catch {
      stage.show(null, null);
    }
    if (!timeline || !stage.view) {
      this.post({ error: CANNOT_DRAW });
      return;
    }
    const length = Number.isFinite(timeline.dur) && timeline.dur > 0 ? timeline.dur : 0;
    stage.playing = true;
    stage.view.play(0);
    // The end is seen on a frame; the next one has painted it.
    let ended = false;
    const watch = () => {
      if (run !== this.run || !stage.view) return;
      if (ended) {
        stage.playing = false;
        stage.view.pause();
        this.post({ effectPreviewDone: true });
        return;
      }
      ended = stage.view.time >= length;
      this.win.requestAnimationFrame(watch);
    };
    this.win.requestAnimationFrame(watch);
  }
}
