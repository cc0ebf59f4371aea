#!/usr/bin/env python3
"""Boots the image in QEMU for what the boot menu and the init offer besides the plain start.

  boot_menu_test.py IMAGE CHROMA80 STATIC_BUILD_DIR CASE...

CASE is one of the CASES below, or "all". Each is one boot, driven through QEMU's monitor:

- GRUB's hidden menu (Shift held as the PC starts) and each of its entries: the burn-in's cycle
  moves on by itself, the random fill draws on its own, the 4:3 shape and whole-number scaling on
  a UEFI framebuffer wider than 4:3, the firmware's own display with no GPU driver, the PC text
  mode's entry reaches the menu.
- A value of chroma80.options that chroma80 refuses, typed into an entry with GRUB's editor (e):
  one line on the screen, then chroma80 with its defaults.
- Ctrl+Alt+Del while chroma80 runs restarts the PC.
- Esc held down on a USB keyboard (which repeats) ends chroma80 and leaves the prompt up: the
  repeats choose nothing; Enter then starts chroma80 again, P powers off.
- An image whose modules are compressed (xz and zstd, made here with make-image.sh): the USB
  keyboard, the speaker and Ctrl+Alt+Del work, so every module loaded.
Every wait is for a picture, a line or an exit, bounded generously.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boot_test  # noqa: E402
import machine as qemu  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BOOT_TIMEOUT_S = boot_test.BOOT_TIMEOUT_S
SCREEN_TIMEOUT_S = boot_test.SCREEN_TIMEOUT_S
# The burn-in entry's cycle: every screen a minute. The first step comes a minute after the menu.
CYCLE_S = 60
# A framebuffer wider than 4:3, as a flat panel's, where the driver sets the monitor's own mode.
WIDE_DISPLAY = ["-global", "VGA.xres=1280", "-global", "VGA.yres=720"]

# The menu's entries, in order (make-image.sh writes them).
ENTRIES = ["chroma80", "burn-in", "random fill", "4:3", "integer", "firmware's display",
           "PC text mode"]
LAST_ENTRY_TEXT = b"chroma80, PC text mode signal forced"

log = boot_test.log


def text_on_screen(pc, text):
    """A matcher: True once the VGA's text memory holds the text."""
    def matches(_):
        return True if text in pc.text_memory()[::2] else "no %r in the text memory" % text
    return matches


def serial_has(pc, text):
    try:
        with open(pc.serial, "rb") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def open_grub_menu(pc, text_mode):
    """A BIOS PC: Shift held from power-on until GRUB's menu is up (a PS/2 keyboard repeats a
    held Shift's code, QEMU's does not: sent again and again here). A UEFI PC: Esc pressed again
    and again from when the firmware starts the boot loader (before that, OVMF takes Esc for its
    own setup, as many PCs do), until GRUB's menu is up; OVMF mirrors it on the serial line."""
    deadline = time.monotonic() + BOOT_TIMEOUT_S
    if not text_mode:
        pc.wait_for_serial("BdsDxe: starting", BOOT_TIMEOUT_S)
    while True:
        if text_mode:
            pc.key_down("shift")
            if LAST_ENTRY_TEXT in pc.text_memory()[::2]:
                pc.key_up("shift")
                return
        else:
            pc.send_key("esc")
            if serial_has(pc, LAST_ENTRY_TEXT):
                return
            if serial_has(pc, b"Booting `"):
                raise AssertionError("GRUB booted without showing its menu")
        if time.monotonic() > deadline:
            raise AssertionError("no GRUB menu within %d s" % BOOT_TIMEOUT_S)
        time.sleep(0.05)


def boot_entry(pc, name, text_mode):
    open_grub_menu(pc, text_mode)
    for _ in range(ENTRIES.index(name)):
        pc.send_key("down")
    pc.send_key("ret")


