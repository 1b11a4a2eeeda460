"""The games of bench_vs's --out files, as the scripts beside this one read them."""

import json
import os


def lost_games(paths):
    """(name, board, moves as (x, y) pairs, xo-bot's side: 0 moved first) of each lost game."""
    for path in paths:
        with open(path) as file:
            for number, game in enumerate(json.load(file)):
                if game["winner"] != "engine":
                    continue
                flat = game["moves"]
                moves = list(zip(flat[0::2], flat[1::2]))
                side = 0 if game["first"] == "bot" else 1
                yield "%s#%d" % (os.path.basename(path), number), game["board"], moves, side
