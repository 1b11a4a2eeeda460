#!/usr/bin/env python3
"""Makes xo-bot's opening book for five in a row from the games of its matches.

    bench/make-book.py [--marks N] [--least N] [--out bot/EngineBookLines.h] GAMES.json...
    bench/make-book.py --check bot/EngineBookLines.h bench/book-games.json.gz

GAMES.json are bench_vs's --out files, or gzipped ones (five in a row, 15 x 15 and 20 x 20), of
builds whose own search chose their moves: a build made to play a move it would not have chosen
gives the position "other moves" that are not xo-bot's, and a line that beats them only fixes
which of the position's turns on the board xo-bot plays, which the engine need not answer alike.
Each position xo-bot had to move in, with at most N marks (default 8), is counted in the form it
takes under the board's eight turns and mirrors, moved to its corner, apart for the two kinds of
board the engine plays differently (15 a side, and larger) and for either mover. A move's score
counts the games that went on to a later position within N marks at what that position scores
under the book, the others at their own points (a draw is half a point); positions with more
marks are worked out first. For each position the script keeps the move whose score less one
standard error is best, where that is above the score of the position's other moves together
(what the engine's own choices there gave, in 10 games or more) and the move was played in at
least --least games (default 20).

The table it writes is what the engine plays in those positions before any search
(EngineBook.cpp), as long as no mark lies within four cells of an edge. It prints each position
it keeps with its games and score, each move played there with its games, its own score and its
score under the book, and the move kept. With --check it writes nothing and fails where FILE is
not what it would write (the tests check the engine's table against the games it came from).
"""

import argparse
import collections
import gzip
import json
import math
import sys

# The eight turns and mirrors of the board, as the engine numbers them (EngineBook.cpp).
SYMMETRIES = [
    lambda x, y: (x, y),
    lambda x, y: (y, x),
    lambda x, y: (-x, y),
    lambda x, y: (x, -y),
    lambda x, y: (-x, -y),
    lambda x, y: (-y, x),
    lambda x, y: (y, -x),
    lambda x, y: (-y, -x),
]
EDGE = 4  # cells from the edge every mark of a book position keeps
KINDS = {15: "15", 20: "larger"}  # the board a kind's figures come from


def key_of(first, second):
    """The position's text as the book keeps it: the first mover's cells, then the second's,
    each 'x,y' in order, the least x and the least y of all marks 0."""
    cells = first + second
    left = min(x for x, _ in cells)
    top = min(y for _, y in cells)

    def text(marks):
        return " ".join("%d,%d" % cell for cell in sorted((x - left, y - top) for x, y in marks))

    return text(first) + "/" + text(second), (left, top)


