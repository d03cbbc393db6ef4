// The art set for the screen: each screen shape downloads, before its first frame, the pictures of
// the one set its frame draws from (none of another set's), and the engine resizes none of them;
// at Lighthouse's phone the quiz and play look as the desktop draws them at 720 x 1280; a frame
// that grows to need another set gets that set after the first frame, with no broken frame.
// Registered by run.js: require('./art-sets.js')({ site, glowpike, out }).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

// [name, viewport, pixel ratio, the frame height the host draws at, the set it draws from]
const SCREENS = [
  ['Lighthouse\'s phone 412x823 at 1.75', { width: 412, height: 823 }, 1.75, 1280, '1280'],
  ['a phone 412x915 at 2.625', { width: 412, height: 915 }, 2.625, 1920, '1920'],
  ['a phone 360x640 at 2', { width: 360, height: 640 }, 2, 1280, '1280'],
  ['a window 405x720 at 1', { width: 405, height: 720 }, 1, 720, '720'],
];
// The quiz's second answer everywhere sums to the light side.
const LIGHT = [220, 220, 220, 220, 220];

/** The frame height whose set a file of the build belongs to ('1920' for the master's art), or
 *  null for a file of no set (the app's own files, the sounds). */
function setOfFile(build, file) {
  for (const [set, one] of Object.entries(build.sets)) {
    if (one.first.includes(file) || Object.values(one.art).includes(file)) return set;
  }
  return null;
}

/** The desktop's picture at the end of `script` at `width` x `height`, with `profile` stored if given. */
function desktopPicture(glowpike, out, script, name, width, height, profile) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-sets-'));
  try {
    if (profile) fs.writeFileSync(path.join(dir, 'profile.xml'), profile);
    fs.writeFileSync(path.join(dir, 'script.txt'), `${script}shot ${name}\n`);
    execFileSync(glowpike, ['--script', path.join(dir, 'script.txt'), '--data-dir', dir, '--screen', `${width}x${height}`,
                            '--shots', out],
                 { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'ignore', 'pipe'],
                   timeout: 120000, killSignal: 'SIGKILL' });
    return fs.readFileSync(path.join(out, name));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** The canvas as the page shows it, its backing store's size (the browser scales it to the CSS box
 *  in a screenshot at a fractional pixel ratio: it is read back at the frame's own size). */
async function canvasShot(page, file, frame) {
  const png = await page.locator('#canvas').screenshot({ path: file });
  // The page's screenshot is in device pixels of the CSS box (721 x 1281 for a 720 x 1280 frame):
  // brought to the frame's size in the page, as the desktop's picture has it.
  const b64 = await page.evaluate(async ([data, w, hgt]) => {
    const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
    if (img.width === w && img.height === hgt) return data;
    const c = document.createElement('canvas');
    c.width = w;
    c.height = hgt;
    c.getContext('2d').drawImage(img, 0, 0, w, hgt);
    return c.toDataURL('image/png').split(',')[1];
  }, [png.toString('base64'), frame[0], frame[1]]);
  return Buffer.from(b64, 'base64');
}

async function assertLooksAlike(page, web, desktop, what) {
  const diff = await h.pictureDifference(page, web, desktop);
  console.log(`# ${what}, web vs desktop:`, JSON.stringify(diff));
  assert.ok(diff.mean < 4, `${what}: mean difference ${diff.mean} per channel`);
  assert.ok(diff.far < 0.04, `${what}: ${diff.far} of the pixels differ by more than 48`);
}

const stats = (page) => page.evaluate(() => ({
  set: Module.glowpikeStats.artSet, fetched: Module.glowpikeStats.artSetsFetched,
  first: Module.glowpikeStats.firstFrameFiles, downloaded: Module.glowpikeStats.downloaded.slice(),
  resizes: Module._glowpike_resizes(), frame: [Module.canvas.width, Module.canvas.height],
}));

