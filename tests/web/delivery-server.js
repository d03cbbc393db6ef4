// The web app as a host serves it (scripts/web-serve.py: compressed copies, cache headers),
// optionally behind a proxy that breaks chosen requests the way phone networks do.
'use strict';
const { spawn } = require('node:child_process');
const http = require('node:http');
const path = require('node:path');

const repo = path.resolve(__dirname, '../..');

/** Starts scripts/web-serve.py on a free port; resolves to { url, port, close }. */
function startHost(site) {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', [path.join(repo, 'scripts/web-serve.py'), site, '--port', '0'],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const deadline = setTimeout(() => {
      child.kill();
      reject(new Error('web-serve.py did not start in 20 s:\n' + out));
    }, 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) {
        clearTimeout(deadline);
        const port = Number(m[1]);
        resolve({ url: `http://127.0.0.1:${port}/`, port, close: () => child.kill() });
      }
    });
    child.stderr.on('data', () => {}); // the access log
    child.on('exit', (code) => {
      clearTimeout(deadline);
      reject(new Error(`web-serve.py ended (${code}):\n${out}`));
    });
  });
}

/**
 * A proxy in front of one of several hosts. `upstream` picks the host; each rule of `faults`
 * ({ match: RegExp, kind: '503' | 'drop' | 'hang' }) breaks the requests whose path it matches:
 * a 503, an answer cut off in the middle of its body, or a connection that never answers.
 * `offline` drops every connection at once. `seen` lists the paths asked for, `sent` the bodies
 * sent whole ({ path, bytes as sent, end: Date.now() }). With `latencyMs` and `bytesPerSecond`
 * the proxy is also a slow link.
 */
function startProxy({ latencyMs = 0, bytesPerSecond = 0 } = {}) {
  const held = new Set();
  const state = { upstream: null, faults: [], offline: false, seen: [], sent: [] };
  // A slow link for everything the browser fetches, its service worker's downloads too: each
  // answer waits one round trip, and all bodies share one downstream rate.
  let linkFree = 0;
  const paced = (res, chunk, done) => {
    if (!bytesPerSecond) {
      res.write(chunk);
      done();
      return;
    }
    const now = Date.now();
    linkFree = Math.max(linkFree, now) + (chunk.length * 1000) / bytesPerSecond;
    setTimeout(() => {
      res.write(chunk);
      done();
    }, linkFree - now);
  };
  const server = http.createServer((req, res) => {
    if (latencyMs) setTimeout(() => answer(req, res), latencyMs);
    else answer(req, res);
  });
  function answer(req, res) {
    if (state.offline) {
      req.socket.destroy();
      return;
    }
    const rel = new URL(req.url, 'http://x').pathname;
    state.seen.push(rel);
    const fault = state.faults.find((f) => f.match.test(rel));
    if (fault && fault.kind === '503') {
      res.writeHead(503, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' }).end('busy');
      return;
    }
    if (fault && fault.kind === 'hang') {
      held.add(req.socket);
      req.socket.on('close', () => held.delete(req.socket));
      return;
    }
    const headers = { ...req.headers, host: `127.0.0.1:${state.upstream.port}` };
    const up = http.request({ host: '127.0.0.1', port: state.upstream.port, path: req.url, method: req.method, headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        if (fault && fault.kind === 'drop') {
          const half = Math.max(1, Math.floor(Number(answer.headers['content-length'] || 2) / 2));
          let sent = 0;
          answer.on('data', (chunk) => {
            if (sent >= half) return;
            res.write(chunk.subarray(0, half - sent));
            sent += chunk.length;
            if (sent >= half) {
              answer.destroy();
              res.socket.destroy();
            }
          });
          return;
        }
        // The answer may end while its last chunk still waits for the link: the end waits for it
        // (ended first, the body came cut short of its Content-Length).
        let bytes = 0;
        let writing = false;
        let ended = false;
        const finish = () => paced(res, Buffer.alloc(0), () => {
          res.end();
          state.sent.push({ path: rel, bytes, end: Date.now() });
        });
        answer.on('data', (chunk) => {
          answer.pause();
          bytes += chunk.length;
          writing = true;
          paced(res, chunk, () => {
            writing = false;
            if (ended) finish();
            else answer.resume();
          });
        });
        answer.on('end', () => {
          ended = true;
          if (!writing) finish();
        });
      });
    up.on('error', () => req.socket.destroy());
    req.pipe(up);
  }
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({
        url: `http://127.0.0.1:${port}/`,
        state,
        /** Sets the faults; connections held by an earlier 'hang' are dropped. */
        set(faults) {
          state.faults = faults;
          for (const s of held) s.destroy();
          held.clear();
        },
        close: () => {
          for (const s of held) s.destroy();
          server.closeAllConnections();
          server.close();
        },
      });
    });
  });
}

module.exports = { startHost, startProxy };
