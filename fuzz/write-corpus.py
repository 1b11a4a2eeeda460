#!/usr/bin/env python3
"""Writes the starting inputs of the harnesses: streams of real games.

Usage: write-corpus.py [FUZZ-DIR]   (default: the folder of this script)

Each input is the header that the harnesses read (FuzzDelivery.h) and then a stream as a
peer of ours sends it. Server side: FieldSize, WinLength and HostPlaysX of the server's own
record, a cut count and the cut lengths, then the client's name and moves. Client side: the
cut count and lengths, then the server's record and moves. The computer opponent: the server's
record, a level byte, then the server's moves. xo-bot as a brain: a byte of the run length,
then a tournament manager's lines.
"""

import os
import sys

CLIENT_NAME = "Клиент".encode("cp1251")


def record(name="Сервер", host_plays_x=1, host_moves_first=1, win_length=5, field_size=15,
           length_byte=None):
    text = name.encode("cp1251")
    assert len(text) <= 30
    length = len(text) if length_byte is None else length_byte
    return bytes([length]) + text + bytes(30 - len(text)) + bytes(
        [host_plays_x, host_moves_first, win_length, field_size])


def moves(*cells):
    return b"".join(bytes([x, y]) for x, y in cells)


def cuts(*lengths):
    return bytes([len(lengths), *lengths])


def server_input(field_size, win_length, host_plays_x, cut, stream):
    return bytes([field_size, win_length, host_plays_x]) + cut + stream


def client_input(cut, stream):
    return cut + stream


# The client, with noughts against the server's crosses, puts five in column 3.
CLIENT_WINS = moves((3, 3), (3, 4), (3, 5), (3, 6), (3, 7))
# The server, with crosses, puts five on a diagonal.
SERVER_WINS = moves((7, 7), (8, 8), (9, 9), (10, 10), (11, 11))

SERVER_SEEDS = {
    # The setup defaults: 15 x 15, five in a row, the server plays crosses.
    "name-and-game-at-once": server_input(15, 5, 1, cuts(), CLIENT_NAME + CLIENT_WINS),
    # The name split inside, then a move split between its two bytes.
    "name-and-game-split": server_input(
        15, 5, 1, cuts(2, 4, 1, 1, 3), CLIENT_NAME + CLIENT_WINS),
    # An empty name: the first move's bytes are the first on the connection.
    "empty-name-first-move": server_input(25, 3, 0, cuts(1, 1), moves((7, 7), (8, 7), (9, 7))),
    # A name longer than the caption keeps, arriving in two pieces.
    "long-name": server_input(
        25, 10, 1, cuts(20, 30), ("Игрок" * 8).encode("cp1251") + moves((0, 0), (24, 24))),
    # No client of ours sends this: a name longer than one read of the rule takes.
    "name-longer-than-a-read": server_input(
        20, 4, 1, cuts(200, 250, 250, 3), b"x" * 700 + moves((1, 1), (2, 2))),
    # Moves off a 10 x 10 board among ones on it.
    "moves-off-the-board": server_input(
        10, 3, 1, cuts(6), CLIENT_NAME + moves((30, 2), (2, 2), (2, 10), (3, 3), (4, 4))),
}

CLIENT_SEEDS = {
    # The setup defaults' record, then the server's winning moves.
    "record-and-game-at-once": client_input(cuts(), record() + SERVER_WINS),
    # The record in pieces, then the record's tail together with the first move.
    "record-and-game-split": client_input(cuts(10, 20, 7, 1, 1), record() + SERVER_WINS),
    # Noughts, the client first, ten in a row on 25 x 25, an empty name.
    "record-noughts-client-first": client_input(
        cuts(35), record("", 0, 0, 10, 25) + moves((0, 0), (24, 24), (12, 12))),
    # A record no server of ours sends: length byte 200, a board without cells.
    "record-odd-bytes": client_input(
        cuts(3), record("Сервер", 7, 9, 0, 0, length_byte=200) + moves((0, 0), (1, 1))),
}


def bot_input(settings, level, stream):
    return settings + bytes([level]) + stream


BOT_SEEDS = {
    # The setup defaults; the server builds a column that must be blocked. Odd cells ask for
    # the bot's answer.
    "defaults-a-column": bot_input(record(), 4, moves((7, 6), (7, 7), (7, 8), (7, 9))),
    # Noughts for the server, the client first, three in a row on 25 x 25.
    "noughts-run-of-three": bot_input(record("", 0, 0, 3, 25), 2, moves((12, 13), (13, 12))),
    # Records no server of ours sends: 255 cells a side, no cells, a run of one, a run longer
    # than the board, and moves off the board and on taken cells.
    "255-cells": bot_input(record(field_size=255), 0, moves((254, 253), (0, 1), (128, 127))),
    "no-cells": bot_input(record(field_size=0), 3, moves((0, 1), (1, 0))),
    "run-of-one": bot_input(record(win_length=1, field_size=10), 1, moves((4, 5))),
    "run-longer-than-the-board": bot_input(
        record(win_length=11, field_size=10), 4, moves((0, 1), (0, 1), (40, 3), (9, 8))),
}


def brain_input(run, *lines):
    """xo-bot as a brain: a byte of the run length (3 + byte % 8), then a manager's lines."""
    return bytes([run - 3]) + "\n".join(lines).encode() + b"\n"


PBRAIN_SEEDS = {
    # A manager's game: its INFO lines, the board, the first move, a TURN, a take-back.
    "a-game": brain_input(5, "ABOUT", "INFO timeout_turn 1000", "INFO rule 0", "START 15",
                          "BEGIN", "TURN 7,8", "TAKEBACK 7,8", "TURN 6,6", "RESTART",
                          "TURN 0,0", "END"),
    # A whole position, a stone of each side and a winning-line one, and lines it refuses.
    "a-board": brain_input(5, "START 20", "BOARD", "10,10,1", "10,11,2", "3,3,3", "x,y,1",
                           "10,10,2", "99,1,1", "DONE", "TURN 10,12"),
    # Malformed and unknown lines, boards it does not play, a run of four.
    "malformed": brain_input(4, "FOO", "TURN 1,1", "START 4", "START 26", "RECTSTART 15,20",
                             "RECTSTART 10,10", "TURN -1,2", "TURN 10,0", "TURN 3,3,3",
                             "TAKEBACK 5,5", "BEGIN", "TURN 3,3", "BEGIN"),
}


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    fuzz_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write(os.path.join(fuzz_dir, "corpus", "server"), SERVER_SEEDS)
    write(os.path.join(fuzz_dir, "corpus", "client"), CLIENT_SEEDS)
    write(os.path.join(fuzz_dir, "corpus", "bot"), BOT_SEEDS)
    write(os.path.join(fuzz_dir, "corpus", "pbrain"), PBRAIN_SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
