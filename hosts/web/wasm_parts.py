#!/usr/bin/env python3
"""What each part of the web build's wasm weighs: code and data, raw and brotli-compressed.

    python3 hosts/web/wasm_parts.py [--build build/web] [--detail PART] [--min BYTES]

Links the wasm once more, exactly as the build does but with the linker's map and emscripten's
symbol map (both only beside it, into a temporary folder), then gives every function body and
every byte of static data of that wasm to the library (and the library member) that it came from.
A part's brotli figure is its bytes compressed alone (quality 11, as the site's .br copies): the
parts together compress a few per cent worse than the whole file, which is shown last.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
from collections import defaultdict

# The site packer reads the wasm's sections with the same LEB128 reader.
from package import read_leb128 as uleb

SDL_GROUPS = [
    ('SDL2 software renderer', re.compile(r'^SDL_(render_sw|blendfillrect|blendline|blendpoint|drawline|drawpoint|rotate|triangle)\.c\.o$')),
    ('SDL2 blitters', re.compile(r'^SDL_(blit.*|RLEaccel|stretch|fillrect)\.c\.o$')),
    ('SDL2 YUV', re.compile(r'^(SDL_yuv.*|yuv_rgb.*)\.c\.o$')),
    ('SDL2 GLES2 renderer', re.compile(r'^SDL_(render_gles2|shaders_gles2)\.c\.o$')),
    ('SDL2 audio', re.compile(r'^SDL_(audio.*|wave|mixer|emscriptenaudio)\.c\.o$')),
]


def part_of(path, member):
    """The row of the table an input (an object, or a member of an archive) belongs to."""
    lib = os.path.basename(path)
    if lib == 'libSDL2.a':
        for name, pattern in SDL_GROUPS:
            if pattern.match(member):
                return name
        return 'SDL2 other'
    if lib == 'libSDL2_mixer.a':
        return 'SDL2_mixer (dr_mp3)' if member.startswith('music_drmp3') else 'SDL2_mixer'
    if lib == 'libSDL2_ttf.a':
        return 'SDL2_ttf'
    if lib == 'libfreetype.a':
        return 'freetype'
    if lib == 'libpugixml.a':
        return 'pugixml'
    if lib.startswith('libglowpike_engine'):
        if member.startswith('PngDecoder'):
            return 'PNG decoding (stb_image)'
        if member.startswith('SdlScreenshot'):
            return 'PNG writing (stb_image_write)'
        return 'engine'
    if lib.startswith('libglowpike') or path.endswith('main.cpp.o'):
        return 'app (core + web host)'
    if lib.startswith('libc++'):
        return 'libc++ / libc++abi'
    if lib in ('libc.a', 'libcompiler_rt.a', 'libdlmalloc.a', 'libemmalloc.a'):
        return 'libc + malloc'
    if path == '<internal>':
        return 'linker (merged strings, tables)'
    return 'other emscripten libraries'


def sleb(buf, pos):
    value = shift = 0
    while True:
        b = buf[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            if b & 0x40:
                value -= 1 << shift
            return value, pos


def read_wasm(data):
    """The function bodies (index -> bytes) and the static memory image (address -> bytes)."""
    if data[:4] != b'\0asm':
        sys.exit('wasm_parts.py: not a wasm file')
    pos, imported, bodies, segments, sections = 8, 0, {}, [], {}
    while pos < len(data):
        sid = data[pos]
        size, pos = uleb(data, pos + 1)
        end = pos + size
        sections[sid] = sections.get(sid, 0) + size
        if sid == 2:  # imports: functions come first in the index space
            count, p = uleb(data, pos)
            for _ in range(count):
                for _ in range(2):
                    n, p = uleb(data, p)
                    p += n
                kind = data[p]
                p += 1
                if kind == 0:
                    imported += 1
                    _, p = uleb(data, p)
                elif kind == 1:
                    p += 1
                    flags, p = uleb(data, p)
                    _, p = uleb(data, p)
                    if flags & 1:
                        _, p = uleb(data, p)
                elif kind == 2:
                    flags, p = uleb(data, p)
                    _, p = uleb(data, p)
                    if flags & 1:
                        _, p = uleb(data, p)
                elif kind == 3:
                    p += 2
                else:
                    _, p = uleb(data, p + 1)
        elif sid == 10:
            count, p = uleb(data, pos)
            for i in range(count):
                n, p = uleb(data, p)
                bodies[imported + i] = data[p:p + n]
                p += n
        elif sid == 11:
            count, p = uleb(data, pos)
            for _ in range(count):
                flags, p = uleb(data, p)
                if flags == 2:
                    _, p = uleb(data, p)
                address = None
                if flags != 1:
                    if data[p] != 0x41:
                        sys.exit('wasm_parts.py: a data segment whose address is not a constant')
                    address, p = sleb(data, p + 1)
                    p += 1  # end
                n, p = uleb(data, p)
                segments.append((address, data[p:p + n]))
                p += n
        pos = end
    return bodies, segments, sections


def unescape(name):
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


INPUT = re.compile(r'^\s*(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s{9}(\S.*):\((.*)\)$')
SYMBOL = re.compile(r'^\s*(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s{17}(\S.*)$')


def read_map(lines):
    """Function name -> input, and the data's (address, size, input) from wasm-ld's map."""
    functions, data, section, current = {}, [], None, None
    for line in lines:
        m = re.match(r'^\s*(\S+)\s+[0-9a-f]+\s+[0-9a-f]+ (\S+)$', line)
        if m:
            if m.group(1) == '-':  # an output section; the others are the parts of DATA
                section = m.group(2)
            continue
        m = INPUT.match(line)
        if m:
            source = m.group(4)
            am = re.match(r'^(.*)\((.*)\)$', source)
            current = (am.group(1), am.group(2)) if am else (source, '')
            if section == 'CODE':
                functions.setdefault(m.group(5), current)
            elif section == 'DATA' and m.group(1) != '-':
                data.append((int(m.group(1), 16), int(m.group(3), 16), current))
            continue
        m = SYMBOL.match(line)
        if m and section == 'CODE' and current:
            functions.setdefault(m.group(4), current)
    return functions, data


def brotli(data):
    return len(subprocess.run(['brotli', '-c', '-q', '11', '-'], input=data, stdout=subprocess.PIPE,
                              check=True).stdout) if data else 0


def relink(build, out):
    """The build's own link command, writing into `out` with the two maps beside."""
    web = os.path.join(build, 'hosts', 'web')
    with open(os.path.join(web, 'CMakeFiles', 'glowpike_web.dir', 'link.txt')) as f:
        command = shlex.split(f.read().strip())
    i = command.index('-o')
    command[i + 1] = os.path.join(out, 'glowpike.js')
    command += ['-Wl,--print-map', '--emit-symbol-map']
    env = dict(os.environ, NODE_PATH=os.environ.get('NODE_PATH', '/usr/share/nodejs'))
    run = subprocess.run(command, cwd=web, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, timeout=600)
    if run.returncode != 0:
        sys.exit('wasm_parts.py: the link failed:\n' + run.stderr)
    return run.stdout.splitlines()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--build', default='build/web', help='the emscripten build folder (default build/web)')
    ap.add_argument('--detail', action='append', default=[],
                    help='also list the members of this part, largest first (may repeat)')
    ap.add_argument('--min', type=int, default=1024, help='the smallest member --detail lists (bytes)')
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.build, 'hosts/web/CMakeFiles/glowpike_web.dir/link.txt')):
        sys.exit(f'wasm_parts.py: no web build in {args.build} (run scripts/web.sh --build-only first)')

    with tempfile.TemporaryDirectory() as out:
        functions, data = read_map(relink(args.build, out))
        with open(os.path.join(out, 'glowpike.wasm'), 'rb') as f:
            wasm = f.read()
        with open(os.path.join(out, 'glowpike.js.symbols')) as f:
            names = dict(line.rstrip('\n').split(':', 1) for line in f if ':' in line)
        with open(os.path.join(out, 'glowpike.js'), 'rb') as f:
            js = f.read()
    bodies, segments, sections = read_wasm(wasm)

    code = defaultdict(bytearray)
    stray = 0
    for index, body in bodies.items():
        name = unescape(names.get(str(index), ''))
        # Binaryen's outlined pieces carry the name of the function they came from.
        base = re.sub(r'^byn-split-[a-z]+-[A-Z]\$', '', name)
        source = functions.get(base) or functions.get(re.sub(r'\.\d+$', '', base))
        if source is None:
            stray += len(body)
            code['(functions with no name in the map)'] += body
            continue
        code[source] += body
    memory = {}
    for address, content in segments:
        memory[address] = content

    def static_bytes(address, size):
        for start, content in memory.items():
            if start <= address < start + len(content):
                return content[address - start:address - start + size]
        return b''  # zero-filled: not in the file

    static = defaultdict(bytearray)
    for address, size, source in data:
        static[source] += static_bytes(address, size)

    rows = defaultdict(lambda: [bytearray(), bytearray()])
    members = defaultdict(lambda: defaultdict(lambda: [bytearray(), bytearray()]))
    for source, content in code.items():
        key = part_of(*source) if isinstance(source, tuple) else source
        rows[key][0] += content
        if isinstance(source, tuple):
            members[key][source[1] or os.path.basename(source[0])][0] += content
    for source, content in static.items():
        key = part_of(*source)
        rows[key][1] += content
        members[key][source[1] or os.path.basename(source[0])][1] += content

    def line(name, c, d):
        print(f'{name:<36} {len(c):>9} {len(d):>9} {len(c) + len(d):>9} {brotli(bytes(c + d)):>9}')

    header = f'{"part":<36} {"code":>9} {"data":>9} {"raw":>9} {"brotli":>9}'
    print(header)
    for name, (c, d) in sorted(rows.items(), key=lambda kv: -(len(kv[1][0]) + len(kv[1][1]))):
        line(name, c, d)
    other = len(wasm) - sum(len(c) + len(d) for c, d in rows.values())
    print(f'{"(imports, exports, tables, headers)":<36} {"":>9} {"":>9} {other:>9}')
    print(f'{"glowpike.wasm":<36} {sections.get(10, 0):>9} {sections.get(11, 0):>9} {len(wasm):>9} {brotli(wasm):>9}')
    print(f'{"glowpike.js":<36} {"":>9} {"":>9} {len(js):>9} {brotli(js):>9}')
    for part in args.detail:
        print(f'\n{part}: members of {args.min} bytes or more')
        print(header.replace('part', 'member'))
        for name, (c, d) in sorted(members.get(part, {}).items(), key=lambda kv: -(len(kv[1][0]) + len(kv[1][1]))):
            if len(c) + len(d) >= args.min:
                line(name, c, d)
    if stray:
        print(f'\n{stray} bytes of code have no name the map knows', file=sys.stderr)


if __name__ == '__main__':
    main()
