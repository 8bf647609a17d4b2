// The player runtime's size, minified and under gzip -9, against
// lottie-web's light player (the smallest file a comparable player ships).
//
// Usage: node bench/runtime/size.mjs [build folder]

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
const gzip = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

const runtime = path.join(build, 'web', 'runtime', 'canvas', 'ksplayer.js');
const lottie = path.join(root, 'node_modules', 'lottie-web', 'build', 'player', 'lottie_light.min.js');
const ours = { minified: fs.statSync(runtime).size, gzipped: gzip(runtime) };
const theirs = { minified: fs.statSync(lottie).size, gzipped: gzip(lottie) };
console.log(`ksplayer.js          ${ours.minified} bytes, ${ours.gzipped} gzipped`);
console.log(`lottie_light.min.js  ${theirs.minified} bytes, ${theirs.gzipped} gzipped`);
console.log(`ratio (gzipped)      ${(ours.gzipped / theirs.gzipped).toFixed(3)}`);
