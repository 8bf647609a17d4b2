// The loading indicator: a spinner of `density` dots in `color` along a
// figure of `diameter` pixels ("oval" a circle, "spiral" one turn of a
// spiral, "square", "rect" a 2:1 rectangle, "roundRect"), each dot
// `range` × diameter ÷ 10 wide; the bright dot goes round `speed` × 0.5
// turns a second and the others fade behind it.

const SHAPES = ['oval', 'spiral', 'square', 'rect', 'roundRect'];

function number(value, fallback, low, high) {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return Math.max(low, Math.min(high, n));
}

// The options of a page or preloader with every member in range.
export function indicatorOptions(options) {
  const o = options && typeof options === 'object' ? options : {};
  return {
    color: typeof o.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(o.color) ? o.color : '#2090e6',
    density: Math.round(number(o.density, 9, 5, 160)),
    diameter: number(o.diameter, 60, 50, 400),
    range: number(o.range, 1, 0.1, 2),
    shape: SHAPES.includes(o.shape) ? o.shape : 'oval',
    speed: number(o.speed, 1, 0, 50),
  };
}

// The place of a point at fraction f of the figure's outline, in a box of
// w × h, for a dot of size d.
function along(shape, f, w, h, d) {
  const rx = (w - d) / 2;
  const ry = (h - d) / 2;
  const cx = w / 2;
  const cy = h / 2;
  if (shape === 'oval' || shape === 'spiral') {
    const a = f * 2 * Math.PI - Math.PI / 2;
    const r = shape === 'spiral' ? 0.35 + 0.65 * f : 1;
    return [cx + rx * r * Math.cos(a), cy + ry * r * Math.sin(a)];
  }
  // Rectangles: walk the outline clockwise from the top middle; the
  // rounded one cuts its corners.
  const cut = shape === 'roundRect' ? Math.min(rx, ry) * 0.4 : 0;
  const corners = [
    [cx, cy - ry],
    [cx + rx - cut, cy - ry],
    [cx + rx, cy - ry + cut],
    [cx + rx, cy + ry - cut],
    [cx + rx - cut, cy + ry],
    [cx - rx + cut, cy + ry],
    [cx - rx, cy + ry - cut],
    [cx - rx, cy - ry + cut],
    [cx - rx + cut, cy - ry],
    [cx, cy - ry],
  ];
  const lengths = [];
  let total = 0;
  for (let i = 1; i < corners.length; i++) {
    const l = Math.hypot(corners[i][0] - corners[i - 1][0], corners[i][1] - corners[i - 1][1]);
    lengths.push(l);
    total += l;
  }
  let rest = f * total;
  for (let i = 0; i < lengths.length; i++) {
    if (rest <= lengths[i] || i === lengths.length - 1) {
      const u = lengths[i] > 0 ? rest / lengths[i] : 0;
      return [corners[i][0] + (corners[i + 1][0] - corners[i][0]) * u, corners[i][1] + (corners[i + 1][1] - corners[i][1]) * u];
    }
    rest -= lengths[i];
  }
  return [cx, cy];
}

export class LoadingIndicator {
  constructor(options) {
    const o = indicatorOptions(options);
    this.options = o;
    const w = o.diameter;
    const h = o.shape === 'rect' ? o.diameter / 2 : o.diameter;
    const d = Math.max(1, (o.range * o.diameter) / 10);
    const node = document.createElement('div');
    node.className = 'ks-indicator';
    node.setAttribute('role', 'progressbar');
    node.style.cssText = `position:absolute;left:50%;top:50%;width:${w}px;height:${h}px;transform:translate(-50%,-50%);pointer-events:none;z-index:2`;
    this.dots = [];
    for (let i = 0; i < o.density; i++) {
      const dot = document.createElement('div');
      dot.className = 'ks-dot';
      const [x, y] = along(o.shape, i / o.density, w, h, d);
      dot.style.cssText = `position:absolute;left:${x - d / 2}px;top:${y - d / 2}px;width:${d}px;height:${d}px;border-radius:50%;background-color:${o.color}`;
      node.appendChild(dot);
      this.dots.push(dot);
    }
    this.node = node;
    this.phase = 0;
    this.draw();
  }

  // Moves the bright dot on by dt ms.
  advance(dt) {
    this.phase = (this.phase + (dt / 1000) * this.options.speed * 0.5) % 1;
    this.draw();
  }

  draw() {
    const n = this.dots.length;
    for (let i = 0; i < n; i++) {
      const behind = (((this.phase - i / n) % 1) + 1) % 1;
      this.dots[i].style.opacity = String(Math.round((1 - 0.85 * behind) * 100) / 100);
    }
  }
}
