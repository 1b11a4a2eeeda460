#!/usr/bin/env python3
"""xo-bot --brain on the wire of 127.0.0.1: an engine program, the stand-in brain of
stand_in_brain.py, decides the moves of one bot against another bot, and every fault of the
brain ends in a whole game played on by xo-bot's own engine, status 0, one line on stderr, and
no brain process left behind.

Run as: test_brain.py path/to/xo-bot
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from loopback import free_port, listening

BOT = None
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_brain.py")
# How long a whole game may take before the test gives up on a hung bot. A guard, not a measure.
PATIENCE = 120
THINK_MS = 300
FAULT_AT = 3  # the brain's own answers before it are its rule's


def alive(pid):
    """The process is there and not a zombie waiting for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def start(*arguments):
    return subprocess.Popen([BOT, *map(str, arguments)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, encoding="utf-8")


def wait_listening(port, process):
    deadline = time.monotonic() + PATIENCE
    while not listening(port):
        if process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError("the serving bot never listened: %s" % process.communicate())
        time.sleep(0.02)


def first_free(stones, size):
    for x in range(size):
        for y in range(size):
            if (x, y) not in stones:
                return (x, y)
    return None


class BrainFaults(unittest.TestCase):
    """Each row: the brain side's role, the stand-in's fault, xo-bot's further options, and what
    its line on stderr says."""

    CASES = [
        ("a brain that plays well decides every move", "serve", "none", [], None),
        ("a brain that tears a command sent as soon as it has answered", "serve", "torn", [],
         None),
        ("a brain that answers a taken cell", "serve", "taken", [], "занята"),
        ("a brain that answers a cell off the board", "serve", "off-board", [], "нет"),
        ("a brain that answers garbage", "connect", "garbage", [], "не ход"),
        ("a brain that falls silent", "serve", "silence", [], "молчит"),
        ("a brain that crashes", "connect", "crash", [], "аварийно"),
        ("a brain that exits mid-game", "serve", "exit", [], "вышел"),
        ("a brain that refuses START", "connect", "error-on-start", [], "не принял START"),
        ("a brain for a run of four", "serve", "none", ["--run", "4"], "пять в ряд"),
        ("a brain program that is not there", "serve", "missing", [], "не запускается"),
    ]

    def test_every_fault_ends_in_a_whole_game(self):
        for case in self.CASES:
            with self.subTest(case[0]):
                self.play(*case[1:])

    def play(self, role, fault, options, complaint, name_option=(), expected_name=None):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = os.path.join(folder, "pid")
            program = os.path.join(folder, "absent") if fault == "missing" else STAND_IN
            brain = "%s %s --fault %s --at %d --pid-file %s" % (
                sys.executable, program, fault, FAULT_AT, pid_file)
            if fault == "missing":
                brain = program
            port = free_port()
            common = ["--level", "1", "--think-ms", THINK_MS]
            brain_side = ["--brain", brain, *common, *options, *name_option]
            if role == "serve":
                server = start("--serve", port, *brain_side)
                wait_listening(port, server)
                client = start("--connect", "127.0.0.1", port, *common)
                ours, theirs = server, client
            else:
                server = start("--serve", port, *common)
                wait_listening(port, server)
                client = start("--connect", "127.0.0.1", port, *brain_side)
                ours, theirs = client, server
            try:
                our_out, our_err = ours.communicate(timeout=PATIENCE)
                their_out, their_err = theirs.communicate(timeout=PATIENCE)
            finally:
                for process in (server, client):
                    if process.poll() is None:
                        process.kill()
                        process.wait()
            self.assertEqual(ours.returncode, 0, our_err)
            self.assertEqual(theirs.returncode, 0, their_err)
            self.check_game(our_out.splitlines(), fault, complaint)
            self.assertRegex(their_out.splitlines()[-1], r"^result (win|loss|draw)$")

            lines = [line for line in our_err.splitlines() if "движок" in line]
            if complaint is None:
                self.assertEqual(lines, [], our_err)
            else:
                self.assertEqual(len(lines), 1, our_err)
                self.assertIn(complaint, lines[0])
                self.assertIn("уровень 1", lines[0])

            if expected_name is not None:
                server_out = (their_out if role == "connect" else our_out).splitlines()
                self.assertIn("name " + expected_name, server_out)

            if os.path.exists(pid_file):
                with open(pid_file) as file:
                    pid = int(file.read())
                deadline = time.monotonic() + 5
                while alive(pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(alive(pid), "the brain process is still there")
            else:
                self.assertEqual(fault, "missing")

    def check_game(self, lines, fault, complaint):
        """The game is whole, and the brain's rule made the bot's moves until its fault."""
        self.assertRegex(lines[0], r"^game size 15 run \d+ bot [xo] first (bot|you)$")
        self.assertRegex(lines[-1], r"^result (win|loss|draw)$", "\n".join(lines))
        stones = set()
        own_moves = 0
        ruled = None if complaint is None else (FAULT_AT - 1 if fault not in (
            "error-on-start", "missing", "none") else 0)
        for line in lines[1:-1]:
            if line.startswith("name "):
                continue
            word, x, y = line.split()
            cell = (int(x), int(y))
            self.assertNotIn(cell, stones, line)
            if word == "move":
                if ruled is None or own_moves < ruled:
                    self.assertEqual(cell, first_free(stones, 15), "move %d" % (own_moves + 1))
                own_moves += 1
            stones.add(cell)
        self.assertGreater(own_moves, FAULT_AT, "the game went on past the fault")

    def test_the_name_on_the_wire_is_the_brains_unless_given(self):
        cases = [
            ("the name from ABOUT", "none", (), "Stand-in"),
            ("the name of --name", "none", ("--name", "Bob"), "Bob"),
            ("no name from ABOUT", "no-about", (), "Компьютер"),
        ]
        for title, fault, name_option, expected in cases:
            with self.subTest(title):
                self.play("connect", fault, [], None, name_option, expected)

    def test_a_game_after_a_silent_client_has_a_brain_of_its_own(self):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = os.path.join(folder, "pid")
            port = free_port()
            environment = dict(os.environ, XO_BOT_PEER_TIMEOUT_MS="500")
            server = subprocess.Popen(
                [BOT, "--serve", str(port), "--level", "1", "--think-ms", str(THINK_MS),
                 "--brain", "%s %s --pid-file %s" % (sys.executable, STAND_IN, pid_file)],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8",
                env=environment)
            wait_listening(port, server)
            with open(pid_file) as file:
                first = int(file.read())
            # A client that never speaks is closed after the wait, and the bot serves afresh.
            with socket.create_connection(("127.0.0.1", port)) as silent:
                self.assertEqual(len(silent.recv(35)), 35)
                silent.settimeout(PATIENCE)
                while silent.recv(64):
                    pass
            client = start("--connect", "127.0.0.1", port, "--level", "1")
            our_out, our_err = server.communicate(timeout=PATIENCE)
            client.communicate(timeout=PATIENCE)
            self.assertEqual(server.returncode, 0, our_err)
            self.assertEqual(client.returncode, 0)
            games = our_out.split("game size")
            self.assertEqual(len(games), 3, our_out)
            self.check_game(("game size" + games[2]).splitlines(), "none", None)
            self.assertNotIn("движок", our_err)
            with open(pid_file) as file:
                second = int(file.read())
            self.assertNotEqual(first, second)
            for pid in (first, second):
                deadline = time.monotonic() + 5
                while alive(pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(alive(pid), "a brain process is still there")

    def test_the_brain_ends_with_xo_bot_however_it_ends(self):
        for title, how in [("killed", signal.SIGKILL), ("terminated", signal.SIGTERM),
                           ("interrupted", signal.SIGINT)]:
            with self.subTest(title), tempfile.TemporaryDirectory() as folder:
                pid_file = os.path.join(folder, "pid")
                port = free_port()
                # A silent brain and a long time to think: xo-bot is waiting when it ends.
                bot = start("--serve", port, "--think-ms", 600000, "--brain", "%s %s --fault "
                            "silence --at 1 --pid-file %s" % (sys.executable, STAND_IN, pid_file))
                wait_listening(port, bot)
                with socket.create_connection(("127.0.0.1", port)) as peer:
                    peer.sendall("Тест".encode("cp1251"))
                    self.assertEqual(len(peer.recv(35)), 35)
                    deadline = time.monotonic() + PATIENCE
                    while not os.path.exists(pid_file) and time.monotonic() < deadline:
                        time.sleep(0.02)
                    with open(pid_file) as file:
                        pid = int(file.read())
                    self.assertTrue(alive(pid))
                    bot.send_signal(how)
                    bot.communicate(timeout=PATIENCE)
                deadline = time.monotonic() + 5
                while alive(pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(alive(pid), "the brain outlived xo-bot")


if __name__ == "__main__":
    BOT = sys.argv.pop(1)
    unittest.main()
