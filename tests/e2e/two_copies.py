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

The X servers, the X tools and the reading of the screens are those of xsession.py.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the import below must leave no cache in the source tree
from xsession import (  # noqa: E402
    BOARD_PIXELS,
    CELL_PITCH,
    CLIENT_GAME_PLACE,
    CLIENT_HOST_POINT,
    CLIENT_PANEL_HEIGHT,
    CLIENT_PORT_POINT,
    Copy,
    Failure,
    MESSAGE_TITLE,
    ROLE_SERVER_POINT,
    SERVER_GAME_PLACE,
    SERVER_PANEL_HEIGHT,
    SERVER_PORT_POINT,
    SETUP_HEIGHT_CLIENT,
    SETUP_HEIGHT_SERVER,
    SETUP_TITLE,
    Screen,
    WAITING_TITLE,
    XServer,
    board_text,
    free_loopback_port,
    listening_ports,
    message_text_width,
    poll,
    read_board,
)

# The game windows' captions with the names the setup window opens with.
SERVER_GAME_TITLES = ("Form2", "С вами играет Клиент")
CLIENT_GAME_TITLE = "С вами играет Сервер"

CROSSES = [(0, 0), (0, 1), (0, 2), (0, 3), (0, 4)]
NOUGHTS = [(1, 0), (1, 1), (1, 2), (1, 3)]
DEMO_PORT = 5000
MID_GAME_MOVES = 5  # the demonstration's mid-game pictures: after three crosses and two noughts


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
