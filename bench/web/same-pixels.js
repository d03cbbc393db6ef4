// Whether two builds of the site draw the same pixels: the first-run quiz and its result (the
// screens with TrueType text that hold still: play and the settings twinkle, so two runs of one
// build differ there) at two phones' sizes, screenshot in headless Chromium from each site in
// turn and compared byte for byte. For a change to how the wasm is built
// (libraries, flags) that must not change a pixel.
//   node bench/web/same-pixels.js --old /tmp/old/build/web/site --new build/web/site [--out DIR]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const h = require('../../tests/web/harness.js');
const chromium = require('../../tests/web/drivers/chromium.js');

const argOf = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const sites = { old: argOf('--old'), new: argOf('--new') };
const out = path.resolve(argOf('--out', 'build/same-pixels'));
if (!sites.old || !sites.new) {
  console.error('usage: node bench/web/same-pixels.js --old SITE --new SITE [--out DIR]');
  process.exit(2);
}

const phones = [{ width: 412, height: 915, scale: 2.625 }, { width: 390, height: 844, scale: 3 }];

async function shots(browser, url, phone, prefix) {
  const context = await browser.session({ viewport: { width: phone.width, height: phone.height }, scale: phone.scale });
  const tab = await context.open(url);
  await h.waitLaunched(tab);
  const files = [];
  const shot = async (name) => {
    await h.waitVirtual(tab, 1.5);
    const file = `${prefix}-${phone.width}x${phone.height}-${name}.png`;
    await tab.screenshot(file, '#canvas');
    files.push(file);
  };
  await shot('quiz');
  for (let q = 0; q < 5; ++q) {
    await h.tapDesign(tab, 135, 220);
    await h.waitVirtual(tab, 1);
  }
  await shot('result');
  await context.close();
  return files;
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const servers = { old: await h.serve(path.resolve(sites.old)), new: await h.serve(path.resolve(sites.new)) };
  const browser = await chromium.launch();
  let differ = 0;
  try {
    for (const phone of phones) {
      const a = await shots(browser, servers.old.url, phone, path.join(out, 'old'));
      const b = await shots(browser, servers.new.url, phone, path.join(out, 'new'));
      for (let i = 0; i < a.length; ++i) {
        const same = fs.readFileSync(a[i]).equals(fs.readFileSync(b[i]));
        if (!same) ++differ;
        console.log(`${same ? 'same   ' : 'DIFFER '} ${path.basename(b[i]).replace(/^new-/, '')}`);
      }
    }
  } finally {
    await browser.close();
    servers.old.close();
    servers.new.close();
  }
  console.log(differ ? `${differ} screens differ (the PNGs are in ${out})` : `every screen the same (PNGs in ${out})`);
  process.exitCode = differ ? 1 : 0;
})();
