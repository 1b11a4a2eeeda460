// The engine's own figures at level 5 on fixed positions: how deep and how many positions a
// second it searches in one second, how soon it finds the forced wins of a fixed set, and how
// deep and fast it searches with more threads. Prints three Markdown tables
// (bench/run-bench.py puts them in docs/benchmarks.md).
//
//   bench_engine [--think-ms MS] [--threads 1,2,4]
//   bench_engine --nodes N
//   bench_engine --threats [FILE] [--nodes N] [--depth D]
// With --nodes every position is searched to N positions alone (no clock), and one table shows
// the move, the depth, the positions and their time: two builds that search alike print the
// same moves, depths and positions, and the time compares their speed on any load.
// With --threats the search by fours and threes alone looks for a win of the side to move on
// each of the positions below where one exists and some where none does (or on FILE's, a line
// each: name;size;moves), to N positions (default 1,000,000) and D own moves (default 10), and
// one table shows whether it found one, its length, the positions and their time.
#include "Engine.h"
#include "EngineThreats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TPosition
{
    const char *Name;
    int Size;
    int Run;
    const char *Moves; // "x,y x,y ...", crosses first
};

// Positions from games of the engine against its former self, none with a forced win in reach.
const TPosition SearchPositions[] = {
    {"15 x 15, opening, 6 marks", 15, 5, "7,7 8,8 8,6 6,8 7,8 7,6"},
    {"15 x 15, middle game, 12 marks", 15, 5, "7,7 7,5 8,5 6,6 5,7 9,7 6,4 9,6 8,6 8,7 9,5 6,8"},
    {"15 x 15, middle game, 14 marks", 15, 5,
     "7,7 7,5 8,5 6,6 5,7 9,7 6,4 9,6 8,6 8,7 9,5 6,8 6,9 9,8"},
    {"15 x 15, middle game, 18 marks", 15, 5,
     "7,7 7,5 8,5 6,6 5,7 9,7 6,4 9,6 8,6 8,7 9,5 6,8 6,9 9,8 10,4 11,3 8,4 7,8"},
    {"20 x 20, opening, 6 marks", 20, 5, "10,10 12,8 11,10 12,10 12,9 13,9"},
    {"25 x 25, run of 6, 12 marks", 25, 6,
     "12,12 13,13 13,11 11,13 12,13 12,11 14,12 11,12 12,14 14,10 10,14 15,12"},
};

