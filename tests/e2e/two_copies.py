#!/usr/bin/env python3
"""One whole game between two copies of xo-net, each on an X server of its own.

Usage: two_copies.py [--screenshots DIR] PATH-TO-XO-NET

With --screenshots the same game is also a demonstration: at the moments a newcomer would want
to see (the setup window in both roles, the wait for a client, both boards mid-game, the
results), the windows on each screen are saved as PNG pictures in DIR. The checks stay the same.

Display A is the server player's computer, display B the client player's. Both copies are
driven only through pointer and keyboard input on their screens, as two people would play,
and observed only through what the screens show: which windows are up, their titles, their
geometry and their pixels. The two copies meet over 127.0.0.1.

Neither X server runs a window manager: every top-level window is a direct child of the
root window, its client area is its whole extent, and the program's own placement holds.
"""

import argparse
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

WAIT = 10.0  # no single awaited change of the screens may take longer
TOOL_TIMEOUT = 10.0

SETUP_TITLE = 'Сетевая игра "крестики-нолики"'
WAITING_TITLE = "Ожидание подключения..."
SERVER_GAME_TITLES = ("Form2", "С вами играет Клиент")
CLIENT_GAME_TITLE = "С вами играет Сервер"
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

CROSSES = [(0, 0), (0, 1), (0, 2), (0, 3), (0, 4)]
NOUGHTS = [(1, 0), (1, 1), (1, 2), (1, 3)]
DEMO_PORT = 5000
MID_GAME_MOVES = 5  # the demonstration's mid-game pictures: after three crosses and two noughts


class Failure(Exception):
    pass


class Album:
    """Where the demonstration's pictures go; with no folder given, nowhere."""

    # With no window manager nothing tells when typed text has been painted: a picture taken
    # right after typing waits this long first. Only the pictures wait; no check does.
    SETTLE = 0.5

    def __init__(self, folder):
        self.folder = folder
        self.saved = []
        if folder:
            os.makedirs(folder, exist_ok=True)

    def take(self, screen, name, settle=False):
        if not self.folder:
            return
        if settle:
            time.sleep(self.SETTLE)
        path = os.path.join(self.folder, f"{name}.png")
        screen.save_windows(path)
        self.saved.append(path)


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
        self.display = server.display
        self.shots_dir = shots_dir
        self.shot_names = {}
        self.env = dict(os.environ, DISPLAY=self.display)

    def run(self, *args, check=True):
        try:
            done = subprocess.run(args, env=self.env, capture_output=True, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"screen {self.label}: {' '.join(args)} did not return within {TOOL_TIMEOUT:g} s")
        if check and done.returncode != 0:
            raise Failure(f"screen {self.label}: {' '.join(args)} failed with status {done.returncode}: "
                          f"{done.stderr.decode(errors='replace').strip()}")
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