def canonical(first, second, move):
    """The least key of the position over the eight symmetries, and the move in its frame
    (the least of the moves that give the same key, where the position is symmetric)."""
    best = None
    for turn in SYMMETRIES:
        f = [turn(*c) for c in first]
        s = [turn(*c) for c in second]
        key, (left, top) = key_of(f, s)
        mx, my = turn(*move)
        moved = (mx - left, my - top)
        if best is None or key < best[0] or (key == best[0] and moved < best[1]):
            best = (key, moved)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("games", nargs="+")
    parser.add_argument("--marks", type=int, default=8)
    parser.add_argument("--least", type=int, default=20)
    parser.add_argument("--out")
    parser.add_argument("--check", metavar="FILE")
    args = parser.parse_args()

    # (kind, key) -> move -> [games, points, {the next position xo-bot moved in: [games, points]}]
    stats = collections.defaultdict(
        lambda: collections.defaultdict(
            lambda: [0, 0.0, collections.defaultdict(lambda: [0, 0.0])]
        )
    )
    count = 0
    for path in args.games:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rt") as file:
            for game in json.load(file):
                size = game["board"]
                if size not in KINDS:
                    continue
                count += 1
                flat = game["moves"]
                moves = list(zip(flat[0::2], flat[1::2]))
                bot = 0 if game["first"] == "bot" else 1
                points = {"bot": 1.0, "engine": 0.0}.get(game["winner"], 0.5)
                kind = KINDS[size]
                before = None  # what was counted for the move xo-bot made last
                for ply in range(bot, min(args.marks + 1, len(moves)), 2):
                    placed = moves[:ply]
                    if not placed:
                        continue
                    if any(
                        min(x, y, size - 1 - x, size - 1 - y) < EDGE
                        for x, y in placed + [moves[ply]]
                    ):
                        break
                    key, move = canonical(placed[0::2], placed[1::2], moves[ply])
                    entry = stats[(kind, key)][move]
                    entry[0] += 1
                    entry[1] += points
                    if before is not None:
                        before[2][(kind, key)][0] += 1
                        before[2][(kind, key)][1] += points
                    before = entry

    # What each move scores with the book played further on: the games that went on to a
    # position counted too score what that position does under the book, the rest their own
    # points. Positions with more marks are worked out first.
    worth = {}  # (kind, key) -> the position's score under the book
    kept = {}  # (kind, key) -> (move, games, score)

    def bound(n, score):
        """The score less one standard error, two games won and two lost counted first."""
        smoothed = (score * n + 2) / (n + 4)
        return smoothed - math.sqrt(smoothed * (1 - smoothed) / (n + 4))

    for position in sorted(stats, key=lambda item: -item[1].count(",")):
        moves = stats[position]
        backed = {}
        for move, (n, p, following) in moves.items():
            total = p
            for after, (c, q) in following.items():
                total += c * worth[after] - q
            backed[move] = total / n
        games = sum(n for n, _, _ in moves.values())
        mix = sum(moves[m][0] * backed[m] for m in moves) / games
        worth[position] = mix
        best = max(moves, key=lambda m: bound(moves[m][0], backed[m]))
        n = moves[best][0]
        others = games - n
        if n < args.least or others < 10:
            continue
        rest = (mix * games - n * backed[best]) / others
        if bound(n, backed[best]) <= rest:
            continue
        kept[position] = (best, n, backed[best])
        # Less its error, so that the best of several moves, each scored by few games, is not
        # taken at its luckiest.
        worth[position] = max(mix, bound(n, backed[best]))
        played = ", ".join(
            "%d,%d: %d %.2f/%.2f" % (m[0], m[1], moves[m][0], moves[m][1] / moves[m][0], backed[m])
            for m in sorted(moves, key=lambda m: -moves[m][0])
            if moves[m][0] >= 5
        )
        print("%s %s: %d games, %.2f; %s -> %d,%d" % (*position, games, mix, played, *best))

    lines = []
    for (kind, key), (move, n, score) in sorted(kept.items()):
        games = sum(e[0] for e in stats[(kind, key)].values())
        mean = sum(e[1] for e in stats[(kind, key)].values()) / games
        lines.append((kind, key, move, n, score, games, mean))
    print("%d games, %d positions kept" % (count, len(lines)))

    text = (
        "// Made by bench/make-book.py from %d games of xo-bot's matches against a strong\n"
        "// engine: the board's kind (\"15\" a side or \"larger\"), the position (the first\n"
        "// mover's cells, then the second's, moved to the corner) and the move. Beside each,\n"
        "// for the reader: the games the move was played in and their score with the book\n"
        "// played further on, then all the games of the position and their score.\n" % count
    )
    text += "#pragma once\n\n// clang-format off\ninline constexpr TBookLine BookLines[] = {\n"
    for kind, key, move, n, score, games, mean in lines:
        text += '    {"%s", "%s", %d, %d}, // %d games %.2f; all %d %.2f\n' % (
            kind, key, move[0], move[1], n, score, games, mean)
    text += "};\n// clang-format on\n"
    if args.check:
        with open(args.check) as kept_file:
            if kept_file.read() != text:
                print("%s is not the book these games make" % args.check, file=sys.stderr)
                return 1
        return 0
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)
    return 0

if __name__ == "__main__":
    sys.exit(main())
