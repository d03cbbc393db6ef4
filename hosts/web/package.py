#!/usr/bin/env python3
"""Assembles the web app's static folder from the linked app and the page's sources.

Every file but the page (index.html) and the service worker (sw.js) gets its content hash in its
name, so a host may let browsers keep it for ever; the page and the worker name the files of
their build and carry the build's id, which is the hash of that list. Beside each file that
compresses, a .br and a .gz copy are written for the server to send as they are.

  package.py --app DIR --page DIR [--extra DIR] [--pictures DIR] [--early DIR] [--late DIR] --site DIR [--keep-names]

--app holds glowpike.js, glowpike.wasm and glowpike.data as the linker wrote them; --page the
page's sources (index.html, glowpike-page.js, glowpike-loader.js, sw.js, manifest.webmanifest,
icon.svg); --extra generated files of the page (the PNG icons of tools/assetgen's webicons). The
resource folders mirror the app's folder (res/ for the master's art, sets/H/res/ for the art set
of H-pixel-high frames): --late holds the resources the page loads after the first frame,
--pictures the pictures it loads before it, beside the packed assets, and --early the early
copies of pictures the first frame draws only part of (their full picture is in --late). A
picture is a .webp file the browser decodes; the engine names it by its PNG name.

build.json names each resource by its path under res/ (a set's as sets/H/PATH, an early copy's
as first/NAME) in "files" (its file in the site), "bytes" and "place" (its path under the app's
folder); "pictures" lists the WebP ones and "late" the master's late ones. "sets" has, for each
frame height with art of its own (the master's is 1920), "art": the set's file for each picture
the engine names, "first": what the page downloads before the first frame on such a screen, and
"late": what it downloads after it. Files in --site that belong to no build written now are
removed.
The page's scripts and the worker are minified (esbuild), each with a source map beside it under a
hashed name, which no build lists: the worker does not keep them. So is the wasm's source map
(glowpike.wasm.map from the link, its sources named by their paths in the repository and holding
the repository's files): the wasm's sourceMappingURL section names it, and its names section is
taken out. Emscripten's loader (glowpike.js) is minified too, without a map (the page runs its text
inline, from a script element with no URL a map's name could resolve against).
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The page's own scripts, shipped minified with a source map beside each (emscripten minifies its
# loader itself).
MINIFIED = ('glowpike-page.js', 'glowpike-loader.js', 'sw.js')
# Minified without a map.
MINIFIED_BARE = ('glowpike.js',)
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HASHED = ['glowpike.js', 'glowpike.wasm', 'glowpike.data', 'glowpike-page.js', 'glowpike-loader.js', 'icon.svg',
          'icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'apple-touch-icon.png']
# Formats that are compressed already: a second pass only costs the host a lookup.
STORED = ('.png', '.webp', '.avif', '.jpg')
HASH_CHARS = 10
# The frame height the master's art is drawn for (tools/assetgen's ArtSets::kMasterHeight).
MASTER_HEIGHT = 1920


def digest(data):
    return hashlib.sha256(data).hexdigest()[:HASH_CHARS]


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f'{stem}.{digest(data)}{ext}'


def write(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def compress(site, name):
    """Writes NAME.br and NAME.gz when they are smaller; a hashed name that has them already
    keeps them (its content cannot have changed)."""
    src = os.path.join(site, name)
    out = []
    if name.endswith(STORED):
        return out
    data = open(src, 'rb').read()
    immutable = re.search(r'\.[0-9a-f]{%d}\.' % HASH_CHARS, name) is not None
    for ext, make in (('.gz', lambda d: gzip.compress(d, 9, mtime=0)), ('.br', brotli)):
        dst = src + ext
        if immutable and os.path.exists(dst):
            out.append(name + ext)
            continue
        packed = make(data)
        if len(packed) < len(data) * 0.95:
            write(dst, packed)
            out.append(name + ext)
        elif os.path.exists(dst):
            os.remove(dst)
    return out


def brotli(data):
    try:
        return subprocess.run(['brotli', '-c', '-q', '11', '-'], input=data, stdout=subprocess.PIPE,
                              check=True, timeout=600).stdout
    except FileNotFoundError:
        sys.exit('package.py: brotli is not installed (scripts/web-setup.sh installs it)')


def minify(site, name, text, with_map=True):
    """TEXT (the script NAME) minified, naming its source map, which is written to SITE under its
    hashed name; returns the minified text and the map's name (None WITH_MAP false: no map)."""
    esbuild = shutil.which('esbuild')
    if esbuild is None:
        sys.exit('package.py: esbuild is not installed (scripts/web-setup.sh installs it)')
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, name)
        out = os.path.join(tmp, 'out', name)
        with open(src, 'w', encoding='utf-8') as f:
            f.write(text)
        how = ['--sourcemap=external', '--sources-content=true'] if with_map else []
        subprocess.run([esbuild, src, '--minify', *how, '--log-level=warning', '--outfile=' + out],
                       check=True, timeout=300)
        code = open(out, encoding='utf-8').read()
        if not with_map:
            return code, None
        source_map = json.load(open(out + '.map', encoding='utf-8'))
    # The map names the source as it is beside it in the repository, not the temporary folder.
    source_map['sources'] = [name]
    source_map['file'] = name
    data = (json.dumps(source_map, separators=(',', ':')) + '\n').encode()
    map_name = hashed_name(name + '.map', data)
    write(os.path.join(site, map_name), data)
    return code.rstrip('\n') + f'\n//# sourceMappingURL={map_name}\n', map_name


