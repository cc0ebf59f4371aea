#!/usr/bin/env bash
# make-image.sh BUILD_DIR OUT_DIR: the boot image OUT_DIR/chroma80.iso, one hybrid ISO that boots
# from a CD or a USB stick, on BIOS and UEFI PCs (x86-64), with Secure Boot on or off.
#
# BUILD_DIR holds the static chroma80, chroma80_init and chroma80_module_order (preset "static").
# Everything else comes from Debian's packages: the kernel, its modules, shim and the signed GRUB
# are fetched with apt-get download and unpacked into OUT_DIR (nothing is installed on this
# machine); GRUB for BIOS, xorriso, mtools, cpio and depmod come from the "image" group of
# scripts/install-deps.sh. The versions are whatever apt offers now.
#
# The layout:
#   ISO 9660: /.disk/info (the signed GRUB finds its file system by it), /boot/grub/grub.cfg,
#             /boot/vmlinuz, /boot/initrd.img, /boot/grub/bios.img (GRUB for BIOS, El Torito),
#             /boot/chroma80-image (GRUB for BIOS finds its file system by it)
#   MBR:      GRUB's boot_hybrid.img, which starts bios.img from a USB stick
#   GPT partition 2, appended: the EFI system partition, shim as EFI/BOOT/BOOTX64.EFI and the
#             signed GRUB beside it; also the El Torito image for UEFI from a CD
#   initramfs: /init (ours), /bin/chroma80 (its font built in), the keyboard and speaker modules
set -euo pipefail

build_dir=$(realpath "$1")
out_dir=$(realpath -m "$2")

# The modules a PC needs for its keyboard (PS/2 where it is a module, USB host controllers and
# USB keyboards) and its speaker; what they need comes from modules.dep.
wanted_modules=(i8042 atkbd pcspkr xhci_pci xhci_hcd ehci_pci ehci_hcd ohci_pci ohci_hcd uhci_hcd
                usbhid hid_generic)
# Nothing shown, nothing waited for: the kernel says only what is an error, and chroma80 lowers
# the console's log level further once it runs.
kernel_command_line="quiet loglevel=3"
largest_image_bytes=$((24 * 1024 * 1024))

say() { echo "make-image: $*" >&2; }

# The same sources and packages make the same image, byte for byte: every file in it dated
# SOURCE_DATE_EPOCH (the last commit's time where it is unset; make sets it so too).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
# A tree as the image holds it whatever the umask: read for all, written by its owner, that time.
settled() {
  chmod -R u+rwX,go=rX "$@"
  find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
# mtools dates what it writes by the clock (in local time): it runs with the clock stopped there.
at_epoch() { TZ=UTC faketime -f "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"; }
fail() { say "$*"; exit 1; }

for tool in chroma80 chroma80_init chroma80_module_order; do
  [ -x "$build_dir/$tool" ] || fail "$build_dir/$tool is missing (cmake --build --preset static)"
done
# The image has no libraries and no SDL: the program must need neither.
for tool in chroma80 chroma80_init; do
  file "$build_dir/$tool" | grep -Eq "statically linked|static-pie linked" ||
    fail "$tool is not linked statically"
  if grep -qa "libSDL" "$build_dir/$tool"; then fail "$tool refers to SDL"; fi
done

packages_dir=$out_dir/packages
unpacked=$out_dir/unpacked
mkdir -p "$packages_dir"

# The kernel package linux-image-amd64 stands for (it only depends on the versioned one).
kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ {print $2; exit}')
[ -n "$kernel_package" ] || fail "apt knows no linux-image-amd64 (apt-get update?)"
wanted_packages=("$kernel_package" shim-signed grub-efi-amd64-signed)

# Fetched once: a package file of the version apt offers now is kept; another version replaces it.
# (apt-get download --print-uris says nothing of a file already where it would download, so it is
# asked in an empty directory.)
asking_dir=$(mktemp -d)
trap 'rm -rf "$asking_dir"' EXIT
package_files=()
for package in "${wanted_packages[@]}"; do
  file_name=$(cd "$asking_dir" && apt-get download --print-uris "$package" | awk '{print $2}')
  [ -n "$file_name" ] || fail "apt cannot download $package"
  if [ ! -s "$packages_dir/$file_name" ]; then
    rm -f "$packages_dir/${package}"_*.deb
    say "fetching $package"
    (cd "$packages_dir" && apt-get download -qq "$package" 2>/dev/null) ||
      fail "apt-get download $package failed"
  fi
  package_files+=("$packages_dir/$file_name")
done
# What an earlier kernel (another package name) left behind goes.
for kept in "$packages_dir"/*.deb; do
  case " ${package_files[*]} " in *" $kept "*) ;; *) rm -f "$kept" ;; esac
done

rm -rf "$unpacked"
mkdir -p "$unpacked"
for package_file in "${package_files[@]}"; do dpkg-deb -x "$package_file" "$unpacked"; done

kernel_version=${kernel_package#linux-image-}
modules_root=$unpacked/lib/modules/$kernel_version
[ -f "$unpacked/boot/vmlinuz-$kernel_version" ] || fail "$kernel_package has no vmlinuz"
/usr/sbin/depmod -b "$unpacked" "$kernel_version"

# The initramfs.
initramfs=$out_dir/initramfs
rm -rf "$initramfs"
mkdir -p "$initramfs"/{bin,dev,proc,sys,etc/chroma80}
install -m 0755 "$build_dir/chroma80_init" "$initramfs/init"
install -m 0755 "$build_dir/chroma80" "$initramfs/bin/chroma80"
strip "$initramfs/init" "$initramfs/bin/chroma80"

"$build_dir/chroma80_module_order" "$modules_root/modules.dep" "${wanted_modules[@]}" \
  > "$out_dir/modules.order" 2> "$out_dir/modules.builtin-or-absent"
while read -r module; do
  mkdir -p "$initramfs/lib/modules/$kernel_version/$(dirname "$module")"
  cp "$modules_root/$module" "$initramfs/lib/modules/$kernel_version/$module"
  echo "/lib/modules/$kernel_version/$module"
done < "$out_dir/modules.order" > "$initramfs/etc/chroma80/modules"

iso_tree=$out_dir/iso
rm -rf "$iso_tree"
mkdir -p "$iso_tree/.disk" "$iso_tree/boot/grub"
settled "$initramfs"
(cd "$initramfs" && find . -mindepth 1 | LC_ALL=C sort |
   cpio --quiet -o -H newc -R 0:0 --reproducible) | gzip -9 -n > "$iso_tree/boot/initrd.img"
cp "$unpacked/boot/vmlinuz-$kernel_version" "$iso_tree/boot/vmlinuz"

version=$("$build_dir/chroma80" --version | head -n 1)
echo "$version (Debian kernel $kernel_version)" > "$iso_tree/.disk/info"
# GRUB for BIOS finds this image's file system by a file no other disk has (a Debian installer's
# stick beside it has a /.disk/info too).
cp "$iso_tree/.disk/info" "$iso_tree/boot/chroma80-image"

# What the image was made from, for making it again bit for bit: the commit, the Debian packages in
# it and those that built it, each with its version.
{
  echo "# $version, made from these Debian packages (name version architecture)"
  commit=$(git -C "$(dirname "$0")" rev-parse HEAD 2>/dev/null) && echo "# commit $commit"
  echo "# in the image:"
  for package_file in "${package_files[@]}"; do
    dpkg-deb -f "$package_file" Package Version Architecture | awk '{ printf "%s ", $2 } END { print "" }'
  done | sed 's/ $//' | LC_ALL=C sort
  echo "# that built it:"
  dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package} ${Version} ${Architecture}\n' \
    gcc-12 g++-12 cpp-12 libstdc++-12-dev libgcc-12-dev libc6-dev linux-libc-dev binutils \
    libpng-dev zlib1g-dev libncurses-dev libtinfo6 console-data grub-pc-bin grub-common xorriso \
    libisoburn1 libisofs6 libburn4 mtools faketime cpio gzip kmod cmake ninja-build 2>/dev/null |
    awk '$1 == "ii" { sub(/:.*/, "", $2); print $2, $3, $4 }' | LC_ALL=C sort
} > "$iso_tree/.disk/manifest"

