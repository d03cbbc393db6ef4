// Phone shapes: on tall phones the 9:16 play area sits between bars with nothing cut and every
// screen's picture goes on into the bars, a phone held sideways is asked to turn, and keyboard
// hints stay off touch screens. Screenshots of the quiz, both results, play and the settings at
// each size go to OUT for a look.
// Registered by run.js: require('./shapes.js')({ site, out }).
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

// 9:20 and 9:21 too: the tallest phones sold.
const PHONES = [
  { name: '412x915', viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625 },
  { name: '390x844', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 },
  { name: '360x800', viewport: { width: 360, height: 800 }, deviceScaleFactor: 3 },
  { name: '360x840', viewport: { width: 360, height: 840 }, deviceScaleFactor: 3 },
];
// The quiz's answers (design y of each, top to bottom): the second everywhere sums to 5, the
// light side; the fourth at the fourth question makes 8, the dark side.
const ANSWER_Y = [276, 220, 164, 108];
const LIGHT = [2, 2, 2, 2, 2];
const DARK = [2, 2, 2, 4, 2];

/** How the picture meets the bars in `png` (a screenshot at the page's pixel ratio): at each edge
 *  of the canvas, the mean colours of the bar's row and the picture's row a few pixels either
 *  side, their largest difference in a channel (meanStep), and the mean of the pixels'
 *  differences (pixelStep). */
function seams(page, png) {
  return page.evaluate(async (b64) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const r = document.getElementById('canvas').getBoundingClientRect();
    const ratio = img.height / innerHeight;
    const row = (y) => g.getImageData(0, y, img.width, 1).data;
    const meet = (bar, picture) => {
      const a = row(bar), b = row(picture);
      const mean = (d, k) => { let s = 0; for (let i = k; i < d.length; i += 4) s += d[i]; return s / (d.length / 4); };
      let sum = 0;
      for (let i = 0; i < a.length; i += 4) for (let k = 0; k < 3; ++k) sum += Math.abs(a[i + k] - b[i + k]);
      const meanStep = Math.max(...[0, 1, 2].map((k) => Math.abs(mean(a, k) - mean(b, k))));
      return { bar, picture, meanStep: +meanStep.toFixed(1), pixelStep: +(sum / (3 * img.width)).toFixed(1) };
    };
    const top = r.top * ratio, bottom = r.bottom * ratio;
    return { top: meet(Math.floor(top) - 3, Math.ceil(top) + 2), bottom: meet(Math.ceil(bottom) + 2, Math.floor(bottom) - 3) };
  }, png.toString('base64'));
}

module.exports = function register({ site, out }) {
  test('tall phones: the whole 9:16 area between bars, quiz, both results, play and settings uncut, the bars going on from each picture', async () => {
    const server = await h.serve(site);
    const browser = await h.launchBrowser();
    try {
      for (const phone of PHONES) {
        const context = await browser.newContext({ ...phone, isMobile: true, hasTouch: true });
        await context.addInitScript(h.AUDIO_TAP);
        try {
          let page = await h.openApp(context, server.url);
          const area = await page.evaluate(() => {
            const r = document.getElementById('canvas').getBoundingClientRect();
            const hint = getComputedStyle(document.getElementById('hint')).display;
            return { css: [r.left, r.top, r.width, r.height], vw: innerWidth, vh: innerHeight, hint };
          });
          const [x, y, w, hgt] = area.css;
          const what = `${phone.name}: ${JSON.stringify(area)}`;
          // The full width, 9:16 (the quiz's 270 x 480 design units), centred, inside the screen.
          assert.equal(x, 0, what);
          assert.equal(w, area.vw, what);
          assert.ok(Math.abs(hgt - Math.round(w * 16 / 9)) <= 1, what);
          assert.ok(Math.abs(y - (area.vh - hgt) / 2) <= 1 && y >= 0 && y + hgt <= area.vh, what);
          assert.equal(area.hint, 'none', 'no keyboard hint on a touch screen');
          const shot = async (n) => {
            const png = await page.screenshot({ path: path.join(out, `phone-${phone.name}-${n}.png`) });
            // The bars go on from the picture's own edges: no step where they meet (bars in one
            // screen's colours measured a step of 201 on the light side's result). Where the lit
            // blade reaches the top edge (play, and behind the settings) its flicker leaves up to
            // 10 more, a bar being up to six frames older than the picture; the bottom panel's
            // lights about 3.
            const seam = await seams(page, png);
            const where = `${phone.name} ${n}: ${JSON.stringify(seam)}`;
            console.log(`# seams ${where}`);
            const blade = n === 'play' || n === 'settings';
            for (const [edge, flicker] of [[seam.top, blade ? 12 : 0], [seam.bottom, 0]]) {
              assert.ok(edge.meanStep <= 6 + flicker, where);
              assert.ok(edge.pixelStep <= 6 + flicker, where);
            }
          };
          // A notice may come above the area while the quiz runs (headless Chromium has no motion
          // sensor), moving it down under a tap on its way: an answer not heard is tapped again.
          const answer = async (answers) => {
            for (const a of answers) {
              const heard = page.trace.filter((l) => / effect random3\.mp3$/.test(l)).length;
              for (let tries = 0; tries < 3; ++tries) {
                await h.tapDesign(page, 135, ANSWER_Y[a - 1]);
                await h.waitVirtual(page, 1);
                if (page.trace.filter((l) => / effect random3\.mp3$/.test(l)).length > heard) break;
              }
            }
            await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
            await h.waitVirtual(page, 0.5);
          };
          await h.waitVirtual(page, 1);
          await shot('quiz');
          await answer(LIGHT);
          await shot('result-light');
          const from = page.trace.length;
          await h.tapDesign(page, 135, 70);
          await h.waitTrace(page, /^\d+\.\d{3} effect start\.mp3$/, from);
          await h.waitVirtual(page, 1);
          await shot('play');
          await h.tapDesign(page, 215.86957, 65.86957);
          await h.waitVirtual(page, 0.6);
          await shot('settings');
          // The dark side's result, from a first run of its own.
          const dark = await browser.newContext({ ...phone, isMobile: true, hasTouch: true });
          await dark.addInitScript(h.AUDIO_TAP);
          try {
            page = await h.openApp(dark, server.url);
            await h.waitVirtual(page, 1);
            await answer(DARK);
            await shot('result-dark');
          } finally {
            await dark.close();
          }
        } finally {
          await context.close();
        }
      }
      // Sideways, a phone is asked to turn rather than shown a strip.
      const sideways = await browser.newContext({ viewport: { width: 915, height: 412 }, isMobile: true, hasTouch: true });
      try {
        const page = await h.openApp(sideways, server.url);
        const turn = await page.evaluate(() => {
          const r = document.getElementById('turn').getBoundingClientRect();
          return { shown: getComputedStyle(document.getElementById('turn')).display !== 'none', w: r.width, h: r.height,
                   text: document.getElementById('turn').textContent };
        });
        assert.deepEqual(turn, { shown: true, w: 915, h: 412, text: 'Turn your phone upright to hold the saber.' });
        await page.screenshot({ path: path.join(out, 'phone-sideways.png') });
      } finally {
        await sideways.close();
      }
    } finally {
      await browser.close();
      server.close();
    }
  });
};
