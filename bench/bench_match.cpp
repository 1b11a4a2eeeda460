// The match table: every level of the engine plays games against the one-move baseline and
// against the level below, on two board sizes and two run lengths, first and second, each game
// from an opening of a few random marks. The games are played in this process between two
// players that are each told every move; the board is judged by FindWinner after every move.
// Writes one JSON document (totals, think times, every game's moves) for bench/run-bench.py.
//
//     bench_match [--think-ms N] [--games N] [--target-games N] [--jobs N] [--boards 15,25]
//                 [--runs 5,3] [--target-only] [--out FILE]
#include "BenchBoards.h"
#include "Engine.h"
#include "GreedyBaseline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The opponent number of the baseline; an engine opponent is its level.
constexpr int Baseline = 0;

// The cell the table's targets are about: the top level first against the level below, run
// of five on 15 x 15.
constexpr int TargetBoard = 15;
constexpr int TargetRun = 5;

// Openings: a few marks of each side in the centre, crosses first, so that crosses move next.
// A run of three gets one mark each: with more, the opening itself would decide the game.
constexpr int MostOpeningMarksEach = 3;
constexpr int OpeningArea = 5; // cells a side of the central square

struct TOptions
{
    int thinkMs = 200;
    int games = 10;       // per cell of the table
    int targetGames = 30; // for the target cell
    int jobs = 2;
    std::vector<int> boards = {15, 25};
    std::vector<int> runs = {5, 3};
    bool targetOnly = false;
    std::string out;
};

struct TPairing
{
    int level;
    int opponent; // Baseline or a level
};

struct TTask
{
    TPairing pairing;
    int board;
    int run;
    bool levelFirst; // the level plays crosses, which move first
    int index;       // the game's number within its cell: it picks the opening
};

enum TOutcome
{
    LevelWins,
    Draw,
    LevelLoses
};

// What a level's own moves showed; the engine is told nothing of it.
struct TThinkStats
{
    std::int64_t moves = 0;
    double totalMs = 0;
    double maxMs = 0;
    std::int64_t totalDepth = 0;
    std::int64_t totalNodes = 0;
    std::int64_t forced = 0;
    std::int64_t overBudget = 0;   // moves that took longer than the budget and a tenth
    std::int64_t missedWins = 0;   // a run was there to take and another cell was taken
    std::int64_t missedBlocks = 0; // the opponent's one cell to a run was left open
    // Lost games, by what the level faced at its last move.
    std::int64_t lostToTwoThreats = 0;
    std::int64_t lostToMissedBlock = 0;

    void Add(const TThinkStats &Other)
    {
        moves += Other.moves;
        totalMs += Other.totalMs;
        maxMs = std::max(maxMs, Other.maxMs);
        totalDepth += Other.totalDepth;
        totalNodes += Other.totalNodes;
        forced += Other.forced;
        overBudget += Other.overBudget;
        missedWins += Other.missedWins;
        missedBlocks += Other.missedBlocks;
        lostToTwoThreats += Other.lostToTwoThreats;
        lostToMissedBlock += Other.lostToMissedBlock;
    }
};

struct TGame
{
    TTask task;
    TOutcome outcome = Draw;
    int openingPlies = 0;
    std::vector<TBaselineCell> moves; // the opening's too, crosses first
    TThinkStats think[2];             // by side: 0 the level, 1 its opponent
    double seconds = 0;
};

[[noreturn]] void Fail(const std::string &What)
{
    std::fprintf(stderr, "bench_match: %s\n", What.c_str());
    std::exit(3);
}

TFieldValue Other(TFieldValue Mark)
{
    return Mark == fv_X ? fv_0 : fv_X;
}

std::uint32_t Mix(std::initializer_list<std::uint32_t> Values)
{
    std::seed_seq sequence(Values);
    std::uint32_t mixed = 0;
    sequence.generate(&mixed, &mixed + 1);
    return mixed;
}

bool Contains(const std::vector<TBaselineCell> &Cells, TBaselineCell Cell)
{
    return std::any_of(Cells.begin(), Cells.end(),
                       [&](TBaselineCell c) { return c.X == Cell.X && c.Y == Cell.Y; });
}

