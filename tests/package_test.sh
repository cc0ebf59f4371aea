#!/usr/bin/env bash
# `make install`, `make deb` and `make uninstall` as a user runs them, and the Debian package
# `make deb` makes with dpkg-buildpackage: the files it holds and their modes, its control fields,
# what its Depends name, no maintainer scripts, its debug symbols, the installed program running
# from it, the binaries' hardening, lintian on it and on the source package, apt accepting it here
# and on a system with nothing installed (a fresh Debian 12), and its removal leaving nothing.
#   package_test.sh SOURCE_DIR WORK_DIR VERSION
set -u
source_dir=$1
work=$2
version=$3
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# As a user does it: `make install` into a DESTDIR, `make deb`, `make uninstall`, in trees of the
# test's own: `make uninstall` must remove exactly what was installed, whatever was built between.
mkdir -p "$work"
build="$work/build"
deb_build="$work/deb"
dest="$work/dest"
rm -rf "$dest" "$work/installed-files.txt" "$work"/chroma80_*.deb
mkdir -p "$dest/usr/local/bin" "$dest/usr/local/share/doc"
echo "not chroma80's" > "$dest/usr/local/bin/another-program"
run_make() {
  make -C "$source_dir" --no-print-directory RELEASE_DIR="$build" DEB_DIR="$deb_build" DEB_OUT="$work" \
    INSTALLED="$work/installed-files.txt" \
    CMAKE_ARGS="-DCHROMA80_WERROR=ON -DCHROMA80_BENCH=OFF" "$@"
}
if ! run_make install DESTDIR="$dest" >"$work/install.log" 2>&1; then
  tail -20 "$work/install.log"; echo "FAIL: make install"; exit 1
fi
installed=$(cd "$dest" && find . -type f ! -name another-program | sort)
expected_installed="./usr/local/bin/chroma80
./usr/local/lib/chroma80/chroma80-sdl.so
./usr/local/share/applications/chroma80.desktop
./usr/local/share/chroma80/chroma80.html
./usr/local/share/doc/chroma80/README.md
./usr/local/share/doc/chroma80/changelog.gz
./usr/local/share/doc/chroma80/copyright
./usr/local/share/icons/hicolor/256x256/apps/chroma80.png
./usr/local/share/man/man1/chroma80.1.gz"
if [ "$installed" = "$expected_installed" ]; then pass "make install put the expected files"; else
  fail "make install put:"; diff <(echo "$expected_installed") <(echo "$installed"); fi

