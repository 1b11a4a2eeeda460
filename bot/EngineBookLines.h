// Made by bench/make-book.py from 7920 games of xo-bot's matches against a strong
// engine: the board's kind ("15" a side or "larger"), the position (the first
// mover's cells, then the second's, moved to the corner) and the move. Beside each,
// for the reader: the games the move was played in and their score with the book
// played further on, then all the games of the position and their score.
#pragma once

// clang-format off
inline constexpr TBookLine BookLines[] = {
    {"15", "0,0 0,1 3,0/2,1 4,0 4,1", 0, 2}, // 49 games 0.11; all 59 0.10
    {"15", "0,0 0,1/1,0", 0, 2}, // 236 games 0.90; all 253 0.69
    {"15", "0,0 0,2 1,3 2,1/1,1 1,2 2,4", -1, 0}, // 321 games 0.29; all 342 0.27
    {"15", "0,0 0,2 2,1/0,1 1,1 2,0", 1, 3}, // 32 games 0.53; all 141 0.24
    {"15", "0,0 0,2 2,1/1,1 2,3", 0, 3}, // 70 games 0.35; all 95 0.27
    {"15", "0,0 1,1 1,2 2,2/0,1 0,2 1,3", 3, 3}, // 129 games 0.96; all 192 0.85
    {"15", "0,0 1,2 2,1/0,1 1,1", 3, 0}, // 503 games 0.39; all 540 0.37
    {"15", "0,0 1,2 2,3 3,1/0,1 1,1 2,2 3,2", 0, 3}, // 21 games 0.57; all 44 0.44
    {"15", "0,0 1,2/0,1", 1, 1}, // 536 games 0.37; all 787 0.29
    {"15", "0,0 1,2/0,1 0,3", 1, -1}, // 88 games 0.81; all 241 0.60
    {"15", "0,0 1,2/0,1 1,0", 2, -1}, // 169 games 0.74; all 337 0.53
    {"15", "0,0 1,2/0,1 1,1", -1, 2}, // 154 games 0.73; all 545 0.49
    {"15", "0,0 1,3/0,2 1,4", -2, 2}, // 37 games 0.59; all 131 0.24
    {"15", "0,0 1,3/1,4 2,2", 0, 1}, // 172 games 0.85; all 296 0.66
    {"15", "0,0/1,1", -1, 3}, // 560 games 0.71; all 2918 0.49
    {"15", "0,1 1,0 1,1/0,2 2,1", 1, 2}, // 192 games 0.92; all 236 0.73
    {"larger", "0,0 0,1/1,0 1,2", 0, -1}, // 20 games 1.00; all 34 0.82
    {"larger", "0,0 0,2 1,1 2,3/0,1 1,3 2,1 2,2", 2, 0}, // 39 games 1.00; all 73 0.82
    {"larger", "0,0 0,2 1,3 2,1/0,3 1,1 2,3", 2, 4}, // 244 games 1.00; all 297 0.84
    {"larger", "0,0 0,2 2,1/1,1 2,3", 0, 3}, // 346 games 0.85; all 391 0.68
    {"larger", "0,0 1,1 1,2/0,1 2,0 2,2", 1, -1}, // 115 games 0.69; all 125 0.66
    {"larger", "0,0 1,2 2,1/0,1 1,1 2,0", 3, -1}, // 81 games 0.83; all 109 0.72
    {"larger", "0,0 1,2/0,1", 2, 0}, // 469 games 0.71; all 804 0.38
    {"larger", "0,0 1,2/0,1 0,2", 2, -1}, // 46 games 0.89; all 170 0.75
    {"larger", "0,0 1,2/0,1 1,0", 2, -1}, // 281 games 0.80; all 676 0.58
    {"larger", "0,0 1,2/0,1 1,3", -1, 1}, // 33 games 0.96; all 99 0.83
    {"larger", "0,0 1,2/0,1 2,0", 3, 2}, // 340 games 0.67; all 638 0.64
    {"larger", "0,0 1,2/0,1 2,1", -1, 2}, // 60 games 0.63; all 116 0.57
    {"larger", "0,0 1,2/0,1 2,2", -1, 1}, // 303 games 0.96; all 422 0.89
    {"larger", "0,0 1,2/0,3 1,1", 0, -1}, // 24 games 0.96; all 59 0.76
    {"larger", "0,0/0,1", -1, 2}, // 647 games 0.78; all 675 0.73
    {"larger", "0,0/1,1", 1, 2}, // 1992 games 0.77; all 2245 0.67
    {"larger", "0,1 0,2 1,3 2,1/0,0 1,2 2,0 2,4", 1, 0}, // 89 games 0.99; all 124 0.98
    {"larger", "0,1 0,2/0,0 1,3", 0, 4}, // 44 games 0.50; all 102 0.44
    {"larger", "0,1 0,3 1,4 2,2/0,0 1,2 1,3 2,5", 0, 5}, // 103 games 0.77; all 113 0.76
    {"larger", "0,1 1,3 2,0/0,2 1,1 3,0", -1, 2}, // 25 games 0.96; all 59 0.80
    {"larger", "0,1 1,3 2,1/0,0 1,2 2,3", 2, -1}, // 21 games 0.87; all 39 0.79
    {"larger", "0,1 1,3 2,2/0,0 0,4 1,2", 2, 1}, // 144 games 0.98; all 161 0.96
    {"larger", "0,1 1,3 2,2/0,4 1,2 2,0", 2, 4}, // 22 games 0.73; all 41 0.61
};
// clang-format on
