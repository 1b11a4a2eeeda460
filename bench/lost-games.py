#!/usr/bin/env python3
"""Looks through the games xo-bot lost for where they were decided by force, with the threat
search alone, given far more positions than a move at 1 s gives it.

    bench/lost-games.py [--positions N] [--depth D] [--other-positions N] [--jobs N]
                        [--bench-engine PATH] GAMES.json...

GAMES.json are bench_vs's --out files (five in a row). Every game xo-bot lost is replayed, and
`bench_engine --threats` looks for a forced win by fours and threes of up to D own moves within
N positions (default 20 moves and 2,000,000):
  - for xo-bot at each of its moves: a win it had and did not play (the first one a game has);
  - for the other side after each of xo-bot's moves: the first move after which it had one;
  - for the other side after each cell xo-bot could have taken there instead (every empty cell
    within two of a mark), within --other-positions (default 500,000): how many cells it finds
    no win after. None means the game was lost before any such win could be seen from there.
One line a game, then the totals. A match at equal time spreads by several games a seed with no
change at all; these positions are the same on every run, so a change to the threat search
shows in them at once (and how many positions its wins take). Only bench_engine's own searches
run, each position alone with a fresh table: the figures are the threat search's, not those of
a move in play, where a table kept from move to move and the clock change them.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from vsgames import lost_games


def solve(bench_engine, positions, cap, depth, jobs):
    """bench_engine's verdict on each (key, board, moves): key -> (found, positions searched)."""
    keys = {key for key, _, _ in positions}
    chunks = [positions[i::jobs] for i in range(jobs)]

    def run(chunk):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as listed:
            for key, board, moves in chunk:
                listed.write("%s;%d;%s\n" % (key, board, " ".join("%d,%d" % m for m in moves)))
            listed.flush()
            out = subprocess.run([bench_engine, "--threats", listed.name, "--nodes", str(cap),
                                  "--depth", str(depth)], capture_output=True, text=True,
                                 check=True).stdout
        verdicts = {}
        for line in out.splitlines():
            cells = [cell.strip() for cell in line.split("|")]
            if len(cells) > 5 and cells[1] in keys:
                verdicts[cells[1]] = (cells[2] == "yes", int(cells[4]))
        return verdicts

    verdicts = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for part in pool.map(run, (chunk for chunk in chunks if chunk)):
            verdicts.update(part)
    return verdicts


def near_cells(board, moves):
    taken = set(moves)
    return sorted({(x + dx, y + dy) for x, y in moves for dx in range(-2, 3)
                   for dy in range(-2, 3)
                   if 0 <= x + dx < board and 0 <= y + dy < board} - taken)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("games", nargs="+", help="bench_vs --out files")
    parser.add_argument("--positions", type=int, default=2_000_000)
    parser.add_argument("--depth", type=int, default=20)
    parser.add_argument("--other-positions", type=int, default=500_000)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--bench-engine",
                        default=os.path.join("build-bench", "bench", "bench_engine"))
    args = parser.parse_args()
    games = list(lost_games(args.games))
    if not games:
        sys.exit("no lost game in " + ", ".join(args.games))

    # Every position of every game with four marks or more: xo-bot to move, or the other side.
    prefixes = []
    for name, board, moves, side in games:
        for marks in range(4, len(moves)):
            prefixes.append(("%s#%d" % (name, marks), board, moves[:marks]))
    verdicts = solve(args.bench_engine, prefixes, args.positions, args.depth, args.jobs)

    rows = []
    alternatives = []
    tried_cells = {}  # game -> the keys of its other cells, where it was lost by force
    for name, board, moves, side in games:
        missed = lost_at = None
        for marks in range(4, len(moves)):
            found, searched = verdicts["%s#%d" % (name, marks)]
            if not found:
                continue
            if marks % 2 == side and missed is None:
                missed = (marks, searched)
            if marks % 2 != side and lost_at is None:
                lost_at = marks
        rows.append([name, board, len(moves), missed, lost_at])
        if lost_at is not None:
            before = moves[:lost_at - 1]
            tried_cells[name] = []
            for x, y in near_cells(board, before):
                if (x, y) == moves[lost_at - 1]:
                    continue  # the cell played, lost with more positions
                key = "%s#%d,%d" % (name, x, y)
                tried_cells[name].append(key)
                alternatives.append((key, board, before + [(x, y)]))
    others = solve(args.bench_engine, alternatives, args.other_positions, args.depth, args.jobs)

    print("| Game | Board | Marks | Own win missed (marks, positions) | Lost by force after "
          "marks | Other cells held there |")
    print("|---|---|---|---|---|---|")
    missed_games = held_games = reached = 0
    for row in rows:
        name, board, length, missed, lost_at = row
        if lost_at is not None:
            tried = len(tried_cells[name])
            held = sum(not others[key][0] for key in tried_cells[name])
            reached += 1
            held_games += held > 0
        missed_games += missed is not None
        print("| %s | %d | %d | %s | %s | %s |" % (
            name, board, length, "%d, %d" % missed if missed else "–",
            lost_at if lost_at is not None else "–",
            "%d of %d" % (held, tried) if lost_at is not None else "–"))
    print()
    print("Lost games: %d. An own forced win missed in %d. Lost by force after an own move in %d;"
          " there another cell left no win found in %d, none did in %d."
          % (len(rows), missed_games, reached, held_games, reached - held_games))


if __name__ == "__main__":
    main()
