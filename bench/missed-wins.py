#!/usr/bin/env python3
"""Asks the engine xo-bot lost to where those games turned: a win let go, a loss let in.

    bench/missed-wins.py --engine ENGINE [--engine-ms MS] [--bot PATH] [--bot-ms MS]
                         [--jobs N] [--save POINTS.json] GAMES.json...
    bench/missed-wins.py --engine ENGINE --points POINTS.json --bot PATH [--bot-ms MS] ...

GAMES.json are bench_vs's --out files (five in a row). Every position of every game xo-bot lost
goes to ENGINE alone, as a BOARD command, with MS milliseconds for the move (default 1000), the
engine playing the side to move. ENGINE is started in its own folder, as bench_vs starts it, and
must print its evaluation as the sparring engine does, in a MESSAGE line with `Eval V`, where V
is a score or a forced result (`+M15`: a win in 15 plies, `-M15` a loss). Two turning points of
each game are listed, by the engine's view:
  - the first win let go: a move of xo-bot's before which the engine, playing xo-bot's side,
    reports a forced win, and after which it no longer reports its own forced loss;
  - the first loss let in: a move of xo-bot's before which the engine, playing xo-bot's side,
    reports no forced loss, and after which it reports its own forced win.

With --bot, xo-bot (`--pbrain --verbose`) is given those positions afresh with its think time
(default 1000 ms): whether it claims a forced win, and whether the engine, after the move it
chooses, reports the win kept or the loss kept out. Each position is searched alone with a
fresh table, not as in play; --save keeps the turning points and --points gives them again, so
that builds are compared on the same positions. The engine's view is its search's at MS, not a
proof, and varies a little from run to run.
"""

import argparse
import json
import os
import re
import select
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from vsgames import lost_games

# What a score of xo-bot's verbose line at least means: a forced win (WinScore - DecidedMargin).
BOT_WIN_SCORE = 1_000_000 - 1000
# A forced result as a number: a win (positive) or a loss in n plies, beyond any score.
FORCED = 1_000_000
CELL = re.compile(r"^\d+,\d+$")


