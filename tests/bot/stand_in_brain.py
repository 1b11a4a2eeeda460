#!/usr/bin/env python3
"""A stand-in engine of the brain protocol for xo-bot's tests: it answers every move with the
first free cell, column by column from the top-left corner, and fails on purpose when told to.

    stand_in_brain.py [--fault MODE] [--at N] [--pid-file PATH] [--name NAME]

MODE, on the N-th move asked of it (from 1): "taken" (the last cell it was told of), "off-board",
"garbage", "silence" (no answer, ever), "crash" (killed by a signal), "exit" (leaves with status
0); or, at START, "error-on-start"; or "no-about" (ABOUT gets no name); or "torn": a command
that comes within 20 ms of an answer is torn at its first space, as by an engine still
watching its input for a stop command, and never answered.
"""
import argparse
import os
import signal
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fault", default="none")
    parser.add_argument("--at", type=int, default=1)
    parser.add_argument("--pid-file")
    parser.add_argument("--name", default="Stand-in")
    options = parser.parse_args()
    if options.pid_file:
        with open(options.pid_file, "w") as file:
            file.write(str(os.getpid()))

    size = 0
    stones = set()
    last = None
    asked = 0
    in_board = False

    answered_at = None

    def say(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def answer():
        nonlocal asked
        asked += 1
        if asked == options.at:
            if options.fault == "taken":
                return say("%d,%d" % last)
            if options.fault == "off-board":
                return say("%d,%d" % (size, 0))
            if options.fault == "garbage":
                return say("the cell in the middle, please")
            if options.fault == "silence":
                return
            if options.fault == "crash":
                os.kill(os.getpid(), signal.SIGKILL)
            if options.fault == "exit":
                sys.exit(0)
        for x in range(size):
            for y in range(size):
                if (x, y) not in stones:
                    stones.add((x, y))
                    say("MESSAGE taking the first free cell")
                    say("%d,%d" % (x, y))
                    nonlocal answered_at
                    answered_at = time.monotonic()
                    return

    for line in sys.stdin:
        if (options.fault == "torn" and answered_at is not None
                and time.monotonic() - answered_at < 0.02):
            say("ERROR Unknown command: %s" % line.strip().split(" ", 1)[-1])
            continue
        words = line.strip().split(" ", 1)
        command = words[0].upper()
        rest = words[1] if len(words) > 1 else ""
        if in_board:
            if command == "DONE":
                in_board = False
                answer()
            else:
                x, y, _ = map(int, command.split(","))
                stones.add((x, y))
                last = (x, y)
        elif command == "ABOUT":
            say("UNKNOWN" if options.fault == "no-about"
                else 'name="%s", version="1.0", author="xo-net tests"' % options.name)
        elif command == "START":
            if options.fault == "error-on-start":
                say("ERROR this stand-in plays no board at all")
            else:
                size = int(rest)
                stones.clear()
                say("OK")
        elif command == "BEGIN":
            answer()
        elif command == "TURN":
            x, y = map(int, rest.split(","))
            stones.add((x, y))
            last = (x, y)
            answer()
        elif command == "BOARD":
            stones.clear()
            in_board = True
        elif command == "END":
            return
        elif command != "INFO":
            say("ERROR unknown command")


if __name__ == "__main__":
    main()
