// Made by bench/make-book.py from 5840 games of xo-bot's matches against a strong
// engine: the board's kind ("15" a side or "larger"), the position (the first
// mover's cells, then the second's, moved to the corner) and the move. Beside each,
// for the reader: the games the move was played in and their score with the book
// played further on, then all the games of the position and their score.
#pragma once

// clang-format off
inline constexpr TBookLine BookLines[] = {
    {"15", "0,0 0,1 2,0/1,0 1,1 2,2", 1, -1}, // 23 games 0.42; all 33 0.39
    {"15", "0,0 0,1 3,0/2,1 4,0 4,1", 0, 2}, // 44 games 0.12; all 54 0.11
    {"15", "0,0 0,1/1,0", 0, 2}, // 128 games 0.81; all 142 0.57
    {"15", "0,0 0,2 1,3 2,1/1,1 1,2 2,4", -1, 0}, // 67 games 0.34; all 84 0.29
    {"15", "0,0 0,2 2,1/0,1 1,1 2,0", 1, 3}, // 31 games 0.55; all 133 0.25
    {"15", "0,0 0,2 2,1/1,1 2,3", 0, 3}, // 49 games 0.33; all 72 0.24
    {"15", "0,0 1,1 1,2 2,2/0,1 0,2 1,3", 3, 3}, // 39 games 0.95; all 89 0.78
    {"15", "0,0 1,2 2,1/0,1 1,1", 3, 0}, // 153 games 0.45; all 178 0.40
    {"15", "0,0 1,2 2,3 3,1/0,1 1,1 2,2 3,2", 0, 3}, // 20 games 0.55; all 42 0.44
    {"15", "0,0 1,2/0,1", 1, 1}, // 175 games 0.41; all 378 0.25
    {"15", "0,0 1,2/0,1 0,3", 1, -1}, // 85 games 0.80; all 222 0.61
    {"15", "0,0 1,2/0,1 1,0", 2, -1}, // 161 games 0.74; all 319 0.53
    {"15", "0,0 1,2/0,1 1,1", -1, 2}, // 141 games 0.74; all 509 0.49
    {"15", "0,0 1,3/0,2 1,4", -2, 2}, // 32 games 0.56; all 121 0.23
    {"15", "0,0 1,3/1,4 2,2", 0, 1}, // 20 games 0.82; all 134 0.47
    {"15", "0,0/1,1", -1, 3}, // 185 games 0.68; all 2400 0.46
    {"15", "0,1 1,0 1,1/0,2 2,1", 1, 2}, // 89 games 0.86; all 128 0.62
    {"larger", "0,0 0,2 1,1 2,3/0,1 1,3 2,1 2,2", 2, 0}, // 21 games 1.00; all 53 0.75
    {"larger", "0,0 0,2 1,3 2,1/0,3 1,1 2,3", 2, 4}, // 69 games 1.00; all 115 0.63
    {"larger", "0,0 0,2 2,1/1,1 2,3", 0, 3}, // 118 games 0.93; all 158 0.54
    {"larger", "0,0 1,2 2,1/0,1 1,1 2,0", 3, -1}, // 69 games 0.87; all 95 0.73
    {"larger", "0,0 1,2/0,1", 2, 0}, // 169 games 0.84; all 418 0.27
    {"larger", "0,0 1,2/0,1 0,2", 2, -1}, // 26 games 0.92; all 146 0.74
    {"larger", "0,0 1,2/0,1 1,0", 2, -1}, // 195 games 0.81; all 561 0.56
    {"larger", "0,0 1,2/0,1 1,3", -1, 1}, // 23 games 0.97; all 86 0.81
    {"larger", "0,0 1,2/0,1 2,0", 3, 2}, // 246 games 0.66; all 518 0.62
    {"larger", "0,0 1,2/0,1 2,1", -1, 2}, // 31 games 0.71; all 82 0.59
    {"larger", "0,0 1,2/0,1 2,2", -1, 1}, // 191 games 0.95; all 301 0.86
    {"larger", "0,0/0,1", -1, 2}, // 586 games 0.78; all 614 0.73
    {"larger", "0,0/1,1", 1, 2}, // 1539 games 0.76; all 1786 0.66
    {"larger", "0,1 0,2/0,0 1,3", 0, 4}, // 42 games 0.52; all 100 0.45
    {"larger", "0,1 0,3 1,4 2,2/0,0 1,2 1,3 2,5", 0, 5}, // 81 games 0.80; all 91 0.79
    {"larger", "0,1 1,3 2,1/0,0 1,2 2,3", 2, -1}, // 21 games 0.87; all 39 0.79
    {"larger", "0,1 1,3 2,2/0,0 0,4 1,2", 2, 1}, // 91 games 0.99; all 106 0.95
    {"larger", "0,1 1,3 2,2/0,4 1,2 2,0", 2, 4}, // 22 games 0.73; all 41 0.61
};
// clang-format on
