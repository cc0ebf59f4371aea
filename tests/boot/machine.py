"""A PC in QEMU (KVM where /dev/kvm is usable, TCG otherwise) booted from the image, driven through QMP: screendumps, keys, power.

Also the pictures the boot tests compare: QEMU's PPM screendumps, chroma80's PNG exports (read
with the standard library alone) and the rule that spreads a 720x400 picture over a display.
"""

import json
import os
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import zlib

OVMF = "/usr/share/OVMF"


KVM_TRIAL_S = 5  # how long OVMF runs under KVM before KVM is taken to work


def _usable_kvm():
    """Why KVM cannot be used, or None where it can. /dev/kvm may open where KVM still cannot run
    a firmware (a nested host that lacks what the guest's processor needs: QEMU then stops with a
    "KVM internal error" within a second), so OVMF is started under it for a few seconds."""
    try:
        os.close(os.open("/dev/kvm", os.O_RDWR | os.O_CLOEXEC))
    except OSError as error:
        return "/dev/kvm: " + error.strerror
    with tempfile.TemporaryDirectory(prefix="chroma80-kvm-") as trial:
        variables = os.path.join(trial, "vars.fd")
        shutil.copyfile(OVMF_PLAIN.variables, variables)
        qemu = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "kvm", "-cpu", "host", "-machine", "q35", "-m", "128",
             "-display", "none", "-nodefaults", "-no-reboot",
             "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + OVMF_PLAIN.code,
             "-drive", "if=pflash,format=raw,unit=1,file=" + variables],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        said = b""
        deadline = time.monotonic() + KVM_TRIAL_S
        while qemu.poll() is None and b"KVM internal error" not in said:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([qemu.stderr], [], [], left)
            if ready:
                said += os.read(qemu.stderr.fileno(), 4096) or b""
        qemu.kill()
        qemu.wait()
    if b"KVM internal error" in said or qemu.returncode not in (-9, None):
        return "KVM cannot run the firmware here: " + (said.decode(errors="replace").splitlines()
                                                       or ["QEMU ended"])[0]
    return None


_accelerator = []


def accelerator():
    """KVM where this user may open /dev/kvm, TCG otherwise (or where CHROMA80_QEMU_ACCEL=tcg
    asks for it); said once, with the reason."""
    if not _accelerator:
        if os.environ.get("CHROMA80_QEMU_ACCEL") == "tcg":
            reason = "not used, CHROMA80_QEMU_ACCEL=tcg"
        else:
            reason = _usable_kvm()
        _accelerator.append("tcg" if reason else "kvm")
        print("QEMU runs with KVM" if not reason else "QEMU runs with TCG (%s)" % reason,
              flush=True)
    return _accelerator[0]