module.exports = function register({ site, glowpike, out }) {
  const build = JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));
  /** A file's bytes on the wire: its brotli copy where the site has one. */
  const wire = (file) => {
    const name = path.join(site, build.files[file]);
    return fs.statSync(fs.existsSync(name + '.br') ? name + '.br' : name).size;
  };

  test('each screen downloads the art set of its frame before the first frame, and resizes nothing', async () => {
    assert.deepEqual(Object.keys(build.sets).sort(), ['1280', '1920', '720']);
    const server = await h.serve(site);
    const browser = await h.launchBrowser();
    try {
      for (const [name, viewport, deviceScaleFactor, height, set] of SCREENS) {
        const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
        try {
          const page = await h.openApp(context, server.url);
          await h.waitVirtual(page, 1);
          const seen = await stats(page);
          const what = `${name}: ${JSON.stringify(seen)}`;
          assert.equal(seen.frame[1], height, what);
          assert.equal(seen.set, set, what);
          // Exactly the app's files and this set's first pictures; no picture of another set.
          assert.deepEqual([...seen.first].sort(),
                           ['glowpike.data', 'glowpike.js', 'glowpike.wasm', ...build.sets[set].first].sort(), what);
          for (const f of seen.downloaded) {
            const of = setOfFile(build, f);
            assert.ok(of === null || of === set, `${name} downloaded ${f} of the set for ${of}`);
          }
          assert.equal(seen.resizes, 0, `${name}: the engine resized ${seen.resizes} pictures`);
          const pictures = seen.first.filter((f) => build.pictures.includes(f));
          const raw = seen.first.reduce((n, f) => n + build.bytes[f], 0);
          const sent = seen.first.reduce((n, f) => n + wire(f), 0);
          console.log(`# ${name}: the set for ${set}, ${seen.first.length} files before the first frame ` +
                      `(${raw} bytes, ${sent} on the wire with brotli), its pictures ` +
                      pictures.map((f) => `${f} ${build.bytes[f]}`).join(', '));
        } finally {
          await context.close();
        }
      }
    } finally {
      await browser.close();
      server.close();
    }
  });

  test('at Lighthouse\'s phone the quiz and play look as the desktop draws them at 720x1280; a larger frame gets the master\'s art', async () => {
    const server = await h.serve(site);
    const browser = await h.launchBrowser();
    const [, viewport, deviceScaleFactor] = SCREENS[0];
    const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
    await context.addInitScript(h.AUDIO_TAP);
    try {
      const page = await h.openApp(context, server.url);
      await h.waitVirtual(page, 1);
      const quiz = await canvasShot(page, path.join(out, 'web-sets-quiz-1280.png'), [720, 1280]);
      await assertLooksAlike(page, quiz, desktopPicture(glowpike, out, 'launch\nwait 1\n', 'desktop-sets-quiz-1280.png', 720, 1280),
                             'the quiz at 720x1280');
      for (const y of LIGHT) {
        await h.tapDesign(page, 135, y);
        await h.waitVirtual(page, 1);
      }
      await h.waitTrace(page, /^\d+\.\d{3} event QuestionsDone$/);
      const from = page.trace.length;
      await h.tapDesign(page, 135, 70); // Take your lightsaber!
      await h.waitTrace(page, /^\d+\.\d{3} effect start\.mp3$/, from);
      assert.equal((await stats(page)).resizes, 0, 'the quiz, the result and play resized nothing');
      await page.waitForFunction(() => /<int name="yourSide" value="0" \/>/.test(FS.readFile('/data/profile.xml', { encoding: 'utf8' })));

      // A return visit: play, its saber and full sheet from the set before the first frame.
      page.trace = [];
      await page.reload();
      await h.waitLaunched(page);
      await h.waitVirtual(page, 1.5);
      const back = await stats(page);
      assert.equal(back.resizes, 0, JSON.stringify(back));
      for (const f of back.first) assert.ok([null, '1280'].includes(setOfFile(build, f)), `${f} before play's first frame`);
      const profile = await page.evaluate(() => FS.readFile('/data/profile.xml', { encoding: 'utf8' }));
      const play = await canvasShot(page, path.join(out, 'web-sets-play-1280.png'), [720, 1280]);
      await assertLooksAlike(page, play, desktopPicture(glowpike, out, 'launch\nwait 1.5\n', 'desktop-sets-play-1280.png', 720, 1280, profile),
                             'play at 720x1280');

      // A wider window: the area grows to a 1867-pixel frame, which needs the master's art. It comes
      // after the first frame, each picture reloaded in place; meanwhile the engine draws from the set it has.
      await page.setViewportSize({ width: 600, height: 1200 });
      await page.waitForFunction(() => Module.canvas.height > 1800);
      const master = Object.values(build.sets['1920'].art).filter((f) => build.pictures.includes(f));
      await page.waitForFunction((files) => files.every((f) => Module.glowpikeStats.downloaded.includes(f)), master,
                                 { timeout: 120000 });
      await h.waitVirtual(page, 0.5);
      const grown = await stats(page);
      assert.deepEqual(grown.fetched, ['1280', '1920']);
      for (const f of grown.downloaded) assert.ok(setOfFile(build, f) !== '720', `${f} of the set for 720 downloaded`);
      assert.deepEqual(page.consoleText.filter((l) => /cannot (decode|read) image|Texture2D/.test(l)), []);
      await page.locator('#canvas').screenshot({ path: path.join(out, 'web-sets-play-grown.png') });
    } finally {
      await context.close();
      await browser.close();
      server.close();
    }
  });
};
