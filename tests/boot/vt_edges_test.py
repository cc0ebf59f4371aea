#!/usr/bin/env python3
"""Boots the image in QEMU (TCG) and works chroma80's console at the VT's edges, through the
kernel's own SysRq keys, as a person at that PC would.

  vt_edges_test.py IMAGE CHROMA80 FIRMWARE

FIRMWARE is seabios (the VGA text console) or ovmf (the framebuffer console); the image boots
from a CD. CHROMA80 is a chroma80 of this tree on the host, for the pictures the PC must show.

- Alt+SysRq+H: the kernel prints its SysRq help on the VT in front whatever the log level. Once a
  key refused after it has buzzed, the menu must be on the screen (on the text console the help
  is drawn over at once; on the framebuffer the VT draws nothing while chroma80 draws).
- Alt+SysRq+9: every kernel message may reach the console now; Alt+SysRq+H once more, and the
  menu again.
- Alt+SysRq+R takes the keyboard out of raw mode: C, the next key, must still give the colour
  bars, and Down after it the crosshatch (scan codes again, the Alt of Alt+SysRq let go).
Every wait is for a picture, bounded generously.
"""

import os
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boot_test  # noqa: E402
import machine as qemu  # noqa: E402

WALK = [(["c"], "c"), (["down"], "Down")]


def wav_size(pc):
    return os.path.getsize(pc.wav) if os.path.exists(pc.wav) else 0


def wait_for_quiet_speaker(pc):
    """Until the recording has stopped growing for a second: the start-up jingle is over."""
    deadline = time.monotonic() + boot_test.SCREEN_TIMEOUT_S
    size, since = wav_size(pc), time.monotonic()
    while time.monotonic() - since < 1.0:
        if time.monotonic() > deadline:
            raise AssertionError("the speaker never fell quiet")
        time.sleep(0.1)
        if wav_size(pc) != size:
            size, since = wav_size(pc), time.monotonic()


def refused_key_buzzed(pc):
    """A key the menu refuses, and its buzz recorded: chroma80 has read the key, so the kernel
    has acted on the SysRq keys sent before it (the screen alone could not tell, since the help
    is drawn over at once). The buzz lasts half a second; a fifth of a second of the recording's
    own format, beyond what its writer may have held back, is the buzz and nothing else."""
    wait_for_quiet_speaker(pc)
    before = wav_size(pc)
    with open(pc.wav, "rb") as f:
        header = f.read(36)
    channels, rate = struct.unpack("<HI", header[22:28])
    bits = struct.unpack("<H", header[34:36])[0]
    buzz_bytes = 8192 + int(0.2 * rate * channels * bits / 8)
    pc.send_key("5")
    deadline = time.monotonic() + boot_test.SCREEN_TIMEOUT_S
    while wav_size(pc) < before + buzz_bytes:
        if time.monotonic() > deadline:
            raise AssertionError("no buzz for a refused key within %d s" %
                                 boot_test.SCREEN_TIMEOUT_S)
        time.sleep(0.05)


def run(work, image, chroma80, firmware_name):
    firmware = {"seabios": qemu.SEABIOS, "ovmf": qemu.OVMF_PLAIN}[firmware_name]
    text_mode = firmware is qemu.SEABIOS
    expected = boot_test.Expected(chroma80, work, WALK)
    menu = boot_test.shows(expected, expected.exports["00-main-menu"], text_mode, "the menu")
    pc = qemu.Machine(image, firmware, medium="cd")
    failed = True
    try:
        pc.wait_for_screen(menu, "menu", boot_test.BOOT_TIMEOUT_S)
        boot_test.log("ok: the menu after %.1f s (%s)" % (pc.elapsed(), firmware_name))

        for sysrq_keys in (["h"], ["9", "h"]):
            for key in sysrq_keys:
                pc.send_key("alt", "sysrq", key)
            refused_key_buzzed(pc)
            pc.wait_for_screen(menu, "menu after Alt+SysRq+" + " and ".join(sysrq_keys),
                               boot_test.SCREEN_TIMEOUT_S)
        boot_test.log("ok: the kernel's SysRq help did not stay on the menu")

        pc.send_key("alt", "sysrq", "r")
        for i, (qcodes, name) in enumerate(WALK):
            pc.send_key(*qcodes)
            pc.wait_for_screen(boot_test.shows(expected, expected.walk[i], text_mode, name),
                               "screen after Alt+SysRq+R and " + name, boot_test.SCREEN_TIMEOUT_S)
        boot_test.log("ok: after Alt+SysRq+R, C gave the colour bars and Down the crosshatch")
        failed = False
    finally:
        if failed:
            boot_test.log("QEMU's files kept in " + pc.dir)
        pc.close(keep=failed)


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    image, chroma80, firmware_name = sys.argv[1:]
    if not os.path.exists(image):
        boot_test.log("SKIPPED: no boot image at %s (make image writes it)" % image)
        return 0
    work = tempfile.mkdtemp(prefix="chroma80-vt-edges-")
    try:
        run(work, image, chroma80, firmware_name)
    except AssertionError as failure:
        boot_test.log("FAILED: %s (the expected pictures are in %s)" % (failure, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
