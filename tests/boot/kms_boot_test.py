#!/usr/bin/env python3
"""Boots the image in QEMU (TCG) under UEFI from one of its boot menu's entries and checks what
the display shows, through the monitor and the kernel's log on the serial line.

  kms_boot_test.py IMAGE CHROMA80 FIRMWARE GPU ENTRY

FIRMWARE is ovmf or secure-boot; GPU std (QEMU's standard VGA, driven by bochs-drm) or virtio
(virtio-gpu); ENTRY pc or firmware. CHROMA80 is a chroma80 of this tree on the host: its --export
pictures are what the booted PC must show.

- pc, the entry "chroma80, PC text mode signal forced": chroma80 sets the PC text mode on the
  GPU's output itself. The screen is exactly 720x400 and equal, pixel for pixel, to chroma80's
  own picture of the menu, the colour bars and the crosshatch; the kernel's log carries the line
  naming the output and the mode set.
- firmware, the entry "chroma80 on the firmware's display (no GPU driver)": the picture spread
  over the firmware's framebuffer, as before there was a GPU driver in the image, and no mode set
  by chroma80.

The test boots a copy of the image whose GRUB configuration (which no signature covers) starts
that entry at once and mirrors the kernel's messages on the serial line. Every wait is for a
picture or a line, bounded generously.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine as qemu  # noqa: E402

BOOT_TIMEOUT_S = 300
SCREEN_TIMEOUT_S = 60
LOG_TIMEOUT_S = 60
ENTRIES = {
    "pc": "chroma80, PC text mode signal forced",
    "firmware": "chroma80 on the firmware's display (no GPU driver)",
}
# Every message on the serial line, even once chroma80 keeps them off the screen.
KERNEL_LOG_TO_SERIAL = "console=ttyS0,115200 console=tty0 ignore_loglevel"
# What the entry itself passes to the kernel, for an image whose configuration has no such entry.
ENTRY_PARAMETERS = {"pc": "chroma80.options=--mode=pc", "firmware": "chroma80.gpu=off"}
PC_MODE_LINE = re.compile(rb"chroma80: (\S+) 720x400 28\.322 MHz 31\.47 kHz 70\.09 Hz")
ANY_MODE_LINE = re.compile(rb"chroma80: \S+ \d+x\d+i? [\d.]+ MHz")
SCREENS = [(None, "00-main-menu"), ("c", "01-colour-bars"), ("x", "02-crosshatch")]


def log(text):
    print(text, flush=True)


def configuration_for(text, entry):
    """The image's GRUB configuration made to start the entry (its menu hidden, nothing waited
    for), the kernel's messages on the serial line too."""
    title = ENTRIES[entry]
    has_entry = re.search(r"^\s*menuentry\s+['\"]%s['\"]" % re.escape(title), text, re.M)
    extra = KERNEL_LOG_TO_SERIAL + ("" if has_entry else " " + ENTRY_PARAMETERS[entry])
    lines = []
    for line in text.splitlines():
        if has_entry and re.match(r"set\s+default=", line):
            continue
        if re.match(r"\s*linux\s", line):
            line += " " + extra
        lines.append(line)
    head = ["set default=\"%s\"" % title] if has_entry else []
    return "\n".join(head + lines) + "\n"


def image_for(image, entry, work):
    """A copy of the image that starts the entry."""
    subprocess.run(["xorriso", "-indev", image, "-osirrox", "on", "-extract",
                    "/boot/grub/grub.cfg", os.path.join(work, "found.cfg")],
                   capture_output=True, check=True)
    with open(os.path.join(work, "found.cfg")) as f:
        text = f.read()
    new_cfg = os.path.join(work, "grub.cfg")
    with open(new_cfg, "w") as f:
        f.write(configuration_for(text, entry))
    out = os.path.join(work, "entry.iso")
    subprocess.run(["xorriso", "-indev", image, "-outdev", out, "-boot_image", "any", "replay",
                    "-map", new_cfg, "/boot/grub/grub.cfg", "-commit"],
                   capture_output=True, check=True)
    return out