// The opening of game Index in the cells of a board and run: the same for every pairing and
// colour, so that A first against B and B first against A start alike, and in every run.
// An opening that holds a run, or leaves either side a cell to one, is drawn again.
std::vector<TBaselineCell> Opening(int Board, int Run, int Index)
{
    const TGameSettings settings = bench::Settings(Board, Run);
    std::mt19937 random(Mix({static_cast<std::uint32_t>(Board), static_cast<std::uint32_t>(Run),
                             static_cast<std::uint32_t>(Index)}));
    const int mostEach = std::clamp(Run - 2, 1, MostOpeningMarksEach);
    const int low = Board / 2 - OpeningArea / 2;
    std::uniform_int_distribution<int> each(1, mostEach);
    std::uniform_int_distribution<int> coordinate(low, low + OpeningArea - 1);
    for (;;) {
        const int plies = 2 * each(random);
        T_X0_Field field;
        InitField(field, Board);
        std::vector<TBaselineCell> moves;
        while (static_cast<int>(moves.size()) < plies) {
            const TBaselineCell cell{coordinate(random), coordinate(random)};
            if (field[cell.X][cell.Y] != fv_None)
                continue;
            field[cell.X][cell.Y] = moves.size() % 2 == 0 ? fv_X : fv_0;
            moves.push_back(cell);
        }
        if (FindWinner(field, settings) == 0 && WinningCells(field, settings, fv_X).empty() &&
            WinningCells(field, settings, fv_0).empty())
            return moves;
    }
}

// One side of a game: an engine of some level, or the baseline.
class TPlayer
{
public:
    TPlayer(const TGameSettings &Settings, int Level, std::uint32_t Seed)
    {
        if (Level == Baseline)
            baseline.emplace(Settings, Seed);
        else
            engine.emplace(Settings, Level, Seed);
    }

    void Set(int X, int Y, TFieldValue Mark)
    {
        if (engine && !engine->set(X, Y, Mark))
            Fail("the engine refused a cell of the board");
        if (baseline)
            baseline->Set(X, Y, Mark);
    }

    bool IsEngine() const { return engine.has_value(); }
    const TEngine &Engine() const { return *engine; }

    // The move, and for an engine what its search reported and the time it took.
    TBaselineCell Choose(TFieldValue Mark, std::chrono::milliseconds Budget,
                         std::optional<TThought> &Thought, double &Ms)
    {
        if (baseline) {
            Thought.reset();
            Ms = 0;
            return baseline->Choose(Mark);
        }
        const auto started = std::chrono::steady_clock::now();
        Thought = engine->think(Mark, Budget);
        Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                 .count();
        if (!Thought)
            Fail("the engine had no move on a board with empty cells");
        return {Thought->Move.X, Thought->Move.Y};
    }

private:
    std::optional<TEngine> engine;
    std::optional<TGreedyBaseline> baseline;
};

