// One user's first run, then return visits, on one browser profile, in every engine.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');

const G = 9.80665;

/** A stored file as IndexedDB holds it (IDBFS keeps one record per path), or null. */
function storedFile(tab, name) {
  return tab.evaluate((file) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/data');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get(file);
      get.onsuccess = () => {
        db.close();
        resolve(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
      };
      get.onerror = () => reject(get.error);
    };
  }), '/data/' + name);
}
const storedProfile = (tab) => storedFile(tab, 'profile.xml');
const fsProfile = (tab) => tab.evaluate(() => FS.readFile('/data/profile.xml', { encoding: 'utf8' }));

async function waitDurable(tab) {
  const want = await fsProfile(tab);
  const deadline = Date.now() + 10000;
  while ((await storedProfile(tab)) !== want) {
    assert.ok(Date.now() < deadline, 'the flushed profile never reached IndexedDB:\n' + want);
    await tab.sleep(100);
  }
  return want;
}

const state = (tab) => tab.evaluate(() => Module.glowpikeState());
const audioState = (tab) => tab.evaluate(() => (Module.glowpikeSound.context() ? Module.glowpikeSound.context().state : 'none'));

const { pictureDifference } = h;

/** A PNG's size, from its header. */
const pngSize = (png) => [Buffer.from(png).readUInt32BE(16), Buffer.from(png).readUInt32BE(20)];

/** Asserts that a web screenshot looks like the desktop's picture of the same moment. */
async function assertLooksAlike(tab, ctx, web, desktop, what) {
  const diff = await pictureDifference(tab, web, desktop);
  console.log(`# screenshot difference web (${ctx.name}) vs desktop, ${what}:`, JSON.stringify(diff));
  assert.deepEqual(diff.size, pngSize(web));
  assert.ok(diff.mean < 4, `${what}: mean difference ${diff.mean} per channel`);
  // The two renderers sample the small stars a little differently (about 2% of the pixels here).
  assert.ok(diff.far < 0.04, `${what}: ${diff.far} of the pixels differ by more than 48`);
}

/** The desktop's picture (its full sprite sheet) at the end of `script`, on a first visit, at the
 *  size of the web screenshot `like` (a browser may have gone full screen at the first tap). */
