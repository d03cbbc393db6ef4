#!/usr/bin/env python3
"""Serves the web app's static folder as a host should: the .br or .gz copy the browser accepts,
with its Content-Encoding; content-hashed names cached for a year as immutable; the page, the
worker and everything else asked again each time (no-cache, with an ETag to answer 304).

  web-serve.py DIR [--port 8080] [--bind 127.0.0.1]
"""
import argparse
import email.utils
import hashlib
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
    '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
    '.map': 'application/json',
    '.png': 'image/png', '.webp': 'image/webp', '.svg': 'image/svg+xml',
}
HASHED = re.compile(r'\.[0-9a-f]{10}\.[A-Za-z0-9]+$')
IMMUTABLE = 'public, max-age=31536000, immutable'


def accepted(header):
    """The codings an Accept-Encoding header allows (q > 0), in the order we prefer them."""
    allowed = set()
    for part in (header or '').split(','):
        fields = [f.strip() for f in part.split(';')]
        coding = fields[0].lower()
        q = 1.0
        for f in fields[1:]:
            if f.startswith('q='):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if q > 0:
            allowed.add(coding)
    return [c for c in ('br', 'gzip') if c in allowed or '*' in allowed]


class Handler(http.server.BaseHTTPRequestHandler):
    root = '.'
    protocol_version = 'HTTP/1.1'
    server_version = 'glowpike-web-serve'

    def log_message(self, fmt, *args):
        sys.stderr.write('%s %s\n' % (self.log_date_time_string(), fmt % args))

    def resolve(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith('/'):
            path += 'index.html'
        full = os.path.realpath(os.path.join(self.root, path.lstrip('/')))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        # The compressed copies are served in place of their file, never asked for by name.
        if full.endswith(('.br', '.gz')) and os.path.isfile(full[:-3]):
            return None
        return full

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        full = self.resolve()
        if full is None:
            self.send_error(404)
            return
        name = os.path.basename(full)
        send, coding = full, None
        for c in accepted(self.headers.get('Accept-Encoding')):
            copy = full + ('.br' if c == 'br' else '.gz')
            if os.path.isfile(copy):
                send, coding = copy, c
                break
        st = os.stat(send)
        etag = '"%s"' % hashlib.sha1(('%s:%d:%d' % (send, st.st_size, st.st_mtime_ns)).encode()).hexdigest()[:16]
        headers = {
            'Content-Type': TYPES.get(os.path.splitext(name)[1], 'application/octet-stream'),
            'Cache-Control': IMMUTABLE if HASHED.search(name) else 'no-cache',
            'ETag': etag,
            'Last-Modified': email.utils.formatdate(st.st_mtime, usegmt=True),
            'Vary': 'Accept-Encoding',
            'X-Content-Type-Options': 'nosniff',
        }
        if coding:
            headers['Content-Encoding'] = coding
        if etag in [t.strip() for t in self.headers.get('If-None-Match', '').split(',')]:
            self.send_response(304)
            for k in ('Cache-Control', 'ETag', 'Vary'):
                self.send_header(k, headers[k])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        self.send_response(200)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header('Content-Length', str(st.st_size))
        self.end_headers()
        if body:
            with open(send, 'rb') as f:
                while True:
                    chunk = f.read(1 << 16)
                    if not chunk:
                        break
                    self.wfile.write(chunk)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('root')
    ap.add_argument('--port', type=int, default=8080)
    ap.add_argument('--bind', default='127.0.0.1')
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.root, 'index.html')):
        sys.exit(f'web-serve.py: no index.html in {args.root}')
    Handler.root = os.path.realpath(args.root)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    # The port actually bound (0 asks for a free one), for whoever started us.
    print(f'web-serve.py: serving http://{args.bind}:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
