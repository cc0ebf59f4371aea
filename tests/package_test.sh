#!/usr/bin/env bash
# The Debian package as `make deb` makes it, from a release build of its own: the files it holds
# and their modes, its control fields, what its Depends name, the installed program running from
# it, and apt accepting it here and on a system with nothing installed (a fresh Debian 12).
#   package_test.sh SOURCE_DIR WORK_DIR VERSION
set -u
source_dir=$1
work=$2
version=$3
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# A build of its own: the package is made from a release build, never from a sanitizer one.
mkdir -p "$work"
if ! cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DCHROMA80_TESTS=OFF -DCHROMA80_BENCH=OFF -DCHROMA80_WERROR=ON >"$work/configure.log" 2>&1 ||
   ! cmake --build "$work/build" >"$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log" | tail -20
  echo "FAIL: the release build"; exit 1
fi
rm -rf "$work/package"
if ! (cd "$work/build" && cpack -B "$work/package") >"$work/cpack.log" 2>&1; then
  tail -20 "$work/cpack.log"; echo "FAIL: cpack"; exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/package/chroma80_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/package"; echo "FAIL: no $deb"; exit 1; }
pass "cpack made $(basename "$deb")"

# The files and their modes: the program executable, the rest readable, all owned by root.
expected="-rwxr-xr-x root/root ./usr/bin/chroma80
-rw-r--r-- root/root ./usr/lib/chroma80/chroma80-sdl.so
-rw-r--r-- root/root ./usr/share/applications/chroma80.desktop
-rw-r--r-- root/root ./usr/share/doc/chroma80/LICENSE
-rw-r--r-- root/root ./usr/share/doc/chroma80/README.md
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/chroma80.png
-rw-r--r-- root/root ./usr/share/man/man1/chroma80.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3)
if [ "$files" = "$expected" ]; then pass "the package holds the expected files"; else
  fail "the package's files:"; diff <(echo "$expected") <(echo "$files"); fi
odd_directories=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
check '[ -z "$odd_directories" ]' "its directories are drwxr-xr-x root/root${odd_directories:+: $odd_directories}"

field() { dpkg-deb -f "$deb" "$1"; }
check '[ "$(field Package)" = chroma80 ] && [ "$(field Version)" = "$version" ] &&
       [ "$(field Architecture)" = "$arch" ]' "Package, Version and Architecture"
check '[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && [ "$(field Section)" = utils ]' \
  "Maintainer, Description and Section"

# Depends: console-data by hand, the libraries found by dpkg-shlibdeps, nothing of the build's.
depends=$(field Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort)
for needed in console-data libsdl2-2.0-0 zlib1g libc6 libstdc++6; do
  check 'echo "$names" | grep -qx "$needed"' "Depends names $needed"
done
check '! echo "$names" | grep -E -q -- "-dev$|asan|ubsan|tsan"' "Depends names no build-only package"
check '[ "$(echo "$names" | sort -u | wc -l)" = "$(echo "$names" | wc -l)" ]' \
  "Depends names each package once"
check 'echo "$depends" | grep -Eq "libsdl2-2.0-0 \(>= [0-9]"' "the SDL2 dependency has a version"

# What the package installs, run from where it lands.
root="$work/root"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
check '"$root/usr/bin/chroma80" --version | head -1 | grep -qx "chroma80 $version"' \
  "the packaged program runs and tells its version"
# A video driver that does not exist makes SDL fail at once: the window got as far as SDL, so the
# packaged binary found its module.
window_says=$(SDL_VIDEODRIVER=no-such-driver "$root/usr/bin/chroma80" --window --no-sound 2>&1 >/dev/null)
check 'echo "$window_says" | grep -q "cannot open a window" && ! echo "$window_says" | grep -q "chroma80-sdl"' \
  "the packaged program finds its SDL module (it said: $window_says)"
check 'file "$root/usr/lib/chroma80/chroma80-sdl.so" | grep -q "stripped" && ! file "$root/usr/lib/chroma80/chroma80-sdl.so" | grep -q "not stripped"' \
  "the packaged module is stripped"
check 'file "$root/usr/bin/chroma80" | grep -q "stripped" && ! file "$root/usr/bin/chroma80" | grep -q "not stripped"' \
  "the packaged program is stripped"
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/chroma80.1.gz" 2>&1 >/dev/null)
check '[ -z "$warnings" ]' "the packaged manual page renders without warnings${warnings:+: $warnings}"
check 'MANWIDTH=80 man -l "$root/usr/share/man/man1/chroma80.1.gz" 2>/dev/null | grep -q "^EXIT STATUS"' \
  "the packaged manual page has its sections"
check 'file "$root/usr/share/icons/hicolor/256x256/apps/chroma80.png" | grep -q "PNG image data, 256 x 256"' \
  "the icon is a 256x256 PNG"
desktop="$root/usr/share/applications/chroma80.desktop"
check 'grep -qx "Exec=chroma80 --fullscreen" "$desktop" && grep -qx "Icon=chroma80" "$desktop"' \
  "the desktop entry starts chroma80 full screen with its icon"
validation=$(desktop-file-validate "$desktop" 2>&1)
check '[ -z "$validation" ]' "desktop-file-validate finds nothing${validation:+: $validation}"
check 'cmp -s "$root/usr/share/doc/chroma80/README.md" "$source_dir/README.md" &&
       cmp -s "$root/usr/share/doc/chroma80/LICENSE" "$source_dir/LICENSE"' "README and LICENSE"

# apt takes it: here, and on a system where nothing is installed yet (every Depends must then come
# from the Debian archive). The second needs the archive's package lists; without them it is skipped.
check 'apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 && grep -q "^Inst chroma80 " "$work/apt.log"' \
  "apt-get install --simulate accepts the package here"
if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
  : >"$work/empty-status"
  check 'apt-get install --simulate -o Dir::State::status="$work/empty-status" "$deb" \
           >"$work/apt-fresh.log" 2>&1 && grep -q "^Inst chroma80 " "$work/apt-fresh.log" &&
         grep -q "^Inst console-data " "$work/apt-fresh.log" &&
         grep -q "^Inst libsdl2-2.0-0 " "$work/apt-fresh.log"' \
    "apt-get install --simulate accepts it on an empty system, with console-data and SDL2"
else
  echo "SKIPPED: no package lists, so no install onto an empty system"
fi

summary package
