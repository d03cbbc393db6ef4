#!/usr/bin/env bash
# Builds the web build's third-party libraries (freetype, SDL2, SDL2_mixer with WAV + MP3,
# SDL2_ttf, pugixml) with emscripten from Debian's own source packages, into PREFIX (default
# build/web-deps/prefix). Each library is rebuilt only when its source version or build
# options, or those of a library it is built against, change. Emscripten's ports are never
# used: they download.
set -euo pipefail
cd "$(dirname "$0")/.."
# Through its real path: a tree whose build/web-deps links to another's shares its libraries
# as they are, instead of building them again for a path that only looks different.
root=$(realpath -m "$PWD/build/web-deps")
prefix=$(realpath -m "${1:-$root/prefix}")
jobs=${WEB_DEPS_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$root/src" "$prefix/stamps"

version_of() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

# The source tree of a Debian source package at the version apt offers, fetched once.
source_tree() {
  local pkg=$1 version=$2 dir="$root/src/$1-$2"
  if [ ! -f "$dir/.fetched" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg=$version" >/dev/null 2>"$dir/.apt.log") || {
      cat "$dir/.apt.log" >&2
      echo "web-deps: cannot fetch the source of $pkg $version (are deb-src entries set? see scripts/web-setup.sh)" >&2
      exit 1
    }
    touch "$dir/.fetched"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

emscripten_version=$(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"' || echo unknown)

# build NAME KEY CMAKE_ARGS...: configures, builds and installs one library unless KEY is stamped.
build() {
  local pkg=$1 key=$2; shift 2
  key="$key;$(printf '%s ' "$@" | md5sum | cut -c1-12)"
  local stamp="$prefix/stamps/$pkg"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    return 0
  fi
  local version=${key%%;*}
  local tree
  tree=$(source_tree "$pkg" "$version")
  echo "web-deps: building $pkg $version with emscripten $emscripten_version (log: $root/$pkg.log)"
  local bdir="$root/build/$pkg"
  rm -rf "$bdir"
  if ! { emcmake cmake -S "$tree" -B "$bdir" -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
           -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH \
           -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH -DBUILD_SHARED_LIBS=OFF "$@" &&
         cmake --build "$bdir" -j"$jobs" && cmake --install "$bdir"; } >"$root/$pkg.log" 2>&1; then
    tail -40 "$root/$pkg.log" >&2
    echo "web-deps: $pkg failed; the whole log is $root/$pkg.log" >&2
    exit 1
  fi
  echo "$key" >"$stamp"
}

v_ft=$(version_of freetype)
v_sdl=$(version_of libsdl2)
v_mix=$(version_of libsdl2-mixer)
v_ttf=$(version_of libsdl2-ttf)
v_pugi=$(version_of pugixml)
for v in "$v_ft" "$v_sdl" "$v_mix" "$v_ttf" "$v_pugi"; do
  [ -n "$v" ] || { echo "web-deps: apt offers no source package for one of the libraries (run apt-get update)" >&2; exit 1; }
done
em="em$emscripten_version"

# freetype with only what the app's fonts need: both are OpenType with CFF outlines (a
# build-time check in hosts/web/CMakeLists.txt keeps it so), drawn antialiased by the CFF
# driver's own hinter as on the desktop (with the PostScript hinter's size globals). Left out: the
# other font formats, the autohinter (it never runs for CFF), the monochrome, SDF and SVG renderers, compressed
# and Mac fonts, glyph-name tables, colour, bitmap and variable-font tables. Its glyphs are drawn
# when a text changes, never in a frame's hot path.
# What draws or parses outside a frame's hot path is built for size.
size_flags="-Os -DNDEBUG"
ft_config=$root/config/freetype
mkdir -p "$ft_config/glowpike"
cat >"$ft_config/glowpike/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Driver_ClassRec, cff_driver_class )
FT_USE_MODULE( FT_Module_Class, psaux_module_class )
FT_USE_MODULE( FT_Module_Class, pshinter_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
ft_tree=$(source_tree freetype "$v_ft")
ft_off="FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_ADOBE_GLYPH_LIST
  FT_CONFIG_OPTION_MAC_FONTS FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL
  FT_CONFIG_OPTION_SVG TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS
  TT_CONFIG_OPTION_SFNT_NAMES TT_CONFIG_OPTION_GX_VAR_SUPPORT
  TT_CONFIG_OPTION_BDF"
sed -E "s/^#define +($(echo $ft_off | tr ' ' '|'))\b.*/\/* & (off in the web build) *\//" \
  "$ft_tree/include/freetype/config/ftoption.h" >"$ft_config/glowpike/ftoption.h"
for option in $ft_off; do
  grep -q "^/\* #define \+$option\b.* (off in the web build) \*/" "$ft_config/glowpike/ftoption.h" ||
    { echo "web-deps: freetype $v_ft has no option $option to turn off" >&2; exit 1; }
done
printf '#define FT_CONFIG_OPTIONS_H <glowpike/ftoption.h>\n#define FT_CONFIG_MODULES_H <glowpike/ftmodule.h>\n' \
  >"$ft_config/glowpike-freetype.h"
ft_hash=$(cat "$ft_config"/glowpike/* "$ft_config/glowpike-freetype.h" | md5sum | cut -c1-12)
build freetype "$v_ft;$em;$ft_hash" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
  "-DCMAKE_C_FLAGS=-I$ft_config -include $ft_config/glowpike-freetype.h" "-DCMAKE_C_FLAGS_RELEASE=$size_flags"
# Only what the app uses of SDL (video, render, audio, events, timers): the rest is left out,
# which also keeps the build short on a small CI machine. The software renderer and the 32-bit
# blitters it draws with stay (the page draws with them where WebGL is missing); left out are
# YUV, RLE, 1- and 8-bit and RGB565 blits, the drivers only an environment variable picks, and
# libc's iconv (SDL's own converts UTF-8, for a fifteenth of the bytes).
sdl_lean="-DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0 -DSDL_HAVE_BLIT_N_RGB565=0"
build libsdl2 "$v_sdl;$em" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF \
  -DSDL_OFFSCREEN=OFF -DSDL_SYSTEM_ICONV=OFF "-DCMAKE_C_FLAGS=$sdl_lean"
stamp_of() { cat "$prefix/stamps/$1"; }
build libsdl2-mixer "$v_mix;$em;$(stamp_of libsdl2)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_MP3=ON \
  -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_DEPS_SHARED=OFF
build libsdl2-ttf "$v_ttf;$em;$(stamp_of libsdl2);$(stamp_of freetype)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2TTF_HARFBUZZ=OFF "-DCMAKE_C_FLAGS_RELEASE=$size_flags"
build pugixml "$v_pugi;$em" -DPUGIXML_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS_RELEASE=$size_flags"
echo "web-deps: ready in $prefix"