// The baseline is a yardstick only if it takes a win in one and blocks one: a player that
// does neither would flatter every level. Checked on small positions before any game.
void CheckBaseline()
{
    struct TCase
    {
        const char *name;
        int run;
        std::vector<TBaselineCell> crosses;
        std::vector<TBaselineCell> noughts;
        TBaselineCell expected; // noughts to move
    };
    const TCase cases[] = {
        {"blocks the one cell to a run of five",
         5,
         {{3, 7}, {4, 7}, {5, 7}, {6, 7}},
         {{2, 7}, {9, 9}, {10, 10}},
         {7, 7}},
        {"blocks a diagonal four",
         5,
         {{4, 4}, {5, 5}, {6, 6}, {7, 7}},
         {{3, 3}, {0, 9}, {1, 12}},
         {8, 8}},
        {"takes its own run before blocking",
         5,
         {{3, 7}, {4, 7}, {5, 7}, {6, 7}, {10, 1}},
         {{2, 7}, {10, 2}, {10, 3}, {10, 4}, {10, 5}},
         {10, 6}},
        {"blocks a four rather than make four threes of its own into fours",
         5,
         {{3, 7}, {4, 7}, {5, 7}, {6, 7}, {0, 0}, {0, 2}, {0, 4}, {0, 6}, {0, 8}, {0, 10}},
         {{2, 7},
          {10, 2},
          {10, 3},
          {10, 4},
          {11, 5},
          {12, 5},
          {13, 5},
          {11, 6},
          {12, 7},
          {13, 8},
          {9, 6},
          {8, 7},
          {7, 8}},
         {7, 7}},
        {"blocks the one cell to a run of three", 3, {{5, 5}, {6, 5}}, {{4, 5}}, {7, 5}},
    };
    for (const TCase &c : cases) {
        const TGameSettings settings = bench::Settings(TargetBoard, c.run);
        TGreedyBaseline baseline(settings, 1);
        for (const TBaselineCell &cell : c.crosses)
            baseline.Set(cell.X, cell.Y, fv_X);
        for (const TBaselineCell &cell : c.noughts)
            baseline.Set(cell.X, cell.Y, fv_0);
        const TBaselineCell chosen = baseline.Choose(fv_0);
        if (chosen.X != c.expected.X || chosen.Y != c.expected.Y)
            Fail(std::string("the baseline no longer ") + c.name + ": it chose " +
                 std::to_string(chosen.X) + ", " + std::to_string(chosen.Y));
    }
}

TGame Play(const TTask &Task, std::chrono::milliseconds Budget)
{
    const auto started = std::chrono::steady_clock::now();
    const TGameSettings settings = bench::Settings(Task.board, Task.run);
    TGame game;
    game.task = Task;
    const int levels[2] = {Task.pairing.level, Task.pairing.opponent};
    // By mark: index 0 plays crosses.
    const int crosses = Task.levelFirst ? 0 : 1;
    TPlayer players[2] = {
        TPlayer(settings, levels[crosses],
                Mix({static_cast<std::uint32_t>(Task.board), static_cast<std::uint32_t>(Task.run),
                     static_cast<std::uint32_t>(Task.index),
                     static_cast<std::uint32_t>(levels[crosses]), 1})),
        TPlayer(settings, levels[1 - crosses],
                Mix({static_cast<std::uint32_t>(Task.board), static_cast<std::uint32_t>(Task.run),
                     static_cast<std::uint32_t>(Task.index),
                     static_cast<std::uint32_t>(levels[1 - crosses]), 2})),
    };
    T_X0_Field field;
    InitField(field, Task.board);
    int marks = 0;
    auto place = [&](TBaselineCell Cell, TFieldValue Mark) {
        field[Cell.X][Cell.Y] = Mark;
        ++marks;
        for (TPlayer &player : players)
            player.Set(Cell.X, Cell.Y, Mark);
        game.moves.push_back(Cell);
    };

    for (const TBaselineCell &cell : Opening(Task.board, Task.run, Task.index))
        place(cell, marks % 2 == 0 ? fv_X : fv_0);
    game.openingPlies = marks;

    const int cellCount = Task.board * Task.board;
    std::size_t lastFaced[2] = {0, 0}; // the opponent's cells to a run, by side
    bool lastLeftOpen[2] = {false, false};
    for (;;) {
        if (marks == cellCount) {
            game.outcome = Draw;
            break;
        }
        const TFieldValue mark = marks % 2 == 0 ? fv_X : fv_0;
        const int mover = mark == fv_X ? 0 : 1;
        const int side = mover == crosses ? 0 : 1; // 0 the level, 1 its opponent
        TPlayer &player = players[mover];
        const std::vector<TBaselineCell> ownWins = WinningCells(field, settings, mark);
        const std::vector<TBaselineCell> theirWins = WinningCells(field, settings, Other(mark));

        std::optional<TThought> thought;
        double ms = 0;
        const TBaselineCell move = player.Choose(mark, Budget, thought, ms);
        if (move.X < 0 || move.Y < 0 || move.X >= Task.board || move.Y >= Task.board ||
            field[move.X][move.Y] != fv_None)
            Fail("level " + std::to_string(levels[side]) + " chose a cell that is taken or off " +
                 "the board: " + std::to_string(move.X) + ", " + std::to_string(move.Y));
        if (thought) {
            TThinkStats &stats = game.think[side];
            ++stats.moves;
            stats.totalMs += ms;
            stats.maxMs = std::max(stats.maxMs, ms);
            stats.totalDepth += thought->Depth;
            stats.totalNodes += thought->Nodes;
            stats.forced += thought->Forced;
            stats.overBudget += ms > 1.1 * Budget.count();
            if (!ownWins.empty() && !Contains(ownWins, move))
                ++stats.missedWins;
            else if (ownWins.empty() && theirWins.size() == 1 && !Contains(theirWins, move))
                ++stats.missedBlocks;
        }
        // Kept for the loss that may follow: what this move faced.
        lastFaced[side] = theirWins.size();
        lastLeftOpen[side] = ownWins.empty() && theirWins.size() == 1 && !Contains(theirWins, move);
        place(move, mark);

        const std::uint8_t winner = FindWinner(field, settings);
        for (const TPlayer &other : players)
            if (other.IsEngine() && other.Engine().winner() != winner)
                Fail("the engine's board judges otherwise than the game's");
        if (winner != 0) {
            if (winner != mark)
                Fail("a move made a run of the other mark");
            game.outcome = side == 0 ? LevelWins : LevelLoses;
            break;
        }
    }
    // A lost game, by what the loser faced at its last move: two cells to a run cannot both
    // be blocked, so the loss came from further back; one, and it was not taken.
    const int loser = game.outcome == LevelLoses ? 0 : game.outcome == LevelWins ? 1 : -1;
    if (loser >= 0) {
        game.think[loser].lostToTwoThreats = lastFaced[loser] >= 2;
        game.think[loser].lostToMissedBlock = lastLeftOpen[loser];
    }
    game.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return game;
}

