#!/usr/bin/env bash
# Installs what the web build and its browser tests need: Debian's emscripten, dpkg-dev and
# deb-src entries (the third-party libraries are built from Debian's source packages), the three
# browsers the tests run in (chromium, firefox-esr, WebKitGTK's MiniBrowser with its WebDriver),
# the X server and sound server they run under, node and npm, cwebp (package webp) and optipng for
# the pictures, brotli for the site's compressed copies and esbuild, which minifies the page's
# scripts. Idempotent, like scripts/setup.sh.
set -euo pipefail

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

packages=(emscripten binaryen dpkg-dev chromium firefox-esr webkit2gtk-driver xvfb libgl1-mesa-dri pulseaudio python3
          optipng webp brotli esbuild)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# deb-src entries mirror the machine's own Debian entries (deb822 or one-line form), so no host
# name is written here; other repositories are left alone since they may carry no sources.
srcfile=/etc/apt/sources.list.d/glowpike-deb-src.sources
have_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
added_src=0
if ! have_src; then
  entries=$(python3 - <<'PY'
import glob, re
out = []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith('#') or ':' not in line or line[0].isspace():
                continue
            k, v = line.split(':', 1)
            fields[k.strip()] = v.strip()
        if 'deb' not in fields.get('Types', '').split() or fields.get('Enabled', 'yes') == 'no':
            continue
        if not re.search(r'/debian(-security)?/?$', fields.get('URIs', '').split()[0] if fields.get('URIs') else ''):
            continue
        fields['Types'] = 'deb-src'
        out.append('\n'.join(f'{k}: {fields[k]}' for k in ('Types', 'URIs', 'Suites', 'Components', 'Signed-By') if k in fields))
try:
    for line in open('/etc/apt/sources.list'):
        m = re.match(r'^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.+)$', line.strip())
        if m and re.search(r'/debian(-security)?/?$', m.group(2)):
            opts = m.group(1) or ''
            out.append('Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s%s' % (
                m.group(2), m.group(3), m.group(4),
                ('\nSigned-By: ' + re.search(r'signed-by=(\S+?)\]?$', opts.strip('[] ')).group(1)) if 'signed-by=' in opts else ''))
except FileNotFoundError:
    pass
print('\n\n'.join(out))
PY
)
  if [ -n "$entries" ]; then
    echo "web-setup: adding deb-src entries beside the Debian ones ($srcfile)"
    printf '%s\n' "$entries" | $sudo tee "$srcfile" >/dev/null
    added_src=1
  else
    echo "web-setup: no Debian apt entry found to derive deb-src from" >&2
  fi
fi

if [ ${#missing[@]} -gt 0 ] || [ $added_src -eq 1 ]; then
  $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "web-setup: installing ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "web-setup: all ${#packages[@]} packages present"
fi