def leb128(n):
    out = bytearray()
    while True:
        byte = n & 0x7f
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def read_leb128(data, at):
    n = shift = 0
    while True:
        byte = data[at]
        at += 1
        n |= (byte & 0x7f) << shift
        shift += 7
        if byte < 0x80:
            return n, at


def wasm_sections(data):
    """The sections of the wasm module DATA as (id, custom section's name or None, bytes of the whole
    section)."""
    if data[:8] != b'\0asm\1\0\0\0':
        sys.exit('package.py: glowpike.wasm is no wasm module')
    out = []
    at = 8
    while at < len(data):
        size, body = read_leb128(data, at + 1)
        name = None
        if data[at] == 0:
            length, start = read_leb128(data, body)
            name = data[start:start + length].decode('utf-8')
        out.append((data[at], name, data[at:body + size]))
        at = body + size
    return out


def custom_section(name, payload):
    body = leb128(len(name.encode())) + name.encode() + payload
    return b'\0' + leb128(len(body)) + body


def wasm_source_map(site, app, wasm, keep_names=False):
    """The wasm WASM without its names section (unless KEEP_NAMES) and its source map URL, and,
    when the link wrote glowpike.wasm.map beside it in APP, naming that map, written to SITE under
    its hashed name (returned too, else None). Every part of the module before those sections stays
    as it is, so the map's offsets hold."""
    drop = ('sourceMappingURL',) if keep_names else ('name', 'sourceMappingURL')
    kept = b''.join(whole for sid, name, whole in wasm_sections(wasm) if sid != 0 or name not in drop)
    wasm = wasm[:8] + kept
    path = os.path.join(app, 'glowpike.wasm.map')
    if not os.path.exists(path):
        return wasm, None
    source_map = json.load(open(path, encoding='utf-8'))
    sources, contents = [], []
    for src in source_map['sources']:
        full = os.path.normpath(os.path.join(app, src))
        inside = os.path.relpath(full, REPO)
        if not inside.startswith('..') and os.path.isfile(full):
            # The repository's files by their paths in it, with their text: DevTools shows them
            # without a checkout beside it.
            sources.append(inside.replace(os.sep, '/'))
            contents.append(open(full, encoding='utf-8', errors='replace').read())
        else:
            # A system header or library source, by its path on the machine that built it.
            sources.append(full.replace(os.sep, '/'))
            contents.append(None)
    source_map.update({'sources': sources, 'sourcesContent': contents, 'file': 'glowpike.wasm'})
    data = (json.dumps(source_map, separators=(',', ':')) + '\n').encode()
    map_name = hashed_name('glowpike.wasm.map', data)
    write(os.path.join(site, map_name), data)
    return wasm + custom_section('sourceMappingURL', leb128(len(map_name)) + map_name.encode()), map_name