def lit_box(screen, threshold=0x40):
    """The box (left, top, width, height) of the pixels brighter than threshold in any channel."""
    w, h, p = screen.width, screen.height, screen.pixels
    rows = [y for y in range(h) if max(p[y * w * 3:(y + 1) * w * 3]) > threshold]
    if not rows:
        return None
    columns = [x for x in range(w)
               if any(max(p[(y * w + x) * 3:(y * w + x) * 3 + 3]) > threshold
                      for y in range(rows[0], rows[-1] + 1, 7))]
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


def white_field_shape(rule):
    """A matcher for the white field (lit all over its cells) on a display wider than 4:3: True
    once its box is what rule(screen width, height) gives, centred."""
    def matches(screen):
        if screen.width * 3 <= screen.height * 4:
            return "the display is %dx%d, not wider than 4:3" % (screen.width, screen.height)
        box = lit_box(screen)
        if box is None:
            return "nothing lit"
        left, top, width, height = box
        want_width, want_height = rule(screen.width, screen.height)
        if abs(width - want_width) > 1 or abs(height - want_height) > 1:
            return "lit %dx%d at (%d, %d), not %dx%d" % (width, height, left, top, want_width,
                                                         want_height)
        right, bottom = screen.width - left - width, screen.height - top - height
        if abs(left - right) > 1 or abs(top - bottom) > 1:
            return "lit %dx%d at (%d, %d): not centred" % (width, height, left, top)
        return True
    return matches


def four_to_three(width, height):
    """The 4:3 box on a display wider than 4:3: its whole height (the white field lights the few
    pixels around its cells too)."""
    return round(height * 4 / 3), height


