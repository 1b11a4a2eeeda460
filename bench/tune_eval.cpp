// Fits the weights of the evaluation (run 5) to the results of games, by logistic regression of
// the static evaluation of quiet positions on the game's result (the way chess engines tune
// theirs from game results). Standard C++ only.
//
//     tune_eval [--k K] [--lambda L] [--start FILE] [--loose] [--scales] GAMES.json...
//
// GAMES.json are the --out files of bench_vs from games of xo-bot against itself, e.g.
//     bench_vs --bot build-bench/xo-bot --engine "build-bench/xo-bot --pbrain --level 5 --seed 3"
//         --games 12 --boards 15,20 --bot-nodes 40000 --engine-nodes 40000 --think-ms 5000
//         --jobs 3 --seed 11 --out games.json
// Every game is replayed; a position counts when it is quiet: at least four marks, no win in one
// for either side and, unless --loose, no four for the side to move to make (a position in the
// middle of a forcing line says little about who stands better). Its features are the terms of
// `evaluate` for the side to move; the weights minimise the mean of the logistic loss of
// sigmoid(eval / K) against the result for the side to move (1, 0.5, 0), plus
// lambda * ((w - start) / scale)^2 each, by Newton's method (the loss is convex in the
// weights). K comes from the starting weights (the one that fits them best) unless given, so
// the fitted weights keep their scale. Every fourth file is held out to check the fit (the games
// of one match share their openings, so their positions are not held out one by one). A term for
// "crosses to move" absorbs the first mover's edge and is left out of the evaluation. --scales
// fits one factor a table instead of every weight. Prints the tables to paste into
// bot/EngineEvaluation.cpp; --start reads such tables back (six lines of numbers) to go on from
// them. The tables fitted decide nothing by themselves: only games between the builds do.
#include "EngineBoard.h"
#include "EngineEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Cells = PatternCount;
constexpr int Combos = ComboCount;
// Feature layout: the side to move's cells by class, the other side's, the same for the
// combined classes, the mover's best combined class (one of them), the waiting side's combined
// classes (two at most each), and the crosses-to-move term.
constexpr int MoverCells = 0;
constexpr int WaitingCells = MoverCells + Cells;
constexpr int MoverComboCells = WaitingCells + Cells;
constexpr int WaitingComboCells = MoverComboCells + Combos;
constexpr int MoverBest = WaitingComboCells + Combos;
constexpr int WaitingEach = MoverBest + Combos;
constexpr int CrossesToMove = WaitingEach + Combos;
constexpr int FeatureCount = CrossesToMove + 1;
constexpr int TableCount = 6;
constexpr int Unit = 5; // the tables' values are in fifths of a point
const int TableStart[TableCount] = {MoverCells,        WaitingCells, MoverComboCells,
                                    WaitingComboCells, MoverBest,    WaitingEach};
const int TableSize[TableCount] = {Cells, Cells, Combos, Combos, Combos, Combos};
const char *const TableName[TableCount] = {"MoverCellValue",      "WaitingCellValue",
                                           "MoverComboCellValue", "WaitingComboCellValue",
                                           "MoverComboValue",     "WaitingComboValue"};

// The evaluation as it stood before its weights were fitted: the side to move's lines 1.2 times
// the other side's, the waiting side's values subtracted.
std::vector<double> handSetWeights()
{
    const double position[Cells] = {0, 1, 3, 8, 10, 28, 24, 90, 200};
    const double comboPosition[Combos] = {0, 15, 0, 0, 25, 20, 60, 80, 0, 0};
    const double mover[Combos] = {0, 20, 0, 0, 30, 40, 700, 1800, 5000, 5000};
    const double waiting[Combos] = {0, 5, 0, 0, 10, 10, 100, 150, 300, 0};
    std::vector<double> w(FeatureCount, 0.0);
    for (int p = 0; p < Cells; ++p) {
        w[MoverCells + p] = 1.2 * position[p];
        w[WaitingCells + p] = -position[p];
    }
    for (int c = 0; c < Combos; ++c) {
        w[MoverComboCells + c] = 1.2 * comboPosition[c];
        w[WaitingComboCells + c] = -comboPosition[c];
        w[MoverBest + c] = mover[c];
        w[WaitingEach + c] = -waiting[c];
    }
    return w;
}

