#!/usr/bin/env python3
"""Plays two builds of xo-bot against the same engine of the brain protocol, game for game,
and prints what the change between them is worth, with its spread.

    bench/compare-bots.py --a BOT --b BOT --engine ENGINE [--seeds 1,2,3] [--games N]
                          [--think-ms N] [--boards 15,20] [--bot-moves first|second|both]
                          [--engine-nodes N] [--jobs N] [--bench-vs PATH] [--out-dir DIR]

For each seed both builds play bench_vs's match of that seed at the same time, so that they
start each game alike (xo-bot's choices among cells of equal promise follow the game's seed)
under the same load. The games are paired by board and seed, and the difference of
each pair counts: pairs that end alike cancel, and what is left is the change's effect and the
spread of the games it changed. At a time limit the same build does not play itself alike (the
depth reached varies with the load): moving first at 1 s a side, one build against itself ended
37 and 36 pairs of 80 apart on two seeds, so one seed's difference spreads by about six points
of 80 with no change at all, and a change is judged on several seeds. The total's standard
error is printed beside it; a difference within twice that is not yet a finding. Each match's
games and log are kept in --out-dir.
"""

import argparse
import json
import math
import os
import subprocess
import sys


def points(winner):
    return {"bot": 1.0, "draw": 0.5}.get(winner, 0.0)


def scores(path):
    """xo-bot's points in each game bench_vs wrote to PATH, by (board, seed)."""
    with open(path) as games:
        return {(game["board"], game["seed"]): points(game["winner"]) for game in json.load(games)}


def play(bench_vs, bot, args, seed, out):
    argv = [bench_vs, "--bot", bot, "--engine", args.engine, "--games", str(args.games),
            "--think-ms", str(args.think_ms), "--boards", args.boards, "--bot-moves",
            args.bot_moves, "--engine-nodes", str(args.engine_nodes), "--jobs", str(args.jobs),
            "--seed", str(seed), "--out", out]
    with open(out[:-len(".json")] + ".log", "w") as log:
        return subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--a", required=True, help="xo-bot as it was")
    parser.add_argument("--b", required=True, help="xo-bot with the change")
    parser.add_argument("--engine", required=True, help="the brain-protocol engine to play")
    parser.add_argument("--seeds", default="1,2,3", help="the matches to play, one a seed")
    parser.add_argument("--games", type=int, default=80,
                        help="bench_vs's --games: a board, of the whole match, which --bot-moves "
                             "first or second halves")
    parser.add_argument("--think-ms", type=int, default=1000)
    parser.add_argument("--boards", default="15,20")
    parser.add_argument("--bot-moves", default="first", choices=["first", "second", "both"])
    parser.add_argument("--engine-nodes", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=3, help="games at a time, each build")
    parser.add_argument("--bench-vs", default=os.path.join("build-bench", "bench", "bench_vs"))
    parser.add_argument("--out-dir", default=os.path.join("build-bench", "bench-results"))
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)

    print("| Seed | Games | A | B | Pairs ending differently | B - A |")
    print("|---|---|---|---|---|---|")
    total_a = total_b = 0.0
    differences = []
    for seed in (int(s) for s in args.seeds.split(",")):
        paths = [os.path.join(args.out_dir, "compare-%d-%s.json" % (seed, side)) for side in "ab"]
        matches = [play(args.bench_vs, bot, args, seed, path)
                   for bot, path in zip((args.a, args.b), paths)]
        if any(match.wait() != 0 for match in matches):
            sys.exit("bench_vs failed on seed %d" % seed)
        a, b = (scores(path) for path in paths)
        pairs = sorted(set(a) & set(b))
        seed_a = sum(a[key] for key in pairs)
        seed_b = sum(b[key] for key in pairs)
        changed = sum(1 for key in pairs if a[key] != b[key])
        differences += [b[key] - a[key] for key in pairs]
        total_a += seed_a
        total_b += seed_b
        print("| %d | %d | %g | %g | %d | %+g |" % (seed, len(pairs), seed_a, seed_b, changed,
                                                 seed_b - seed_a), flush=True)
    n = len(differences)
    mean = sum(differences) / n if n else 0.0
    spread = math.sqrt(sum((d - mean) ** 2 for d in differences) / (n - 1)) if n > 1 else 0.0
    print("| all | %d | %g | %g | %d | %+g, standard error %.1f |"
          % (n, total_a, total_b, sum(1 for d in differences if d != 0), total_b - total_a,
             spread * math.sqrt(n)))


if __name__ == "__main__":
    main()