class Picture:
    """RGB pixels, 3 bytes each, row by row."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, bytes(pixels)

    def __eq__(self, other):
        return (isinstance(other, Picture) and (self.width, self.height, self.pixels) ==
                (other.width, other.height, other.pixels))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def differences(self, other, tolerance):
        """How many pixels differ by more than tolerance in a channel, and the first of them."""
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height, "size %dx%d, not %dx%d" % (
                other.width, other.height, self.width, self.height)
        count, first = 0, None
        a, b = self.pixels, other.pixels
        if a == b:
            return 0, None
        for i in range(0, len(a), 3):
            if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance or
                    abs(a[i + 2] - b[i + 2]) > tolerance):
                if first is None:
                    p = i // 3
                    first = "pixel (%d, %d) is %s, not %s" % (
                        p % self.width, p // self.width, tuple(b[i:i + 3]), tuple(a[i:i + 3]))
                count += 1
        return count, first

    def spread_to(self, width, height, cell=(9, 16)):
        """This picture of 80x25 cells over a display, as chroma80's full screen and the Linux
        console's framebuffer draw it: every cell the same whole number of display pixels (the
        largest that fit), centred; in each cell, every display pixel shows the cell pixel under
        its centre; a cell narrower than its pixels loses its ninth column first. Gives the
        spread picture and the box the cells cover (x, y, width, height); around the box the
        display shows the edge cells' backgrounds, which this picture leaves black."""
        cell_w, cell_h = width // 80, height // 25
        shown_w = cell[0] if cell_w >= cell[0] else cell[0] - 1
        left, top = (width - 80 * cell_w) // 2, (height - 25 * cell_h) // 2
        columns = [(x // cell_w) * cell[0] + ((2 * (x % cell_w) + 1) * shown_w) // (2 * cell_w)
                   for x in range(80 * cell_w)]
        rows = [(y // cell_h) * cell[1] + ((2 * (y % cell_h) + 1) * cell[1]) // (2 * cell_h)
                for y in range(25 * cell_h)]
        black = bytes(3)
        out = bytearray()
        out += black * (width * top)
        for row in rows:
            line = self.pixels[row * self.width * 3:(row + 1) * self.width * 3]
            out += black * left
            out += b"".join(line[c * 3:c * 3 + 3] for c in columns)
            out += black * (width - left - 80 * cell_w)
        out += black * (width * (height - top - 25 * cell_h))
        return Picture(width, height, out), (left, top, 80 * cell_w, 25 * cell_h)

    def cropped(self, box):
        x, y, w, h = box
        return Picture(w, h, b"".join(
            self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
            for r in range(h)))

    def through_6_bit_dac(self):
        """The colours as the VGA's 6-bit DAC gives them back, as QEMU widens them."""
        table = bytes(((v >> 2) << 2) | ((v >> 2) >> 4) for v in range(256))
        return Picture(self.width, self.height, self.pixels.translate(table))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i)
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("%s is not an 8-bit P6 picture" % path)
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[i + 1:i + 1 + width * height * 3])


def read_png(path):
    """A PNG without interlace as chroma80 writes them: 8-bit RGB, or indexed at 1, 2, 4 or 8
    bits a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if interlace or (colour, depth) not in [(2, 8), (3, 1), (3, 2), (3, 4), (3, 8)]:
                raise ValueError("%s: only 8-bit RGB or indexed without interlace is read" % path)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    bits = depth * (3 if colour == 2 else 1)
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)  # the byte to the left, for the filters
    rows = []
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for x in range(stride) if kind else ():
            left = line[x - step] if x >= step else 0
            up = previous[x]
            up_left = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else up_left)) & 255
        rows.append(bytes(line))
        previous = line
    if colour == 2:
        return Picture(width, height, b"".join(rows))
    colours = [palette[i * 3:i * 3 + 3] for i in range(len(palette) // 3)]
    per_byte, mask = 8 // depth, (1 << depth) - 1
    out = bytearray()
    for line in rows:
        for x in range(width):
            byte = line[x // per_byte]
            index = (byte >> ((per_byte - 1 - x % per_byte) * depth)) & mask
            out += colours[index]
    return Picture(width, height, out)


class Firmware:
    """How the PC starts: SeaBIOS, OVMF, or OVMF with Secure Boot and Microsoft's keys."""

    def __init__(self, name, machine, code=None, variables=None, secure=False):
        self.name, self.machine, self.code, self.variables, self.secure = (
            name, machine, code, variables, secure)


SEABIOS = Firmware("seabios", "pc")
OVMF_PLAIN = Firmware("ovmf", "q35", OVMF + "/OVMF_CODE_4M.fd", OVMF + "/OVMF_VARS_4M.fd")
OVMF_SECURE = Firmware("secure-boot", "q35,smm=on", OVMF + "/OVMF_CODE_4M.secboot.fd",
                       OVMF + "/OVMF_VARS_4M.ms.fd", secure=True)


