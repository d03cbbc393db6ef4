// The bars of a tall phone: the picture's edge rows are read without waiting for the frame (a
// WebGL 2 pixel-pack buffer behind a fence), a bar shows the row of the screen that changed it,
// and a screen without bars reads nothing.
'use strict';
const assert = require('node:assert/strict');
const h = require('./harness.js');

/** Counts the page's WebGL reads in window.__reads: into a pixel-pack buffer, or waiting. */
const COUNT_READS = () => {
  const seen = (window.__reads = { packed: 0, waited: 0 });
  for (const C of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!C) continue;
    const read = C.prototype.readPixels;
    C.prototype.readPixels = function (...args) {
      const packed = typeof this.PIXEL_PACK_BUFFER_BINDING === 'number' && this.getParameter(this.PIXEL_PACK_BUFFER_BINDING);
      ++seen[packed ? 'packed' : 'waited'];
      return read.apply(this, args);
    };
  }
};

/** The top bar as the page shows it: displayed or not, and its row's mean colour. */
const topBar = (tab) => tab.evaluate(() => {
  const bar = document.getElementById('bar-top');
  const shown = getComputedStyle(bar).display !== 'none';
  if (!shown) return { shown };
  const d = bar.getContext('2d').getImageData(0, 0, bar.width, 1).data;
  const mean = [0, 1, 2].map((k) => { let s = 0; for (let i = k; i < d.length; i += 4) s += d[i]; return Math.round(s / (d.length / 4)); });
  return { shown, mean, webgl2: typeof WebGL2RenderingContext !== 'undefined' && Module.canvas.getContext('webgl2') !== null };
});

// The quiz's second answer everywhere makes the light side, whose result is a teal screen.
const ANSWER = [135, 220];

const tests = [];

tests.push({ name: 'a tall phone: the bars take each screen\'s edge rows without a wait, a 9:16 screen reads none', async run(ctx) {
  const tallSession = await ctx.session({ viewport: { width: 390, height: 844 }, init: [COUNT_READS] });
  const tall = await h.openApp(tallSession, ctx.url);
  await h.waitVirtual(tall, 2.2); // past the 120th frame after the launch
  const quiz = await topBar(tall);
  assert.equal(quiz.shown, true, JSON.stringify(quiz));
  assert.ok(Math.max(...quiz.mean) < 60, `the quiz's night sky goes on into the bar: ${JSON.stringify(quiz)}`);
  for (let i = 0; i < 5; ++i) {
    await h.tapDesign(tall, ...ANSWER);
    await h.waitVirtual(tall, 1);
  }
  await h.waitTrace(tall, /^\d+\.\d{3} event QuestionsDone$/);
  await h.waitVirtual(tall, 2.2);
  const result = await topBar(tall);
  assert.ok(result.mean[1] > result.mean[0] + 80, `the result's teal screen goes on into the bar: ${JSON.stringify(result)}`);
  const reads = await tall.evaluate(() => ({ ...window.__reads, async: Module.glowpikeEdgeRead ? Module.glowpikeEdgeRead.reads : 0 }));
  assert.equal(reads.waited, 0, `no read waits for its frame: ${JSON.stringify(reads)}`);
  assert.ok(reads.packed >= 2 && reads.async >= 1, JSON.stringify(reads));
  await tallSession.close();

  const exactSession = await ctx.session({ viewport: { width: 360, height: 640 }, init: [COUNT_READS] });
  const exact = await h.openApp(exactSession, ctx.url);
  await h.waitVirtual(exact, 2.2);
  await h.tapDesign(exact, ...ANSWER);
  await h.waitVirtual(exact, 2.2);
  const none = await exact.evaluate(() => ({ ...window.__reads, started: !!Module.glowpikeEdgeRead,
                                              bar: getComputedStyle(document.getElementById('bar-top')).display }));
  assert.deepEqual(none, { packed: 0, waited: 0, started: false, bar: 'none' });
  await exactSession.close();
} });

module.exports = { name: 'bars', tests };
