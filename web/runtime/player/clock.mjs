// The page's one frame clock: every document on the page moves on the
// same frame times. Pages of ours (the stage, the video renderer) may set
// their own clock before the first document opens.

export class FrameClock {
  constructor(request = (callback) => window.requestAnimationFrame(callback)) {
    this.request = request;
    this.listeners = new Set();
    this.running = false;
    this.last = null;
    this.tick = (now) => this.frame(now);
  }

  // `listener(dt)` runs every frame, dt ms after the last one (0 first).
  add(listener) {
    this.listeners.add(listener);
    if (!this.running) {
      this.running = true;
      this.request(this.tick);
    }
  }

  remove(listener) {
    this.listeners.delete(listener);
  }

  frame(now) {
    const dt = this.last === null ? 0 : Math.max(0, now - this.last);
    this.last = now;
    for (const listener of [...this.listeners]) listener(dt);
    if (this.listeners.size > 0) this.request(this.tick);
    else {
      this.running = false;
      this.last = null;
    }
  }
}
