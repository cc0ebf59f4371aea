#!/usr/bin/env python3
"""Boots the image in QEMU (KVM or TCG) and checks, through the monitor and the recorded PC speaker,
what a person at that PC would see and hear.

  boot_test.py IMAGE CHROMA80 FIRMWARE MEDIUM [--usb-keyboard]

FIRMWARE is seabios, ovmf or secure-boot; MEDIUM cd or usb. CHROMA80 is a chroma80 of this tree
on the host: its --export pictures and its scripted run's dumps and tones are what the booted PC
must show and play.

- Text mode (BIOS): the screen is 720x400 and equals chroma80's picture through the VGA's 6-bit
  DAC; on a BIOS PC every still screen is visited, and its 4000 bytes are in the VGA's text
  memory as chroma80 --export writes them.
- Framebuffer (UEFI): the screen equals the picture spread cell by cell over the display (the
  whole of it where 80x25 cells divide it, as QEMU's 800x600 and 1280x800 do).
- The key walk (letters, arrows, F8, Ctrl+Right, Alt+F1, Alt+F9, Shift+F5, a refused key, Esc)
  reaches the screens the scripted run reaches with the same keys.
- Esc on the menu, then Enter, gives the menu again; chroma80 killed (Alt+SysRq+K) is started
  again; Esc, then another key, powers the PC off.
- The speaker: every tone of the session at its pitch, in order.
- With Secure Boot, first an unsigned boot loader in the firmware's place for one: it must be
  refused ("Access Denied"), or the signed chain's boot would prove nothing.
Every wait is for a picture or an exit, bounded generously.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine as qemu  # noqa: E402

BOOT_TIMEOUT_S = 300  # QEMU start to the menu: 25 s on an idle machine with TCG
SCREEN_TIMEOUT_S = 60  # a key to its picture
POWER_OFF_TIMEOUT_S = 120
PIT_HZ = 1193182
PITCH_TOLERANCE = 0.001

# (QEMU's key names, the script's name for the same key)
KEY_WALK = [
    (["c"], "c"),  # first, so that it may be pressed again (see press_until)
    (["down"], "Down"),
    (["f8"], "F8"),  # scan code 66, B: the blue field
    (["ctrl", "right"], "Ctrl+Right"),  # 116, lowered to 84, T
    (["alt", "f1"], "Alt+F1"),  # 104 -> 72, Up
    (["alt", "f9"], "Alt+F9"),  # 112 -> 80, Down
    (["shift", "f5"], "Shift+F5"),  # 88, X
    (["up"], "Up"),
    (["5"], "5"),  # refused: the buzz and the screen drawn again
    (["shift", "g"], "G"),
    (["esc"], "Esc"),
]
STILL_SCREENS = ["01-colour-bars", "02-crosshatch", "03-dots", "04-red-field", "05-green-field",
                 "06-blue-field", "07-white-field", "08-text-mode"]


def log(text):
    print(text, flush=True)


def six_bits(picture):
    """The picture as a 6-bit DAC holds it: what a VGA (and QEMU's) shows of an 8-bit colour."""
    table = bytes(v >> 2 for v in range(256))
    return qemu.Picture(picture.width, picture.height, picture.pixels.translate(table))


class Expected:
    """chroma80's own pictures on the host, as the booted PC must show them."""

    def __init__(self, chroma80, work_dir, walk):
        self.dir = work_dir
        self._scripts = 0
        subprocess.run([chroma80, "--export", os.path.join(work_dir, "export")], check=True,
                       stdout=subprocess.DEVNULL)
        self.exports = {name: qemu.read_png(os.path.join(work_dir, "export", name + ".png"))
                        for name in ["00-main-menu"] + STILL_SCREENS}
        self.screen_bytes = {}
        for name in ["00-main-menu"] + STILL_SCREENS:
            with open(os.path.join(work_dir, "export", name + ".bin"), "rb") as f:
                self.screen_bytes[name] = f.read()
        script = []
        for i, (_, key) in enumerate(walk):
            script += ["key " + key, "dump %s/walk-%02d.png" % (work_dir, i)]
        self.walk_trace = self._run_script(chroma80, script)
        self.walk = [qemu.read_png("%s/walk-%02d.png" % (work_dir, i)) for i in range(len(walk))]
        self._shown = {}

    def _run_script(self, chroma80, lines):
        self._scripts += 1
        path = os.path.join(self.dir, "script-%d.txt" % self._scripts)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        result = subprocess.run([chroma80, "--script=" + path], capture_output=True, text=True)
        # The script may run out before Esc on the menu: that is not the point here.
        return result.stdout.splitlines()

    def tones(self, chroma80, keys):
        """The pitches of the tones a run with these keys plays, as the PIT gives them."""
        trace = self._run_script(chroma80, ["key " + k for k in keys])
        pitches = []
        for line in trace:
            if line.startswith("tone "):
                frequency = float(line.split()[1])
                pitches.append(PIT_HZ / int(PIT_HZ / frequency))
        return pitches

    def on_display(self, picture, width, height, text_mode):
        """What the PC shows of a picture, and the box of the screen to compare: through the
        DAC in text mode, spread over the framebuffer otherwise (the cells' box: the whole
        framebuffer where 80x25 cells divide it, as 800x600 and 1280x800 do)."""
        if text_mode:
            return six_bits(picture), (0, 0, picture.width, picture.height)
        key = (id(picture), width, height)
        if key not in self._shown:
            spread, box = picture.spread_to(width, height)
            self._shown[key] = six_bits(spread.cropped(box)), box
        return self._shown[key]


def shows(expected, picture, text_mode, name):
    """A screen matcher: True once the screen shows the picture, else what is wrong."""
    def matches(screen):
        if text_mode and (screen.width, screen.height) != (720, 400):
            return "the screen is %dx%d, not 720x400 text mode" % (screen.width, screen.height)
        want, box = expected.on_display(picture, screen.width, screen.height, text_mode)
        got = six_bits(screen if text_mode else screen.cropped(box))
        if got == want:
            return True
        count, first = want.differences(got, 0)
        return "%s: %d pixels differ, first %s" % (name, count, first)
    return matches


PROMPT = b"Enter starts it again; any other key powers the PC off."


def prompt_shown(menu_matcher, pc, text_mode):
    """The init's prompt: not the menu; in text mode its words in the VGA's memory, on a
    framebuffer text in the first four rows only and the rest black."""
    def matches(screen):
        if menu_matcher(screen) is True:
            return "still the menu"
        if text_mode:
            characters = pc.text_memory()[::2]
            return True if PROMPT in characters else "the prompt is not in the text memory"
        top = 4 * 16 * screen.width * 3
        lit = sum(1 for v in screen.pixels[:top:3] if v > 0x20)
        rest = screen.pixels[top:]
        if lit and rest.count(0) == len(rest):
            return True
        return "not the prompt (%d lit in the top rows, %d bytes lit below)" % (
            lit, len(rest) - rest.count(0))
    return matches


def speaker_pitches(path):
    """The tones in the recording: (pitch, seconds) for each run of one pitch. The recording
    holds only the time the speaker is on, so tones that follow each other run together."""
    with wave.open(path) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        frames = w.readframes(w.getnframes())
    if width != 2:
        raise AssertionError("the recording has %d-byte samples" % width)
    samples = memoryview(frames).cast("h")[::channels]
    middle = (max(samples, default=0) + min(samples, default=0)) / 2
    rises = [i for i in range(1, len(samples)) if samples[i - 1] <= middle < samples[i]]
    periods = [b - a for a, b in zip(rises, rises[1:])]
    runs, start = [], 0
    window = 8
    for i in range(window, len(periods) - window + 1):
        here = sum(periods[start:i]) / (i - start)
        ahead = sum(periods[i:i + window]) / window
        if i - start >= window and abs(ahead - here) > 0.02 * here:
            runs.append((start, i))
            start = i
    runs.append((start, len(periods)))
    # Runs of one pitch, the pieces of one long tone joined (the same pitch within 1 %), each
    # a list of its periods.
    pieces = []
    for a, b in runs:
        # Where one pitch gives way to the next, the window ahead sees both: a short run of
        # neither. The shortest tone of all (80 Hz for 3 ticks) has some 40 periods.
        if b - a < 2 * window or (rises[b] - rises[a]) / rate < 0.015:
            continue
        mean = sum(periods[a:b]) / (b - a)
        if pieces and abs(pieces[-1][0] - mean) < 0.01 * mean:
            pieces[-1][1].extend(periods[a:b])
        else:
            pieces.append((mean, list(periods[a:b])))
    tones = []
    for _, run in pieces:
        # Where the speaker was switched off and on, the recording (which holds only the on
        # time) joins two part periods into one short one: those are left out. A sampled period
        # is off by up to a sample either way (5 % at the highest pitch), so the band is centred
        # on the run's mean, which keeps that jitter's balance.
        mean = sum(run) / len(run)
        whole = [p for p in run if abs(p - mean) <= 0.12 * mean]
        tones.append((len(whole) * rate / sum(whole), sum(run) / rate))
    return tones


def merged(pitches):
    """Tones that follow each other at one pitch, as one: the recording runs them together."""
    out = []
    for p in pitches:
        if not out or out[-1] != p:
            out.append(p)
    return out


def check_speaker(wav, first, killed, last):
    """The tones of three runs of chroma80: the first in full, then one that was killed (any
    beginning of its tones: what it had queued died with it, and its last may be cut short, too
    short to measure to 0.1 %: 1 % for that one), then the last in full."""
    heard = speaker_pitches(wav)
    described = ", ".join("%.1f Hz %.0f ms" % (p, s * 1000) for p, s in heard)

    def mismatch(want, cut_short):
        if len(heard) != len(want):
            return "%d tones, not %d (%s)" % (len(heard), len(want),
                                             ", ".join("%.1f" % p for p in want))
        for i, ((got, _), w) in enumerate(zip(heard, want)):
            tolerance = 0.01 if i == cut_short else PITCH_TOLERANCE
            if abs(got - w) > tolerance * w:
                return "tone %d is %.2f Hz, not %.2f Hz (within %g %%)" % (
                    i + 1, got, w, tolerance * 100)
        return None

    reasons = []
    for k in range(len(killed), -1, -1):
        cut_short = len(merged(first + killed[:k])) - 1 if k else None
        reasons.append(mismatch(merged(first + killed[:k] + last), cut_short))
    if all(reasons):
        raise AssertionError("the speaker's tones are not the runs' (%s): heard %s" % (
            "; ".join(reasons), described))
    log("ok: the speaker played %d tones at their pitch: %s" % (len(heard), described))


def check_unsigned_refused(work):
    """An unsigned GRUB as the only boot loader on a stick: the firmware must refuse it."""
    loader = os.path.join(work, "BOOTX64.EFI")
    stick = os.path.join(work, "unsigned.img")
    subprocess.run(["grub-mkimage", "-O", "x86_64-efi", "-p", "/EFI/BOOT", "-o", loader,
                    "normal", "echo", "halt"], check=True)
    with open(stick, "wb") as f:
        f.truncate(4 * 1024 * 1024)
    for command in (["mformat", "-i", stick, "-N", "0", "::"],
                    ["mmd", "-i", stick, "::/EFI", "::/EFI/BOOT"],
                    ["mcopy", "-i", stick, loader, "::/EFI/BOOT/BOOTX64.EFI"]):
        subprocess.run(command, check=True)
    pc = qemu.Machine(stick, qemu.OVMF_SECURE, medium="usb")
    failed = True
    try:
        pc.wait_for_serial("Access Denied", BOOT_TIMEOUT_S)
        log("ok: Secure Boot refused an unsigned boot loader after %.1f s" % pc.elapsed())
        failed = False
    finally:
        if failed:
            log("QEMU's files kept in " + pc.dir)
        pc.close(keep=failed)


def run(work, image, chroma80, firmware_name, medium, usb_keyboard):
    firmware = {"seabios": qemu.SEABIOS, "ovmf": qemu.OVMF_PLAIN,
                "secure-boot": qemu.OVMF_SECURE}[firmware_name]
    text_mode = firmware is qemu.SEABIOS
    expected = Expected(chroma80, work, KEY_WALK)
    menu_picture = expected.exports["00-main-menu"]
    menu = shows(expected, menu_picture, text_mode, "the menu")
    session_keys = []
    if firmware.secure:
        check_unsigned_refused(work)

    pc = qemu.Machine(image, firmware, medium=medium, usb_keyboard=usb_keyboard)
    failed = True
    try:
        screen = pc.wait_for_screen(menu, "menu", BOOT_TIMEOUT_S)
        log("ok: the menu after %.1f s (%s, %s, %dx%d)" % (
            pc.elapsed(), firmware_name, medium, screen.width, screen.height))

        if text_mode:
            # Every still screen, down the sequence from the menu; then through the random fill
            # and back to the menu.
            for name in STILL_SCREENS:
                pc.send_key("down")
                pc.wait_for_screen(shows(expected, expected.exports[name], True, name), name,
                                   SCREEN_TIMEOUT_S)
                if expected.screen_bytes[name] not in pc.text_memory():
                    raise AssertionError("the text memory does not hold %s.bin" % name)
            pc.send_key("down")
            pc.send_key("down")
            pc.wait_for_screen(menu, "menu after the random fill", SCREEN_TIMEOUT_S)
            session_keys += ["Down"] * 10
            log("ok: every still screen equals its picture through the 6-bit DAC, its bytes "
                "in the text memory")

        if text_mode:
            # A figure, not a check: what the emulated PC costs while the menu waits for a key
            # (chroma80 asleep, the guest idle). Measured over a fixed span for that reason.
            cpu_before, wall_before = pc.cpu_seconds(), time.monotonic()
            time.sleep(2)
            log("figure: QEMU used %.1f %% of a core while the menu waited" % (
                100 * (pc.cpu_seconds() - cpu_before) / (time.monotonic() - wall_before)))

        key_times = []
        for i, (qcodes, name) in enumerate(KEY_WALK):
            after = shows(expected, expected.walk[i], text_mode, "after " + name)
            if i == 0 and usb_keyboard:
                # A USB keyboard works once the kernel has found it on the bus, which under TCG
                # may be after the menu is up: what it was given before is lost. The first key
                # (C, whose screen C only redraws) goes again until it arrives.
                pc.press_until(qcodes, after, "screen after " + name, SCREEN_TIMEOUT_S)
                continue
            pc.send_key(*qcodes)
            pc.wait_for_screen(after, "screen after " + name, SCREEN_TIMEOUT_S)
            key_times.append(pc.waited)
        session_keys += [name for _, name in KEY_WALK]
        key_times.sort()
        log("figure: a key to its picture on the screen %.2f s at the median, %.2f s at most "
            "(screendumps every 0.05 s under TCG)" % (key_times[len(key_times) // 2],
                                                       key_times[-1]))
        log("ok: the key walk reached the scripted run's screens (%s)" % (
            " ".join(name for _, name in KEY_WALK)))

        # On the menu: a refused key leaves it standing; Esc ends chroma80, Enter starts it again.
        pc.send_key("ret")
        pc.send_key("esc")
        session_keys += ["Enter", "Esc"]
        prompt = prompt_shown(menu, pc, text_mode)
        pc.wait_for_screen(prompt, "prompt after Esc on the menu", SCREEN_TIMEOUT_S)
        pc.send_key("ret")
        pc.wait_for_screen(menu, "menu after Enter", SCREEN_TIMEOUT_S)
        log("ok: Esc on the menu, then Enter: the menu again")

        # chroma80 killed (the kernel's secure attention key, Alt+SysRq+K, kills everything on
        # the terminal) is started again by the init: the menu, from the colour bars. What the
        # killed one had queued for the speaker may never sound.
        pc.send_key("c")
        pc.wait_for_screen(shows(expected, expected.walk[0], text_mode, "colour bars"),
                           "colour bars", SCREEN_TIMEOUT_S)
        pc.send_key("alt", "sysrq", "k")
        pc.wait_for_screen(menu, "menu after chroma80 was killed", SCREEN_TIMEOUT_S)
        log("ok: chroma80 killed by Alt+SysRq+K: started again, the menu")

        pc.send_key("esc")
        pc.wait_for_screen(prompt, "prompt after the second Esc", SCREEN_TIMEOUT_S)
        pc.send_key("q")
        status = pc.wait_for_power_off(POWER_OFF_TIMEOUT_S)
        if status != 0:
            raise AssertionError("QEMU ended with status %d: %s" % (status, pc.log_text()))
        log("ok: Esc, then another key: powered off after %.1f s in all" % pc.elapsed())

        check_speaker(pc.wav, expected.tones(chroma80, session_keys),
                      expected.tones(chroma80, ["c"]), expected.tones(chroma80, ["Esc"]))
        failed = False
    finally:
        if failed:
            log("QEMU's files kept in " + pc.dir)
        pc.close(keep=failed)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 4:
        sys.stderr.write(__doc__)
        return 2
    image, chroma80, firmware_name, medium = args
    if not os.path.exists(image):
        log("SKIPPED: no boot image at %s (make image writes it)" % image)
        return 0
    work = tempfile.mkdtemp(prefix="chroma80-boot-expected-")
    try:
        run(work, image, chroma80, firmware_name, medium, "--usb-keyboard" in sys.argv)
    except AssertionError as failure:
        log("FAILED: %s (the expected pictures are in %s)" % (failure, work))
        if os.path.getmtime(image) < os.path.getmtime(chroma80):
            log("note: the image is older than %s: make image makes it afresh" % chroma80)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