std::vector<TPairing> Pairings()
{
    std::vector<TPairing> pairings;
    for (int level = LowestLevel; level <= HighestLevel; ++level)
        pairings.push_back({level, Baseline});
    for (int level = LowestLevel + 1; level <= HighestLevel; ++level)
        pairings.push_back({level, level - 1});
    return pairings;
}

bool IsTargetCell(TPairing Pairing, int Board, int Run, bool LevelFirst)
{
    return Pairing.level == HighestLevel && Pairing.opponent == HighestLevel - 1 &&
           Board == TargetBoard && Run == TargetRun && LevelFirst;
}

std::vector<TTask> Tasks(const TOptions &Options)
{
    std::vector<TTask> tasks;
    for (const TPairing &pairing : Pairings())
        for (int board : Options.boards)
            for (int run : Options.runs)
                for (bool levelFirst : {true, false}) {
                    const bool target = IsTargetCell(pairing, board, run, levelFirst);
                    if (Options.targetOnly && !target)
                        continue;
                    const int games = target ? Options.targetGames : Options.games;
                    for (int index = 0; index < games; ++index)
                        tasks.push_back({pairing, board, run, levelFirst, index});
                }
    // The longest games first, so that the workers end together: two engines against each
    // other, the big board, the long run.
    std::stable_sort(tasks.begin(), tasks.end(), [](const TTask &a, const TTask &b) {
        const auto weight = [](const TTask &t) {
            return (t.pairing.opponent != Baseline ? 4 : 0) + (t.board > TargetBoard ? 2 : 0) +
                   (t.run >= TargetRun ? 1 : 0);
        };
        return weight(a) > weight(b);
    });
    return tasks;
}

int Number(const char *Text, const char *Option)
{
    char *end = nullptr;
    const long value = std::strtol(Text, &end, 10);
    if (end == Text || *end != '\0' || value < 0 || value > 1'000'000)
        Fail(std::string("not a count for ") + Option + ": " + Text);
    return static_cast<int>(value);
}

