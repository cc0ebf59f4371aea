#!/usr/bin/env bash
# Installs the Debian packages that chroma80 needs and are missing: "build" for building and
# running the program, "package" for that and making its .deb, "web" for building the web page,
# "image" for the boot image (make image), "test" for all that and every test. Quick when nothing is missing.
set -euo pipefail

build_packages=(g++ cmake ninja-build pkg-config make libsdl2-dev libx11-dev zlib1g-dev libpng-dev libstb-dev console-data
                libncurses-dev libwayland-dev)
package_packages=(dpkg-dev debhelper file emscripten)  # dpkg-buildpackage; the web page goes into the package
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux xvfb xauth xdotool
               ncurses-term unicode-data)
test_packages+=(weston x11-utils)  # the window under a Wayland compositor with no X server
test_packages+=(python3)  # compositors that never answer, hang up, send noise or an error
test_packages+=(libxfixes-dev)  # the window test's look at the mouse pointer
test_packages+=(groff-base man-db desktop-file-utils lintian)  # the manual page's, desktop entry's and package's checks
test_packages+=(clang clang-format libclang-rt-14-dev)  # the second compiler, the format check, fuzzers
test_packages+=(time)  # the long runs' peak memory, measured apart from the test's own
test_packages+=(chromium-headless-shell firefox-esr nodejs)  # the web page's browser tests
# npm comes with some builds of nodejs and as a package of its own in Debian's.
command -v npm >/dev/null || test_packages+=(npm)
test_packages+=(strace)  # the terminal's first frame counted in writes
test_packages+=(devscripts)  # hardening-check on the built binaries
web_packages=(emscripten)
# The boot image: GRUB for BIOS and its EFI modules (grub-mkimage), the ISO and FAT tools, the
# initramfs archive, depmod for the kernel's modules.dep, faketime to date the EFI partition. The
# kernel, shim and signed GRUB are fetched into the build tree by scripts/make-image.sh, not
# installed.
image_packages=(grub-pc-bin grub-efi-amd64-bin xorriso mtools faketime cpio kmod file binutils)
# The boot tests: QEMU with SeaBIOS and OVMF (Secure Boot and Microsoft's keys included).
image_test_packages=(qemu-system-x86 ovmf python3)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  web) wanted=("${build_packages[@]}" "${web_packages[@]}") ;;
  image) wanted=("${build_packages[@]}" "${image_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${package_packages[@]}" "${web_packages[@]}" "${test_packages[@]}"
                "${image_packages[@]}" "${image_test_packages[@]}") ;;
  *) echo "usage: $0 [build|package|web|image|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root="$(dirname "${BASH_SOURCE[0]}")/as-root.sh"
export DEBIAN_FRONTEND=noninteractive
"$as_root" apt-get update -qq
"$as_root" apt-get install -y -qq --no-install-recommends "${missing[@]}"
