// The web app in real browsers, served from 127.0.0.1: Debian's Chromium (headless), WebKitGTK's
// MiniBrowser and Firefox ESR (both under a private X server). Every scenario-*.js here is a list
// of scenarios written once, run in each engine its tests name, through that engine's driver
// (drivers/); a file's tests run in order and may share what they set up (ctx.state).
//   node run.js --site DIR --glowpike BIN --out DIR [--engines chromium,webkit,firefox] [--only REGEX]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const h = require('./harness.js');
const processes = require('./drivers/processes.js');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}
const repo = path.resolve(__dirname, '../..');
const site = path.resolve(arg('--site', path.join(repo, 'build/web/site')));
const glowpike = path.resolve(arg('--glowpike', path.join(repo, 'build/web-host/bin/glowpike')));
const out = path.resolve(arg('--out', path.join(repo, 'build/web-test')));
const engines = arg('--engines', 'chromium,webkit,firefox').split(',').filter(Boolean);
const only = new RegExp(arg('--only', ''));
fs.mkdirSync(out, { recursive: true });

const DRIVERS = { chromium: './drivers/chromium.js', webkit: './drivers/webkit.js', firefox: './drivers/firefox.js' };
for (const e of engines) {
  if (!DRIVERS[e]) throw new Error(`unknown engine '${e}' (one of ${Object.keys(DRIVERS).join(', ')})`);
}
// A phone's portrait viewport; WebKitGTK's window is no narrower than 447 px, so it gets the
// same 9:16 shape a little larger.
const VIEWS = { chromium: { width: 405, height: 720 }, firefox: { width: 405, height: 720 }, webkit: { width: 450, height: 800 } };

// However a browser hangs, the run ends: every process it started is killed, and it fails.
const minutes = Number(arg('--deadline-minutes', '25'));
setTimeout(() => {
  console.error(`web tests: not done after ${minutes} minutes; every browser is killed`);
  processes.killAll();
  process.exit(1);
}, minutes * 60000).unref();

const scenarioFiles = fs.readdirSync(__dirname).filter((f) => /^scenario-.+\.js$/.test(f)).sort();

let server;
before(async () => { server = await h.serve(site); });
after(() => server && server.close());

for (const name of engines) {
  describe(name, () => {
    let engine = null;
    before(async () => {
      engine = await processes.within(180000, `starting ${name}`, require(DRIVERS[name]).launch({ server }));
    }, { timeout: 200000 });
    after(async () => {
      if (engine) await processes.within(60000, `closing ${name}`, engine.close()).catch((e) => console.error(e.message));
    }, { timeout: 90000 });

    for (const file of scenarioFiles) {
      const suite = require(path.join(__dirname, file));
      const tests = suite.tests.filter((t) => (!t.engines || t.engines.includes(name)) && only.test(t.name));
      if (!tests.length) continue;
      describe(suite.name, () => {
        const sessions = [];
        const kept = [];
        const ctx = {
          name, out, glowpike, view: VIEWS[name], state: {},
          get engine() { return engine; },
          get url() { return server.url; },
          get server() { return server; },
          /** A browser profile of its own, closed after the test (`keep`: after the file's last
           *  test, for a later test to go on with through ctx.state). */
          async session({ keep = false, ...options } = {}) {
            const s = await engine.session({ viewport: VIEWS[name], ...options });
            (keep ? kept : sessions).push(s);
            return s;
          },
        };
        // A page left open goes on drawing: a test's pages would otherwise share the machine's
        // CPU and the browser's software GPU with every later test of the file.
        const close = async (list) => {
          for (const s of list.splice(0)) await processes.within(30000, 'closing a session', s.close()).catch(() => {});
        };
        for (const t of tests) {
          test(t.name, { timeout: t.timeout || 300000 }, async () => {
            try {
              await t.run(ctx);
            } finally {
              await close(sessions);
            }
          });
        }
        after(() => close(kept), { timeout: 60000 });
      });
    }
  });
}

// Chromium's checks that drive their own browser: how the site is delivered and updated (its own
// host and faulting proxy), phone shapes with screenshots at two phones' sizes, and the art set
// each screen downloads.
if (engines.includes('chromium')) {
  require('./delivery.js')({ site });
  require('./shapes.js')({ site, out });
  require('./art-sets.js')({ site, glowpike, out });
}