// Tables as this tool prints them (in fifths of a point): six lines, the waiting side's with their
// signs as the evaluation holds them (values subtracted).
std::vector<double> readWeights(const char *path)
{
    std::ifstream in(path);
    std::vector<double> w(FeatureCount, 0.0);
    std::string line;
    int table = 0;
    while (table < TableCount && std::getline(in, line)) {
        const auto open = line.find('{');
        if (open == std::string::npos)
            continue;
        std::string numbers = line.substr(open + 1);
        std::replace(numbers.begin(), numbers.end(), ',', ' ');
        std::istringstream values(numbers);
        const bool subtracted = table == 1 || table == 3 || table == 5;
        for (int i = 0; i < TableSize[table]; ++i) {
            double v = 0;
            values >> v;
            w[TableStart[table] + i] = (subtracted ? -v : v) / Unit;
        }
        ++table;
    }
    if (table != TableCount) {
        std::fprintf(stderr, "%s: expected %d tables\n", path, TableCount);
        std::exit(2);
    }
    return w;
}

struct TSample
{
    std::vector<float> X;
    double Result; // for the side to move
    int Evaluation;
    bool Held;
};

std::vector<float> features(const TBoard &board, int side)
{
    std::vector<float> x(FeatureCount, 0.0f);
    const int other = 1 - side;
    for (int p = 1; p < Cells; ++p) {
        x[MoverCells + p] = static_cast<float>(board.counts(side)[p]);
        x[WaitingCells + p] = static_cast<float>(board.counts(other)[p]);
    }
    const auto &mine = board.comboCounts(side);
    const auto &waiting = board.comboCounts(other);
    for (int c = 1; c < Combos; ++c) {
        x[MoverComboCells + c] = static_cast<float>(mine[c]);
        x[WaitingComboCells + c] = static_cast<float>(waiting[c]);
        x[WaitingEach + c] = static_cast<float>(std::min(waiting[c], 2));
    }
    if (const TCombo realised = realisedCombo(board, side); realised != cbNone)
        x[MoverBest + realised] = 1.0f;
    x[CrossesToMove] = side == 0 ? 1.0f : -1.0f;
    return x;
}

// The games of one --out file: board, first mover, winner, moves.
void readGames(const char *path, bool loose, bool held, std::vector<TSample> &samples, int &games)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto boardAt = line.find("\"board\": ");
        const auto firstAt = line.find("\"first\": \"");
        const auto winnerAt = line.find("\"winner\": \"");
        const auto movesAt = line.find("\"moves\": [");
        if (boardAt == std::string::npos || firstAt == std::string::npos ||
            winnerAt == std::string::npos || movesAt == std::string::npos)
            continue;
        const int size = std::atoi(line.c_str() + boardAt + 9);
        const std::string first =
            line.substr(firstAt + 10, line.find('"', firstAt + 10) - firstAt - 10);
        const std::string winner =
            line.substr(winnerAt + 11, line.find('"', winnerAt + 11) - winnerAt - 11);
        std::string list = line.substr(movesAt + 10, line.find(']', movesAt) - movesAt - 10);
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream numbers(list);
        std::vector<int> cells;
        for (int x, y; numbers >> x >> y;)
            cells.push_back(x * size + y);
        // The winner as crosses (0), noughts (1) or none.
        const int winningSide = winner == "draw" ? -1 : (winner == first ? 0 : 1);
        ++games;
        TBoard board(size, 5);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int side = static_cast<int>(i % 2);
            if (board.marks() >= 4 && board.wins(side).empty() && board.wins(1 - side).empty() &&
                (loose || board.fours(side).empty())) {
                const double result = winningSide < 0 ? 0.5 : (winningSide == side ? 1.0 : 0.0);
                samples.push_back({features(board, side), result, evaluate(board, side), held});
            }
            board.put(cells[i], side);
        }
    }
}

double linear(const std::vector<double> &w, const std::vector<float> &x)
{
    double sum = 0;
    for (int j = 0; j < FeatureCount; ++j)
        sum += w[j] * x[j];
    return sum;
}

double sigmoid(double v)
{
    return 1.0 / (1.0 + std::exp(-v));
}

// The mean logistic loss over the samples (held out or not).
double loss(const std::vector<TSample> &samples, const std::vector<double> &w, double k, bool held)
{
    double sum = 0;
    int n = 0;
    for (const TSample &s : samples) {
        if (s.Held != held)
            continue;
        const double p = std::clamp(sigmoid(linear(w, s.X) / k), 1e-12, 1 - 1e-12);
        sum -= s.Result * std::log(p) + (1 - s.Result) * std::log(1 - p);
        ++n;
    }
    return n ? sum / n : 0;
}