class Brain:
    """A program of the brain protocol, its answers read line by line with a time limit."""

    def __init__(self, command, cwd, board, move_ms):
        self.command, self.cwd, self.board, self.move_ms = command, cwd, board, move_ms
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.command, cwd=self.cwd, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pending = b""
        self.send(["INFO timeout_turn %d" % self.move_ms, "INFO timeout_match 1000000000",
                   "INFO rule 0", "START %d" % self.board])
        while (line := self.line()) is not None and line != "OK":
            pass

    def send(self, lines):
        self.process.stdin.write(("\n".join(lines) + "\n").encode())
        self.process.stdin.flush()

    def line(self):
        """The next line, or None when none comes within three moves' time."""
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.process.stdout], [], [],
                                        3 * self.move_ms / 1000 + 5)
            chunk = os.read(self.process.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def move(self, moves):
        """(the cell chosen, the remarks before it) for the side to move after moves; the cell
        is None when the program gave none (it is started again for the next position)."""
        own = len(moves) % 2
        self.send(["BOARD"] + ["%d,%d,%d" % (x, y, 1 if i % 2 == own else 2)
                               for i, (x, y) in enumerate(moves)] + ["DONE"])
        remarks = []
        while (line := self.line()) is not None:
            if CELL.match(line):
                return tuple(map(int, line.split(","))), remarks
            remarks.append(line)
        self.close()
        self.start()
        return None, remarks

    def close(self):
        try:
            self.send(["END"])
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def engine_value(remarks):
    """The engine's last evaluation for the side it played: a score, +-(FORCED - plies) for a
    forced result, or None."""
    value = None
    for remark in remarks:
        found = re.search(r"\bEval ([+-]?)(M?)(\d+)", remark)
        if found:
            sign = -1 if found.group(1) == "-" else 1
            number = int(found.group(3))
            value = sign * (FORCED - number if found.group(2) else number)
    return value


def won(value):
    """Whether an engine's value (from the side it is seen from) is a forced win."""
    return value is not None and value > FORCED // 2


def lost(value):
    """... a forced loss."""
    return value is not None and value < -FORCED // 2


def forced_plies(value):
    """The plies to a forced result's end."""
    return FORCED - abs(value)


def turning_points(game, options):
    """(game, the engine's value of each position from xo-bot's side, by ply: None where it gave
    none, the ply of the first win let go, the ply of the first loss let in): a ply of
    xo-bot's move, or None."""
    name, board, moves, side = game
    engine = Brain([options.engine], os.path.dirname(options.engine), board, options.engine_ms)
    values = [None]
    try:
        for ply in range(1, len(moves)):
            _, remarks = engine.move(moves[:ply])
            value = engine_value(remarks)
            values.append(value if value is None or ply % 2 == side else -value)
    finally:
        engine.close()
    values.append(None)
    let_go = next((ply for ply in range(side, len(moves), 2)
                   if won(values[ply]) and values[ply + 1] is not None
                   and not won(values[ply + 1])), None)
    let_in = next((ply for ply in range(side, len(moves), 2)
                   if values[ply] is not None and not lost(values[ply])
                   and lost(values[ply + 1])), None)
    return game, values, let_go, let_in


def bot_at(game, ply, options):
    """xo-bot afresh at the position before move ply + 1: (its move or None, whether it claims
    a forced win, the engine's value after that move from xo-bot's side or None)."""
    name, board, moves, side = game
    bot = Brain([options.bot, "--pbrain", "--verbose"], None, board, options.bot_ms)
    try:
        cell, remarks = bot.move(moves[:ply])
    finally:
        bot.close()
    scores = [int(word) for remark in remarks if " depth " in remark
              for word in remark.split()[6:7]]
    claimed = bool(scores) and scores[-1] >= BOT_WIN_SCORE
    if cell is None:
        return None, claimed, None
    engine = Brain([options.engine], os.path.dirname(options.engine), board, options.engine_ms)
    try:
        _, remarks = engine.move(moves[:ply] + [cell])
    finally:
        engine.close()
    value = engine_value(remarks)
    return cell, claimed, None if value is None else -value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True, help="the engine's program")
    parser.add_argument("--engine-ms", type=int, default=1000)
    parser.add_argument("--bot", help="xo-bot, to be given the positions found")
    parser.add_argument("--bot-ms", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--save", help="keep the turning points found in this file")
    parser.add_argument("--points", help="the turning points of an earlier --save, in place of "
                        "looking for them again (GAMES.json then unused)")
    parser.add_argument("games", nargs="*")
    options = parser.parse_args()
    options.engine = os.path.abspath(options.engine)

    if options.points:
        with open(options.points) as file:
            found = [(tuple(game[:2]) + ([tuple(move) for move in game[2]], game[3]), values,
                      let_go, let_in) for game, values, let_go, let_in in json.load(file)]
    else:
        if not options.games:
            parser.error("GAMES.json or --points is needed")
        games = list(lost_games(options.games))
        with ThreadPoolExecutor(options.jobs) as pool:
            found = list(pool.map(lambda game: turning_points(game, options), games))
    if options.save:
        with open(options.save, "w") as file:
            json.dump(found, file)
    # xo-bot afresh at each game's turning points, by (game, "win" or "loss").
    afresh = {}
    if options.bot:
        points = [((game[0], kind), game, ply) for game, _, let_go, let_in in found
                  for kind, ply in (("win", let_go), ("loss", let_in)) if ply is not None]
        with ThreadPoolExecutor(options.jobs) as pool:
            afresh = dict(zip((key for key, _, _ in points),
                              pool.map(lambda point: bot_at(point[1], point[2], options),
                                       points)))
    for (name, board, moves, side), values, let_go, let_in in found:
        line = "%s: %d x %d, %s, %d moves" % (name, board, board,
                                               "first" if side == 0 else "second", len(moves))
        if let_go is not None:
            line += "; at move %d a win in %d plies let go (%d,%d)" % (
                let_go + 1, forced_plies(values[let_go]), *moves[let_go])
        if let_in is not None:
            line += "; at move %d a loss in %d plies let in (%d,%d)" % (
                let_in + 1, forced_plies(values[let_in + 1]), *moves[let_in])
        for kind in ("win", "loss"):
            if (name, kind) not in afresh:
                continue
            cell, claimed, value = afresh[name, kind]
            if cell is None:
                line += "; afresh at the %s, no move" % kind
                continue
            line += "; afresh at the %s %d,%d%s, %s" % (
                kind, *cell, ", claiming a win" if claimed else "",
                "the value unknown" if value is None
                else ("the win kept" if won(value) else "the win let go") if kind == "win"
                else ("the loss let in" if lost(value) else "the loss kept out"))
        print(line)
    let_go = [entry for entry in found if entry[2] is not None]
    let_in = [entry for entry in found if entry[3] is not None]
    print("\n%d lost games, the engine at %d ms a position: in %d xo-bot let a forced win go, "
          "in %d a move of its let a forced loss in from a position not lost"
          % (len(found), options.engine_ms, len(let_go), len(let_in)))
    if let_go:
        lengths = sorted(forced_plies(values[ply]) for _, values, ply, _ in let_go)
        print("the wins let go: %d to %d plies, median %d"
              % (lengths[0], lengths[-1], lengths[len(lengths) // 2]))
    if afresh:
        wins = [value for (_, kind), value in afresh.items() if kind == "win"]
        losses = [value for (_, kind), value in afresh.items() if kind == "loss"]
        print("afresh at %d ms: of %d wins let go xo-bot claimed %d and kept %d; of %d losses "
              "let in it kept out %d"
              % (options.bot_ms, len(wins), sum(1 for w in wins if w[1]),
                 sum(1 for w in wins if won(w[2])), len(losses),
                 sum(1 for l in losses if l[2] is not None and not lost(l[2]))))


if __name__ == "__main__":
    sys.exit(main())
