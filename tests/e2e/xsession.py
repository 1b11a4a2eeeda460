"""The X-session driver of the end-to-end tests: X servers of their own, the screens looked at
and operated through the X tools as a person would, copies of xo-net started on them, and the
reading of the program's windows from screenshots (boards, message texts).

Neither X server runs a window manager: every top-level window is a direct child of the
root window, its client area is its whole extent, and the program's own placement holds.
Used by two_copies.py and window_vs_bot.py.
"""

import os
import select
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "bot"))
from loopback import free_port  # noqa: E402  (one choice of port for every test of the tree)

WAIT = 10.0  # no single awaited change of the screens may take longer
TOOL_TIMEOUT = 10.0
CONNECT_ATTEMPTS = 5
# What xwininfo, xdotool and ImageMagick's import say when they cannot open the display.
NOT_CONNECTED = ("unable to open display", "Can't open display", "unable to open X server")

SETUP_TITLE = 'Сетевая игра "крестики-нолики"'
WAITING_TITLE = "Ожидание подключения..."
MESSAGE_TITLE = "Крестики-нолики"

SETUP_HEIGHT_CLIENT = 208  # 238 outer, less the 30 of a title bar and frame that is absent here
SETUP_HEIGHT_SERVER = 346  # 376 outer, likewise
SERVER_PANEL_HEIGHT = 266
CLIENT_PANEL_HEIGHT = 128

# Where a person would click: inside each control, clear of its edges and, for the number
# fields, clear of the arrows at their right.
ROLE_SERVER_POINT = (28, 35)  # the upper choice of the role box at 8,8 145x65, below its caption
SERVER_PORT_POINT = (104 + 25, 240 + 11)  # SpinEdit1, relative to the server panel
CLIENT_HOST_POINT = (40 + 30, 64 + 10)  # Edit3, relative to the client panel
CLIENT_PORT_POINT = (104 + 25, 98 + 11)  # SpinEdit2, relative to the client panel

SERVER_GAME_PLACE = (39, 103)
CLIENT_GAME_PLACE = (56, 119)
BOARD_CELLS = 15
CELL_PITCH = 15
BOARD_PIXELS = BOARD_CELLS * CELL_PITCH + 1

DESKTOP_COLOUR = "#5f7382"  # behind the windows in the demonstration's pictures

WHITE = (255, 255, 255)
RED = (255, 0, 0)
NAVY = (0, 0, 128)
# Sample pixels inside a cell, relative to the cell's top-left pixel: the cross picture is
# red at its (7, 7), which is inside the ring of the nought; the nought is navy at (3, 7),
# which is outside the arms of the cross.
CROSS_SAMPLE = (7, 7)
NOUGHT_SAMPLE = (3, 7)


class Failure(Exception):
    pass


