// The bars of a tall phone: the picture's edge rows are read without waiting for the frame (a
// WebGL 2 pixel-pack buffer behind a fence), a bar shows the row of the screen that changed it,
// and a screen without bars reads nothing (where the driver can make a page exactly 9:16).
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

/** Counts the reads of the app's canvas in window.__reads: into a pixel-pack buffer, or waiting. */
const COUNT_READS = () => {
  const seen = (window.__reads = { packed: 0, waited: 0 });
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!C) continue;
    const read = C.prototype.readPixels;
    C.prototype.readPixels = function (...args) {
      if (this.canvas !== document.getElementById('canvas')) return read.apply(this, args);
      const packed = typeof this.PIXEL_PACK_BUFFER_BINDING === 'number' && this.getParameter(this.PIXEL_PACK_BUFFER_BINDING);
      ++seen[packed ? 'packed' : 'waited'];
      return read.apply(this, args);
    };
  }
};

/** The bars as the page shows them: the top bar's row's mean colour, or where the window has
 *  become wider than the area (Firefox's window may outgrow the viewport asked for) the bars
 *  beside it, from the top row's mean colour. */
const topBar = (tab) => tab.evaluate(() => {
  const bar = document.getElementById('bar-top');
  const r = document.getElementById('canvas').getBoundingClientRect();
  const stage = document.getElementById('stage');
  const where = { canvas: [r.left, r.top, r.width, r.height], stage: [stage.clientWidth, stage.clientHeight] };
  if (getComputedStyle(bar).display === 'none') {
    // The gradient's first colour, as each engine writes it back (#rrggbb or rgb(r, g, b)).
    const css = stage.style.background || '';
    const hex = /#([0-9a-f]{6})/i.exec(css), rgb = /rgb\((\d+),\s*(\d+),\s*(\d+)\)/.exec(css);
    if ((!hex && !rgb) || r.left <= 0) return { shown: false, css, ...where };
    const mean = hex ? [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16)) : rgb.slice(1, 4).map(Number);
    return { shown: 'beside', mean, ...where };
  }
  // The image of the row the bar shows.
  const c = document.createElement('canvas');
  if (!bar.rowImage) return { shown: false, image: 'none', ...where };
  c.width = bar.rowImage.naturalWidth;
  c.height = 1;
  c.getContext('2d').drawImage(bar.rowImage, 0, 0);
  const d = c.getContext('2d').getImageData(0, 0, c.width, 1).data;
  const mean = [0, 1, 2].map((k) => { let s = 0; for (let i = k; i < d.length; i += 4) s += d[i]; return Math.round(s / (d.length / 4)); });
  return { shown: true, mean, ...where };
});

// The quiz's second answer everywhere makes the light side, whose result is a teal screen.
const ANSWER = [135, 220];
// Windows without a touch screen, tapped with a mouse: a touch screen without motion readings is
// told so after 3 s, and that notice takes the top of the stage, whose shape is what is checked.
const WINDOW = { touch: false, init: [COUNT_READS] };

const tests = [];

tests.push({ name: 'a tall phone: the bars take each screen\'s edge rows without a wait', async run(ctx) {
  const tall = await h.openApp(await ctx.session({ ...WINDOW, viewport: { width: 390, height: 844 } }), ctx.url);
  await h.waitVirtual(tall, 2.2); // past the 120th frame after the launch
  const quiz = await topBar(tall);
  assert.ok(quiz.shown, JSON.stringify(quiz));
  assert.ok(Math.max(...quiz.mean) < 60, `the quiz's night sky goes on into the bar: ${JSON.stringify(quiz)}`);
  // Left alone, the quiz's edge rows stay as first read: none of the later frames is read again.
  const quizReads = await tall.evaluate(() => Module.glowpikeEdgeRead.reads);
  assert.equal(quizReads, 1, 'the still quiz is read once');
  for (let i = 0; i < 5; ++i) {
    await h.tapDesign(tall, ...ANSWER, 'mouse');
    await h.waitVirtual(tall, 1);
  }
  await h.waitTrace(tall, /^\d+\.\d{3} event QuestionsDone$/);
  await h.waitVirtual(tall, 2.2);
  const result = await topBar(tall);
  assert.ok(result.shown, JSON.stringify(result));
  assert.ok(result.mean[1] > result.mean[0] + 80, `the result's teal screen goes on into the bar: ${JSON.stringify(result)}`);
  const reads = await tall.evaluate(() => ({ ...window.__reads, async: Module.glowpikeEdgeRead ? Module.glowpikeEdgeRead.reads : 0 }));
  assert.equal(reads.waited, 0, `no read waits for its frame: ${JSON.stringify(reads)}`);
  assert.ok(reads.packed >= 2 && reads.async > quizReads, JSON.stringify(reads));
} });

tests.push({ name: 'a 9:16 screen has no bars: nothing of the picture is read', engines: ['chromium', 'webkit'], async run(ctx) {
  const exact = await h.openApp(await ctx.session({ ...WINDOW, viewport: { width: 450, height: 800 } }), ctx.url);
  await h.waitVirtual(exact, 2.2);
  await h.tapDesign(exact, ...ANSWER, 'mouse');
  await h.waitVirtual(exact, 2.2);
  const none = await exact.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const stage = document.getElementById('stage');
    return { ...window.__reads, started: !!Module.glowpikeEdgeRead, bar: getComputedStyle(document.getElementById('bar-top')).display,
             canvas: [r.left, r.top, r.width, r.height], stage: [stage.clientWidth, stage.clientHeight] };
  });
  assert.deepEqual(none, { packed: 0, waited: 0, started: false, bar: 'none', canvas: [0, 0, 450, 800], stage: [450, 800] });
} });

module.exports = { name: 'bars', tests };