def whole_multiple(width, height):
    k = min(width // 720, height // 400)
    return 720 * k, 400 * k


class Boot:
    """One case's PC, its expected pictures, and the files kept when it fails."""

    def __init__(self, args, firmware, **machine_options):
        self.args = args
        self.text_mode = firmware is qemu.SEABIOS
        self.pc = qemu.Machine(args.image, firmware, **machine_options)
        args.machines.append(self.pc)
        self.menu = boot_test.shows(args.expected, args.expected.exports["00-main-menu"],
                                    self.text_mode, "the menu")

    def screen(self, name):
        return boot_test.shows(self.args.expected, self.args.expected.exports[name],
                               self.text_mode, name)


def case_burn_in(args):
    boot = Boot(args, qemu.SEABIOS)
    boot_entry(boot.pc, "burn-in", True)
    boot.pc.wait_for_screen(boot.menu, "menu", BOOT_TIMEOUT_S)
    started = time.monotonic()
    boot.pc.wait_for_screen(boot.screen("01-colour-bars"), "colour bars by the cycle alone",
                            CYCLE_S + SCREEN_TIMEOUT_S)
    log("ok: the burn-in entry: the menu, then the colour bars %.0f s later with no key" % (
        time.monotonic() - started))
    return boot


def case_random_fill(args):
    boot = Boot(args, qemu.SEABIOS)
    boot_entry(boot.pc, "random fill", True)
    seen = {}

    def filling(screen):
        # Random characters in random colours: far more colours than any other screen has
        # (the menu has a few, GRUB and the kernel one or two), and more of them every moment.
        if boot.menu(screen) is True:
            return "the menu"
        memory = boot.pc.text_memory()
        colours = len(set(memory[1::2]))
        before, seen["memory"] = seen.get("memory"), memory
        if colours < 64:
            return "%d colours in the text memory: not the random fill" % colours
        if before is None or before == memory:
            return "the screen does not change by itself"
        return True
    boot.pc.wait_for_screen(filling, "the random fill at work", BOOT_TIMEOUT_S)
    boot.pc.wait_for_screen(filling, "the random fill still at work", SCREEN_TIMEOUT_S)
    log("ok: the random-fill entry: the screen fills by itself, no key pressed")
    return boot


def shape_case(entry, rule, what):
    def run(args):
        boot = Boot(args, qemu.OVMF_PLAIN, extra=WIDE_DISPLAY)
        boot_entry(boot.pc, entry, False)
        screen = boot.pc.press_until(["w"], white_field_shape(rule), "the white field " + what,
                                     BOOT_TIMEOUT_S)
        log("ok: the %s entry on a UEFI framebuffer of %dx%d: the white field %dx%d at (%d, %d)"
            % (entry, screen.width, screen.height, *lit_box(screen)[2:], *lit_box(screen)[:2]))
        return boot
    return run


def case_firmware_display(args):
    # The firmware's mode is its own (OVMF's 800x600 or 1280x800); the GPU driver would set the
    # monitor's preferred 1280x720.
    boot = Boot(args, qemu.OVMF_PLAIN, extra=WIDE_DISPLAY)
    boot_entry(boot.pc, "firmware's display", False)

    def firmware_menu(screen):
        if (screen.width, screen.height) == (1280, 720):
            return "1280x720: the GPU driver's mode, not the firmware's"
        return boot.menu(screen)
    screen = boot.pc.wait_for_screen(firmware_menu, "the menu on the firmware's display",
                                     BOOT_TIMEOUT_S)
    log("ok: the firmware's-display entry: the menu on the firmware's %dx%d framebuffer" % (
        screen.width, screen.height))
    return boot


def case_default_display_driver(args):
    boot = Boot(args, qemu.OVMF_PLAIN, extra=WIDE_DISPLAY)

    def driver_menu(screen):
        if (screen.width, screen.height) != (1280, 720):
            return "%dx%d, not the GPU driver's 1280x720" % (screen.width, screen.height)
        return boot.menu(screen)
    boot.pc.wait_for_screen(driver_menu, "the menu on the GPU driver's display", BOOT_TIMEOUT_S)
    log("ok: the default entry under UEFI: the GPU driver loaded, the menu at the monitor's "
        "preferred 1280x720")
    return boot


def case_pc_mode(args):
    boot = Boot(args, qemu.OVMF_PLAIN)
    boot_entry(boot.pc, "PC text mode", False)

    def any_menu(screen):
        if (screen.width, screen.height) == (720, 400):
            return boot_test.shows(args.expected, args.expected.exports["00-main-menu"], True,
                                   "the menu in the PC text mode")(screen)
        return boot.menu(screen)
    # Where chroma80 has no --mode, the init says so on the screen and starts it with its
    # defaults after a while: the wait allows for that.
    screen = boot.pc.wait_for_screen(any_menu, "the menu", BOOT_TIMEOUT_S)
    log("ok: the PC-text-mode entry: the menu at %dx%d" % (screen.width, screen.height))
    return boot


def case_bad_options(args):
    boot = Boot(args, qemu.SEABIOS)
    pc = boot.pc
    open_grub_menu(pc, True)
    # GRUB's editor on the first entry: down to its linux line (under "setparams" and a blank
    # line), its end, one more parameter, Ctrl+X.
    pc.send_key("e")
    pc.wait_for_screen(text_on_screen(pc, b"linux /boot/vmlinuz"), "GRUB's editor",
                       SCREEN_TIMEOUT_S)
    pc.send_key("down")
    pc.send_key("down")
    pc.send_key("end")
    for character in " chroma80.options=--cycle=x":
        pc.send_key(*{" ": ["spc"], ".": ["dot"], "=": ["equal"], "-": ["minus"]}.get(
            character, [character]))
    pc.wait_for_screen(text_on_screen(pc, b"loglevel=3 chroma80.options=--cycle=x"),
                       "the parameter typed in", SCREEN_TIMEOUT_S)
    pc.send_key("ctrl", "x")
    pc.wait_for_screen(text_on_screen(pc, b"init: chroma80.options: --cycle "),
                       "the init's line on the refused options", BOOT_TIMEOUT_S)
    line = pc.text_memory()[::2].split(b"init: chroma80.options: ")[1][:74].rstrip()
    if b"'x'" not in line:
        raise AssertionError("the init's line does not name the value: %r" % line)
    log("ok: the init said: init: chroma80.options: %s" % line.decode(errors="replace"))
    # Then chroma80 with its defaults, at a key (or by itself 10 s later).
    pc.press_until(["spc"], boot.menu, "the menu with the defaults", BOOT_TIMEOUT_S)
    log("ok: then the menu, chroma80 with its defaults")
    return boot


def case_ctrl_alt_del(args):
    # While chroma80 reads the keyboard raw (the kernel sees no Ctrl+Alt+Del then: the init
    # does), and at the init's prompt (the kernel's own).
    for where, keys_before in [("on the menu", []), ("at the prompt", [["esc"]])]:
        boot = Boot(args, qemu.SEABIOS)
        boot.pc.wait_for_screen(boot.menu, "menu", BOOT_TIMEOUT_S)
        for keys in keys_before:
            boot.pc.send_key(*keys)
        if keys_before:
            boot.pc.wait_for_screen(boot_test.prompt_shown(boot.menu, boot.pc, True), "prompt",
                                    SCREEN_TIMEOUT_S)
        boot.pc.send_key("ctrl", "alt", "delete")
        reason = boot.pc.end_reason(SCREEN_TIMEOUT_S)
        if reason != "guest-reset":
            raise AssertionError("Ctrl+Alt+Del %s ended QEMU by %s, not a restart" % (where,
                                                                                    reason))
        log("ok: Ctrl+Alt+Del %s restarted the PC" % where)


def case_held_esc(args):
    boot = Boot(args, qemu.SEABIOS, medium="cd", usb_keyboard=True)
    pc = boot.pc
    prompt = boot_test.prompt_shown(boot.menu, pc, True)
    pc.wait_for_screen(boot.menu, "menu", BOOT_TIMEOUT_S)
    # The USB keyboard is found a while after the menu is up, under TCG.
    pc.press_until(["c"], boot.screen("01-colour-bars"), "colour bars", SCREEN_TIMEOUT_S)
    pc.send_key("esc")
    pc.wait_for_screen(boot.menu, "menu", SCREEN_TIMEOUT_S)
    cases = [("on the menu", 1.5), ("on the menu, a long hold", 3.0)]
    for i, (where, seconds) in enumerate(cases):
        # Held past the repeat delay: the first press ends chroma80, the repeats reach the prompt.
        # (QEMU gives the keys to the USB keyboard once the guest has taken it up.)
        pc.hold_key("esc", seconds)
        pc.wait_for_screen(prompt, "the prompt after Esc held " + where, SCREEN_TIMEOUT_S)
        if i < len(cases) - 1:
            pc.press_until(["ret"], boot.menu, "the menu after Enter", SCREEN_TIMEOUT_S)
        log("ok: Esc held %.1f s %s: the prompt stayed up, and the PC on" % (seconds, where))
    status = pc.press_until_power_off(["p"], SCREEN_TIMEOUT_S)
    if status != 0 or pc.end_reason(SCREEN_TIMEOUT_S) != "guest-shutdown":
        raise AssertionError("P at the prompt: QEMU ended with status %d (%s)" % (
            status, pc.end_reason(1)))
    log("ok: then P powered the PC off")
    return boot


def case_compressed_modules(args):
    if not os.path.exists(os.path.join(args.static_dir, "chroma80_init")):
        log("SKIPPED: no static build in %s (make image makes it)" % args.static_dir)
        return None
    work = tempfile.mkdtemp(prefix="chroma80-compressed-image-")
    try:
        # The kernel's packages fetched for the image already, not fetched again.
        packages = os.path.join(os.path.dirname(args.image), "packages")
        if os.path.isdir(packages):
            shutil.copytree(packages, os.path.join(work, "packages"))
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-image.sh"), args.static_dir,
                        work, "--compress-modules=mixed"], check=True, stdout=subprocess.DEVNULL)
        carried = []
        for root, _, files in os.walk(os.path.join(work, "initramfs", "lib", "modules")):
            carried += files
        kinds = {ending: sum(1 for f in carried if f.endswith(ending))
                 for ending in (".ko", ".ko.xz", ".ko.zst")}
        if kinds[".ko"] or not kinds[".ko.xz"] or not kinds[".ko.zst"]:
            raise AssertionError("the image's modules are not all compressed: %s" % kinds)
        image = os.path.join(work, "compressed.iso")
        os.rename(os.path.join(work, "chroma80.iso"), image)
        shutil.rmtree(os.path.join(work, "packages"), ignore_errors=True)
        log("ok: an image made with %d modules .ko.xz and %d .ko.zst" % (
            kinds[".ko.xz"], kinds[".ko.zst"]))
        boot = Boot(argparse_like(args, image=image), qemu.SEABIOS, medium="cd",
                    usb_keyboard=True)
        pc = boot.pc
        # Modules that failed would be named on the screen before the menu, for 10 s.
        pc.wait_for_screen(boot.menu, "menu", BOOT_TIMEOUT_S)
        if b"cannot load" in pc.text_memory()[::2]:
            raise AssertionError("the init could not load a module")
        pc.press_until(["c"], boot.screen("01-colour-bars"), "colour bars from the USB keyboard",
                       SCREEN_TIMEOUT_S)
        log("ok: the USB keyboard works (xhci, usbhid, hid-generic loaded compressed)")
        pc.send_key("ctrl", "alt", "delete")
        if pc.end_reason(SCREEN_TIMEOUT_S) != "guest-reset":
            raise AssertionError("Ctrl+Alt+Del did not restart the PC (evdev not loaded?)")
        tones = boot_test.speaker_pitches(pc.wav)
        if not tones:
            raise AssertionError("the speaker was silent: pcspkr not loaded")
        log("ok: the speaker sounded (%d tones) and Ctrl+Alt+Del restarted the PC (pcspkr, "
            "evdev loaded compressed)" % len(tones))
        return boot
    finally:
        shutil.rmtree(work, ignore_errors=True)