def picture_name(rel):
    """The name the engine asks for the picture file REL (png/textures.webp -> png/textures.png);
    None when REL is no picture the browser decodes."""
    stem, ext = os.path.splitext(rel)
    return stem + '.png' if ext == '.webp' else None


def resource_files(folder):
    """The files under FOLDER as (path under it with '/', full path), sorted."""
    out = []
    if folder and os.path.isdir(folder):
        for top, _, names in os.walk(folder):
            for n in names:
                full = os.path.join(top, n)
                out.append((os.path.relpath(full, folder).replace(os.sep, '/'), full))
    return sorted(out)


def set_of(rel):
    """The frame height whose art the resource REL (its path under the app's folder) belongs to,
    and its path under res/: res/X is the master's, sets/H/res/X the set's for H."""
    m = re.fullmatch(r'sets/(\d+)/res/(.+)', rel)
    if m:
        return int(m.group(1)), m.group(2)
    if rel.startswith('res/'):
        return MASTER_HEIGHT, rel[len('res/'):]
    sys.exit(f'package.py: {rel} is neither under res/ nor under sets/H/res/')


def add_resource(site, build, rel, full, early=False):
    """Writes the resource REL (its path under the app's folder) to the site under its hashed name;
    returns its logical name, its set's height and the name the engine knows it by."""
    data = open(full, 'rb').read()
    height, name = set_of(rel)
    engine_name = picture_name(name) or name
    place = os.path.dirname(rel) + '/' + os.path.basename(engine_name)
    logical = engine_name if height == MASTER_HEIGHT else f'sets/{height}/{engine_name}'
    if early:
        logical = 'first/' + logical
    if logical in build['files']:
        sys.exit(f'package.py: {rel} is a second file for {logical}')
    if picture_name(name):
        build['pictures'].append(logical)
    # A picture's file keeps its own extension (.webp) under the name the engine knows it by.
    build['files'][logical] = hashed_name('res-' + os.path.splitext(logical)[0].replace('/', '-') +
                                          os.path.splitext(rel)[1], data)
    build['bytes'][logical] = len(data)
    build['place'][logical] = place
    write(os.path.join(site, build['files'][logical]), data)
    return logical, height, engine_name


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--app', required=True)
    ap.add_argument('--page', required=True)
    ap.add_argument('--extra')
    ap.add_argument('--late')
    ap.add_argument('--pictures')
    ap.add_argument('--early')
    ap.add_argument('--site', required=True)
    ap.add_argument('--keep-names', action='store_true', help="keep the wasm's names section (a profiling build's)")
    args = ap.parse_args()
    os.makedirs(args.site, exist_ok=True)

    def source(name):
        for d in (args.app, args.page, args.extra):
            if d and os.path.exists(os.path.join(d, name)):
                return os.path.join(d, name)
        return None

    build = {'files': {}, 'bytes': {}, 'place': {}, 'pictures': []}
    files = build['files']  # logical name -> name in the site
    sizes = build['bytes']  # logical name -> bytes, as the page receives them (decoded)
    maps = []  # the source maps' names in the site
    for name in HASHED:
        path = source(name)
        if path is None:
            sys.exit(f'package.py: {name} is missing')
        data = open(path, 'rb').read()
        if name in MINIFIED:
            text, map_name = minify(args.site, name, data.decode('utf-8'))
            data = text.encode()
            maps.append(map_name)
        elif name in MINIFIED_BARE:
            data = minify(args.site, name, data.decode('utf-8'), with_map=False)[0].encode()
        elif name == 'glowpike.wasm':
            data, map_name = wasm_source_map(args.site, os.path.dirname(path), data, args.keep_names)
            if map_name:
                maps.append(map_name)
        files[name] = hashed_name(name, data)
        sizes[name] = len(data)
        write(os.path.join(args.site, files[name]), data)

    sets = {}

    def art_set(height):
        return sets.setdefault(str(height), {'art': {}, 'first': [], 'late': []})

    art_set(MASTER_HEIGHT)  # the master's art is there even where no picture is WebP

    for rel, full in resource_files(args.pictures) + resource_files(args.early):
        if not picture_name(rel):
            sys.exit(f'package.py: {rel} in --pictures or --early is no WebP picture')
    for rel, full in resource_files(args.pictures):
        logical, height, engine_name = add_resource(args.site, build, rel, full)
        art_set(height)['art'][engine_name] = logical
        art_set(height)['first'].append(logical)
    for rel, full in resource_files(args.early):
        logical, height, _ = add_resource(args.site, build, rel, full, early=True)
        art_set(height)['first'].append(logical)
    late = []  # the master's, as the engine names them
    late_files = []
    for rel, full in resource_files(args.late):
        logical, height, engine_name = add_resource(args.site, build, rel, full)
        late_files.append((logical, height, engine_name))
        if height == MASTER_HEIGHT:
            late.append(engine_name)
        if picture_name(rel):
            art_set(height)['art'][engine_name] = logical
    # A late file of no set's own (a sound) is every set's.
    for logical, height, engine_name in late_files:
        if logical in build['pictures'] or height != MASTER_HEIGHT:
            art_set(height)['late'].append(logical)
        else:
            for h in sets:
                sets[h]['late'].append(logical)
    for h, one in sets.items():
        # Only a picture of the master's may be missing from a set: the engine resizes it then.
        missing = sorted(set(sets[str(MASTER_HEIGHT)]['art']) - set(one['art']))
        if missing and h != str(MASTER_HEIGHT):
            print(f'package.py: the set for {h} has no {", ".join(missing)}: the engine resizes the master\'s',
                  file=sys.stderr)
            master = sets[str(MASTER_HEIGHT)]
            for name in missing:
                file = master['art'][name]
                one['late' if file in master['late'] else 'first'].append(file)
        one['first'].sort()
        one['late'].sort()

    manifest = json.load(open(source('manifest.webmanifest')))
    for icon in manifest.get('icons', []):
        if icon['src'] not in files:
            sys.exit(f"package.py: the manifest's icon {icon['src']} is not built")
        icon['src'] = files[icon['src']]
    data = (json.dumps(manifest, indent=2) + '\n').encode()
    files['manifest.webmanifest'] = hashed_name('manifest.webmanifest', data)
    sizes['manifest.webmanifest'] = len(data)
    write(os.path.join(args.site, files['manifest.webmanifest']), data)

    # The id covers the page and the worker too: either changed alone is another build.
    page = open(source('index.html'), encoding='utf-8').read()
    worker = open(source('sw.js'), encoding='utf-8').read()
    build_id = digest('\n'.join(sorted(files.values()) + [page, worker]).encode())
    build.update({'id': build_id, 'late': sorted(late), 'pictures': sorted(build['pictures']), 'sets': sets})

    page = page.replace('@GLOWPIKE_BUILD@', json.dumps(build, separators=(',', ':'), sort_keys=True))
    for name, real in files.items():
        page = page.replace('@' + name + '@', real)
    left = re.findall(r'@[\w.-]+@', page)
    if left:
        sys.exit(f'package.py: index.html names files that are not built: {", ".join(sorted(set(left)))}')
    write(os.path.join(args.site, 'index.html'), page.encode())

    worker = worker.replace('@GLOWPIKE_BUILD@', json.dumps(build, separators=(',', ':'), sort_keys=True))
    worker, map_name = minify(args.site, 'sw.js', worker)
    maps.append(map_name)
    write(os.path.join(args.site, 'sw.js'), worker.encode())

    written = set(files.values()) | set(maps) | {'index.html', 'sw.js', 'build.json'}
    write(os.path.join(args.site, 'build.json'), (json.dumps(build, indent=2, sort_keys=True) + '\n').encode())
    for name in sorted(written):
        written.update(compress(args.site, name))
    for name in os.listdir(args.site):
        path = os.path.join(args.site, name)
        if name not in written and os.path.isfile(path):
            os.remove(path)


if __name__ == '__main__':
    main()
