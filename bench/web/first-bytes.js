// What a first visit downloads before the first frame, per screen shape: the files whose download
// ended before it, their bytes on the wire (the site served by scripts/web-serve.py, brotli where
// the browser takes it) and the pictures among them, with the engine's count of pictures resized at
// start-up where the build has one. In Debian's Chromium, headless, no throttling (bytes, not time).
//   node bench/web/first-bytes.js [--site build/web/site]
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/harness.js');

const repo = path.resolve(__dirname, '../..');
const at = process.argv.indexOf('--site');
const site = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build/web/site'));
// [name, viewport, pixel ratio]: Lighthouse's phone, phone.js's, a 9:16 phone at 2, a small window.
const SCREENS = [
  ['412x823@1.75', { width: 412, height: 823 }, 1.75],
  ['412x915@2.625', { width: 412, height: 915 }, 2.625],
  ['360x640@2', { width: 360, height: 640 }, 2],
  ['405x720@1', { width: 405, height: 720 }, 1],
];

function serveSite() {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`first-bytes.js: no site at ${site}`);
  const server = spawn('python3', [path.join(repo, 'scripts/web-serve.py'), site, '--port', '0'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { server.kill(); reject(new Error('web-serve.py did not start in 20 s')); }, 20000);
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /serving (http:\/\/\S+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      resolve({ url: m[1], close: () => server.kill() });
    });
    server.on('exit', (code) => { clearTimeout(timer); reject(new Error(`web-serve.py exited (${code})`)); });
  });
}

async function main() {
  const server = await serveSite();
  const browser = await h.launchBrowser();
  const deadline = setTimeout(() => { console.error('first-bytes.js: not done in 10 minutes'); process.exit(1); }, 600000);
  try {
    console.log(`site ${site}`);
    for (const [name, viewport, deviceScaleFactor] of SCREENS) {
      const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true });
      try {
        const page = await h.openApp(context, server.url);
        const seen = await page.evaluate(() => {
          const first = Module.glowpikeStats.firstFrameMs;
          const files = performance.getEntriesByType('resource').filter((e) => e.responseEnd <= first)
            .map((e) => ({ name: new URL(e.name).pathname.slice(1), wire: e.encodedBodySize, raw: e.decodedBodySize }));
          return { files, set: Module.glowpikeStats.artSet || '-', frame: [Module.canvas.width, Module.canvas.height],
                   resizes: Module._glowpike_resizes ? Module._glowpike_resizes() : null };
        });
        const sum = (k) => seen.files.reduce((n, f) => n + f[k], 0);
        const pictures = seen.files.filter((f) => /\.(webp|png)$/.test(f.name));
        console.log(`${name}: frame ${seen.frame.join('x')}, art set ${seen.set}, ${seen.files.length} files, ` +
                    `${sum('wire')} bytes on the wire (${sum('raw')} decoded); pictures ${pictures.reduce((n, f) => n + f.wire, 0)} bytes: ` +
                    `${pictures.map((f) => `${f.name} ${f.wire}`).join(', ')}; pictures resized at start-up ${seen.resizes ?? 'not counted'}`);
      } finally {
        await context.close();
      }
    }
  } finally {
    clearTimeout(deadline);
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