// Positions where the side to move has a forced win, found in games of the engine.
const TPosition WinPositions[] = {
    {"15 x 15, by fours (a four, then two at once)", 15, 5,
     "2,2 5,1 5,2 1,1 3,3 1,4 5,3 12,12 2,4 12,13 3,4 13,12 4,4 13,14"},
    {"15 x 15, by threes (7 threats)", 15, 5,
     "7,7 9,7 10,9 10,8 8,6 9,9 8,10 9,8 9,10 11,8 8,8 9,5 9,6 10,6"},
    {"15 x 15, by threes (7 threats), second", 15, 5,
     "7,7 9,7 10,5 10,6 8,8 9,5 8,4 9,6 9,4 11,6 8,6 9,9 9,8 10,8"},
    {"15 x 15, by threes (7 threats), third", 15, 5,
     "7,7 7,9 5,10 6,10 8,8 5,9 4,8 6,9 4,9 6,11 6,8 9,9 8,9 7,11"},
    {"15 x 15, two open threes at once", 15, 5, "5,7 12,12 6,7 12,2 7,5 0,14 7,6 14,0"},
    // Marks drawn at random on the middle of the board, none making a four or an open three,
    // kept where the shortest forced win of the side to move is by 13 fours before the double
    // one (none shorter by fours and threes either).
    {"15 x 15, by fours (13 fours, 46 marks)", 15, 5,
     "9,8 6,2 5,8 8,2 6,10 3,3 10,4 11,3 4,3 2,3 5,4 11,7 10,6 8,5 3,6 3,5 11,5 7,3 2,8 11,8 "
     "5,11 9,10 11,2 2,5 11,4 6,3 7,2 9,5 9,9 9,4 11,6 4,7 2,11 10,8 11,10 8,9 8,3 8,7 11,9 "
     "3,9 3,4 2,7 5,5 7,11 2,10 4,9"},
    {"15 x 15, by fours (13 fours, 54 marks)", 15, 5,
     "9,3 6,5 7,7 8,4 5,6 5,9 6,11 4,7 4,9 11,8 5,5 5,3 6,7 8,6 7,3 9,7 10,10 8,8 3,6 6,6 9,8 "
     "6,3 7,11 9,10 10,6 3,3 9,9 7,9 11,4 11,3 5,4 11,6 3,11 4,8 9,4 3,8 6,8 9,11 4,3 7,6 10,9 "
     "10,7 10,5 4,5 7,4 11,5 4,4 3,4 7,8 4,11 8,9 5,8 11,7 3,5"},
    {"15 x 15, by fours (13 fours, 68 marks)", 15, 5,
     "8,7 6,8 11,7 4,11 3,11 6,9 11,8 7,9 10,9 11,4 10,8 7,7 11,11 3,9 11,3 3,5 7,11 6,3 7,10 "
     "9,8 7,3 3,8 7,8 9,6 5,11 8,11 7,5 10,5 4,8 3,4 8,3 6,4 9,11 10,7 3,7 10,11 5,8 4,10 4,6 "
     "10,4 4,9 8,10 5,6 5,10 5,4 3,6 6,6 11,5 9,10 10,10 4,3 4,4 9,4 6,5 6,11 9,9 10,6 5,5 "
     "11,6 8,4 9,5 9,7 3,3 7,6 5,7 11,10 8,8 4,7"},
};