# Without Emscripten (a PATH without emcc): the page goes in where it has been built, and is left
# out, in one line, where it has not.
no_emcc="$work/no-emcc"
rm -rf "$no_emcc" "$work/dest-no-emcc"
mkdir -p "$no_emcc"
for tool in /usr/bin/* /bin/*; do
  case "$(basename "$tool")" in em*) ;; *) ln -sf "$tool" "$no_emcc/" ;; esac
done
no_emcc_install() {
  PATH="$no_emcc" run_make install DESTDIR="$work/dest-no-emcc" INSTALLED="$work/no-emcc-files.txt" "$@"
}
if no_emcc_install >"$work/install-no-emcc.log" 2>&1; then
  check '[ -f "$work/dest-no-emcc/usr/local/share/chroma80/chroma80.html" ] &&
         ! grep -q "left out" "$work/install-no-emcc.log"' \
    "make install without emcc puts in the page that make web built"
else
  fail "make install without emcc: $(tail -3 "$work/install-no-emcc.log")"
fi
rm -rf "$work/dest-no-emcc" "$work/no-emcc-files.txt"
if no_emcc_install WEB_PAGE="$work/not-built.html" >"$work/install-no-page.log" 2>&1; then
  said=$(grep -c "the web page is left out" "$work/install-no-page.log")
  check '[ "$said" = 1 ] && [ -x "$work/dest-no-emcc/usr/local/bin/chroma80" ] &&
         [ ! -e "$work/dest-no-emcc/usr/local/share/chroma80" ]' \
    "make install without emcc or a built page installs the program and says in one line that the page is left out"
else
  fail "make install without emcc or page: $(tail -3 "$work/install-no-page.log")"
fi
rm -rf "$work/dest-no-emcc" "$work/no-emcc-files.txt"

if ! run_make deb >"$work/deb.log" 2>&1; then tail -20 "$work/deb.log"; echo "FAIL: make deb"; exit 1; fi
check 'grep -q "install it as root with: apt install ./chroma80_" "$work/deb.log"' \
  "make deb says how to install the package as root, and with sudo"

if run_make uninstall >"$work/uninstall.log" 2>&1; then pass "make uninstall succeeds"; else
  fail "make uninstall: $(tail -3 "$work/uninstall.log")"; fi
left=$(cd "$dest" && find . -type f | sort)
check '[ "$left" = "./usr/local/bin/another-program" ]' \
  "make uninstall removed exactly what make install put${left:+ (left: $(echo $left))}"
check '[ ! -e "$dest/usr/local/lib/chroma80" ] && [ ! -e "$dest/usr/local/share/doc/chroma80" ] &&
       [ ! -e "$dest/usr/local/share/chroma80" ] && [ -d "$dest/usr/local/share/doc" ]' \
  "and chroma80's own directories, and no others"
check 'run_make uninstall 2>&1 | grep -q "nothing to remove"' "a second make uninstall has nothing to remove"

# Where root is needed and there is no sudo, the make targets and install-deps.sh say what to do
# instead of failing with sudo's "command not found" (127). Tried as a user where sudo is missing.
# The script is copied where nobody may read it: the checkout may be in a home nobody can enter.
if [ "$(id -u)" = 0 ] && ! command -v sudo >/dev/null && id nobody >/dev/null 2>&1; then
  readable=$(mktemp -d)
  install -m 0755 "$source_dir/scripts/as-root.sh" "$readable/as-root.sh"
  chmod 0755 "$readable"
  said=$(cd / && su nobody -s /bin/bash -c "'$readable/as-root.sh' apt-get install x" 2>&1)
  status=$?
  rm -rf "$readable"
  check '[ $status = 1 ] && [ "$(echo "$said" | wc -l)" = 1 ] && echo "$said" | grep -q "run this as root"' \
    "without root or sudo: status 1 and one line saying to run it as root (status $status: $said)"
else
  echo "skipped: the check without root or sudo (it needs root here and no sudo)"
fi

arch=$(dpkg --print-architecture)
deb="$work/chroma80_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }
pass "make deb made $(basename "$deb")"

# The files and their modes: the program executable, the rest readable, all owned by root.
expected="-rwxr-xr-x root/root ./usr/bin/chroma80
-rw-r--r-- root/root ./usr/lib/chroma80/chroma80-sdl.so
-rw-r--r-- root/root ./usr/share/applications/chroma80.desktop
-rw-r--r-- root/root ./usr/share/chroma80/chroma80.html
-rw-r--r-- root/root ./usr/share/doc/chroma80/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/chroma80/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/chroma80/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/chroma80.png
-rw-r--r-- root/root ./usr/share/lintian/overrides/chroma80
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

# Depends: the libraries found by dpkg-shlibdeps, nothing of the build's; no console-data (whose
# keymap question would stop apt): the font is compiled in.
depends=$(field Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort)
check '! echo "$names" | grep -qx console-data' "Depends does not name console-data"
for needed in libsdl2-2.0-0 zlib1g libc6 libstdc++6; do
  check 'echo "$names" | grep -qx "$needed"' "Depends names $needed"
done
check '! echo "$names" | grep -E -q -- "-dev$|asan|ubsan|tsan"' "Depends names no build-only package"
check '[ "$(field Recommends)" = libdecor-0-plugin-1-cairo ]' \
  "Recommends names the window decorations' plugin for Wayland"
# No maintainer scripts, nothing for dpkg to run: the control archive is the control file and the
# sums alone.
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ')
check '[ "$control_files" = "control md5sums " ]' "no maintainer scripts (control archive: $control_files)"

# The debug symbols, in a package of their own, for the build ids of the program and the module.
dbgsym="$deb_build/chroma80-dbgsym_${version}_${arch}.deb"
check '[ -f "$dbgsym" ]' "make deb made $(basename "$dbgsym")"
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
check 'zcat "$root/usr/share/doc/chroma80/README.md.gz" | cmp -s - "$source_dir/README.md" &&
       cmp -s "$root/usr/share/doc/chroma80/copyright" "$source_dir/debian/copyright" &&
       zcat "$root/usr/share/doc/chroma80/changelog.gz" | cmp -s - "$source_dir/debian/changelog"' \
  "README, copyright and changelog"
check 'head -1 "$root/usr/share/doc/chroma80/copyright" | grep -q "^Format: .*copyright-format/1.0/" &&
       grep -q "^License: Expat" "$root/usr/share/doc/chroma80/copyright" &&
       grep -q "default8x16" "$root/usr/share/doc/chroma80/copyright" &&
       grep -q "^License: GPL-2" "$root/usr/share/doc/chroma80/copyright"' \
  "the copyright file is machine-readable and names the program's and the font's licences"
check 'head -c 200 "$root/usr/share/chroma80/chroma80.html" | grep -qi "<!doctype html" &&
       cmp -s "$root/usr/share/chroma80/chroma80.html" "$source_dir/build/web/chroma80.html"' \
  "the web page is the one make web built"
# The font is the program's own: exporting the pictures opens no font file.
opened=$(strace -f -e trace=open,openat -o /dev/stdout "$root/usr/bin/chroma80" --export "$work/pictures" 2>/dev/null |
         grep -E "psf|consolefonts" || true)
check '[ -z "$opened" ] && [ -s "$work/pictures/01-colour-bars.png" ]' \
  "the packaged program draws its pictures with the font it carries${opened:+ (it opened: $opened)}"

dbgsym_files=$(dpkg-deb -c "$dbgsym" 2>&1)
for id in $(for binary in "$root/usr/bin/chroma80" "$root/usr/lib/chroma80/chroma80-sdl.so"; do
              readelf -n "$binary" | awk '/Build ID:/ { print $3 }'; done); do
  check 'echo "$dbgsym_files" | grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$"' \
    "the debug symbols of build id $id are in the dbgsym package"
done

# Debian's hardening on the program, the module and the boot init (built in the package's tree).
# Debian 12's start files (crt1.o, crti.o) carry no control-flow marking, so no program linked
# there has one: -fcf-protection's instructions are looked for in the code instead. The init's
# few libc calls all have sizes known when it is compiled, so fortification has nothing to check
# at run time, which hardening-check counts as not fortified: the flag is checked for in its
# compile commands.
init="$deb_build/chroma80/obj-native/chroma80_init"
for binary in "$root/usr/bin/chroma80" "$root/usr/lib/chroma80/chroma80-sdl.so" "$init"; do
  options=(--nocfprotection)
  [ "$binary" = "$init" ] && options+=(--nofortify)
  report=$(hardening-check "${options[@]}" "$binary" 2>&1)
  status=$?
  short=$(echo "$report" | tail -n +2 | grep -v ": yes" | tr -s ' ' | tr '\n' ';')
  check '[ $status = 0 ]' "hardening-check passes on $(basename "$binary")${short:+ (besides yes:$short)}"
  check '[ "$(objdump -d --no-show-raw-insn "$binary" | grep -c endbr64)" -gt 0 ]' \
    "$(basename "$binary")'s code has -fcf-protection's landing pads"
done
init_commands=$(grep '"command"' "$deb_build/chroma80/obj-native/compile_commands.json" |
                grep -E "boot_init(_main)?\.cpp")
check '[ "$(echo "$init_commands" | wc -l)" = 2 ] &&
       [ "$(echo "$init_commands" | grep -c -- -D_FORTIFY_SOURCE=2)" = 2 ]' \
  "the init is compiled with -D_FORTIFY_SOURCE=2"

# lintian, pedantic, on the package and on the source package made from the same tree: no errors
# and no warnings; what else it says is listed.
source_package="$work/source-package"
rm -rf "$source_package"
mkdir -p "$source_package"
cp -a "$deb_build/chroma80" "$source_package/chroma80"
if (cd "$source_package/chroma80" && debian/rules clean >/dev/null 2>&1 && dpkg-source -b . >/dev/null 2>&1); then
  pass "dpkg-source builds the source package"
else
  fail "dpkg-source -b failed"
fi
lintian_out=$(lintian --pedantic --info --tag-display-limit 0 "$deb" "$dbgsym" "$source_package"/chroma80_*.dsc 2>&1)
echo "$lintian_out" | grep -E "^[IPXO]:" | sed 's/^/lintian: /'
faults=$(echo "$lintian_out" | grep -E "^[EW]:")
check '[ -z "$faults" ]' "lintian --pedantic reports no errors or warnings${faults:+: $faults}"

# apt takes it: here, and on a system where nothing is installed yet (every Depends must then come
# from the Debian archive). The second needs the archive's package lists; without them it is skipped.
check 'apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 && grep -q "^Inst chroma80 " "$work/apt.log"' \
  "apt-get install --simulate accepts the package here"
if ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
  : >"$work/empty-status"
  check 'apt-get install --simulate -o Dir::State::status="$work/empty-status" "$deb" \
           >"$work/apt-fresh.log" 2>&1 && grep -q "^Inst chroma80 " "$work/apt-fresh.log" &&
         ! grep -q "^Inst console-data " "$work/apt-fresh.log" &&
         grep -q "^Inst libsdl2-2.0-0 " "$work/apt-fresh.log" &&
         grep -q "^Inst libdecor-0-plugin-1-cairo " "$work/apt-fresh.log"' \
    "apt-get install --simulate accepts it on an empty system, with SDL2 and the decorations, without console-data"
else
  echo "SKIPPED: no package lists, so no install onto an empty system"
fi

# Installed and removed again by dpkg in a root of the test's own: nothing is left, not even the
# package's entry in state "rc" (no maintainer scripts, no conffiles).
if [ "$(id -u)" = 0 ]; then
  system="$work/system"
  rm -rf "$system"
  mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
  : >"$system/var/lib/dpkg/status"
  dpkg --root="$system" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1
  check '[ -x "$system/usr/bin/chroma80" ]' "dpkg installs the package"
  dpkg --root="$system" -r chroma80 >>"$work/dpkg.log" 2>&1
  left_files=$(cd "$system" && find . ! -type d ! -path "./var/lib/dpkg/*" | sort | tr '\n' ' ')
  left_info=$(ls "$system/var/lib/dpkg/info" | grep chroma80 | tr '\n' ' ')
  check '[ -z "$left_files" ] && [ -z "$left_info" ] &&
         ! grep -q "^Package: chroma80$" "$system/var/lib/dpkg/status"' \
    "removing it leaves nothing${left_files:+ (files: $left_files)}${left_info:+ (dpkg: $left_info)}"
else
  echo "SKIPPED: installing and removing the package with dpkg (it needs root to give files to root)"
fi

summary package