def exports(chroma80, work):
    out = os.path.join(work, "export")
    subprocess.run([chroma80, "--export", out], check=True, stdout=subprocess.DEVNULL)
    return {name: qemu.read_png(os.path.join(out, name + ".png")) for _, name in SCREENS}


def exactly(picture, name):
    def matches(screen):
        if (screen.width, screen.height) != (720, 400):
            return "the screen is %dx%d, not 720x400" % (screen.width, screen.height)
        if screen == picture:
            return True
        count, first = picture.differences(screen, 0)
        return "%s: %d pixels differ, first %s" % (name, count, first)
    return matches


def spread(picture, name):
    """The picture spread over the firmware's framebuffer, cell by cell (the cells' box)."""
    shown = {}

    def matches(screen):
        key = (screen.width, screen.height)
        if key == (720, 400):
            return "720x400: a mode set, not the firmware's display"
        if key not in shown:
            whole, box = picture.spread_to(screen.width, screen.height)
            shown[key] = whole.cropped(box), box
        want, box = shown[key]
        got = screen.cropped(box)
        if got == want:
            return True
        count, first = want.differences(got, 0)
        return "%s: %d pixels differ, first %s" % (name, count, first)
    return matches


def serial_text(pc):
    try:
        with open(pc.serial, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def run(work, image, chroma80, firmware_name, gpu, entry):
    firmware = {"ovmf": qemu.OVMF_PLAIN, "secure-boot": qemu.OVMF_SECURE}[firmware_name]
    pictures = exports(chroma80, work)
    booted = image_for(image, entry, work)
    matcher = exactly if entry == "pc" else spread
    pc = qemu.Machine(booted, firmware, medium="cd", gpu=gpu)
    failed = True
    try:
        key_times = []
        for key, name in SCREENS:
            if key:
                pc.send_key(key)
            pc.wait_for_screen(matcher(pictures[name], name), name,
                               SCREEN_TIMEOUT_S if key else BOOT_TIMEOUT_S)
            if key:
                key_times.append(pc.waited)
            else:
                log("figure: the menu's first frame %.1f s after QEMU started (%s, %s, %s)" % (
                    pc.elapsed(), firmware_name, gpu, entry))
        log("figure: a key to its picture %.2f s, %.2f s (screendumps every 0.05 s under TCG)" %
            tuple(key_times))
        if entry == "pc":
            log("ok: the menu, colour bars and crosshatch exactly 720x400 and equal to chroma80's "
                "own pictures")
            pc.wait_for_serial("28.322 MHz 31.47 kHz 70.09 Hz", LOG_TIMEOUT_S)
            line = PC_MODE_LINE.search(serial_text(pc))
            if not line:
                raise AssertionError("the kernel's log has no line for the mode set")
            log("ok: the kernel's log says %r" % line.group(0).decode())
        else:
            log("ok: the menu, colour bars and crosshatch spread over the firmware's display")
            # The mode's line goes to the log before the first frame: after three frames it
            # would be there.
            line = ANY_MODE_LINE.search(serial_text(pc))
            if line:
                raise AssertionError("chroma80 set a mode on the firmware's display entry: %r" %
                                     line.group(0).decode())
            log("ok: no mode set by chroma80")
        failed = False
    finally:
        if failed:
            log("QEMU's files kept in " + pc.dir)
        pc.close(keep=failed)


def main():
    args = sys.argv[1:]
    if len(args) != 5:
        sys.stderr.write(__doc__)
        return 2
    image, chroma80, firmware_name, gpu, entry = args
    if not os.path.exists(image):
        log("SKIPPED: no boot image at %s (make image writes it)" % image)
        return 0
    work = tempfile.mkdtemp(prefix="chroma80-kms-boot-")
    try:
        run(work, image, chroma80, firmware_name, gpu, entry)
    except AssertionError as failure:
        log("FAILED: %s (the expected pictures are in %s)" % (failure, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
