#!/usr/bin/env python3
"""One person plays xo-net against the computer opponent, xo-bot: two whole games, one in each
role of the window.

Usage: window_vs_bot.py PATH-TO-XO-NET PATH-TO-XO-BOT

1. The bot serves a 10-cell board, three in a row, the bot on crosses and the person to move
   first; xo-net connects to it as a client. The person wins by the oldest plan there is: an
   open two, whose two ends no single reply can cover.
2. xo-net serves, with every game setting away from its default (noughts, the client first,
   four in a row, a 20-cell board), and the bot connects. The person plays far from the bot's
   marks and never two of their own side by side, so the bot's unopposed run of four wins.

The window is driven only through pointer and keyboard input on its own X server, as a person
plays, and observed only through what the screen shows. The bot is observed through the lines
it prints: each move it makes, each move it is told of, and the result. The two must tell one
story: every mark on the screen is a move in the bot's lines, every click reaches the bot as
the cell that was clicked, and the message box shows the result that the bot announces.

The X server, the X tools and the reading of boards from screenshots are those of
xsession.py.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # the import below must leave no cache in the source tree
import xsession  # noqa: E402
from xsession import CELL_PITCH, Failure, poll  # noqa: E402

BOT_WAIT = 30.0  # for the bot's next line: its thinking time, and a sanitized build's slowness

CROSS, NOUGHT = "X", "0"  # as read_board reports the two marks
DIRECTIONS = ((1, 0), (0, 1), (1, 1), (1, -1))

BOT_NAME = "Компьютер"  # the name the bot gives itself when serving, unless told another
# The client's name field as it opens: Windows-1251 text on the wire. It is left as it is, since
# xdotool types a letter that the keyboard map lacks by binding it to a spare key for a moment,
# and a program that reads the map after the moment has passed loses the letter.
CLIENT_NAME = "Клиент"
JOINING_BOT_NAME = "Робот"  # the name the joining bot sends to the serving window
CAPTION = "С вами играет {}"

# The server panel's drop-down lists, relative to the panel, and the number of items in each.
LIST_WIDTH = 145
PIECE_LIST = ((40, 64), 2)  # "Крестики [ X ]", "Нолики [ 0 ]"
FIRST_MOVE_LIST = ((40, 112), 2)  # "Ваш", "Клиента"
RUN_LIST = ((40, 160), 8)  # "3" to "10"
SIZE_LIST = ((40, 208), 4)  # "10 / 10" to "25 / 25"

MAX_BOT_MOVES = 40  # an unopposed run of four is long finished by then


class Board:
    """The board as the person knows it: each click of theirs and each move the bot printed."""

    def __init__(self, cells, run):
        self.cells = cells
        self.run = run
        self.marks = {}

    def on_board(self, cell):
        return 0 <= cell[0] < self.cells and 0 <= cell[1] < self.cells

    def empty(self, cell):
        return self.on_board(cell) and cell not in self.marks

    def full(self):
        return len(self.marks) == self.cells * self.cells

    def winner(self):
        """The mark that has run marks in a line, or None."""
        for (x, y), mark in self.marks.items():
            for dx, dy in DIRECTIONS:
                if all(self.marks.get((x + i * dx, y + i * dy)) == mark for i in range(self.run)):
                    return mark
        return None

    def text(self):
        return xsession.board_text(self.marks, self.cells)


def open_two(board, mark):
    """Three in a row against any replies, when three win and this mark moves first: the
    centre, then a neighbour whose line is free on both sides, then whichever end is left."""
    own = [cell for cell, m in board.marks.items() if m == mark]
    if not own:
        return (board.cells // 2 - 1, board.cells // 2 - 1)
    if len(own) == 1:
        (x, y), = own
        for dx, dy in DIRECTIONS + tuple((-dx, -dy) for dx, dy in DIRECTIONS):
            if all(board.empty((x + i * dx, y + i * dy)) for i in (-1, 1, 2)):
                return (x + dx, y + dy)
        raise Failure(f"no open two is left beside the first mark at {(x, y)} on\n{board.text()}")
    if len(own) == 2:
        (ax, ay), (bx, by) = sorted(own)
        dx, dy = bx - ax, by - ay
        for end in ((ax - dx, ay - dy), (bx + dx, by + dy)):
            if board.empty(end):
                return end
        raise Failure(f"both ends of the open two are taken, which one reply cannot do; board\n"
                      f"{board.text()}")
    raise Failure(f"the open two should have won with the third mark; board\n{board.text()}")


def own_text_width(image, geometry):
    """Width in pixels of the text of a message box, once the box shows a painting of its own.

    Qt's X windows have no background of their own: until a box has painted, and where a box
    above it has just closed, its place still shows what was there before, the bare root
    (black) or the text of the wider box that closed. Either reaches the side edges of the box,
    which its own text, centred between margins, never does."""
    band = xsession.message_text_band(image, geometry)
    if band is None or band[0] == 0 or band[1] == geometry[2] - 1:
        return None
    return band[1] - band[0] + 1


def out_of_the_way(board, mark):
    """A cell that threatens nothing and blocks nothing: both coordinates even, so that no two
    of the person's marks ever touch, and as far from the other side's marks as the board
    allows."""
    theirs = [cell for cell, m in board.marks.items() if m != mark]
    free = [(x, y) for y in range(0, board.cells, 2) for x in range(0, board.cells, 2)
            if board.empty((x, y))]
    if not free:
        raise Failure(f"no out-of-the-way cell is left on\n{board.text()}")

    def distance(cell):
        return min((max(abs(cell[0] - x), abs(cell[1] - y)) for x, y in theirs), default=0)

    return max(free, key=distance)


class Bot:
    """A running xo-bot and the lines it has printed, taken one by one in their order."""

    def __init__(self, binary, args, logs_dir):
        self.args = args
        self.lines = []
        self.taken = 0
        self.done = False
        self.lock = threading.Lock()
        self.log_path = os.path.join(logs_dir, "bot-stderr.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([binary, *args], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=log)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
        with self.lock:
            self.done = True

    def status(self):
        return xsession.process_status(self.process)

    def running(self):
        return self.process.poll() is None

    def next_line(self, what, timeout=BOT_WAIT):
        def probe():
            with self.lock:
                if self.taken < len(self.lines):
                    self.taken += 1
                    return self.lines[self.taken - 1], None
                ended = self.done
            if ended:
                raise Failure(f"the bot ended ({self.status()}) where it should have printed {what}")
            return None, f"no further line; the bot {self.status()}"

        return poll(f"the bot to print {what}", probe, timeout)

    def expect(self, line, what, timeout=BOT_WAIT):
        seen = self.next_line(f'"{line}" ({what})', timeout)
        if seen != line:
            raise Failure(f'the bot printed "{seen}" where "{line}" was due ({what})')

    def await_exit(self, what):
        code = poll(what, lambda: (self.process.poll(), f"the bot {self.status()}"), BOT_WAIT)
        self.reader.join(xsession.WAIT)
        with self.lock:
            extra = self.lines[self.taken:]
        if extra:
            raise Failure(f"the bot printed more after its result: {extra}")
        return code

    def report(self):
        with self.lock:
            lines = list(self.lines)
        text = "\n".join("    " + line for line in lines) or "    (nothing)"
        with open(self.log_path, "rb") as f:
            errors = f.read().decode(errors="replace").strip()
        report = f"  the bot ({' '.join(self.args)}) {self.status()}; its lines:\n{text}"
        if errors:
            report += "\n  its error output:\n" + "\n".join("    " + line for line in errors.splitlines())
        return report

    def stop(self):
        if self.running():
            self.process.kill()
        self.process.wait()


class Person:
    """The one player, at the one screen."""

    def __init__(self, xo_net, xo_bot):
        self.xo_net = xo_net
        self.xo_bot = xo_bot
        self.work_dir = tempfile.mkdtemp(prefix="xo-net-bot-e2e-")
        self.runtime_dir = os.path.join(self.work_dir, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.xserver = None
        self.screen = None
        self.copies = []
        self.bots = []
        self.games = 0

    def run(self):
        self.xserver = xsession.XServer("A")
        self.xserver.start()
        self.screen = xsession.Screen("A", self.xserver, self.work_dir)
        won_width = self.play_as_client()
        self.play_as_server(won_width)

    # The parts of a game that are the same in both roles.

    def start_copy(self):
        self.games += 1
        copy = xsession.Copy(f"xo-net-{self.games}", self.xo_net, self.screen, self.work_dir, self.runtime_dir)
        self.copies.append(copy)
        setup = self.screen.await_window("the setup window", (xsession.SETUP_TITLE,))
        return copy, setup

    def start_bot(self, *args):
        bot = Bot(self.xo_bot, [str(arg) for arg in args], self.work_dir)
        self.bots.append(bot)
        return bot

    def type_into(self, setup, point, text):
        self.screen.click(setup, *point)
        self.screen.keys(setup, "ctrl+a")
        self.screen.type(setup, text)

    def await_game_window(self, what, caption, place, board):
        s = self.screen
        game = s.await_window(what, (caption,))
        pixels = board.cells * CELL_PITCH + 1
        x, y, w, h = s.geometry(game)
        if (x, y) != place or (w, h) != (pixels, pixels):
            raise Failure(f"{what} is {w}x{h} at {x},{y}; expected {pixels}x{pixels} at "
                          f"{place[0]},{place[1]}, the field of a {board.cells}-cell board")
        titles = [title for _, title in s.windows()]
        if xsession.SETUP_TITLE in titles or xsession.WAITING_TITLE in titles:
            raise Failure(f"the setup window is still shown beside {what}; {s.describe()}")
        return game

    def await_board(self, place, board, what, reply=None):
        """Waits for the screen to show exactly the marks that the person knows of; with reply,
        a mark, also those and one more of that mark, the bot's answer, which may come faster
        than a screenshot."""
        def probe():
            shown = xsession.read_board(self.screen.shot("board"), place, board.cells)
            extra = {cell: mark for cell, mark in shown.items() if cell not in board.marks}
            known = {cell: mark for cell, mark in shown.items() if cell in board.marks}
            answered = reply and len(extra) == 1 and list(extra.values()) == [reply]
            matches = known == board.marks and (not extra or answered)
            return (True if matches else None), \
                f"the board\n{xsession.board_text(shown, board.cells)}\n  where the moves give\n{board.text()}"

        poll(f"{what} to show on the screen", probe)

    def play(self, game, place, board, bot, person_mark, person_first, plan, name_line=None):
        """Plays until the board holds a run; returns the winning mark.

        name_line is the line in which a serving bot names the client. No byte on the wire ends
        a name, so the bot may print it as late as the client's first move, and no later."""
        bot_mark = CROSS if person_mark == NOUGHT else NOUGHT
        person_turn = person_first
        bot_moves = 0
        while board.winner() is None:
            if board.full():
                raise Failure(f"the board filled with no run on it:\n{board.text()}")
            if person_turn:
                x, y = plan(board, person_mark)
                self.screen.click(game, x * CELL_PITCH + CELL_PITCH // 2, y * CELL_PITCH + CELL_PITCH // 2)
                board.marks[(x, y)] = person_mark
                self.await_board(place, board, f"the person's {person_mark} at {(x, y)}", bot_mark)
                peer = f"peer {x} {y}"
                line = bot.next_line(f'"{peer}" (the person\'s click on column {x}, row {y})')
                if name_line and line == name_line:
                    name_line = None
                    line = bot.next_line(f'"{peer}" (the person\'s click on column {x}, row {y})')
                if line != peer or name_line:
                    due = f'"{name_line}" and then "{peer}"' if name_line else f'"{peer}"'
                    raise Failure(f'the bot printed "{line}" where {due} was due '
                                  f"(the person's click on column {x}, row {y})")
            else:
                bot_moves += 1
                if bot_moves > MAX_BOT_MOVES:
                    raise Failure(f"no run after {MAX_BOT_MOVES} moves of the bot; board\n{board.text()}")
                line = bot.next_line("its next move")
                words = line.split()
                if len(words) != 3 or words[0] != "move" or not all(w.isdigit() for w in words[1:]):
                    raise Failure(f'the bot printed "{line}" where its move "move X Y" was due')
                cell = (int(words[1]), int(words[2]))
                if not board.empty(cell):
                    raise Failure(f"the bot moved to {cell}, which is not an empty cell of\n{board.text()}")
                board.marks[cell] = bot_mark
                self.await_board(place, board, f"the bot's {bot_mark} at {cell}")
            person_turn = not person_turn
        return board.winner()

    def await_text_width(self, box, what):
        """Waits for a shown message box to paint its text; returns the text's width."""
        s = self.screen

        def painted():
            geometry = s.geometry(box)
            width = own_text_width(s.shot("message"), geometry)
            return width, (f"box {geometry[2]}x{geometry[3]}+{geometry[0]}+{geometry[1]} "
                           f"not yet showing a text of its own")

        return poll(f"the text of {what}", painted)

    def await_boxes(self, count, what):
        """Waits for count message boxes to be shown; returns their ids, topmost first."""
        s = self.screen

        def shown():
            boxes = [wid for wid, title in s.windows() if title == xsession.MESSAGE_TITLE]
            return (boxes if len(boxes) == count else None), s.describe()

        return poll(what, shown)

    def check_final_board(self, place, board, who):
        shown = xsession.read_board(self.screen.shot("final-board"), place, board.cells)
        if shown != board.marks:
            raise Failure(f"{who}'s board under its result message is\n"
                          f"{xsession.board_text(shown, board.cells)}\n  but the moves played give\n{board.text()}")

    def close_box(self, box, what):
        s = self.screen
        s.keys(box, "Return")
        poll(f"{what} to close", lambda: (True if box not in [w for w, _ in s.windows()] else None, s.describe()))

    # The two games.

    def play_as_client(self):
        """The bot serves, the window joins it; the person wins. Returns the width of the text of
        "Ты выиграл !!!"."""
        s = self.screen
        board = Board(cells=10, run=3)
        port = xsession.free_loopback_port()
        bot = self.start_bot("--serve", port, "--size", board.cells, "--run", board.run,
                             "--bot-plays", "x", "--first", "you", "--level", 5, "--think-ms", 200,
                             "--seed", 7)

        def listening():
            ports = xsession.listening_ports(bot.process.pid)
            return (True if port in ports else None), \
                f"listening on {sorted(ports) or 'no port'}; the bot {bot.status()}"

        poll(f"the bot to listen on port {port}", listening, BOT_WAIT)

        copy, setup = self.start_copy()
        height = s.geometry(setup)[3]
        if height != xsession.SETUP_HEIGHT_CLIENT:
            raise Failure(f"the setup window opened {height} high, not {xsession.SETUP_HEIGHT_CLIENT} "
                          f"as in the client role")
        panel_top = height - xsession.CLIENT_PANEL_HEIGHT
        s.click(setup, xsession.CLIENT_HOST_POINT[0], panel_top + xsession.CLIENT_HOST_POINT[1])
        s.type(setup, "127.0.0.1")
        self.type_into(setup, (xsession.CLIENT_PORT_POINT[0], panel_top + xsession.CLIENT_PORT_POINT[1]), str(port))
        s.keys(setup, "Return")

        bot.expect(f"game size {board.cells} run {board.run} bot x first you", "the settings it served")
        game = self.await_game_window("the client's game window", CAPTION.format(BOT_NAME),
                                      xsession.CLIENT_GAME_PLACE, board)

        winner = self.play(game, xsession.CLIENT_GAME_PLACE, board, bot, NOUGHT, True, open_two,
                           name_line=f"name {CLIENT_NAME}")
        if winner != NOUGHT:
            raise Failure(f"the bot's crosses won against the open two:\n{board.text()}")
        bot.expect("result loss", "the person's three noughts in a row")

        box, = self.await_boxes(1, "the client's result message")
        won_width = self.await_text_width(box, "the client's result message")
        self.check_final_board(xsession.CLIENT_GAME_PLACE, board, "the client")
        if not (copy.running() and bot.running()):
            raise Failure(f"a side ended before the result was acknowledged: the window {copy.status()}, "
                          f"the serving bot {bot.status()}")
        s.keys(box, "Return")
        code = copy.await_exit("the client copy to end after its result was acknowledged")
        if code != 0:
            raise Failure(f"the client copy {copy.status()}, not with status 0")
        code = bot.await_exit("the serving bot to end once the client had closed")
        if code != 0:
            raise Failure(f"the serving bot {bot.status()}, not with status 0")
        return won_width

    def play_as_server(self, won_width):
        """The window serves with its settings away from every default, the bot joins; the bot
        wins."""
        s = self.screen
        board = Board(cells=20, run=4)
        copy, setup = self.start_copy()
        s.click(setup, *xsession.ROLE_SERVER_POINT)

        def grown():
            height = s.geometry(setup)[3]
            return (height if height == xsession.SETUP_HEIGHT_SERVER else None), f"window height {height}"

        height = poll(f"the setup window to grow to {xsession.SETUP_HEIGHT_SERVER} in the server role", grown)
        panel_top = height - xsession.SERVER_PANEL_HEIGHT
        self.choose(setup, panel_top, PIECE_LIST, 1, "Нолики [ 0 ]")
        self.choose(setup, panel_top, FIRST_MOVE_LIST, 1, "Клиента")
        self.choose(setup, panel_top, RUN_LIST, board.run - 3, str(board.run))
        self.choose(setup, panel_top, SIZE_LIST, (board.cells - 10) // 5, f"{board.cells} / {board.cells}")
        port = xsession.free_loopback_port()
        self.type_into(setup, (xsession.SERVER_PORT_POINT[0], panel_top + xsession.SERVER_PORT_POINT[1]), str(port))
        s.keys(setup, "Return")

        def listening():
            ports = xsession.listening_ports(copy.process.pid)
            return (True if port in ports else None), \
                f"listening on {sorted(ports) or 'no port'}; the server copy {copy.status()}; {s.describe()}"

        poll(f"the server copy to listen on port {port}", listening)

        bot = self.start_bot("--connect", "127.0.0.1", port, "--name", JOINING_BOT_NAME, "--level", 5,
                             "--think-ms", 200, "--seed", 11)
        # The window plays noughts and lets the client begin: the bot has crosses and the first move.
        bot.expect(f"game size {board.cells} run {board.run} bot x first bot",
                   "the settings chosen in the server's setup window")
        game = self.await_game_window("the server's game window", CAPTION.format(JOINING_BOT_NAME),
                                      xsession.SERVER_GAME_PLACE, board)

        winner = self.play(game, xsession.SERVER_GAME_PLACE, board, bot, NOUGHT, False, out_of_the_way)
        if winner != CROSS:
            raise Failure(f"the person's scattered noughts made a run:\n{board.text()}")
        bot.expect("result win", "its own crosses in a row")

        # The bot closes the connection as soon as it has announced its result, so the window's
        # disconnection message soon comes up over its result message, and hides it.
        code = bot.await_exit("the joining bot to end after its result")
        if code != 0:
            raise Failure(f"the joining bot {bot.status()}, not with status 0")
        gone_box, lost_box = self.await_boxes(2, "the server's result message and, over it, its "
                                                 "disconnection message")
        self.check_final_board(xsession.SERVER_GAME_PLACE, board, "the server")
        gone_width = self.await_text_width(gone_box, "the server's disconnection message")
        self.close_box(gone_box, "the disconnection message")
        if not copy.running():
            raise Failure(f"the server copy ended with its result message still unacknowledged: "
                          f"it {copy.status()}")
        lost_width = self.await_text_width(lost_box, "the server's result message")
        # No text can be read back from an X window, but one screen draws both games with the
        # same fonts, and in any of them "Ты выиграл !!!" is narrower than "Ты проиграл !!!",
        # which is narrower than "Клиент отключился от игры.".
        if not won_width < lost_width < gone_width:
            raise Failure(f"the server's messages do not read as a loss and then the client's leaving: "
                          f"the text of the lower one is {lost_width} px wide and that of the upper one "
                          f"{gone_width} px, where the client's win took {won_width} px")
        s.keys(lost_box, "Return")
        code = copy.await_exit("the server copy to end after both its messages were acknowledged")
        if code != 0:
            raise Failure(f"the server copy {copy.status()}, not with status 0")

    def choose(self, setup, panel_top, control, index, item):
        """Opens a drop-down list of the server panel with a click and clicks one of its items."""
        s = self.screen
        (left, top), count = control
        s.click(setup, left + 50, panel_top + top + 10)

        def opened():
            for wid, _ in s.windows():
                if wid != setup and s.geometry(wid)[2] == LIST_WIDTH:
                    return wid, None
            return None, s.describe()

        popup = poll(f'the list that holds "{item}" to open', opened)
        height = s.geometry(popup)[3]
        s.click(popup, LIST_WIDTH // 3, int((index + 0.5) * height / count))
        poll(f'the list to close once "{item}" was clicked',
             lambda: (True if popup not in [w for w, _ in s.windows()] else None, s.describe()))

    def report_state(self):
        if self.screen:
            try:
                print(f"  {self.screen.describe()}", file=sys.stderr)
                self.screen.shot("at-failure")
            except Failure as error:
                print(f"  the screen could not be read: {error}", file=sys.stderr)
        for copy in self.copies:
            print(f"  the {copy.label} copy {copy.status()}", file=sys.stderr)
            text = copy.log().strip()
            if text:
                print("  its output:\n" + "\n".join("    " + line for line in text.splitlines()),
                      file=sys.stderr)
        for bot in self.bots:
            print(bot.report(), file=sys.stderr)
        print(f"  screenshots (PPM) and logs kept in {self.work_dir}", file=sys.stderr)

    def stop(self):
        for copy in self.copies:
            copy.stop()
        for bot in self.bots:
            bot.stop()
        if self.xserver:
            self.xserver.stop()


def main():
    parser = argparse.ArgumentParser(description="A person plays xo-net against xo-bot in both roles.")
    parser.add_argument("xo_net", metavar="PATH-TO-XO-NET")
    parser.add_argument("xo_bot", metavar="PATH-TO-XO-BOT")
    args = parser.parse_args()
    binaries = [os.path.abspath(path) for path in (args.xo_net, args.xo_bot)]
    for binary in binaries:
        if not os.access(binary, os.X_OK):
            print(f"FAIL: {binary} is not an executable program", file=sys.stderr)
            return 1
    missing = [tool for tool in ("Xvfb", "xdotool", "xwininfo", "import") if not shutil.which(tool)]
    if missing:
        print(f"FAIL: the game against the bot needs {', '.join(missing)}, not found on PATH "
              f"(packages xvfb, xdotool, x11-utils, imagemagick; `make test` installs them)",
              file=sys.stderr)
        return 1

    person = Person(*binaries)
    try:
        person.run()
    except Failure as error:
        print(f"FAIL: {error}", file=sys.stderr)
        person.report_state()
        return 1
    finally:
        person.stop()
    shutil.rmtree(person.work_dir, ignore_errors=True)
    print("PASS: the window joined the serving bot and won with an open two; then it served "
          "noughts, the client first, four in a row on 20 cells, and lost to the joining bot; "
          "every click and mark agreed with the bot's lines, and all ended with status 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
