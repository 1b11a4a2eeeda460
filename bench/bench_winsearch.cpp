// FindWinner against the literal six passes, on the boards of bench::.
#include "BenchBoards.h"
#include "LiteralWinSearch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using TSearch = std::uint8_t (*)(const T_X0_Field &, const TGameSettings &);

// Times a single search on the same board in every iteration. The settings are built before the
// loop, so their cost stays out of the figure, and DoNotOptimize keeps the compiler from dropping
// a call whose result nobody reads.
void SearchOne(benchmark::State &State, TSearch Search, const T_X0_Field &Board)
{
    const TGameSettings settings = bench::Settings();
    for (auto _ : State)
        benchmark::DoNotOptimize(Search(Board, settings));
}

// Cycles through many boards, so that no one board's branches are learnt by the predictor.
void SearchMany(benchmark::State &State, TSearch Search, const std::vector<T_X0_Field> &Boards)
{
    const TGameSettings settings = bench::Settings();
    std::size_t next = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(Search(Boards[next], settings));
        // Wraps by comparison, which spares the timed loop a division: with 256 boards, index 255
        // is followed by 0. Boards must hold at least one board, since Boards[0] is read before
        // any check.
        next = next + 1 == Boards.size() ? 0 : next + 1;
    }
}

// Ends the process with status 2 at the first condition that fails. Unlike assert, it still checks
// in a build with NDEBUG.
void Require(bool Condition, const char *What)
{
    if (!Condition) {
        std::fprintf(stderr, "bench_winsearch: %s\n", What);
        std::exit(2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The boards are static so that the captureless lambdas in the table below can name them.
    static const T_X0_Field empty = bench::EmptyBoard();
    static const T_X0_Field full = bench::FullBoardWithoutRun();
    static const T_X0_Field lastPass = bench::RunInLastPassOnly();
    static const std::vector<T_X0_Field> midGame = bench::MidGameBoards(256);

    // The boards must be what their names say, and both searches must agree on them, or the
    // figures compare different work.
    const TGameSettings settings = bench::Settings();
    Require(LiteralFindWinner(empty, settings) == 0, "the empty board holds a run");
    Require(LiteralFindWinner(full, settings) == 0, "the full board holds a run");
    const TPassFinds finds = LiteralPassFinds(lastPass, settings);
    for (int pass = 0; pass < 5; ++pass)
        Require(!finds.Crosses[pass] && !finds.Noughts[pass], "a pass before the last finds a run");
    Require(finds.Crosses[5] && !finds.Noughts[5], "the last pass finds no run of crosses");
    Require(FindWinner(lastPass, settings) == fv_X, "FindWinner misses the last pass's run");
    int withRun = 0;
    for (const T_X0_Field &board : midGame) {
        Require(FindWinner(board, settings) == LiteralFindWinner(board, settings),
                "FindWinner and the literal passes disagree on a mid-game board");
        // Adds 1 for a board won by either side. The total is only reported, on stderr, apart from
        // the benchmark's results on stdout.
        withRun += LiteralFindWinner(board, settings) != 0;
    }
    std::fprintf(stderr, "bench_winsearch: %d of %zu mid-game boards hold a run\n", withRun,
                 midGame.size());

    const struct
    {
        const char *name;
        // Takes the search as a parameter, so both searches run through the same loop on the same
        // boards. The indirect call is made outside the timed loop.
        std::function<void(benchmark::State &, TSearch)> run;
    } boards[] = {
        {"empty", [](benchmark::State &s, TSearch f) { SearchOne(s, f, empty); }},
        {"full_no_run", [](benchmark::State &s, TSearch f) { SearchOne(s, f, full); }},
        {"mid_game", [](benchmark::State &s, TSearch f) { SearchMany(s, f, midGame); }},
        {"run_in_last_pass", [](benchmark::State &s, TSearch f) { SearchOne(s, f, lastPass); }},
    };
    for (const auto &board : boards) {
        // Names join search and board, as in "FindWinner/empty", so a filter can pick either. The
        // lambda keeps its own copy of the runner.
        benchmark::RegisterBenchmark(
            (std::string("FindWinner/") + board.name).c_str(),
            [run = board.run](benchmark::State &s) { run(s, FindWinner); });
        benchmark::RegisterBenchmark(
            (std::string("LiteralFindWinner/") + board.name).c_str(),
            [run = board.run](benchmark::State &s) { run(s, LiteralFindWinner); });
    }

    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever is left in argv is an error
    // and nothing is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