def poll(what, probe, timeout=WAIT):
    """Calls probe() until its first element is not None and returns that element.

    probe returns (value, seen): seen describes the screen as probe found it, for the
    message when the wait runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value, seen = probe()
        if value is not None:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {timeout:g} s for {what}; last seen: {seen}")
        time.sleep(0.05)


class Image:
    """A screenshot as 8-bit RGB."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos : pos + 1].isspace():
                pos += 1
            if data[pos : pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end : end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6":
            raise Failure(f"{path}: not a binary PPM picture")
        self.width, self.height, maxval = (int(v) for v in fields[1:])
        self.sample = 1 if maxval < 256 else 2
        self.scale = maxval
        self.pixels = data[pos + 1 :]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        if self.sample == 1 and self.scale == 255:
            i = (y * self.width + x) * 3
            return tuple(self.pixels[i : i + 3])
        i = (y * self.width + x) * 3 * self.sample
        values = []
        for c in range(3):
            v = int.from_bytes(self.pixels[i + c * self.sample : i + (c + 1) * self.sample], "big")
            values.append(round(v * 255 / self.scale))
        return tuple(values)


class XServer:
    def __init__(self, label):
        self.label = label
        self.process = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                pass_fds=(write_end,),
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + WAIT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure(f"X server {self.label} gave no display number within {WAIT:g} s")
                chunk = os.read(read_end, 32)
                if not chunk:
                    raise Failure(f"X server {self.label} ended before it was ready "
                                  f"(status {self.process.poll()})")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Screen:
    """One computer: an X server, looked at and operated through the X tools."""

    def __init__(self, label, server, shots_dir):
        self.label = label
        self.server = server
        self.display = server.display
        self.shots_dir = shots_dir
        self.shot_names = {}
        self.env = dict(os.environ, DISPLAY=self.display)

    def run(self, *args, check=True):
        # Xvfb now and then resets a new client's connection before its first reply (about one
        # in a few hundred, more under load); a tool that could not open the display has sent
        # nothing yet, so it is run again.
        for _ in range(CONNECT_ATTEMPTS):
            try:
                done = subprocess.run(args, env=self.env, capture_output=True, timeout=TOOL_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failure(f"screen {self.label}: {' '.join(args)} did not return within {TOOL_TIMEOUT:g} s")
            said = done.stderr.decode(errors="replace").strip()
            if done.returncode == 0 or not any(words in said for words in NOT_CONNECTED):
                break
            time.sleep(0.05)
        if check and done.returncode != 0:
            raise Failure(f"screen {self.label}: {' '.join(args)} failed with status {done.returncode}: "
                          f"{said} (X server {self.display} {process_status(self.server.process)})")
        return done

    def xdo(self, *args, check=True):
        return self.run("xdotool", *args, check=check).stdout.decode(errors="replace")

    def windows(self):
        """The shown top-level windows as (id, title), topmost first."""
        found = self.xdo("search", "--onlyvisible", "--maxdepth", "1", "--name", "", check=False).split()
        shown = {int(w) for w in found}
        # xwininfo lists the root's children from the top of the stack down.
        tree = self.run("xwininfo", "-root", "-children").stdout.decode(errors="replace")
        order = []
        for line in tree.splitlines():
            words = line.split()
            if words and words[0].startswith("0x"):
                wid = int(words[0], 16)
                if wid in shown:
                    order.append(wid)
        result = []
        for wid in order:
            name = self.run("xdotool", "getwindowname", str(wid), check=False)
            if name.returncode == 0:
                result.append((wid, name.stdout.decode(errors="replace").rstrip("\n")))
        return result

    def describe(self):
        parts = []
        for wid, title in self.windows():
            if title:
                try:
                    x, y, w, h = self.geometry(wid)
                    parts.append(f'"{title}" {w}x{h}+{x}+{y}')
                except Failure:
                    parts.append(f'"{title}" (just closed)')
        return f"screen {self.label}: " + (", ".join(parts) if parts else "no titled window shown")

    def title(self, wid):
        return self.xdo("getwindowname", str(wid)).rstrip("\n")

    def geometry(self, wid):
        values = {}
        for line in self.xdo("getwindowgeometry", "--shell", str(wid)).splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def await_window(self, what, titles, exclude=()):
        def probe():
            shown = self.windows()
            for wid, title in shown:
                if title in titles and wid not in exclude:
                    return wid, None
            return None, self.describe()

        return poll(f"{what} on screen {self.label}", probe)

    def click(self, wid, x, y):
        self.xdo("mousemove", "--window", str(wid), str(x), str(y), "click", "1")

    def focus(self, wid):
        # Without a window manager only the program itself moves the keyboard focus between
        # its windows. A person's click would give it to the window being typed into; here it
        # is set outright, and the keys, sent through XTEST like those of a real keyboard, go
        # to the focused window.
        self.xdo("windowfocus", "--sync", str(wid))

    def keys(self, wid, *keys):
        self.focus(wid)
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, wid, text):
        self.focus(wid)
        self.xdo("type", "--clearmodifiers", "--delay", "20", text)

    def save_windows(self, path):
        """Saves the part of the screen that its shown windows span as a PNG picture, the
        windows as the screen shows them on a plain desktop colour (the bare X server's root
        is black)."""
        boxes = []
        for wid, title in self.windows():
            if title:
                try:
                    boxes.append(self.geometry(wid))
                except Failure:
                    pass  # closed meanwhile
        if not boxes:
            raise Failure(f"screen {self.label}: no window to take a picture of")
        left = max(0, min(x for x, _, _, _ in boxes))
        top = max(0, min(y for _, y, _, _ in boxes))
        right = max(x + w for x, _, w, _ in boxes)
        bottom = max(y + h for _, y, _, h in boxes)
        screen = os.path.join(self.shots_dir, f"{self.label}-picture.ppm")
        self.run("import", "-display", self.display, "-window", "root", "-depth", "8", f"ppm:{screen}")
        command = ["convert", "-size", f"{right - left}x{bottom - top}", f"xc:{DESKTOP_COLOUR}"]
        for x, y, w, h in boxes:
            command += ["(", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", ")",
                        "-geometry", f"+{x - left}+{y - top}", "-composite"]
        self.run(*command, "-depth", "8", f"png:{path}")

    def shot(self, label):
        """A screenshot of the whole screen, kept under label; a later shot of the same label,
        taken while a wait polls, replaces it."""
        number = self.shot_names.setdefault(label, len(self.shot_names) + 1)
        path = os.path.join(self.shots_dir, f"{self.label}-{number:02d}-{label}.ppm")
        self.run("import", "-display", self.display, "-window", "root", "-depth", "8", f"ppm:{path}")
        return Image(path)


