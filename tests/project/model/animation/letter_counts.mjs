// Oracle of the letter counts: the texts of a JSON file split at Unicode
// white space, each piece's grapheme clusters counted by Intl.Segmenter.
import { readFileSync } from "node:fs";

const texts = JSON.parse(readFileSync(process.argv[2], "utf8"));
const space = /[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/u;
const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });
const count = (text) =>
  text
    .split(space)
    .filter((word) => word.length > 0)
    .reduce((sum, word) => sum + [...graphemes.segment(word)].length, 0);
console.log(JSON.stringify(texts.map(count)));