std::vector<int> Numbers(const char *Text, const char *Option)
{
    std::vector<int> values;
    std::stringstream list(Text);
    std::string item;
    while (std::getline(list, item, ','))
        values.push_back(Number(item.c_str(), Option));
    if (values.empty())
        Fail(std::string("an empty list for ") + Option);
    return values;
}

TOptions Parse(int argc, char **argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--target-only") {
            options.targetOnly = true;
            continue;
        }
        if (i + 1 == argc)
            Fail("a value is missing after " + option);
        const char *value = argv[++i];
        if (option == "--think-ms")
            options.thinkMs = Number(value, "--think-ms");
        else if (option == "--games")
            options.games = Number(value, "--games");
        else if (option == "--target-games")
            options.targetGames = Number(value, "--target-games");
        else if (option == "--jobs")
            options.jobs = std::max(1, Number(value, "--jobs"));
        else if (option == "--boards")
            options.boards = Numbers(value, "--boards");
        else if (option == "--runs")
            options.runs = Numbers(value, "--runs");
        else if (option == "--out")
            options.out = value;
        else
            Fail("unknown option " + option);
    }
    for (int board : options.boards)
        for (int run : options.runs)
            if (board < 10 || board > 25 || run < 3 || run > 10 || run > board)
                Fail("no such game: board " + std::to_string(board) + ", run " +
                     std::to_string(run));
    return options;
}

