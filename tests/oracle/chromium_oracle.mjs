// A reference answer from a real browser engine, for tests of geometry the
// model library computes on its own.
//
// Usage:
//   node tests/oracle/chromium_oracle.mjs < request.json > answer.json
//
// The request is one JSON object {"task": <name>, ...}; the answer is the
// task's JSON result on standard output. Failures go to standard error with
// exit status 1. C++ tests call it through ask_chromium_oracle
// (tests/oracle/chromium_oracle.hpp).
//
// Tasks (add one by adding a function to `tasks`; it runs inside a blank page
// and receives the whole request):
//   "transform_points": {"cases": [{"operations": [[<name>, <numbers>...],
//       ...], "points": [[x, y, z], ...]}, ...]}
//     -> {"results": [[[x, y, z, w], ...], ...]}: each point mapped by the
//     DOMMatrix the operations build, in order, each multiplied onto the
//     right as in a CSS transform list ("translate" x y z, "scale" x y z,
//     "rotateX", "rotateY" and "rotate" in degrees, "skewX", "skewY" in
//     degrees), in double precision. A case may give "transform", a CSS
//     transform list, instead, which Chromium reads in single precision.
//     Matrix arithmetic only, no layout, so no rounding to device pixels.
//   "path_points": {"cases": [{"d": <SVG path data>, "fractions": [f, ...]},
//       ...]}
//     -> {"results": [{"length": L, "points": [[x, y], ...]}, ...]}: the
//     path's getTotalLength and, for each fraction, getPointAtLength(f x L)
//     of an SVG path element with that data.
//
// The browser is Debian's `chromium`, found on PATH, driven by playwright-core
// (never a downloaded browser), headless, with a fresh profile that is
// removed afterwards; the sandbox is switched off only when running as root.

import { launchChromium } from './chromium_launch.mjs';

const tasks = {
  transform_points: function (request) {
    // Chromium's translateSelf and scaleSelf (and the CSS parser) keep their
    // numbers in single precision; matrices made from a Float64Array and
    // multiplied in, and the rotation and skew methods, keep doubles.
    const exact = (values) => DOMMatrix.fromFloat64Array(new Float64Array(values));
    const steps = {
      translate: (m, x, y, z) =>
        m.multiplySelf(exact([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z ?? 0, 1])),
      scale: (m, x, y, z) =>
        m.multiplySelf(exact([x, 0, 0, 0, 0, y ?? x, 0, 0, 0, 0, z ?? 1, 0, 0, 0, 0, 1])),
      rotateX: (m, a) => m.rotateAxisAngleSelf(1, 0, 0, a),
      rotateY: (m, a) => m.rotateAxisAngleSelf(0, 1, 0, a),
      rotate: (m, a) => m.rotateAxisAngleSelf(0, 0, 1, a),
      skewX: (m, a) => m.skewXSelf(a),
      skewY: (m, a) => m.skewYSelf(a),
    };
    const matrixOf = ({ transform, operations }) => {
      if (transform !== undefined) return new DOMMatrix(transform);
      const matrix = new DOMMatrix();
      for (const [name, ...values] of operations) {
        if (!steps[name]) throw new Error(`Unknown transform operation ${name}`);
        steps[name](matrix, ...values);
      }
      return matrix;
    };
    return {
      results: request.cases.map((item) => {
        const matrix = matrixOf(item);
        return item.points.map(([x, y, z]) => {
          const p = matrix.transformPoint(new DOMPoint(x, y, z ?? 0, 1));
          return [p.x, p.y, p.z, p.w];
        });
      }),
    };
  },
  path_points: function (request) {
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    document.body.appendChild(svg);
    return {
      results: request.cases.map(({ d, fractions }) => {
        const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
        path.setAttribute('d', d);
        svg.appendChild(path);
        const length = path.getTotalLength();
        const points = fractions.map((f) => {
          const p = path.getPointAtLength(f * length);
          return [p.x, p.y];
        });
        return { length, points };
      }),
    };
  },
};

async function readStdin() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

async function main() {
  const request = JSON.parse(await readStdin());
  const task = tasks[request.task];
  if (!task) throw new Error(`Unknown oracle task ${JSON.stringify(request.task)}`);

  const { context, close } = await launchChromium();
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    // The task's own text runs in the page, with the request as its argument.
    const answer = await page.evaluate(
      ([source, input]) => (0, eval)(`(${source})`)(input),
      [task.toString(), request],
    );
    process.stdout.write(JSON.stringify(answer));
  } finally {
    await close();
  }
}

main().catch((error) => {
  process.stderr.write(`${error?.stack ?? error}\n`);
  process.exit(1);
});