function desktopPicture(ctx, script, name, like) {
  const [width, height] = pngSize(like);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-web-'));
  try {
    fs.writeFileSync(path.join(dir, 'script.txt'), `${script}shot ${name}\n`);
    execFileSync(ctx.glowpike, ['--script', path.join(dir, 'script.txt'), '--data-dir', dir,
                                '--screen', `${width}x${height}`, '--shots', ctx.out],
                 { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'pipe', 'pipe'],
                   timeout: 120000, killSignal: 'SIGKILL' });
    return fs.readFileSync(path.join(ctx.out, name));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** A touch screen with a mouse or touchpad beside it (a computer, not a phone): its keys swing
 *  the saber, so the page does not ask for a motion sensor. */
const TOUCH_COMPUTER = () => {
  const match = window.matchMedia.bind(window);
  window.matchMedia = (q) => (/any-pointer: fine/.test(q) ? { matches: true, media: q, addEventListener() {}, removeEventListener() {} }
                                                           : match(q));
};

const tests = [];

tests.push({ name: 'a first run: the quiz by taps, the result, and play with the saber igniting and sound flowing', async run(ctx) {
  const session = (ctx.state.session = await ctx.session({ keep: true, init: [h.AUDIO_TAP, TOUCH_COMPUTER] }));
  // The full sprite sheet on its way, as over a slow link: the quiz draws from the early one.
  ctx.server.hold = /^res-(sets-\d+-)?png-textures\./;
  let tab;
  try {
    tab = ctx.state.tab = await h.openApp(session, ctx.url);
  } catch (e) {
    ctx.server.release();
    throw e;
  }
  const { width, height } = ctx.view;
  const canvas = await tab.evaluate(() => {
    const all = [...document.querySelectorAll('canvas')];
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { largest: all.every((o) => o.width * o.height <= c.width * c.height),
             css: [r.left, r.top, r.width, r.height], px: [c.width, c.height] };
  });
  assert.deepEqual(canvas, { largest: true, css: [0, 0, width, height], px: [width, height] });
  assert.equal(await audioState(tab), 'none', 'sound may only start with the first gesture');
  // From launch on, the trace is in the console in the desktop's format.
  await h.waitTrace(tab, /^0\.000 store set yourSide int -1$/);
  await h.waitTrace(tab, /^0\.000 host AnalyticsInit Glowpike <redacted> <redacted>$/);

  await h.waitVirtual(tab, 1);
  // The quiz from the early sheet looks as the desktop draws it from the full one.
  // The sheet of the art set for this frame, where the page places it.
  const [sheetPath, sheetBytes] = await tab.evaluate(() => {
    const build = window.GLOWPIKE_BUILD;
    const file = build.sets[Module.glowpikeStats.artSet].art['png/textures.png'];
    return ['/app/' + build.place[file], build.bytes[file]];
  });
  const early = await tab.evaluate((at) => FS.stat(at).size, sheetPath);
  ctx.server.release();
  assert.ok(early < sheetBytes / 2, `the quiz drew from a sheet of ${early} bytes, the full one has ${sheetBytes}`);
  const quiz = await tab.screenshot(path.join(ctx.out, `web-quiz-${ctx.name}.png`), '#canvas');
  await assertLooksAlike(tab, ctx, quiz, desktopPicture(ctx, 'launch\nwait 1\n', `desktop-quiz-${ctx.name}.png`, quiz),
                         'the quiz');
  await tab.waitFor(([at, bytes]) => FS.stat(at).size === bytes, [sheetPath, sheetBytes], 30000);
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220); // the second answer everywhere sums to the light side
    await h.waitVirtual(tab, 1);
  }
  await h.waitTrace(tab, /^\d+\.\d{3} event QuestionsDone$/);
  // The full sheet arrived while the quiz ran: the result shows its masks whole.
  const result = await tab.screenshot(path.join(ctx.out, `web-result-${ctx.name}.png`), '#canvas');
  await assertLooksAlike(tab, ctx, result, desktopPicture(ctx, 'launch\nwait 1\n' + 'tap 135 220\nwait 1\n'.repeat(5),
                                                          `desktop-result-${ctx.name}.png`, result), 'the result');
  const before = tab.trace.length;
  await h.tapDesign(tab, 135, 70); // Take your lightsaber!
  const lit = await h.waitTrace(tab, /^\d+\.\d{3} effect start\.mp3$/, before);
  await h.waitTrace(tab, /^\d+\.\d{3} host SetFlashLightOn true$/, before);
  await h.waitTrace(tab, /^\d+\.\d{3} music background\.mp3 loop$/, before);
  assert.match(await state(tab), /^side=0 indexSword=0 .*swordOpened=true .*saber=anakin skywalker$/);
  // The next start opens in play with this saber and the full sheet: the page is told, so that it
  // fetches them beside the wasm then.
  assert.deepEqual(...await tab.evaluate(() => {
    const art = window.GLOWPIKE_BUILD.sets[Module.glowpikeStats.artSet].art;
    return [JSON.parse(localStorage.getItem('glowpike-launch-files')),
            [art['png/sabers/anakin_skywalker.png'], art['png/textures.png']]];
  }));
  await tab.waitFor(() => Module.glowpikeSound.context().state === 'running', null, 30000);
  // The phone buzzes once; without a camera torch the lamp stands in.
  await tab.waitFor(() => window.__glowpikeVibrations.length === 1 && Module.glowpikeStats.lamp);
  await tab.waitFor(() => window.__glowpikeAudioPeak > 0.02, null, 30000);

  await h.waitVirtual(tab, 1);
  await tab.screenshot(path.join(ctx.out, ctx.name === 'chromium' ? 'web-lit.png' : `web-lit-${ctx.name}.png`));

  // Until the motion sensor speaks, the keys swing the phone, as in the desktop window.
  const keyed = tab.trace.length;
  await tab.key('Enter');
  await h.waitTrace(tab, /^\d+\.\d{3} effect impact[1-5]\.mp3$/, keyed);
  await h.waitVirtual(tab, 1);
  // One press is one sound, as on the desktop: the clash with the swing of its own sample, a
  // swing alone for space.
  const swings = (from) => tab.trace.slice(from).map((l) => / effect (impact|random)[1-5]\.mp3$/.exec(l))
    .filter((m) => m).map((m) => m[1]);
  assert.deepEqual(swings(keyed), ['impact', 'random']);
  const spaced = tab.trace.length;
  await tab.key('Space');
  await h.waitTrace(tab, /^\d+\.\d{3} effect random[1-5]\.mp3$/, spaced);
  await h.waitVirtual(tab, 1);
  assert.deepEqual(swings(spaced), ['random']);

  // A swing and a clash from the motion sensor (m/s^2, gravity included).
  const moved = tab.trace.length;
  for (const x of [0, 0.6, 0.6, 2.1]) await h.motion(tab, x * G, 0, G);
  await h.waitTrace(tab, /^\d+\.\d{3} effect random[1-5]\.mp3$/, moved);
  await h.waitTrace(tab, /^\d+\.\d{3} effect impact[1-5]\.mp3$/, moved);
  assert.ok(lit < moved);
  // Motion events without values (Chromium's first one), with NaN or huge values are taken as
  // the desktop takes them: the app goes on.
  await h.motion(tab, undefined);
  await h.motion(tab, NaN, null, G);
  await h.motion(tab, 1e300, 0, Infinity);
  await h.motion(tab, 0, 0, G);
  await h.waitVirtual(tab, 0.5);
  assert.match(await state(tab), /swordOpened=true/);
  await waitDurable(tab);

  // Analytics stay on the phone, in the desktop host's format, without any key.
  const events = (await storedFile(tab, 'analytics.jsonl')).trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(events.map((e) => [e.type, e.game, e.event, e.gameKey, e.secretKey]), [
    ['init', 'Glowpike', undefined, '<redacted>', '<redacted>'],
    ['design', 'Glowpike', 'Gamestart:(anakin skywalker)', undefined, undefined],
  ]);
  assert.ok(events.every((e) => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(e.time)));
} });