class argparse_like:
    """The command line's values, as the cases read them."""

    def __init__(self, other=None, **values):
        if other is not None:
            self.__dict__.update(other.__dict__)
        self.__dict__.update(values)


CASES = {
    "burn-in": case_burn_in,
    "random-fill": case_random_fill,
    "aspect": shape_case("4:3", four_to_three, "in a 4:3 box"),
    "integer": shape_case("integer", whole_multiple, "at a whole multiple of 720x400"),
    "firmware-display": case_firmware_display,
    "display-driver": case_default_display_driver,
    "pc-mode": case_pc_mode,
    "bad-options": case_bad_options,
    "ctrl-alt-del": case_ctrl_alt_del,
    "held-esc": case_held_esc,
    "compressed-modules": case_compressed_modules,
}


def main():
    if len(sys.argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    image, chroma80, static_dir = sys.argv[1:4]
    names = list(CASES) if sys.argv[4:] == ["all"] else sys.argv[4:]
    unknown = [n for n in names if n not in CASES]
    if unknown:
        sys.stderr.write("unknown cases: %s (known: %s)\n" % (" ".join(unknown), " ".join(CASES)))
        return 2
    if not os.path.exists(image):
        log("SKIPPED: no boot image at %s (make image writes it)" % image)
        return 0
    work = tempfile.mkdtemp(prefix="chroma80-boot-expected-")
    args = argparse_like(image=image, chroma80=chroma80, static_dir=static_dir, machines=[],
                         expected=boot_test.Expected(chroma80, work, boot_test.KEY_WALK))
    failures = 0
    for name in names:
        started = time.monotonic()
        args.machines = []
        failed = True
        try:
            CASES[name](args)
            failed = False
            log("ok: %s (%.0f s)" % (name, time.monotonic() - started))
        except AssertionError as failure:
            failures += 1
            log("FAILED: %s: %s" % (name, failure))
        finally:
            for pc in args.machines:
                if failed:
                    log("QEMU's files kept in " + pc.dir)
                pc.close(keep=failed)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
