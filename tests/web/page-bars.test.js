// The bars' edge row (hosts/web/glowpike-page.js): a bar stretches the picture's edge row down,
// so what is left of a star on it would be a line across the bar; shapes wider than a few pixels
// (the blade, a screen's colour) must come through unchanged.
//   node --test tests/web/page-bars.test.js
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const { glowpikeBarRow } = require('../../hosts/web/glowpike-page.js');

/** An RGBA row of `width` pixels of `sky`, with `[from, to, colour]` spans painted on it. */
function row(width, sky, spans) {
  const r = new Uint8Array(width * 4);
  for (let x = 0; x < width; ++x) {
    const span = spans.find(([from, to]) => x >= from && x < to);
    r.set(span ? span[2] : sky, x * 4);
  }
  return r;
}
const pixel = (r, x) => [...r.subarray(x * 4, x * 4 + 4)];

test('stars on the edge row are gone, wider shapes and plain colours stay exactly', () => {
  const sky = [2, 3, 7, 255], star = [250, 250, 255, 255], blade = [180, 220, 255, 255], teal = [0, 255, 204, 255];
  const cases = [
    // [what, spans, x -> expected]
    ['a one-pixel star', [[40, 41, star]], [[40, sky], [39, sky], [41, sky]]],
    ['a three-pixel star beside the edge of the row', [[0, 3, star]], [[0, sky], [2, sky]]],
    ['a blade 20 pixels wide', [[50, 70, blade]], [[50, blade], [60, blade], [69, blade], [49, sky], [70, sky]]],
    ['a teal screen', [[0, 100, teal]], [[0, teal], [50, teal], [99, teal]]],
  ];
  for (const [what, spans, expected] of cases) {
    const out = glowpikeBarRow(row(100, sky, spans), 100);
    for (const [x, colour] of expected) assert.deepEqual(pixel(out, x), colour, `${what}, pixel ${x}`);
  }
});