class Copy:
    """One running copy of the program."""

    def __init__(self, label, binary, screen, logs_dir, runtime_dir):
        self.label = label
        env = dict(os.environ, DISPLAY=screen.display, QT_SCALE_FACTOR="1", XDG_RUNTIME_DIR=runtime_dir)
        for name in ("QT_QPA_PLATFORM", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"):
            env.pop(name, None)
        self.log_path = os.path.join(logs_dir, f"{label}.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT)

    def running(self):
        return self.process.poll() is None

    def status(self):
        code = self.process.poll()
        if code is None:
            return "running"
        if code < 0:
            return f"killed by signal {-code}"
        return f"exited with status {code}"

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
    """A port that nothing on loopback holds: preferred when it is free, else any."""
    for port in (preferred, 0) if preferred else (0,):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return s.getsockname()[1]
    raise Failure("no free TCP port on 127.0.0.1")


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


class Game:
    def __init__(self, binary, album):
        self.binary = binary
        self.album = album
        self.work_dir = tempfile.mkdtemp(prefix="xo-net-e2e-")
        self.runtime_dir = os.path.join(self.work_dir, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.xservers = []
        self.copies = []
        self.screens = []

    def run(self):
        xa, xb = XServer("A"), XServer("B")
        self.xservers = [xa, xb]
        xa.start()
        xb.start()
        a = Screen("A", xa, self.work_dir)
        b = Screen("B", xb, self.work_dir)
        self.screens = [a, b]
        server = Copy("server", self.binary, a, self.work_dir, self.runtime_dir)
        self.copies.append(server)
        client = Copy("client", self.binary, b, self.work_dir, self.runtime_dir)
        self.copies.append(client)

        setup_a = a.await_window("the setup window", (SETUP_TITLE,))
        setup_b = b.await_window("the setup window", (SETUP_TITLE,))
        for screen, wid in ((a, setup_a), (b, setup_b)):
            height = screen.geometry(wid)[3]
            if height != SETUP_HEIGHT_CLIENT:
                raise Failure(f"screen {screen.label}: the setup window opened {height} high, "
                              f"not {SETUP_HEIGHT_CLIENT} as in the client role")

        port = self.start_server(a, setup_a, server)
        self.start_client(b, setup_b, port)
        server_game, client_game = self.await_game_windows(a, b)
        self.play(a, server_game, b, client_game)
        self.finish(a, server_game, server, b, client)

    def start_server(self, a, setup, server):
        a.click(setup, *ROLE_SERVER_POINT)

        def grown():
            height = a.geometry(setup)[3]
            return (height if height == SETUP_HEIGHT_SERVER else None), f"window height {height}"

        height = poll(f"the setup window to grow to {SETUP_HEIGHT_SERVER} in the server role", grown)
        panel_top = height - SERVER_PANEL_HEIGHT
        # The pictures show the port that the README suggests, when it is free.
        port = free_loopback_port(DEMO_PORT if self.album.folder else 0)
        a.click(setup, SERVER_PORT_POINT[0], panel_top + SERVER_PORT_POINT[1])
        a.keys(setup, "ctrl+a")
        a.type(setup, str(port))
        self.album.take(a, "setup-server", settle=True)
        a.keys(setup, "Return")

        def waiting():
            title = a.title(setup)
            return (True if title == WAITING_TITLE else None), f'title "{title}"; {a.describe()}'

        poll(f'the setup window\'s title "{WAITING_TITLE}" after OK', waiting)
        self.album.take(a, "waiting", settle=True)

        def listening():
            ports = listening_ports(server.process.pid)
            seen = f"listening on {sorted(ports) or 'no port'}; the server copy {server.status()}"
            return (True if port in ports else None), seen

        poll(f"the server copy to listen on port {port}", listening)
        return port

    def start_client(self, b, setup, port):
        panel_top = b.geometry(setup)[3] - CLIENT_PANEL_HEIGHT
        b.click(setup, CLIENT_HOST_POINT[0], panel_top + CLIENT_HOST_POINT[1])
        b.type(setup, "127.0.0.1")
        b.click(setup, CLIENT_PORT_POINT[0], panel_top + CLIENT_PORT_POINT[1])
        b.keys(setup, "ctrl+a")
        b.type(setup, str(port))
        self.album.take(b, "setup-client", settle=True)
        b.keys(setup, "Return")

    def await_game_windows(self, a, b):
        server_game = a.await_window("the server's game window", SERVER_GAME_TITLES)
        client_game = b.await_window("the client's game window", (CLIENT_GAME_TITLE,))

        def named():
            title = a.title(server_game)
            return (True if title == SERVER_GAME_TITLES[1] else None), f'caption "{title}"'

        poll(f'the server\'s game window caption "{SERVER_GAME_TITLES[1]}"', named)

        for screen, wid, place, who in ((a, server_game, SERVER_GAME_PLACE, "server"),
                                        (b, client_game, CLIENT_GAME_PLACE, "client")):
            x, y, w, h = screen.geometry(wid)
            if (x, y) != place or (w, h) != (BOARD_PIXELS, BOARD_PIXELS):
                raise Failure(f"the {who}'s game window is {w}x{h} at {x},{y}; expected "
                              f"{BOARD_PIXELS}x{BOARD_PIXELS} at {place[0]},{place[1]}")
            titles = [title for _, title in screen.windows()]
            if SETUP_TITLE in titles or WAITING_TITLE in titles:
                raise Failure(f"the {who}'s setup window is still shown beside its game window; "
                              f"{screen.describe()}")
        return server_game, client_game

    def await_mark(self, screen, game, place, cell, mark, mover):
        def probe():
            image = screen.shot(f"{mover}-{mark}-{cell[0]}-{cell[1]}")
            marks = read_board(image, place)
            return (True if marks.get(cell) == mark else None), "board\n" + board_text(marks)

        poll(f"the {mover}'s {mark} at {cell} to show on screen {screen.label}", probe)

    def play(self, a, server_game, b, client_game):
        moves = []
        for i, cross in enumerate(CROSSES):
            moves.append(("server", cross))
            if i < len(NOUGHTS):
                moves.append(("client", NOUGHTS[i]))
        for number, (mover, (x, y)) in enumerate(moves, 1):
            if mover == "server":
                a.click(server_game, x * CELL_PITCH + 8, y * CELL_PITCH + 8)
                self.await_mark(b, client_game, CLIENT_GAME_PLACE, (x, y), "X", mover)
            else:
                b.click(client_game, x * CELL_PITCH + 8, y * CELL_PITCH + 8)
                self.await_mark(a, server_game, SERVER_GAME_PLACE, (x, y), "0", mover)
            if number == MID_GAME_MOVES:
                # The mover's own board showed the mark before it was sent.
                self.album.take(a, "game-server")
                self.album.take(b, "game-client")

    def await_message(self, screen, what, label, exclude=()):
        """Waits for a message box and for its text to show; returns its id and text width."""
        wid = screen.await_window(what, (MESSAGE_TITLE,), exclude)

        def painted():
            geometry = screen.geometry(wid)
            width = message_text_width(screen.shot(label), geometry)
            return width, f"box {geometry[2]}x{geometry[3]}+{geometry[0]}+{geometry[1]} with no text yet"

        width = poll(f"the text of {what} on screen {screen.label}", painted)
        return wid, width

    def finish(self, a, server_game, server, b, client):
        win_box, win_width = self.await_message(a, "the server's result message", "result-message")
        lose_box, lose_width = self.await_message(b, "the client's result message", "result-message")
        self.album.take(a, "result-server")
        self.album.take(b, "result-client")
        # No text can be read back from an X window, and glyphs differ between fonts; but
        # both screens draw with the same fonts, and "Ты проиграл !!!" is wider than
        # "Ты выиграл !!!" in any of them.
        if not lose_width > win_width:
            raise Failure(f"the result messages do not read as a server win: the server's text is "
                          f"{win_width} px wide and the client's {lose_width} px, where the client's "
                          f'"Ты проиграл !!!" is the wider of the two')

        expected = {cell: "X" for cell in CROSSES}
        expected.update({cell: "0" for cell in NOUGHTS})
        boards = {}
        for screen, place, who in ((a, SERVER_GAME_PLACE, "server"), (b, CLIENT_GAME_PLACE, "client")):
            boards[who] = read_board(screen.shot(f"{who}-final-board"), place)
        for who, marks in boards.items():
            if marks != expected:
                raise Failure(f"the {who}'s board at the end is\n{board_text(marks)}\n"
                              f"  but the moves played give\n{board_text(expected)}")

        if not (server.running() and client.running()):
            raise Failure(f"a copy ended before its result was acknowledged: "
                          f"server {server.status()}, client {client.status()}")

        b.keys(lose_box, "Return")
        code = client.await_exit("the client copy to end after its result was acknowledged")
        if not server.running():
            raise Failure(f"the server copy ended together with the client, before its own "
                          f"messages were acknowledged: it {server.status()}")
        if code != 0:
            raise Failure(f"the client copy {client.status()}, not with status 0")

        gone_box, gone_width = self.await_message(a, "the server's disconnection message",
                                                     "disconnection-message", exclude=(win_box,))
        self.album.take(a, "client-left")
        if not gone_width > lose_width:
            raise Failure(f'the server\'s second message is {gone_width} px wide, no wider than '
                          f'"Ты проиграл !!!" ({lose_width} px): it does not read as '
                          f'"Клиент отключился от игры."')
        order = [wid for wid, _ in a.windows()]
        if win_box not in order or order.index(gone_box) > order.index(win_box):
            raise Failure(f"the disconnection message is not on top of the result message; "
                          f"{a.describe()}")

        a.keys(gone_box, "Return")

        def box_closed():
            shown = [wid for wid, _ in a.windows()]
            return (True if gone_box not in shown else None), a.describe()

        poll("the disconnection message to close", box_closed)
        if not server.running():
            raise Failure(f"the server copy ended with its result message still unacknowledged: "
                          f"it {server.status()}")
        if win_box not in [wid for wid, _ in a.windows()]:
            raise Failure(f"the server's result message closed by itself with the disconnection "
                          f"message; {a.describe()}")

        a.keys(win_box, "Return")
        code = server.await_exit("the server copy to end after both its messages were acknowledged")
        if code != 0:
            raise Failure(f"the server copy {server.status()}, not with status 0")

    def report_state(self):
        for screen in self.screens:
            try:
                print(f"  {screen.describe()}", file=sys.stderr)
                screen.shot("at-failure")
            except Failure as error:
                print(f"  screen {screen.label}: could not be read: {error}", file=sys.stderr)
        for copy in self.copies:
            print(f"  the {copy.label} copy {copy.status()}", file=sys.stderr)
            text = copy.log().strip()
            if text:
                print(f"  its output:\n" + "\n".join("    " + line for line in text.splitlines()),
                      file=sys.stderr)
        print(f"  screenshots (PPM) and logs kept in {self.work_dir}", file=sys.stderr)

    def stop(self):
        for copy in self.copies:
            copy.stop()
        for xserver in self.xservers:
            xserver.stop()


def main():
    parser = argparse.ArgumentParser(description="One whole game between two copies of xo-net.")
    parser.add_argument("--screenshots", metavar="DIR",
                        help="also save PNG pictures of the windows at the game's main moments in DIR")
    parser.add_argument("binary", metavar="PATH-TO-XO-NET")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        print(f"FAIL: {binary} is not an executable program", file=sys.stderr)
        return 1
    missing = [tool for tool in ("Xvfb", "xdotool", "xwininfo", "import") if not shutil.which(tool)]
    if missing:
        print(f"FAIL: the end-to-end game needs {', '.join(missing)}, not found on PATH "
              f"(packages xvfb, xdotool, x11-utils, imagemagick; `make test` installs them)",
              file=sys.stderr)
        return 1

    album = Album(args.screenshots)
    game = Game(binary, album)
    try:
        game.run()
    except Failure as error:
        print(f"FAIL: {error}", file=sys.stderr)
        game.report_state()
        return 1
    finally:
        game.stop()
    shutil.rmtree(game.work_dir, ignore_errors=True)
    print("PASS: a whole game between two copies: five crosses in a column won for the server; "
          "the client ended first, then the server, both with status 0")
    for path in album.saved:
        print(f"  picture: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
