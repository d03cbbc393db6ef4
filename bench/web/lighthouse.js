// Lighthouse on the web app as a phone sees it: its default mobile form factor and simulated
// throttling (CPU 4x slower, 150 ms round trip, 1.6 Mbit/s down), in Debian's Chromium, headless,
// with the site served by scripts/web-serve.py (compressed copies, cache headers). Prints the
// performance score, FCP, LCP, TTI, TBT, Speed Index and CLS of each run, their range over the
// runs, the other categories' scores, and every audit that fails.
//   (cd bench/web && npm ci)                 once: Lighthouse, in bench/web/node_modules
//   node bench/web/lighthouse.js [--site build/web/site | --url URL] [--runs 3] [--json DIR]
// --url measures a page served elsewhere (an old build on its own port, say); --json writes each
// run's whole report there, and the trace it was computed from; GLOWPIKE_TRACE_CATEGORIES=a,b
// records more trace categories in it (what a task that runs no script waits for).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { startHost } = require('../../tests/web/delivery-server.js');

const repo = path.resolve(__dirname, '../..');
function argOf(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0) return fallback;
  if (at + 1 >= process.argv.length) throw new Error(`lighthouse.js: ${name} needs a value`);
  return process.argv[at + 1];
}
const site = path.resolve(argOf('--site', path.join(repo, 'build/web/site')));
const givenUrl = argOf('--url', null);
const runs = Number(argOf('--runs', '3'));
const jsonDir = argOf('--json', null);
const chromePath = process.env.CHROME_PATH || '/usr/bin/chromium';
if (!Number.isInteger(runs) || runs < 1) throw new Error('lighthouse.js: --runs must be a whole number >= 1');

const FIGURES = [
  ['first-contentful-paint', 'FCP', 'ms'],
  ['largest-contentful-paint', 'LCP', 'ms'],
  ['interactive', 'TTI', 'ms'],
  ['total-blocking-time', 'TBT', 'ms'],
  ['speed-index', 'Speed Index', 'ms'],
  ['cumulative-layout-shift', 'CLS', ''],
];
// The goals of the figures that have one.
const GOALS = { performance: 90, interactive: 7000, 'total-blocking-time': 300 };

/** An audit that fails: scored below 0.9 and neither informative nor not applicable. */
function failing(audit) {
  if (audit.score === null || audit.score >= 0.9) return false;
  return !['notApplicable', 'informative', 'manual', 'error'].includes(audit.scoreDisplayMode);
}

async function main() {
  let lighthouse, launch;
  try {
    lighthouse = (await import('lighthouse')).default;
    ({ launch } = await import('chrome-launcher'));
  } catch (e) {
    throw new Error(`lighthouse.js: Lighthouse is not installed (run: cd bench/web && npm ci): ${e.message}`);
  }
  if (!givenUrl && !fs.existsSync(path.join(site, 'index.html'))) {
    throw new Error(`lighthouse.js: no site at ${site} (build it with: bash scripts/web.sh --build-only)`);
  }
  const server = givenUrl ? null : await startHost(site);
  const url = givenUrl || server.url;
  const results = [];
  try {
    for (let i = 0; i < runs; ++i) {
      // A fresh browser each run: nothing cached or registered from the run before.
      const chrome = await launch({
        chromePath,
        chromeFlags: ['--headless=new', '--no-first-run', '--disable-background-networking',
                      '--disable-component-update', '--disable-sync', '--disable-default-apps',
                      '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                      // As the browser tests' playwright does; Chromium refuses its sandbox to root.
                      '--no-sandbox'],
      });
      try {
        const result = await lighthouse(url, {
          port: chrome.port, output: 'json', logLevel: 'error',
          onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
          // More of the browser's own trace (gpu, cc, mojom): what a task that runs no script
          // waits for. It slows the run a little, so not for the figures.
          ...(process.env.GLOWPIKE_TRACE_CATEGORIES ? { additionalTraceCategories: process.env.GLOWPIKE_TRACE_CATEGORIES } : {}),
        });
        const lhr = result.lhr;
        if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.code}: ${lhr.runtimeError.message}`);
        if (jsonDir) {
          fs.mkdirSync(jsonDir, { recursive: true });
          fs.writeFileSync(path.join(jsonDir, `lighthouse-${i + 1}.json`), result.report);
          // The observed (unthrottled) trace the simulation scaled: open it in DevTools' Performance panel.
          if (result.artifacts && result.artifacts.Trace) {
            fs.writeFileSync(path.join(jsonDir, `lighthouse-${i + 1}.trace.json`), JSON.stringify(result.artifacts.Trace));
          }
        }
        results.push(lhr);
        const cat = lhr.categories;
        const figs = FIGURES.map(([id, name, unit]) => {
          const v = lhr.audits[id].numericValue;
          return `${name} ${unit ? Math.round(v) + ' ' + unit : v.toFixed(3)}`;
        });
        console.log(`run ${i + 1}: performance ${Math.round(cat.performance.score * 100)}, ${figs.join(', ')}; ` +
                    `accessibility ${Math.round(cat.accessibility.score * 100)}, best practices ` +
                    `${Math.round(cat['best-practices'].score * 100)}, SEO ${Math.round(cat.seo.score * 100)}`);
      } finally {
        await chrome.kill();
      }
    }
  } finally {
    if (server) server.close();
  }

  console.log('figure                     min        max   goal');
  const row = (name, values, goal, unit) => {
    const lo = Math.min(...values), hi = Math.max(...values);
    const f = (v) => (unit === '' ? v.toFixed(3) : String(Math.round(v))).padStart(10);
    let said = '';
    if (goal !== undefined) {
      const met = name === 'performance' ? lo >= goal : hi <= goal;
      said = `   ${name === 'performance' ? '>=' : '<='} ${goal} ${met ? 'met' : 'NOT met'}`;
    }
    console.log(`${name.padEnd(20)} ${f(lo)} ${f(hi)}${said}`);
  };
  row('performance', results.map((r) => r.categories.performance.score * 100), GOALS.performance);
  for (const [id, name, unit] of FIGURES) {
    row(unit ? `${name} (${unit})` : name, results.map((r) => r.audits[id].numericValue), GOALS[id], unit);
  }

  // The audits that failed in any run, with how often and Lighthouse's own figure.
  const failed = new Map();
  for (const lhr of results) {
    for (const [id, audit] of Object.entries(lhr.audits)) {
      if (!failing(audit)) continue;
      const seen = failed.get(id) || { title: audit.title, runs: 0, shown: audit.displayValue || '' };
      seen.runs += 1;
      failed.set(id, seen);
    }
  }
  if (failed.size === 0) {
    console.log('failing audits: none');
  } else {
    console.log('failing audits:');
    for (const [id, f] of failed) {
      console.log(`  ${id}: ${f.title}${f.shown ? ' (' + f.shown + ')' : ''}, in ${f.runs} of ${runs} runs`);
    }
  }
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
