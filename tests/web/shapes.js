// Phone shapes: on tall phones the 9:16 play area sits between bars with nothing cut, a phone
// held sideways is asked to turn, and keyboard hints stay off touch screens. Screenshots of the
// quiz, the result, play and the settings at each size go to OUT for a look.
// Registered by run.js: require('./shapes.js')({ site, out }).
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

const PHONES = [
  { name: '412x915', viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625 },
  { name: '390x844', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 },
];

module.exports = function register({ site, out }) {
  test('tall phones: the whole 9:16 area between bars, quiz, result, play and settings uncut', async () => {
    const server = await h.serve(site);
    const browser = await h.launchBrowser();
    try {
      for (const phone of PHONES) {
        const context = await browser.newContext({ ...phone, isMobile: true, hasTouch: true });
        await context.addInitScript(h.AUDIO_TAP);
        try {
          const page = await h.openApp(context, server.url);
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
          const shot = (n) => page.screenshot({ path: path.join(out, `phone-${phone.name}-${n}.png`) });
          await h.waitVirtual(page, 1);
          await shot('quiz');
          for (let q = 0; q < 5; ++q) {
            await h.tapDesign(page, 135, 220);
            await h.waitVirtual(page, 1);
          }
          await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
          await shot('result');
          const from = page.trace.length;
          await h.tapDesign(page, 135, 70);
          await h.waitTrace(page, /^\d+\.\d{3} effect start\.mp3$/, from);
          await h.waitVirtual(page, 1);
          await shot('play');
          await h.tapDesign(page, 215.86957, 65.86957);
          await h.waitVirtual(page, 0.6);
          await shot('settings');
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