// Solves a x = b (a symmetric, positive definite after the ridge) by elimination.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const int n = static_cast<int>(b.size());
    for (int i = 0; i < n; ++i) {
        int pivot = i;
        for (int r = i + 1; r < n; ++r)
            if (std::abs(a[r][i]) > std::abs(a[pivot][i]))
                pivot = r;
        std::swap(a[i], a[pivot]);
        std::swap(b[i], b[pivot]);
        for (int r = i + 1; r < n; ++r) {
            const double f = a[r][i] / a[i][i];
            for (int c = i; c < n; ++c)
                a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double v = b[i];
        for (int c = i + 1; c < n; ++c)
            v -= a[i][c] * x[c];
        x[i] = v / a[i][i];
    }
    return x;
}

void printTables(const std::vector<double> &w)
{
    for (int t = 0; t < TableCount; ++t) {
        const bool subtracted = t == 1 || t == 3 || t == 5;
        std::printf("constexpr int %s[%s] = {", TableName[t],
                    TableSize[t] == Cells ? "PatternCount" : "ComboCount");
        for (int i = 0; i < TableSize[t]; ++i) {
            const double v = w[TableStart[t] + i];
            std::printf("%s%ld", i ? ", " : "", std::lround((subtracted ? -v : v) * Unit));
        }
        std::printf("};\n");
    }
}

// The weights from start that minimise the loss on the samples not held out, the weights
// outside free kept; the ridge measures each weight against its start (unit: against 1).
std::vector<double> fit(const std::vector<TSample> &samples, const std::vector<double> &start,
                        const std::vector<int> &free, double k, double lambda, bool unit)
{
    std::vector<double> scale(FeatureCount);
    for (int j = 0; j < FeatureCount; ++j)
        scale[j] = unit ? 1.0 : std::max(std::abs(start[j]), 10.0);
    scale[CrossesToMove] = 1e6; // a term to absorb, not to hold back

    std::vector<double> w = start;
    int n = 0;
    for (const TSample &s : samples)
        n += !s.Held;
    const auto objective = [&](const std::vector<double> &v) {
        double r = 0;
        for (int j : free)
            r += lambda * std::pow((v[j] - start[j]) / scale[j], 2);
        return loss(samples, v, k, false) + r;
    };
    const int m = static_cast<int>(free.size());
    for (int iteration = 0; iteration < 30; ++iteration) {
        std::vector<double> gradient(m, 0.0);
        std::vector<std::vector<double>> hessian(m, std::vector<double>(m, 0.0));
        for (const TSample &s : samples) {
            if (s.Held)
                continue;
            const double p = sigmoid(linear(w, s.X) / k);
            const double d = (p - s.Result) / k / n;
            const double h = p * (1 - p) / (k * k) / n;
            for (int a = 0; a < m; ++a) {
                const double xa = s.X[free[a]];
                if (xa == 0)
                    continue;
                gradient[a] += d * xa;
                for (int b = 0; b < m; ++b)
                    hessian[a][b] += h * xa * s.X[free[b]];
            }
        }
        for (int a = 0; a < m; ++a) {
            const int j = free[a];
            gradient[a] += 2 * lambda * (w[j] - start[j]) / (scale[j] * scale[j]);
            hessian[a][a] += 2 * lambda / (scale[j] * scale[j]) + 1e-12;
        }
        const std::vector<double> step = solve(hessian, gradient);
        const double before = objective(w);
        double t = 1;
        std::vector<double> next = w;
        for (; t > 1e-4; t /= 2) {
            for (int a = 0; a < m; ++a)
                next[free[a]] = w[free[a]] - t * step[a];
            if (objective(next) < before)
                break;
        }
        if (t <= 1e-4)
            break;
        w = next;
        if (before - objective(w) < 1e-9)
            break;
    }
    return w;
}

} // namespace