// Positions after a move of the engine's as the second mover in games against a strong engine:
// where the other side has a forced win by fours and threes (the threats of the line found
// within 10 own moves in the name), and where it has none that short.
const TPosition ThreatPositions[] = {
    {"15 x 15, by threes (10 threats), 14 marks", 15, 5,
     "7,7 8,8 7,6 7,5 6,7 8,6 8,5 5,8 7,4 8,7 6,4 8,9 8,10 8,4"},
    {"15 x 15, by threes (10 threats), 18 marks", 15, 5,
     "7,7 8,8 7,6 7,5 6,7 8,6 8,5 5,8 7,4 8,7 6,4 8,9 8,10 8,4 6,3 5,2 9,3 9,2"},
    {"15 x 15, by threes (10 threats), 10 marks", 15, 5,
     "7,7 6,7 5,6 4,6 6,8 5,5 7,8 6,4 3,7 6,10"},
    {"15 x 15, by threes (10 threats), 12 marks", 15, 5,
     "7,7 6,7 5,6 4,6 6,8 5,5 7,8 6,4 3,7 6,10 5,9 4,10"},
    {"15 x 15, by threes (10 threats), 8 marks", 15, 5, "7,7 8,8 7,6 7,8 6,8 8,6 6,7 6,5"},
    {"15 x 15, none, 10 marks", 15, 5, "7,7 8,8 7,6 7,8 6,8 8,6 6,7 6,5 8,5 5,8"},
    {"15 x 15, by threes (10 threats), 12 marks, second", 15, 5,
     "7,7 8,8 7,6 7,8 6,8 8,6 6,7 6,5 8,5 5,8 7,4 9,4"},
    {"15 x 15, by threes (10 threats), 28 marks", 15, 5,
     "7,7 8,8 7,6 7,8 6,8 8,6 6,7 6,5 8,5 5,8 7,4 9,4 6,9 6,6 5,7 4,7 7,9 8,10 6,3 "
     "5,2 7,3 7,5 9,7 8,7 8,9 9,9 5,3 8,3"},
    {"15 x 15, by threes (10 threats), 30 marks", 15, 5,
     "7,7 8,8 7,6 7,8 6,8 8,6 6,7 6,5 8,5 5,8 7,4 9,4 6,9 6,6 5,7 4,7 7,9 8,10 6,3 "
     "5,2 7,3 7,5 9,7 8,7 8,9 9,9 5,3 8,3 3,5 4,6"},
    {"15 x 15, none, 34 marks", 15, 5,
     "7,7 8,6 6,6 8,8 7,5 5,7 8,7 7,6 8,5 9,6 10,6 9,5 9,8 10,7 9,3 10,2 5,5 4,4 10,4 "
     "8,2 11,4 12,4 9,2 4,5 10,3 12,5 8,3 11,3 9,1 13,5 14,6 10,5 11,5 7,4"},
    {"15 x 15, by threes (10 threats), 88 marks", 15, 5,
     "7,7 8,6 6,6 8,8 7,5 5,7 8,7 7,6 8,5 9,6 10,6 9,5 9,8 10,7 9,3 10,2 5,5 4,4 10,4 "
     "8,2 11,4 12,4 9,2 4,5 10,3 12,5 8,3 11,3 9,1 13,5 14,6 10,5 11,5 7,4 5,4 8,1 "
     "6,5 6,4 4,3 5,2 10,9 13,6 11,8 11,10 9,10 12,7 3,2 2,1 9,4 9,0 12,8 10,8 11,7 "
     "11,6 13,4 9,9 10,11 11,12 13,9 14,10 11,11 9,11 7,10 10,10 6,9 8,11 12,10 10,12 "
     "6,11 8,9 8,12 14,9 13,8 6,10 7,9 7,11 4,8 2,3 4,9 6,7 5,6 12,12 14,12 2,4 2,2 "
     "9,12 13,12 4,7"},
    {"15 x 15, none, 16 marks", 15, 5,
     "7,7 6,6 7,5 7,6 8,6 9,5 6,5 9,7 9,4 10,5 8,3 5,6 7,3 6,3 8,4 8,2"},
    {"20 x 20, none, 14 marks", 20, 5,
     "10,10 9,9 11,9 9,11 10,8 12,10 10,7 10,9 9,7 8,7 9,8 11,8 11,6 12,5"},
    {"20 x 20, by threes (8 threats), 16 marks", 20, 5,
     "10,10 9,9 11,9 9,11 10,8 12,10 10,7 10,9 9,7 8,7 9,8 11,8 11,6 12,5 10,6 9,6"},
    {"20 x 20, by threes (10 threats), 8 marks", 20, 5,
     "10,10 11,10 12,9 12,8 11,11 9,9 13,9 14,9"},
    {"20 x 20, by threes (10 threats), 12 marks", 20, 5,
     "10,10 11,10 12,9 12,8 11,11 9,9 13,9 14,9 10,12 12,10 10,11 10,13"},
    {"20 x 20, by threes (9 threats), 10 marks", 20, 5,
     "10,10 11,11 12,11 12,9 10,12 10,9 11,12 13,10 12,12 9,12"},
    {"20 x 20, by threes (7 threats), 12 marks", 20, 5,
     "10,10 10,9 11,8 12,10 9,8 12,8 9,9 12,9 12,7 12,12 12,11 8,8"},
    {"20 x 20, none, 22 marks", 20, 5,
     "10,10 11,9 11,11 9,9 12,10 10,12 12,11 12,9 10,9 11,10 10,11 9,11 11,13 12,13 "
     "13,9 13,11 9,10 10,7 11,8 12,7 11,12 11,14"},
    {"20 x 20, none, 38 marks", 20, 5,
     "10,10 11,9 11,11 9,9 12,10 10,12 12,11 12,9 10,9 11,10 10,11 9,11 11,13 12,13 "
     "13,9 13,11 9,10 10,7 11,8 12,7 11,12 11,14 10,15 11,7 13,7 12,6 10,8 8,11 9,8 "
     "8,8 14,9 8,7 9,7 13,10 9,15 12,15 8,15 7,15"},
    {"20 x 20, by threes (10 threats), 42 marks", 20, 5,
     "10,10 11,9 11,11 9,9 12,10 10,12 12,11 12,9 10,9 11,10 10,11 9,11 11,13 12,13 "
     "13,9 13,11 9,10 10,7 11,8 12,7 11,12 11,14 10,15 11,7 13,7 12,6 10,8 8,11 9,8 "
     "8,8 14,9 8,7 9,7 13,10 9,15 12,15 8,15 7,15 8,9 7,8 8,16 10,13"},
};

