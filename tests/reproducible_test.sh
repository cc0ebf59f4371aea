#!/usr/bin/env bash
# The package, the boot image and the web page are the same bytes wherever and whenever they are
# built: two clones of this tree (what it holds now, changes not yet committed included) at
# different paths, built one after the other with another time zone, umask and locale, by the
# make targets a user runs (make deb, make image), with SOURCE_DATE_EPOCH unset. The twins share
# nothing they build; only the Debian package files the image is made from are handed to both, so
# that neither downloads them again. On a difference, the files that differ are named.
#   reproducible_test.sh SOURCE_DIR WORK_DIR        (JOBS: parallel jobs for each build)
set -u
source_dir=$(realpath "$1")
work=$(realpath -m "$2")
jobs=${JOBS:-$(nproc)}
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

rm -rf "$work"
mkdir -p "$work"
# The tree as it stands: a commit of the uncommitted changes where there are any.
revision=$(git -C "$source_dir" stash create)
revision=${revision:-$(git -C "$source_dir" rev-parse HEAD)}

# twin DIRECTORY ENVIRONMENT...: clones the tree there and builds the package and the image.
twin() {
  local tree=$1
  shift
  mkdir -p "$(dirname "$tree")"
  git clone -q --shared --no-checkout "$source_dir" "$tree" &&
    git -C "$tree" checkout -q --detach "$revision" || return 1
  mkdir -p "$tree/build/image/packages"
  cp "$source_dir"/build/image/packages/*.deb "$tree/build/image/packages/" 2>/dev/null
  env -u SOURCE_DATE_EPOCH CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$@" \
    make -C "$tree" --no-print-directory deb image DEB_OUT="$tree/build" DEB_JOBS="$jobs" \
    >"$tree.log" 2>&1 || { tail -20 "$tree.log"; return 1; }
}

first="$work/a/chroma80"
second="$work/second-twin/at/a/longer/path/chroma80-copy"
started=$(date +%s)
twin "$first" TZ=UTC LC_ALL=C.UTF-8 bash -c 'umask 022 && exec "$@"' umask || fail "the first build"
middle=$(date +%s)
twin "$second" TZ=Pacific/Kiritimati LC_ALL=C bash -c 'umask 002 && exec "$@"' umask ||
  fail "the second build"
ended=$(date +%s)
echo "built in $((middle - started)) s and $((ended - middle)) s"
[ $failures = 0 ] || summary reproducibility

arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
# The artefacts, each with the trees it is made from, which name what differs.
artefacts=("build/chroma80_${version}_${arch}.deb:"
           "build/deb/chroma80-dbgsym_${version}_${arch}.deb:"
           "build/deb/chroma80/obj-web/chroma80.html:"
           "build/image/chroma80.iso:build/image/iso build/image/initramfs build/image/esp.img")
unpack() { mkdir -p "$2" && dpkg-deb -R "$1" "$2"; }
for entry in "${artefacts[@]}"; do
  artefact=${entry%%:*}
  sources=${entry#*:}
  a="$first/$artefact"
  b="$second/$artefact"
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then fail "$artefact was not made by both builds"; continue; fi
  if cmp -s "$a" "$b"; then pass "$artefact is the same in both builds"; continue; fi
  differing=""
  case "$artefact" in
    *.deb)
      unpack "$a" "$work/unpacked/a/$artefact" && unpack "$b" "$work/unpacked/b/$artefact"
      differing=$(diff -rq "$work/unpacked/a/$artefact" "$work/unpacked/b/$artefact" 2>&1 |
                  sed "s|$work/unpacked/[ab]/$artefact/||g")
      [ -n "$differing" ] || differing="(the same files: their dates or order in the archive)" ;;
    *)
      for part in $sources; do
        differing+=$(diff -rq "$first/$part" "$second/$part" 2>&1 | sed "s|$first/||; s|$second/||")
      done ;;
  esac
  fail "$artefact differs between the builds: $(echo "$differing" | tr '\n' ';')"
done

# The twins are kept only where they differ, to be looked into.
[ $failures = 0 ] && rm -rf "$work"
summary reproducibility