int main(int argc, char *argv[])
{
    double k = 0;
    double lambda = 1e-4;
    bool loose = false;
    bool scales = false;
    std::vector<double> start = handSetWeights();
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--k" && i + 1 < argc)
            k = std::atof(argv[++i]);
        else if (option == "--lambda" && i + 1 < argc)
            lambda = std::atof(argv[++i]);
        else if (option == "--start" && i + 1 < argc)
            start = readWeights(argv[++i]);
        else if (option == "--loose")
            loose = true;
        else if (option == "--scales")
            scales = true;
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: tune_eval [--k K] [--lambda L] [--start FILE] [--loose] "
                             "[--scales] GAMES.json...\n");
        return 2;
    }
    std::vector<TSample> samples;
    int games = 0;
    for (std::size_t f = 0; f < files.size(); ++f)
        readGames(files[f], loose, files.size() > 1 && f % 4 == 3, samples, games);
    // The features against the build's own evaluation, with the starting weights: they agree
    // but for rounding when the start is the build's evaluation.
    double off = 0;
    int offMax = 0;
    for (const TSample &s : samples) {
        const int d =
            std::abs(static_cast<int>(std::lround(linear(start, s.X) -
                                                  start[CrossesToMove] * s.X[CrossesToMove])) -
                     s.Evaluation);
        off += d;
        offMax = std::max(offMax, d);
    }
    std::printf("games %d, quiet positions %zu; start against evaluate: mean off %.2f, max %d\n",
                games, samples.size(), samples.empty() ? 0.0 : off / samples.size(), offMax);
    if (samples.empty())
        return 1;

    if (k <= 0) {
        // The K that fits the starting weights best, by golden section on log K.
        double lo = std::log(1.0), hi = std::log(10000.0);
        const double g = (std::sqrt(5.0) - 1) / 2;
        for (int i = 0; i < 60; ++i) {
            const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
            if (loss(samples, start, std::exp(a), false) < loss(samples, start, std::exp(b), false))
                hi = b;
            else
                lo = a;
        }
        k = std::exp((lo + hi) / 2);
    }
    std::printf("K %.1f; start: loss %.5f, held out %.5f\n", k, loss(samples, start, k, false),
                loss(samples, start, k, true));

    // Free only the weights whose features are seen often enough; the rest keep their start.
    std::vector<int> seen(FeatureCount, 0);
    for (const TSample &s : samples)
        for (int j = 0; j < FeatureCount; ++j)
            seen[j] += s.X[j] != 0;
    std::vector<int> free;
    // (Class 0 of each table, no class, is not a term of the evaluation.)
    for (int j = 0; j < FeatureCount; ++j)
        if (seen[j] >= 50 &&
            std::find(TableStart, TableStart + TableCount, j) == TableStart + TableCount)
            free.push_back(j);
    {
        // The fair mark to beat: the start with the crosses-to-move term fitted alone.
        const std::vector<double> alone = fit(samples, start, {CrossesToMove}, k, 0, false);
        std::printf("start with the crosses term alone: loss %.5f, held out %.5f\n",
                    loss(samples, alone, k, false), loss(samples, alone, k, true));
    }
    if (scales) {
        // One factor a table: each table's terms folded into one feature, the starting weights
        // inside it, so the fit moves whole tables against each other and not cell by cell.
        const std::vector<double> original = start;
        for (TSample &s : samples) {
            std::vector<float> folded(FeatureCount, 0.0f);
            for (int t = 0; t < TableCount; ++t) {
                double sum = 0;
                for (int i = 1; i < TableSize[t]; ++i)
                    sum += original[TableStart[t] + i] * s.X[TableStart[t] + i];
                folded[TableStart[t] + 1] = static_cast<float>(sum);
            }
            folded[CrossesToMove] = s.X[CrossesToMove];
            s.X = folded;
        }
        std::vector<double> ones(FeatureCount, 0.0);
        std::vector<int> factorsFree;
        for (int t = 0; t < TableCount; ++t) {
            ones[TableStart[t] + 1] = 1.0;
            factorsFree.push_back(TableStart[t] + 1);
        }
        factorsFree.push_back(CrossesToMove);
        const std::vector<double> factors = fit(samples, ones, factorsFree, k, lambda, true);
        std::printf("factors:");
        for (int t = 0; t < TableCount; ++t)
            std::printf(" %.3f", factors[TableStart[t] + 1]);
        std::printf("; loss %.5f, held out %.5f; crosses to move %+.1f\n",
                    loss(samples, factors, k, false), loss(samples, factors, k, true),
                    factors[CrossesToMove]);
        std::vector<double> w = original;
        for (int t = 0; t < TableCount; ++t)
            for (int i = 1; i < TableSize[t]; ++i)
                w[TableStart[t] + i] *= factors[TableStart[t] + 1];
        printTables(w);
        return 0;
    }
    const std::vector<double> w = fit(samples, start, free, k, lambda, false);
    std::vector<double> plain = w;
    plain[CrossesToMove] = 0;
    std::printf("fitted: loss %.5f, held out %.5f; crosses to move %+.1f; without it %.5f, "
                "held out %.5f\n",
                loss(samples, w, k, false), loss(samples, w, k, true), w[CrossesToMove],
                loss(samples, plain, k, false), loss(samples, plain, k, true));
    std::printf("seen:");
    for (int j = 0; j < CrossesToMove; ++j)
        std::printf(" %d", seen[j]);
    std::printf("\n");
    printTables(w);
    return 0;
}