class Machine:
    """One QEMU process; the image as a CD or as a USB stick (read-only, so that several
    machines may share it), a USB keyboard beside the PS/2 one where asked, the standard VGA or
    virtio-gpu as its display adapter."""

    def __init__(self, image, firmware, medium="cd", usb_keyboard=False, memory_mb=512,
                 gpu="std", extra=()):
        self.dir = tempfile.mkdtemp(prefix="chroma80-boot-")
        self.wav = os.path.join(self.dir, "speaker.wav")
        self.log = os.path.join(self.dir, "qemu.log")
        self.serial = os.path.join(self.dir, "serial.log")  # the firmware's console, mirrored
        socket_path = os.path.join(self.dir, "qmp")
        # Under KVM the guest gets the host's processor: QEMU's default model asks for features
        # (SSE3 among them) that a host, itself virtual, may not have.
        accel = accelerator()
        command = ["qemu-system-x86_64", "-accel", accel]
        if accel == "kvm":
            command += ["-cpu", "host"]
        command += ["-m", str(memory_mb),
                    "-display", "none", "-no-reboot",
                    "-machine", firmware.machine + ",pcspk-audiodev=speaker",
                    "-audiodev", "wav,id=speaker,path=" + self.wav,
                    "-qmp", "unix:%s,server=on,wait=off" % socket_path,
                    "-serial", "file:" + self.serial]
        if firmware.code:
            variables = os.path.join(self.dir, "vars.fd")
            shutil.copyfile(firmware.variables, variables)
            command += ["-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + firmware.code,
                        "-drive", "if=pflash,format=raw,unit=1,file=" + variables]
            if firmware.secure:
                command += ["-global", "driver=cfi.pflash01,property=secure,value=on"]
        # The display adapter: QEMU's standard VGA (bochs-drm's), or virtio-gpu's.
        command += {"std": ["-vga", "std"],
                    "virtio": ["-vga", "none", "-device", "virtio-vga"]}[gpu]
        usb = medium == "usb" or usb_keyboard
        if usb:
            command += ["-device", "qemu-xhci,id=xhci"]
        if medium == "cd":
            command += ["-drive", "file=%s,format=raw,media=cdrom,readonly=on" % image]
        else:
            command += ["-drive", "file=%s,format=raw,if=none,id=stick,readonly=on" % image,
                        "-device", "usb-storage,bus=xhci.0,drive=stick,bootindex=0"]
        if usb_keyboard:
            command += ["-device", "usb-kbd,bus=xhci.0"]
        command += list(extra)
        self.started = time.monotonic()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        self.events = []  # the monitor's events so far
        self.qmp = self._connect(socket_path)
        self._dumps = 0

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                break
            except OSError:
                s.close()
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("QEMU did not start: " + self.log_text())
                time.sleep(0.05)
        self._file = s.makefile("rwb")
        self._reply()  # the greeting
        self.command("qmp_capabilities")
        return s

    def log_text(self):
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")

    def _reply(self):
        while True:
            line = self._file.readline()
            if not line:
                raise RuntimeError("QEMU closed its monitor")
            message = json.loads(line)
            if "event" not in message:
                return message
            self.events.append(message)

    def command(self, name, **arguments):
        self._file.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        self._file.flush()
        reply = self._reply()
        if "error" in reply:
            raise RuntimeError("%s: %s" % (name, reply["error"]))
        return reply.get("return")

    def screendump(self):
        self._dumps += 1
        path = os.path.join(self.dir, "screen.ppm")
        self.command("screendump", filename=path)
        return read_ppm(path)

    def text_memory(self):
        """The VGA's colour text memory (B8000h, 32 KB): character and attribute bytes, the
        shown screen somewhere in it."""
        path = os.path.join(self.dir, "text.bin")
        self.command("pmemsave", val=0xB8000, size=0x8000, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def send_key(self, *qcodes):
        """One key with its modifiers held, e.g. send_key("ctrl", "right")."""
        self.command("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes])

    def hold_key(self, qcode, seconds):
        """The key held down for that long, then released: the keyboard (a USB one repeats in
        the guest) sends what a finger on it would. Returns when the hold has been that long.

        Through send-key's own queue, as send_key's keys go: their releases come a while after
        the command, and a press sent past that queue (input-send-event) while the same key's
        release is still in it would be undone by that release at once."""
        self.command("send-key", keys=[{"type": "qcode", "data": qcode}],
                     **{"hold-time": round(seconds * 1000)})
        time.sleep(seconds)

    def key_down(self, qcode):
        self.command("input-send-event", events=[{"type": "key", "data": {
            "down": True, "key": {"type": "qcode", "data": qcode}}}])

    def key_up(self, qcode):
        self.command("input-send-event", events=[{"type": "key", "data": {
            "down": False, "key": {"type": "qcode", "data": qcode}}}])

    def end_reason(self, timeout_s):
        """Once QEMU has ended: why, as its last SHUTDOWN event says (guest-shutdown for a power
        off, guest-reset for a restart, which -no-reboot turns into an end)."""
        try:
            self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise AssertionError("QEMU still running after %d s" % timeout_s)
        try:
            while True:
                line = self._file.readline()
                if not line:
                    break
                message = json.loads(line)
                if "event" in message:
                    self.events.append(message)
        except (OSError, ValueError):
            pass
        reasons = [e.get("data", {}).get("reason") for e in self.events
                   if e["event"] == "SHUTDOWN"]
        return reasons[-1] if reasons else None

    def wait_for_screen(self, matches, what, timeout_s):
        """Screendumps until one matches; gives the matching screen and keeps in self.waited
        how long it took. Fails with the last picture saved for a look."""
        started = time.monotonic()
        deadline = started + timeout_s
        while True:
            screen = self.screendump()
            verdict = matches(screen)
            if verdict is True:
                self.waited = time.monotonic() - started
                return screen
            if self.process.poll() is not None:
                raise AssertionError("QEMU ended while waiting for %s" % what)
            if time.monotonic() > deadline:
                kept = os.path.join(self.dir, "last.ppm")
                shutil.copyfile(os.path.join(self.dir, "screen.ppm"), kept)
                raise AssertionError("no %s within %d s (%s); last screen in %s" % (
                    what, timeout_s, verdict, kept))
            time.sleep(0.05)

    def press_until(self, qcodes, matches, what, timeout_s, retry_s=5):
        """The key, again every retry_s seconds, until the screen matches."""
        deadline = time.monotonic() + timeout_s
        while True:
            self.send_key(*qcodes)
            try:
                return self.wait_for_screen(matches, what, retry_s)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def wait_for_serial(self, text, timeout_s):
        """Until the serial line has carried the text."""
        deadline = time.monotonic() + timeout_s
        while True:
            try:
                with open(self.serial, "rb") as f:
                    if text.encode() in f.read():
                        return
            except FileNotFoundError:
                pass
            if self.process.poll() is not None:
                raise AssertionError("QEMU ended before the serial line said %r" % text)
            if time.monotonic() > deadline:
                raise AssertionError("the serial line did not say %r within %d s (in %s)" % (
                    text, timeout_s, self.serial))
            time.sleep(0.1)

    def press_until_power_off(self, qcodes, timeout_s, retry_s=5):
        """The key, again every retry_s seconds, until QEMU ends; gives its status."""
        deadline = time.monotonic() + timeout_s
        while True:
            self.send_key(*qcodes)
            try:
                return self.process.wait(timeout=retry_s)
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    raise AssertionError("QEMU still running %d s after the key to power off" %
                                         timeout_s)

    def wait_for_power_off(self, timeout_s):
        try:
            return self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise AssertionError("QEMU still running %d s after the key to power off" % timeout_s)

    def cpu_seconds(self):
        """The processor time QEMU has used so far (user and system)."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def elapsed(self):
        return time.monotonic() - self.started

    def close(self, keep=False):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        try:
            self.qmp.close()
        except OSError:
            pass
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def write_png(picture, path):
    """The picture as an 8-bit RGB PNG, to look at when a test fails."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    stride = picture.width * 3
    raw = b"".join(b"\0" + picture.pixels[y * stride:(y + 1) * stride]
                   for y in range(picture.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
            ">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
