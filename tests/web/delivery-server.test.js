// The slow-link proxy of the delivery tests and the phone benchmarks (tests/web/delivery-server.js):
// every answer arrives whole through it, however its chunks and its end fall on the link's pace
// (an answer that ended while its last chunk waited for the link came cut short of its
// Content-Length, and a first visit stuck on the broken file).
//   node --test tests/web/delivery-server.test.js
'use strict';
const assert = require('node:assert/strict');
const http = require('node:http');
const test = require('node:test');
const { startProxy } = require('./delivery-server.js');

/** An upstream whose answers are `size` bytes sent in uneven chunks, the last one small. */
function upstream(size) {
  const server = http.createServer((req, res) => {
    const body = Buffer.alloc(size, req.url.length % 251);
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(size) });
    let at = 0;
    const cuts = [size >> 1, size - 17, size];
    for (const cut of cuts) {
      res.write(body.subarray(at, cut));
      at = cut;
    }
    res.end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, server })));
}

function get(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, length: Number(res.headers['content-length']),
                                    body: Buffer.concat(chunks) }));
      res.on('aborted', () => reject(new Error(url + ': the answer was cut off')));
      res.on('error', reject);
    });
    req.setTimeout(60000, () => req.destroy(new Error('no answer from ' + url)));
    req.on('error', reject);
  });
}

test('every answer through the slow link arrives whole, with the bytes it announced', async () => {
  const size = 40000;
  const up = await upstream(size);
  // Fast enough for a short test, slow enough that the chunks wait for the link.
  const proxy = await startProxy({ latencyMs: 5, bytesPerSecond: 20e6 });
  proxy.state.upstream = up;
  try {
    for (let round = 0; round < 4; ++round) {
      const answers = await Promise.all(Array.from({ length: 40 }, (_, i) => get(`${proxy.url}file-${round}-${i}`)));
      for (const a of answers) {
        assert.equal(a.status, 200);
        assert.equal(a.body.length, a.length);
        assert.equal(a.body.length, size);
      }
    }
  } finally {
    proxy.close();
    up.server.close();
  }
});