// The document run-bench.py reads; every key a plain name, every value a number, a truth or
// a list.
std::string Json(const TOptions &Options, int Jobs, double Seconds, const std::vector<TGame> &Games)
{
    std::string out;
    auto add = [&](const std::string &Text) { out += Text; };
    auto number = [](double Value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", Value);
        return std::string(text);
    };
    auto stats = [&](const TThinkStats &s) {
        add("\"moves\": " + std::to_string(s.moves) + ", \"mean_ms\": " +
            number(s.moves ? s.totalMs / s.moves : 0) + ", \"max_ms\": " + number(s.maxMs) +
            ", \"mean_depth\": " + number(s.moves ? double(s.totalDepth) / s.moves : 0) +
            ", \"mean_nodes\": " + number(s.moves ? double(s.totalNodes) / s.moves : 0) +
            ", \"forced\": " + std::to_string(s.forced) + ", \"over_budget\": " +
            std::to_string(s.overBudget) + ", \"missed_wins\": " + std::to_string(s.missedWins) +
            ", \"missed_blocks\": " + std::to_string(s.missedBlocks) +
            ", \"lost_to_two_threats\": " + std::to_string(s.lostToTwoThreats) +
            ", \"lost_to_missed_block\": " + std::to_string(s.lostToMissedBlock));
    };

    add("{\n\"think_ms\": " + std::to_string(Options.thinkMs) + ",\n\"jobs\": " +
        std::to_string(Jobs) + ",\n\"games_per_cell\": " + std::to_string(Options.games) +
        ",\n\"target_games\": " + std::to_string(Options.targetGames) + ",\n\"target_only\": " +
        (Options.targetOnly ? "true" : "false") + ",\n\"seconds\": " + number(Seconds) +
        ",\n\"lowest_level\": " + std::to_string(LowestLevel) + ",\n\"highest_level\": " +
        std::to_string(HighestLevel) + ",\n\"target_board\": " + std::to_string(TargetBoard) +
        ",\n\"target_run\": " + std::to_string(TargetRun) + ",\n");

    // The totals of each cell of the table.
    add("\"cells\": [");
    bool first = true;
    for (const TPairing &pairing : Pairings())
        for (int board : Options.boards)
            for (int run : Options.runs)
                for (bool levelFirst : {true, false}) {
                    int counts[3] = {0, 0, 0};
                    int plies = 0;
                    TThinkStats level;
                    for (const TGame &game : Games) {
                        const TTask &t = game.task;
                        if (t.pairing.level != pairing.level ||
                            t.pairing.opponent != pairing.opponent || t.board != board ||
                            t.run != run || t.levelFirst != levelFirst)
                            continue;
                        ++counts[game.outcome];
                        plies += static_cast<int>(game.moves.size());
                        level.Add(game.think[0]);
                    }
                    const int games = counts[0] + counts[1] + counts[2];
                    if (games == 0)
                        continue;
                    add(std::string(first ? "\n" : ",\n") +
                        "{\"level\": " + std::to_string(pairing.level) + ", \"opponent\": " +
                        std::to_string(pairing.opponent) + ", \"board\": " + std::to_string(board) +
                        ", \"run\": " + std::to_string(run) + ", \"level_first\": " +
                        (levelFirst ? "true" : "false") + ", \"games\": " + std::to_string(games) +
                        ", \"wins\": " + std::to_string(counts[LevelWins]) +
                        ", \"draws\": " + std::to_string(counts[Draw]) +
                        ", \"losses\": " + std::to_string(counts[LevelLoses]) +
                        ", \"mean_plies\": " + number(double(plies) / games) + ", ");
                    stats(level);
                    add("}");
                    first = false;
                }
    add("\n],\n");

    // Each level's own moves, in every game it played on either side.
    add("\"levels\": [");
    for (int level = LowestLevel; level <= HighestLevel; ++level) {
        TThinkStats total;
        for (const TGame &game : Games) {
            if (game.task.pairing.level == level)
                total.Add(game.think[0]);
            if (game.task.pairing.opponent == level)
                total.Add(game.think[1]);
        }
        add(std::string(level == LowestLevel ? "\n" : ",\n") +
            "{\"level\": " + std::to_string(level) + ", ");
        stats(total);
        add("}");
    }
    add("\n],\n");

    add("\"games\": [");
    for (std::size_t i = 0; i < Games.size(); ++i) {
        const TGame &game = Games[i];
        const TTask &t = game.task;
        static const char *const outcomes[] = {"win", "draw", "loss"};
        add(std::string(i == 0 ? "\n" : ",\n") + "{\"level\": " + std::to_string(t.pairing.level) +
            ", \"opponent\": " + std::to_string(t.pairing.opponent) +
            ", \"board\": " + std::to_string(t.board) + ", \"run\": " + std::to_string(t.run) +
            ", \"level_first\": " + (t.levelFirst ? "true" : "false") +
            ", \"index\": " + std::to_string(t.index) + ", \"result\": \"" +
            outcomes[game.outcome] + "\", \"opening_plies\": " + std::to_string(game.openingPlies) +
            ", \"seconds\": " + number(game.seconds) + ", \"moves\": [");
        for (std::size_t m = 0; m < game.moves.size(); ++m)
            add((m ? ", [" : "[") + std::to_string(game.moves[m].X) + ", " +
                std::to_string(game.moves[m].Y) + "]");
        add("]}");
    }
    add("\n]\n}\n");
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const TOptions options = Parse(argc, argv);
    CheckBaseline();
    // The engine thinks against the clock: more workers than cores would take time from each
    // search and measure a weaker engine.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int jobs = options.jobs;
    if (jobs > cores) {
        std::fprintf(stderr,
                     "bench_match: %d workers on %d cores would slow every search; "
                     "playing %d at a time\n",
                     jobs, cores, cores);
        jobs = cores;
    }

    const std::vector<TTask> tasks = Tasks(options);
    std::vector<TGame> games(tasks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex progress;
    const auto started = std::chrono::steady_clock::now();
    const std::chrono::milliseconds budget(options.thinkMs);
    auto work = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            games[i] = Play(tasks[i], budget);
            const std::size_t finished = ++done;
            if (finished % 20 == 0 || finished == tasks.size()) {
                const std::lock_guard<std::mutex> lock(progress);
                std::fprintf(
                    stderr, "bench_match: %zu of %zu games, %.0f s\n", finished, tasks.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                        .count());
            }
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::string document = Json(options, jobs, seconds, games);
    if (options.out.empty()) {
        std::fputs(document.c_str(), stdout);
    } else {
        std::FILE *file = std::fopen(options.out.c_str(), "w");
        if (!file || std::fputs(document.c_str(), file) < 0 || std::fclose(file) != 0)
            Fail("cannot write " + options.out);
    }
    return 0;
}