def process_status(process):
    """How a child process stands, in words for a failure report."""
    code = process.poll()
    if code is None:
        return "running"
    if code < 0:
        return f"killed by signal {-code}"
    return f"exited with status {code}"


class Copy:
    """One running copy of the program."""

    def __init__(self, label, binary, screen, logs_dir, runtime_dir):
        self.label = label
        env = dict(os.environ, DISPLAY=screen.display, QT_SCALE_FACTOR="1", XDG_RUNTIME_DIR=runtime_dir)
        for name in ("QT_QPA_PLATFORM", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"):
            env.pop(name, None)
        self.log_path = os.path.join(logs_dir, f"{label}.log")
        # A copy whose connection to the X server was reset at its start (see Screen.run)
        # ends at once, saying so; it is started again.
        for _ in range(CONNECT_ATTEMPTS):
            with open(self.log_path, "wb") as log:
                self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                                stdout=log, stderr=subprocess.STDOUT)
            if not self.refused(screen):
                break

    def refused(self, screen):
        """Waits until the copy has a window or has ended; whether it ended for want of a
        connection to the X server."""

        def probe():
            if self.process.poll() is not None:
                return "could not connect to display" in self.log(), self.status()
            found = screen.xdo("search", "--pid", str(self.process.pid), check=False).split()
            return (False if found else None), "no window yet"

        return poll(f"a window of the {self.label} copy", probe)

    def running(self):
        return self.process.poll() is None

    def status(self):
        return process_status(self.process)

    def await_exit(self, what):
        return poll(what, lambda: (self.process.poll(), f"the {self.label} copy still running"))

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.running():
            self.process.kill()
        self.process.wait()


def free_loopback_port(preferred=0):
    """A port that nothing on loopback holds: preferred when it is free, else one that no
    outgoing connection can take meanwhile (loopback.free_port)."""
    if preferred:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", preferred))
                return preferred
            except OSError:
                pass
    return free_port()


def listening_ports(pid):
    """TCP ports on which the process holds a listening socket."""
    inodes = set()
    fd_dir = f"/proc/{pid}/fd"
    try:
        for fd in os.listdir(fd_dir):
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        return set()
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            cols = row.split()
            if len(cols) > 9 and cols[3] == "0A" and cols[9] in inodes:  # 0A: LISTEN
                ports.add(int(cols[1].rsplit(":", 1)[1], 16))
    return ports


def read_board(image, place, cells=BOARD_CELLS):
    """The marks that the game field of cells a side at place shows, as
    {(X, Y): 'X' | '0' | '?'}; empty cells are left out. '?' is a cell that shows neither a
    mark nor a clear white."""
    left, top = place
    marks = {}
    for x in range(cells):
        for y in range(cells):
            cell_left, cell_top = left + x * CELL_PITCH + 1, top + y * CELL_PITCH + 1
            at_cross = image.pixel(cell_left + CROSS_SAMPLE[0], cell_top + CROSS_SAMPLE[1])
            at_nought = image.pixel(cell_left + NOUGHT_SAMPLE[0], cell_top + NOUGHT_SAMPLE[1])
            if at_cross == RED and at_nought == WHITE:
                marks[(x, y)] = "X"
            elif at_nought == NAVY and at_cross == WHITE:
                marks[(x, y)] = "0"
            elif at_cross != WHITE or at_nought != WHITE:
                marks[(x, y)] = "?"
    return marks


def board_text(marks, cells=BOARD_CELLS):
    rows = []
    for y in range(cells):
        rows.append("".join(marks.get((x, y), ".") for x in range(cells)))
    return "\n".join("    " + row for row in rows)


def message_text_band(image, geometry):
    """The first and last column, within the box, of the message text of a message box, or
    None while the box shows none.

    The text is the first band of dark rows from the top, ending in the box's upper half; the
    button row lies below it."""
    left, top, width, height = geometry
    band = None
    for y in range(height // 2):
        xs = [x for x in range(width) if sum(image.pixel(left + x, top + y) or (255, 255, 255)) < 384]
        if xs:
            band = (min(xs) if band is None else min(band[0], min(xs)),
                    max(xs) if band is None else max(band[1], max(xs)))
        elif band is not None:
            return band
    return None


def message_text_width(image, geometry):
    """Width in pixels of the message text of a message box, or None while the box shows none."""
    band = message_text_band(image, geometry)
    return None if band is None else band[1] - band[0] + 1