TEngine Place(const TPosition &Position, TFieldValue &ToMove)
{
    TGameSettings settings{};
    settings.FieldSize = static_cast<std::uint8_t>(Position.Size);
    settings.WinLength = static_cast<std::uint8_t>(Position.Run);
    settings.HostPlaysX = 1;
    settings.HostMovesFirst = 1;
    TEngine engine(settings, HighestLevel, 1);
    std::istringstream moves(Position.Moves);
    std::string move;
    ToMove = fv_X;
    while (moves >> move) {
        int x = 0;
        int y = 0;
        if (std::sscanf(move.c_str(), "%d,%d", &x, &y) != 2 || !engine.set(x, y, ToMove)) {
            std::fprintf(stderr, "bench_engine: a bad move %s in %s\n", move.c_str(),
                         Position.Name);
            std::exit(1);
        }
        ToMove = ToMove == fv_X ? fv_0 : fv_X;
    }
    return engine;
}

// The moves of a position on a board of the threat search, and the side to move.
int PlaceMarks(const TPosition &Position, TBoard &Board)
{
    std::istringstream moves(Position.Moves);
    std::string move;
    int side = 0;
    while (moves >> move) {
        int x = 0;
        int y = 0;
        if (std::sscanf(move.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 ||
            x >= Position.Size || y >= Position.Size || !Board.empty(x * Position.Size + y)) {
            std::fprintf(stderr, "bench_engine: a bad move %s in %s\n", move.c_str(),
                         Position.Name);
            std::exit(1);
        }
        Board.put(x * Position.Size + y, side);
        side = 1 - side;
    }
    return side;
}

int ShowThreats(const char *file, long long nodes, int depth)
{
    std::vector<TPosition> positions(std::begin(ThreatPositions), std::end(ThreatPositions));
    std::vector<std::string> lines;
    if (file != nullptr) {
        positions.clear();
        std::FILE *input = std::fopen(file, "r");
        if (input == nullptr) {
            std::fprintf(stderr, "bench_engine: cannot read %s\n", file);
            return 1;
        }
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, input) != nullptr)
            if (std::strchr(buffer, ';') != nullptr)
                lines.emplace_back(buffer);
        std::fclose(input);
        for (std::string &line : lines) {
            // name;size;moves, split in place.
            const std::size_t first = line.find(';');
            const std::size_t second = line.find(';', first + 1);
            if (second == std::string::npos)
                continue;
            line[first] = '\0';
            line[second] = '\0';
            positions.push_back(
                {line.c_str(), std::atoi(line.c_str() + first + 1), 5, line.c_str() + second + 1});
        }
    }
    std::printf("| Position (%lld positions, %d own moves) | Found | Length | Positions | Time |\n"
                "|---|---|---|---|---|\n",
                nodes, depth);
    double total = 0;
    std::int64_t searched = 0;
    for (const TPosition &position : positions) {
        TBoard board(position.Size, position.Run);
        const int side = PlaceMarks(position, board);
        TThreatSearch search;
        TSearchClock clock(std::chrono::hours(1), nullptr, 0);
        const auto started = std::chrono::steady_clock::now();
        const int first =
            search.solve(board, clock, side, TThreatSearch::FoursAndThrees, depth, nodes);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        total += ms;
        searched += clock.nodes();
        std::printf("| %s | %s | %s | %lld | %.1f ms |\n", position.Name, first >= 0 ? "yes" : "no",
                    first >= 0 ? std::to_string(search.length()).c_str() : "–",
                    static_cast<long long>(clock.nodes()), ms);
    }
    std::printf("| All | | | %lld | %.1f ms |\n", static_cast<long long>(searched), total);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int thinkMs = 1000;
    long long nodes = 0;
    std::vector<int> threadCounts = {1, 2, 4};
    bool threats = false;
    const char *threatFile = nullptr;
    int threatDepth = 10;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--threats") == 0) {
            threats = true;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                threatFile = argv[++i];
        }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--depth") == 0) {
            threatDepth = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--think-ms") == 0) {
            thinkMs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--nodes") == 0) {
            nodes = std::atoll(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--threads") == 0) {
            threadCounts.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string count; std::getline(list, count, ',');)
                threadCounts.push_back(std::max(1, std::atoi(count.c_str())));
        }
    if (threats)
        return ShowThreats(threatFile, nodes > 0 ? nodes : 1'000'000, threatDepth);
    const std::chrono::milliseconds budget(thinkMs);
    if (nodes > 0) {
        std::printf("| Position (level 5, %lld positions) | Move | Depth | Positions | Time | "
                    "Positions a second |\n|---|---|---|---|---|---|\n",
                    nodes);
        double total = 0;
        std::int64_t searched = 0;
        const auto show = [&](const TPosition &position) {
            TFieldValue mover;
            TEngine engine = Place(position, mover);
            const auto started = std::chrono::steady_clock::now();
            const auto thought = engine.think(mover, std::chrono::hours(1), nullptr, nodes);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            total += seconds;
            searched += thought->Nodes;
            std::printf("| %s | %d,%d | %d | %lld | %.1f ms | %.0f |\n", position.Name,
                        thought->Move.X, thought->Move.Y, thought->Depth,
                        static_cast<long long>(thought->Nodes), seconds * 1000,
                        thought->Nodes / std::max(seconds, 1e-6));
        };
        for (const TPosition &position : SearchPositions)
            show(position);
        for (const TPosition &position : WinPositions)
            show(position);
        std::printf("| All | | | %lld | %.1f ms | %.0f |\n", static_cast<long long>(searched),
                    total * 1000, searched / std::max(total, 1e-6));
        return 0;
    }

    std::printf("| Position (level 5, %d ms, one thread) | Depth | Positions | Positions a second "
                "| Time |\n|---|---|---|---|---|\n",
                thinkMs);
    for (const TPosition &position : SearchPositions) {
        TFieldValue mover;
        TEngine engine = Place(position, mover);
        const auto thought = engine.think(mover, budget);
        const double seconds = std::max<std::int64_t>(1, thought->Spent.count()) / 1000.0;
        std::printf("| %s | %d | %lld | %.0f | %lld ms |\n", position.Name, thought->Depth,
                    static_cast<long long>(thought->Nodes), thought->Nodes / seconds,
                    static_cast<long long>(thought->Spent.count()));
    }
    std::printf("\n| Forced win (level 5, %d ms at most) | Found | Threats before the double one | "
                "Time to the decision | Positions |\n|---|---|---|---|---|\n",
                thinkMs);
    for (const TPosition &position : WinPositions) {
        TFieldValue mover;
        TEngine engine = Place(position, mover);
        const auto started = std::chrono::steady_clock::now();
        const auto thought = engine.think(mover, budget);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        const bool found = thought->Score > WinScore - DecidedMargin;
        std::printf("| %s | %s | %s | %.1f ms | %lld |\n", position.Name, found ? "yes" : "**no**",
                    found ? std::to_string((WinScore - thought->Score) / 2).c_str() : "–", ms,
                    static_cast<long long>(thought->Nodes));
    }
    // Positions of every thread together; the depth is the thinking thread's.
    std::printf("\n| Position (level 5, %d ms) | Threads | Depth | Positions | Positions a second "
                "|\n|---|---|---|---|---|\n",
                thinkMs);
    for (const TPosition &position : SearchPositions)
        for (int threads : threadCounts) {
            TFieldValue mover;
            TEngine engine = Place(position, mover);
            engine.setThreads(threads);
            const auto thought = engine.think(mover, budget);
            const double seconds = std::max<std::int64_t>(1, thought->Spent.count()) / 1000.0;
            std::printf("| %s | %d | %d | %lld | %.0f |\n", position.Name, threads, thought->Depth,
                        static_cast<long long>(thought->Nodes), thought->Nodes / seconds);
        }
    return 0;
}