# One configuration for both: BIOS GRUB reads it through its embedded search, the signed GRUB
# finds it beside /.disk/info. No menu: the commands run as they stand.
cat > "$iso_tree/boot/grub/grub.cfg" <<EOF
set timeout=0
set timeout_style=hidden
if [ "\$grub_platform" = "efi" ]; then
  set gfxpayload=keep
else
  set gfxpayload=text
fi
linux /boot/vmlinuz $kernel_command_line
initrd /boot/initrd.img
boot
EOF

# GRUB for BIOS, everything it needs built in, so that no module file is read at boot.
cat > "$out_dir/bios-early.cfg" <<'EOF'
search --no-floppy --set=root --file /boot/chroma80-image
set prefix=($root)/boot/grub
configfile ($root)/boot/grub/grub.cfg
EOF
grub-mkimage -O i386-pc-eltorito -p /boot/grub -c "$out_dir/bios-early.cfg" \
  -o "$iso_tree/boot/grub/bios.img" \
  biosdisk iso9660 part_msdos part_gpt search search_fs_file configfile normal linux gzio test

# The EFI system partition: shim, which Microsoft's key signs, starts GRUB beside it, which
# Debian's key signs, as the kernel is.
esp=$out_dir/esp.img
shim=$unpacked/usr/lib/shim/shimx64.efi.signed
grub_efi=$unpacked/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed
esp_kib=$(( ($(stat -c %s "$shim") + $(stat -c %s "$grub_efi")) / 1024 + 512 ))
rm -f "$esp"
truncate -s "${esp_kib}K" "$esp"
at_epoch mformat -i "$esp" -N 0 ::
at_epoch mmd -i "$esp" ::/EFI ::/EFI/BOOT
at_epoch mcopy -i "$esp" "$shim" ::/EFI/BOOT/BOOTX64.EFI
at_epoch mcopy -i "$esp" "$grub_efi" ::/EFI/BOOT/grubx64.efi

settled "$iso_tree"
image=$out_dir/chroma80.iso
rm -f "$image"
xorriso -as mkisofs -quiet -o "$image" -R -J -V CHROMA80 \
  -b boot/grub/bios.img -no-emul-boot -boot-load-size 4 -boot-info-table --grub2-boot-info \
  --grub2-mbr /usr/lib/grub/i386-pc/boot_hybrid.img \
  -append_partition 2 0xef "$esp" -appended_part_as_gpt \
  -eltorito-alt-boot -e --interval:appended_partition_2:all:: -no-emul-boot \
  "$iso_tree"

# The unpacked packages (over 400 MB, the kernel's modules) are not kept; the package files are.
rm -rf "$unpacked"

size=$(stat -c %s "$image")
[ "$size" -le "$largest_image_bytes" ] ||
  fail "the image is $size bytes, more than $largest_image_bytes"
say "wrote $image ($((size / 1024)) KiB; kernel $kernel_version)"
