#!/usr/bin/env python3
"""xo-bot on the wire of 127.0.0.1: whole games of one bot against another, and raw peers that
check the bytes the bot sends and send it what no copy of xo-net would.

Run as: test_program.py path/to/xo-bot
"""
import os
import queue
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

from loopback import free_port, listening

BOT = None
# How long one step may take before the test gives up on a hung bot. A guard, not a measure.
PATIENCE = 120
RECORD_SIZE = 35
NAME_CAPACITY = 30
DEFAULT_NAME = "Компьютер"


class Bot:
    """One xo-bot process; its stdout lines arrive on a queue as the bot writes them."""

    def __init__(self, *arguments, timeout_ms=None):
        environment = dict(os.environ)
        if timeout_ms is not None:
            # The bot's wait for a silent peer, shortened so that a test need not wait 30 s.
            environment["XO_BOT_PEER_TIMEOUT_MS"] = str(timeout_ms)
        self.process = subprocess.Popen(
            [BOT, *map(str, arguments)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            encoding="utf-8", env=environment)
        self.lines = queue.Queue()
        self.stderr = []
        self.stdout_reader = threading.Thread(target=self._read_stdout, daemon=True)
        self.stdout_reader.start()
        self.stderr_reader = threading.Thread(
            target=lambda: self.stderr.append(self.process.stderr.read()), daemon=True)
        self.stderr_reader.start()

    def _read_stdout(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self):
        line = self.lines.get(timeout=PATIENCE)
        if line is None:
            raise AssertionError("xo-bot ended its output early; stderr: %s" % self.errors())
        return line

    def finish(self):
        """Waits for the end of the run: the exit status and every line not read yet."""
        status = self.process.wait(timeout=PATIENCE)
        rest = []
        while (line := self.lines.get(timeout=PATIENCE)) is not None:
            rest.append(line)
        return status, rest

    def errors(self):
        self.process.wait(timeout=PATIENCE)
        self.stderr_reader.join(timeout=PATIENCE)
        return "".join(self.stderr)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for reader in (self.stdout_reader, self.stderr_reader):
            reader.join(timeout=PATIENCE)
        self.process.stdout.close()
        self.process.stderr.close()


def peak_resident_kib(pid):
    """The most resident memory a process has had so far, from Linux's /proc."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def wait_listening(port, bot):
    """Returns once the bot serves on port; any connection before that would be refused."""
    deadline = time.monotonic() + PATIENCE
    while not listening(port):
        if bot.process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError("xo-bot does not listen on %d: %s" % (port, bot.errors()))
        time.sleep(0.02)


def connect_to(port):
    return socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)


def receive(peer, count):
    """Exactly count bytes, or fewer when the bot closes first."""
    data = b""
    while len(data) < count:
        try:
            chunk = peer.recv(count - len(data))
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            break
        data += chunk
    return data


def move_bytes(*cells):
    return bytes(byte for cell in cells for byte in cell)


def parse_move(line, keyword):
    words = line.split()
    assert len(words) == 3 and words[0] == keyword, "not a %s line: %r" % (keyword, line)
    return int(words[1]), int(words[2])


def record(name=b"", host_plays_x=1, host_moves_first=1, run=5, size=15):
    return (bytes([len(name)]) + name.ljust(NAME_CAPACITY, b"\0") +
            bytes([host_plays_x, host_moves_first, run, size]))


def has_run(board, cell, run):
    """A run of run equal marks through cell on board, a dict of cell to mark."""
    mark = board[cell]
    for dx, dy in ((1, 0), (0, 1), (1, 1), (1, -1)):
        count = 1
        for sign in (1, -1):
            x, y = cell[0] + sign * dx, cell[1] + sign * dy
            while board.get((x, y)) == mark:
                count += 1
                x, y = x + sign * dx, y + sign * dy
        if count >= run:
            return True
    return False


class BotAgainstBot(unittest.TestCase):
    """A bot serving and a bot connecting play a whole game through the real wire."""

    GAMES = [
        # (name, serving options, server's game line, client's game line)
        ("the serving bot plays crosses and moves first",
         ["--size", 15, "--run", 5, "--bot-plays", "x", "--first", "bot"],
         "game size 15 run 5 bot x first bot", "game size 15 run 5 bot o first you"),
        ("the connecting bot plays crosses and moves first",
         ["--size", 10, "--run", 4, "--bot-plays", "o", "--first", "you", "--level", 3],
         "game size 10 run 4 bot o first you", "game size 10 run 4 bot x first bot"),
        ("the serving bot plays noughts and moves first",
         ["--size", 20, "--run", 3, "--bot-plays", "o", "--first", "bot", "--level", 2],
         "game size 20 run 3 bot o first bot", "game size 20 run 3 bot x first you"),
        ("the connecting bot plays noughts and moves first",
         ["--size", 10, "--run", 5, "--bot-plays", "x", "--first", "you"],
         "game size 10 run 5 bot x first you", "game size 10 run 5 bot o first bot"),
    ]

    def test_both_bots_see_the_same_game_and_opposite_results(self):
        for index, (name, options, server_game, client_game) in enumerate(self.GAMES):
            with self.subTest(name):
                port = free_port()
                server = Bot("--serve", port, *options, "--think-ms", 50, "--seed", index)
                wait_listening(port, server)
                client = Bot("--connect", "127.0.0.1", port, "--name", "Пётр", "--think-ms", 50,
                             "--seed", index + 100, "--level", 4)
                try:
                    client_status, client_lines = client.finish()
                    server_status, server_lines = server.finish()
                finally:
                    client.kill()
                    server.kill()
                self.assertEqual(client_status, 0, client.errors())
                self.assertEqual(server_status, 0, server.errors())
                self.check_game(options, server_lines, client_lines, server_game, client_game)

    def check_game(self, options, server_lines, client_lines, server_game, client_game):
        self.assertEqual(server_lines[0], server_game)
        self.assertEqual(client_lines[0], client_game)
        self.assertIn("name Пётр", server_lines)
        server_lines = [line for line in server_lines[1:] if line != "name Пётр"]
        client_lines = client_lines[1:]
        results = (server_lines[-1], client_lines[-1])
        self.assertIn(results, [("result win", "result loss"), ("result loss", "result win"),
                                ("result draw", "result draw")])

        # Each side's moves are the other's peer moves, in the same order.
        mirrored = [line.replace("move", "MOVE").replace("peer", "move").replace("MOVE", "peer")
                    for line in client_lines[:-1]]
        self.assertEqual(server_lines[:-1], mirrored)

        # Played on the board as the rules say: every mark on an empty cell, turns taken in
        # order, and the game ends at the first run and at no other.
        size = options[options.index("--size") + 1]
        run = options[options.index("--run") + 1]
        server_first = options[options.index("--first") + 1] == "bot"
        board = {}
        for number, line in enumerate(server_lines[:-1]):
            keyword = "move" if (number % 2 == 0) == server_first else "peer"
            cell = parse_move(line, keyword)
            self.assertTrue(0 <= cell[0] < size and 0 <= cell[1] < size, line)
            self.assertNotIn(cell, board, "a mark on a taken cell: " + line)
            board[cell] = keyword
            last = number == len(server_lines) - 2
            self.assertEqual(has_run(board, cell, run), last and results[0] != "result draw",
                             "move %d: %s" % (number, line))
        if results[0] == "result draw":
            self.assertEqual(len(board), size * size)


class BotServingARawClient(unittest.TestCase):
    """The bot serves; the test is its client and checks every byte."""

    def start(self, *options):
        self.port = free_port()
        self.bot = Bot("--serve", self.port, "--think-ms", 50, "--seed", 7, *options)
        self.addCleanup(self.bot.kill)
        wait_listening(self.port, self.bot)
        peer = connect_to(self.port)
        self.addCleanup(peer.close)
        return peer

    def test_the_record_is_the_settings_byte_for_byte(self):
        rows = [
            ("the defaults", [], record(DEFAULT_NAME.encode("cp1251"), 1, 1, 5, 15)),
            ("noughts, the client first, the largest board and run",
             ["--size", 25, "--run", 10, "--bot-plays", "o", "--first", "you", "--name", "Bob"],
             record(b"Bob", 0, 0, 10, 25)),
            ("crosses moving second on the smallest board",
             ["--size", 10, "--run", 3, "--first", "you", "--name", ""],
             record(b"", 1, 0, 3, 10)),
            ("noughts moving first with a name of thirty letters",
             ["--bot-plays", "o", "--size", 20, "--name", "Я" * 30],
             record(("Я" * 30).encode("cp1251"), 0, 1, 5, 20)),
        ]
        for name, options, expected in rows:
            with self.subTest(name):
                peer = self.start(*options)
                self.assertEqual(receive(peer, RECORD_SIZE), expected)
                size, first = expected[34], expected[32]
                self.assertEqual(self.bot.line().split()[:5],
                                 ["game", "size", str(size), "run", str(expected[33])])
                if first:
                    # The bot's first move follows the record, on the board, as it prints it.
                    move = tuple(receive(peer, 2))
                    self.assertTrue(all(0 <= value < size for value in move), move)
                    self.assertEqual(self.bot.line(), "move %d %d" % move)
                # The client goes in the middle of the game: the bot says so and is done.
                peer.close()
                self.assertEqual(self.bot.finish(), (0, ["result disconnected"]))

    def test_moves_off_the_board_are_dropped_and_the_game_goes_on(self):
        peer = self.start("--size", 10, "--run", 3, "--first", "you")
        self.assertEqual(len(receive(peer, RECORD_SIZE)), RECORD_SIZE)
        self.assertEqual(self.bot.line(), "game size 10 run 3 bot x first you")
        # The name, three moves outside the board and one on it, all at once: only the last
        # is a move, and the bot answers it.
        peer.sendall(b"Tester" + move_bytes((10, 0), (0, 10), (255, 255), (0, 0)))
        self.assertEqual(self.bot.line(), "name Tester")
        self.assertEqual(self.bot.line(), "peer 0 0")
        answer = parse_move(self.bot.line(), "move")
        self.assertEqual(tuple(receive(peer, 2)), answer)
        self.assertNotEqual(answer, (0, 0))
        peer.close()
        self.assertEqual(self.bot.finish(), (0, ["result disconnected"]))

    def test_a_further_client_is_closed_while_the_game_goes_on(self):
        peer = self.start("--size", 15, "--first", "you")
        self.assertEqual(len(receive(peer, RECORD_SIZE)), RECORD_SIZE)
        further = connect_to(self.port)
        self.addCleanup(further.close)
        self.assertEqual(receive(further, 1), b"")  # closed with nothing sent
        peer.sendall(b"First" + move_bytes((7, 7)))
        self.assertEqual(self.bot.line().split()[0], "game")
        self.assertEqual(self.bot.line(), "name First")
        self.assertEqual(self.bot.line(), "peer 7 7")
        self.assertEqual("move %d %d" % tuple(receive(peer, 2)), self.bot.line())
        peer.close()
        self.assertEqual(self.bot.finish(), (0, ["result disconnected"]))

    def test_a_game_that_fills_the_board_is_drawn_and_closed(self):
        size = 10
        peer = self.start("--size", size, "--run", size, "--think-ms", 20)
        self.assertEqual(len(receive(peer, RECORD_SIZE)), RECORD_SIZE)
        lines = [[(x, y) for y in range(size)] for x in range(size)]
        lines += [[(x, y) for x in range(size)] for y in range(size)]
        lines += [[(i, i) for i in range(size)], [(i, size - 1 - i) for i in range(size)]]
        board = {}
        peer.sendall(b"P")
        # The client answers every move of the bot in the open line where the bot has the most
        # marks: a run of ten is never left to it, and the board fills up.
        while len(board) < size * size:
            move = tuple(receive(peer, 2))
            if not move:
                break
            self.assertEqual(len(move), 2)
            self.assertNotIn(move, board, "a mark on a taken cell")
            board[move] = "bot"
            empty = [(x, y) for x in range(size) for y in range(size) if (x, y) not in board]
            if not empty:
                break
            open_lines = [line for line in lines if "peer" not in {board.get(c) for c in line}
                          and any(c not in board for c in line)]
            open_lines.sort(key=lambda line: -sum(board.get(c) == "bot" for c in line))
            reply = next((c for c in open_lines[0] if c not in board), None) \
                if open_lines else empty[0]
            peer.sendall(move_bytes(reply))
            board[reply] = "peer"
        self.assertEqual(len(board), size * size)
        self.assertEqual(receive(peer, 1), b"")  # the bot has closed
        status, lines = self.bot.finish()
        self.assertEqual(status, 0)
        self.assertEqual(lines[-1], "result draw")


class BotConnectingToARawServer(unittest.TestCase):
    """The bot connects; the test serves it records that no copy of xo-net would send."""

    ROWS = [
        # (name, FieldSize, WinLength, the bot's moves before the test closes, last line)
        ("a board of no cells is drawn before a move", 0, 5, 0, "result draw"),
        ("nothing wins with a run of none", 255, 0, 3, "result disconnected"),
        ("one mark wins at once", 255, 1, 1, "result win"),
        ("a run as long as the largest board", 255, 255, 3, "result disconnected"),
        ("a board too small for its run fills up", 2, 3, 2, "result draw"),
        ("a run longer than the board", 10, 11, 3, "result disconnected"),
    ]

    def test_a_hostile_record_is_played_on_the_board_it_sets(self):
        for name, size, run, moves, last in self.ROWS:
            with self.subTest(name):
                self.play(size, run, moves, last)

    def play(self, size, run, moves, last):
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            listener.settimeout(PATIENCE)
            bot = Bot("--connect", "127.0.0.1", listener.getsockname()[1], "--name", "Робот",
                      "--think-ms", 50, "--seed", 3)
            self.addCleanup(bot.kill)
            peer, _ = listener.accept()
        with peer:
            peer.settimeout(PATIENCE)
            self.assertEqual(receive(peer, len("Робот")), "Робот".encode("cp1251"))
            # The bot plays noughts and moves first.
            peer.sendall(record(b"Hostile", host_plays_x=1, host_moves_first=0, run=run,
                                size=size))
            board = set()
            for _ in range(moves):
                move = tuple(receive(peer, 2))
                self.assertEqual(len(move), 2, "the bot closed before its move")
                self.assertTrue(move[0] < size and move[1] < size, move)
                self.assertNotIn(move, board)
                board.add(move)
                empty = next(((x, y) for x in range(size) for y in range(size)
                              if (x, y) not in board), None)
                if empty is not None and last != "result win":
                    peer.sendall(move_bytes(empty))
                    board.add(empty)
            if last != "result disconnected":
                # A result ends the bot's run: it closes the connection by itself.
                self.assertEqual(receive(peer, 1), b"")
        status, lines = bot.finish()
        self.assertEqual(status, 0, bot.errors())
        self.assertEqual(lines[0], "game size %d run %d bot o first bot" % (size, run))
        self.assertEqual(lines[-1], last)
        self.assertEqual(sum(line.startswith("move ") for line in lines), moves)


class BotAgainstAHostileClient(unittest.TestCase):
    """The bot serves a client that no copy of xo-net would be. A received move is placed only
    in the client's turn onto an empty cell of the board; everything else is dropped whole, said
    on stderr under --verbose, and the game goes on as if it had not been sent."""

    def start(self, *options, timeout_ms=None):
        self.port = free_port()
        self.bot = Bot("--serve", self.port, "--think-ms", 50, "--seed", 7, "--verbose",
                       *options, timeout_ms=timeout_ms)
        self.addCleanup(self.bot.kill)
        wait_listening(self.port, self.bot)
        return self.join()

    def join(self):
        peer = connect_to(self.port)
        self.addCleanup(peer.close)
        self.assertEqual(len(receive(peer, RECORD_SIZE)), RECORD_SIZE)
        return peer

    def answer(self, peer):
        """The bot's next move, on the wire and on stdout alike."""
        move = parse_move(self.bot.line(), "move")
        self.assertEqual(tuple(receive(peer, 2)), move)
        return move

    def test_moves_out_of_turn_and_onto_taken_cells_are_dropped(self):
        rows = [
            # (name, what the client sends after its name and first move (0, 0), given the
            #  bot's answer, and the cell of the one further move the bot places of it)
            ("a burst of four moves in one segment places the first alone",
             lambda answer: move_bytes((9, 0), (9, 1), (9, 2), (9, 3)), (9, 0)),
            ("a move onto the bot's mark is dropped and the turn stays the client's",
             lambda answer: move_bytes(answer, (9, 9)), (9, 9)),
            ("a move onto the client's own mark is dropped",
             lambda answer: move_bytes((0, 0), (8, 8)), (8, 8)),
        ]
        for name, more, placed in rows:
            with self.subTest(name):
                peer = self.start("--size", 10, "--run", 5, "--first", "you")
                self.assertEqual(self.bot.line(), "game size 10 run 5 bot x first you")
                peer.sendall(b"Tester" + move_bytes((0, 0)))
                self.assertEqual(self.bot.line(), "name Tester")
                self.assertEqual(self.bot.line(), "peer 0 0")
                answer = self.answer(peer)
                sent = more(answer)
                peer.sendall(sent)
                self.assertEqual(self.bot.line(), "peer %d %d" % placed)
                self.answer(peer)
                peer.close()
                status, rest = self.bot.finish()
                self.assertEqual((status, rest), (0, ["result disconnected"]))
                dropped = [line for line in self.bot.errors().splitlines()
                           if line.startswith("dropped peer")]
                self.assertEqual(len(dropped), len(sent) // 2 - 1, dropped)

    def test_late_moves_are_dropped_and_a_client_that_stays_is_left(self):
        # A run of three on the smallest board: the bot, moving first, wins in a few moves
        # against a client that plays in the far corner.
        peer = self.start("--size", 10, "--run", 3, timeout_ms=500)
        self.assertEqual(self.bot.line(), "game size 10 run 3 bot x first bot")
        far = [(9, 9), (9, 7), (7, 9), (9, 5), (5, 9), (7, 7), (9, 3), (3, 9)]
        board = {}
        peer.sendall(b"P")
        while True:
            move = self.answer(peer)
            board[move] = "bot"
            if has_run(board, move, 3):
                break
            reply = next(cell for cell in far if cell not in board)
            board[reply] = "peer"
            peer.sendall(move_bytes(reply))
            line = self.bot.line()
            if line == "name P":
                line = self.bot.line()
            self.assertEqual(line, "peer %d %d" % reply)
        self.assertEqual(self.bot.line(), "result win")
        # Two thousand moves after the result: no line, no answer, and the bot leaves the
        # client that stays once its wait is over.
        peer.sendall(move_bytes(*[(x, y) for x in range(10) for y in range(10)] * 20))
        self.assertEqual(receive(peer, 1), b"")
        status, rest = self.bot.finish()
        self.assertEqual((status, rest), (0, []))
        self.assertIn("after the result", self.bot.errors())

    def test_floods_are_dropped_in_a_bounded_window(self):
        peer = self.start("--size", 10, "--first", "you")
        peer.sendall(b"Z" + bytes(10 * 1024 * 1024))
        self.assertEqual(self.bot.line(), "game size 10 run 5 bot x first you")
        self.assertEqual(self.bot.line(), "name Z")
        self.assertEqual(self.bot.line(), "peer 0 0")
        self.answer(peer)
        # Every further (0, 0) has been dropped; a move on an empty cell is answered.
        peer.sendall(move_bytes((5, 5)))
        self.assertEqual(self.bot.line(), "peer 5 5")
        self.answer(peer)
        # Twenty megabytes of moves off the board, sent while the bot is stopped so that the
        # system's buffers fill: they cost the bot no memory, since it holds a few KiB of them
        # at a time and TCP holds back the rest. The peak is read before the bot has anything
        # to think about, since the engine's own table grows with its thinking.
        before = peak_resident_kib(self.bot.process.pid)
        self.bot.process.send_signal(signal.SIGSTOP)
        sender = threading.Thread(target=peer.sendall,
                                  args=(bytes([0x1F]) * (20 * 1024 * 1024),), daemon=True)
        sender.start()
        time.sleep(0.5)
        self.bot.process.send_signal(signal.SIGCONT)
        sender.join(timeout=PATIENCE)
        self.assertFalse(sender.is_alive(), "the bot stopped reading the flood")
        grown = peak_resident_kib(self.bot.process.pid) - before
        # The move behind the flood is read, so the flood was read through.
        peer.sendall(move_bytes((6, 6)))
        self.assertEqual(self.bot.line(), "peer 6 6")
        self.answer(peer)
        self.assertLess(grown, 2 * 1024)
        peer.close()
        self.assertEqual(self.bot.finish(), (0, ["result disconnected"]))

    def test_a_silent_client_is_closed_and_the_next_player_plays(self):
        silent = self.start("--size", 10, "--first", "you", timeout_ms=300)
        self.assertEqual(self.bot.line(), "game size 10 run 5 bot x first you")
        # No byte, not even of a name: the bot closes the connection after its wait.
        self.assertEqual(receive(silent, 1), b"")
        self.assertEqual(self.bot.line(), "result disconnected")
        player = self.join()
        self.assertEqual(self.bot.line(), "game size 10 run 5 bot x first you")
        player.sendall(b"Real" + move_bytes((4, 4)))
        self.assertEqual(self.bot.line(), "name Real")
        self.assertEqual(self.bot.line(), "peer 4 4")
        self.answer(player)
        player.close()
        self.assertEqual(self.bot.finish(), (0, ["result disconnected"]))

    def test_a_closed_standard_output_leaves_the_game_going(self):
        # As `xo-bot --serve PORT | head -n 1`: the reader of stdout goes at once.
        port = free_port()
        process = subprocess.Popen([BOT, "--serve", str(port), "--think-ms", "50"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        process.stdout.close()
        deadline = time.monotonic() + PATIENCE
        while not listening(port) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        peer = connect_to(port)
        self.addCleanup(peer.close)
        self.assertEqual(len(receive(peer, RECORD_SIZE)), RECORD_SIZE)
        first = tuple(receive(peer, 2))  # the bot moves first, though no line of it is read
        self.assertEqual(len(first), 2)
        reply = (0, 0) if first != (0, 0) else (1, 1)
        peer.sendall(b"P" + move_bytes(reply))
        self.assertEqual(len(receive(peer, 2)), 2)
        peer.close()
        self.assertEqual(process.wait(timeout=PATIENCE), 0, process.stderr.read())
        process.stderr.close()


class BotAgainstAHostileServer(unittest.TestCase):
    """The bot connects to a server that no copy of xo-net would be."""

    def connect_bot(self, listener, timeout_ms=None):
        bot = Bot("--connect", "127.0.0.1", listener.getsockname()[1], "--name", "R",
                  "--think-ms", 50, "--seed", 3, "--verbose", timeout_ms=timeout_ms)
        self.addCleanup(bot.kill)
        peer, _ = listener.accept()
        peer.settimeout(PATIENCE)
        self.addCleanup(peer.close)
        self.assertEqual(receive(peer, 1), b"R")
        return bot, peer

    def listener(self):
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        listener.settimeout(PATIENCE)
        return listener

    def test_moves_out_of_turn_and_onto_taken_cells_are_dropped(self):
        rows = [
            # (name, record's first-move flag, the server's bytes given the bot's first move
            #  or None, the one move of them placed)
            ("five moves in one segment: the first alone is placed", 1,
             lambda bot_move: move_bytes((0, 0), (1, 0), (2, 0), (3, 0), (4, 0)), (0, 0)),
            ("a move onto the bot's mark is dropped and the turn stays the server's", 0,
             lambda bot_move: move_bytes(bot_move, (9, 9)), (9, 9)),
        ]
        for name, server_first, sent, placed in rows:
            with self.subTest(name):
                listener = self.listener()
                bot, peer = self.connect_bot(listener)
                peer.sendall(record(b"H", 1, server_first, 5, 10))
                bot_move = None
                self.assertEqual(bot.line().split()[0], "game")
                if not server_first:
                    bot_move = tuple(receive(peer, 2))
                    self.assertEqual(bot.line(), "move %d %d" % bot_move)
                peer.sendall(sent(bot_move))
                self.assertEqual(bot.line(), "peer %d %d" % placed)
                self.assertEqual(bot.line(), "move %d %d" % tuple(receive(peer, 2)))
                peer.close()
                self.assertEqual(bot.finish(), (0, ["result disconnected"]))
                self.assertIn("dropped peer", bot.errors())

    def test_a_game_that_never_begins_ends_with_status_one(self):
        rows = [
            # (name, what the server sends before it closes, or None for silence, stderr)
            ("a server that closes before its record", b"", "не прислав правил"),
            ("a server that closes in the middle of its record", record()[:20],
             "не прислав правил"),
            ("a server that stays silent", None, "не прислал правил игры за 300 мс"),
            ("a server that sends half its record and falls silent", record()[:34],
             "не прислал правил игры за 300 мс"),
        ]
        for name, sent, reason in rows:
            with self.subTest(name):
                listener = self.listener()
                bot, peer = self.connect_bot(listener, timeout_ms=300)
                if sent is not None and sent != record()[:34]:
                    peer.sendall(sent)
                    peer.close()
                elif sent is not None:
                    peer.sendall(sent)
                status, lines = bot.finish()
                self.assertEqual((status, lines), (1, []))
                self.assertIn(reason, bot.errors())

    def test_a_serving_bot_whose_game_is_taken_turns_the_bot_away_with_status_one(self):
        port = free_port()
        server = Bot("--serve", port, "--think-ms", 50)
        self.addCleanup(server.kill)
        wait_listening(port, server)
        first = connect_to(port)
        self.addCleanup(first.close)
        self.assertEqual(len(receive(first, RECORD_SIZE)), RECORD_SIZE)
        turned_away = Bot("--connect", "127.0.0.1", port)
        self.addCleanup(turned_away.kill)
        self.assertEqual(turned_away.finish(), (1, []))
        self.assertIn("не прислав правил", turned_away.errors())

    def test_a_reset_during_the_connect_is_refused_and_never_connects_again(self):
        listener = self.listener()
        # A listener that takes each connection and resets it at once (SO_LINGER of 0): the
        # reset reaches the bot while its connection is being made, or just after.
        bot = Bot("--connect", "127.0.0.1", listener.getsockname()[1], "--name", "R")
        self.addCleanup(bot.kill)
        peer, _ = listener.accept()
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        peer.close()
        status, lines = bot.finish()
        self.assertEqual((status, lines), (1, []))
        self.assertRegex(bot.errors(), "отказал|не прислав правил")
        listener.settimeout(0.2)
        with self.assertRaises(socket.timeout, msg="the bot connected a second time"):
            listener.accept()


class CommandLineAndNetworkFailures(unittest.TestCase):
    """What the bot says when it cannot play at all."""

    def run_bot(self, *arguments):
        result = subprocess.run([BOT, *map(str, arguments)], capture_output=True,
                                encoding="utf-8", timeout=PATIENCE)
        return result.returncode, result.stdout, result.stderr

    def test_help_describes_both_roles(self):
        status, out, _ = self.run_bot("--help")
        self.assertEqual(status, 0)
        self.assertIn("--serve PORT", out)
        self.assertIn("--connect HOST PORT", out)

    def test_a_bad_line_is_named_with_a_hint_and_status_two(self):
        for arguments, option in ((["--serve", 70000], "--serve"),
                                  (["--serve", 1, "--size", 11], "--size"),
                                  (["--pbrain", "--threads", 0], "--threads"),
                                  (["--connect", "h", 1, "--bogus"], "--bogus")):
            with self.subTest(option):
                status, out, err = self.run_bot(*arguments)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertIn(option, err.splitlines()[0])
                self.assertIn("xo-bot --help", err)

    def test_a_game_that_cannot_begin_gives_the_network_error_and_status_one(self):
        with socket.socket() as taken:
            taken.bind(("0.0.0.0", 0))
            taken.listen()
            taken_port = taken.getsockname()[1]
            rows = [
                ("a port in use", ["--serve", taken_port], "занят"),
                ("nothing listens on the port", ["--connect", "127.0.0.1", free_port()],
                 "отказал"),
                # A label longer than 63 characters: refused by the resolver, no query leaves.
                ("a host that cannot be found", ["--connect", "a" * 64 + ".invalid", 5000],
                 "не найден"),
                ("an empty host", ["--connect", "", 5000], "Не указан компьютер"),
            ]
            for name, arguments, text in rows:
                with self.subTest(name):
                    status, out, err = self.run_bot(*arguments)
                    self.assertEqual(status, 1, err)
                    self.assertEqual(out, "")
                    self.assertIn(text, err)


if __name__ == "__main__":
    BOT = sys.argv.pop(1)
    unittest.main(verbosity=2)