tests.push({ name: 'the page hidden retracts the lit saber, as the desktop background does', async run(ctx) {
  const tab = ctx.state.tab;
  const from = tab.trace.length;
  const setHidden = (hidden) => tab.evaluate((v) => {
    Object.defineProperty(document, 'hidden', { value: v, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: v ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const off = await h.waitTrace(tab, /^\d+\.\d{3} log callBackTurnOff-1$/, from);
  await h.waitTrace(tab, /^\d+\.\d{3} host SetFlashLightOn false$/, off);
  await h.waitTrace(tab, /^\d+\.\d{3} music-stop$/, off);
  await tab.waitFor(() => !Module.glowpikeStats.lamp);
  assert.match(await state(tab), /swordOpened=false/);
  const t = await tab.evaluate(() => Module._glowpike_time());
  await tab.sleep(300); // no frames run while hidden: the clock stands still
  assert.equal(await tab.evaluate(() => Module._glowpike_time()), t);
  await setHidden(false);
  await h.waitTrace(tab, /^\d+\.\d{3} log CallBack-Active$/, off);
  await h.waitVirtual(tab, 0.5);
} });

tests.push({ name: 'a reload starts in play with the saber off and the stored side and options', async run(ctx) {
  const tab = ctx.state.tab;
  // Sound off in the settings panel, then back to play.
  await h.tapDesign(tab, 215.86957, 65.86957);
  await h.waitVirtual(tab, 0.6);
  await h.tapDesign(tab, 225, 373);
  await h.waitVirtual(tab, 0.2);
  await h.tapDesign(tab, 250, 460);
  await h.waitVirtual(tab, 1);
  assert.match(await state(tab), /soundOn=false/);
  const stored = await waitDurable(tab);
  assert.match(stored, /<boolean name="soundOn" value="false" \/>/);

  tab.trace = [];
  await tab.reload();
  await h.waitLaunched(tab);
  await h.waitTrace(tab, /^0\.000 host AnalyticsInit Glowpike <redacted> <redacted>$/);
  await h.waitVirtual(tab, 1.5);
  assert.equal(await state(tab), 'side=0 indexSword=0 soundOn=false vibrationOn=true lightOn=true ' +
    'swordOpened=false inTransition=false duelOn=false saber=anakin skywalker');
  assert.ok(!tab.trace.some((l) => / event QuestionsDone$/.test(l)), 'a return visit shows no quiz');
  // Play's saber and sheet were asked for as the page started, not once the app was running.
  const early = await tab.evaluate(() => {
    const build = window.GLOWPIKE_BUILD, art = build.sets[Module.glowpikeStats.artSet].art;
    const instantiated = performance.getEntriesByName('glowpike-instantiated')[0].startTime;
    return ['png/sabers/anakin_skywalker.png', 'png/textures.png'].map((name) => {
      const asked = performance.getEntriesByType('resource').find((r) => r.name.endsWith('/' + build.files[art[name]]));
      return [name, !!asked && asked.startTime < instantiated];
    });
  });
  assert.deepEqual(early, [['png/sabers/anakin_skywalker.png', true], ['png/textures.png', true]]);

  // The desktop reads the same stored bytes into the same state, and writes them back unchanged.
  const { width, height } = ctx.view;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowpike-web-'));
  const desktopShot = `desktop-play-${ctx.name}.png`;
  try {
    fs.writeFileSync(path.join(dir, 'profile.xml'), await fsProfile(tab));
    const script = path.join(dir, 'play.txt');
    fs.writeFileSync(script, `launch\nwait 1.5\ndump\nshot ${desktopShot}\n`);
    const trace = execFileSync(ctx.glowpike, ['--script', script, '--trace', '--data-dir', dir, '--screen', `${width}x${height}`,
                                              '--shots', ctx.out],
                               { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'pipe', 'pipe'],
                                 timeout: 120000, killSignal: 'SIGKILL' }).toString();
    const desktopState = trace.split('\n').find((l) => / state /.test(l));
    assert.equal(desktopState.replace(/^\S+ state /, ''), await state(tab));
    assert.equal(fs.readFileSync(path.join(dir, 'profile.xml'), 'utf8'), await fsProfile(tab));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  // The same state looks the same on both hosts.
  await assertLooksAlike(tab, ctx, await tab.screenshot(path.join(ctx.out, `web-play-${ctx.name}.png`), '#canvas'),
                         fs.readFileSync(path.join(ctx.out, desktopShot)), 'play');
} });

tests.push({ name: 'the installed app starts offline, from what the service worker kept', engines: ['chromium'], async run(ctx) {
  const tab = ctx.state.tab;
  await tab.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  // The worker takes over once it holds this build whole.
  await tab.waitFor(() => navigator.serviceWorker.controller !== null, null, 60000);
  ctx.server.offline = true;
  try {
    tab.trace = [];
    await tab.reload();
    await h.waitLaunched(tab);
    await h.waitVirtual(tab, 0.5);
    assert.match(await state(tab), /^side=0 indexSword=0 soundOn=false .*swordOpened=false .*saber=anakin skywalker$/);
  } finally {
    ctx.server.offline = false;
  }
} });

tests.push({ name: 'a corrupt stored profile is set aside, kept in IndexedDB, and the app starts afresh', async run(ctx) {
  const tab = await h.openApp(await ctx.session({ init: [TOUCH_COMPUTER] }), ctx.url);
  const torn = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n    <int name=\"yourSide\" val";
  await tab.evaluate((text) => new Promise((resolve, reject) => {
    FS.writeFile('/data/profile.xml', text);
    FS.syncfs(false, (err) => (err ? reject(err) : resolve(true)));
  }), torn);
  tab.trace = [];
  await tab.reload();
  await h.waitLaunched(tab);
  await h.waitTrace(tab, /^0\.000 log store: \/data\/profile\.xml .*; set aside as \/data\/profile\.xml\.bad-1, the store starts empty$/);
  assert.match(await state(tab), /^side=-1 /);
  const deadline = Date.now() + 10000;
  while ((await storedFile(tab, 'profile.xml.bad-1')) !== torn) {
    assert.ok(Date.now() < deadline, 'the set-aside file never reached IndexedDB');
    await tab.sleep(100);
  }
  await waitDurable(tab);
} });

module.exports = { name: 'a first run and return visits', tests, storedFile };
