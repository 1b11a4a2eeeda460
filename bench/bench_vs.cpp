// The referee of a match between xo-bot and any engine of the brain protocol: both play as
// brains (xo-bot as `xo-bot --pbrain`), each started in its own folder, through the same manager
// end that `xo-bot --brain` uses. The referee keeps the board, judges every move with the rules'
// FindWinner, alternates who moves first, plays a few games at once and prints the table.
//
//     bench_vs --bot PATH --engine COMMAND [--games N] [--think-ms MS] [--boards 15,20]
//              [--run 5] [--level N] [--engine-nodes N] [--bot-nodes N] [--jobs N] [--seed N]
//              [--out FILE] [--remarks on] [--bot-moves both|first|second] [--turns on|off]
//
// --games is per board; --engine-nodes holds the engine to that many positions a move
// (INFO max_node), which it honours as it counts them; --bot-nodes holds xo-bot so, which keeps
// a match between two builds of xo-bot from depending on the machine's load (its games repeat
// only when the engine's command gives a --seed too: without one, xo-bot takes a fresh seed
// each run, and ties between equal moves fall another way); --remarks on writes every remark
// of both sides on stderr, timed from the start of its game; --bot-moves first (or second) plays
// only the games of the match where xo-bot moves first (second), numbered and seeded as in the
// whole match, so that a change to one side's play is measured on half the games.
//
// The engine plays each game on the board turned or mirrored by one of its eight symmetries,
// chosen by the game's seed; the referee turns the engine's moves back, and keeps and writes
// every game as xo-bot saw it. An engine held to a number of positions plays the same move in
// the same position every time, but not the same move in a turn of it: its answer to xo-bot's
// first mark beside the centre decides most games, and would depend on which of the four cells
// xo-bot's search happened to choose. Turned, the engine meets each opening in all its turns.
// --turns off plays every game as it stands.
#include "BrainLink.h"
#include "EngineBook.h"
#include "Used.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int Bot = 0; // side numbers
constexpr int Engine = 1;

struct TOptions
{
    QString bot;
    QString engine;
    int games = 20;
    int thinkMs = 1000;
    std::vector<int> boards = {15, 20};
    int run = 5;
    int level = 5;
    std::int64_t engineNodes = 0;
    std::int64_t botNodes = 0;
    int jobs = 4;
    std::uint32_t seed = 1;
    QString out;
    bool remarks = false; // every remark of both sides on stderr, timed from the game's start
    int botMoves = -1;    // the only order of moves played (Bot: xo-bot first), or -1 for both
    bool turns = true;    // the engine plays each game on a turned board
};

struct TGameRecord
{
    int board = 0;
    int first = Bot;        // the side that moved first, crosses
    std::uint32_t seed = 0; // xo-bot's --seed in this game; games are numbered by it
    int winner = -1;        // a side, or -1 for a draw
    QString fault;          // the side's fault that ended the game, if one did
    int faulty = -1;        // that side
    int turn = 0;           // the symmetry of the engine's board (Turned)
    std::vector<TCell> moves;
    std::vector<std::chrono::milliseconds> spent[2];
};

// The cell under one of the board's eight symmetries, numbered as the engine's book numbers
// them.
TCell Turned(TCell Cell, int Turn, int Size)
{
    const auto [x, y] = turnedOnBoard(Turn, {Cell.X, Cell.Y}, Size);
    return {x, y};
}

// The symmetry of a game's board, from its seed: mixed, because the games where xo-bot moves
// first (or second) have seeds that are all even or all odd.
int TurnOf(std::uint32_t Seed)
{
    return static_cast<int>((Seed * 2654435761u) >> 29);
}

std::optional<std::vector<int>> NumberList(const QString &Text)
{
    std::vector<int> numbers;
    for (const QString &part : Text.split(QLatin1Char(','))) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers.push_back(value);
    }
    return numbers;
}

std::optional<TOptions> ReadOptions(QStringList Arguments)
{
    TOptions options;
    while (!Arguments.isEmpty()) {
        const QString option = Arguments.takeFirst();
        if (Arguments.isEmpty())
            return std::nullopt;
        const QString value = Arguments.takeFirst();
        bool ok = true;
        if (option == QLatin1String("--bot"))
            options.bot = value;
        else if (option == QLatin1String("--engine"))
            options.engine = value;
        else if (option == QLatin1String("--games"))
            options.games = value.toInt(&ok);
        else if (option == QLatin1String("--think-ms"))
            options.thinkMs = value.toInt(&ok);
        else if (option == QLatin1String("--run"))
            options.run = value.toInt(&ok);
        else if (option == QLatin1String("--level"))
            options.level = value.toInt(&ok);
        else if (option == QLatin1String("--engine-nodes"))
            options.engineNodes = value.toLongLong(&ok);
        else if (option == QLatin1String("--bot-nodes"))
            options.botNodes = value.toLongLong(&ok);
        else if (option == QLatin1String("--jobs"))
            options.jobs = value.toInt(&ok);
        else if (option == QLatin1String("--seed"))
            options.seed = value.toUInt(&ok);
        else if (option == QLatin1String("--remarks"))
            options.remarks = value == QLatin1String("on");
        else if (option == QLatin1String("--turns")) {
            options.turns = value == QLatin1String("on");
            ok = options.turns || value == QLatin1String("off");
        } else if (option == QLatin1String("--bot-moves")) {
            if (value == QLatin1String("first"))
                options.botMoves = Bot;
            else if (value == QLatin1String("second"))
                options.botMoves = Engine;
            else
                ok = value == QLatin1String("both");
        } else if (option == QLatin1String("--out"))
            options.out = value;
        else if (option == QLatin1String("--boards")) {
            const auto boards = NumberList(value);
            if (!boards)
                return std::nullopt;
            options.boards = *boards;
        } else
            return std::nullopt;
        if (!ok)
            return std::nullopt;
    }
    if (options.bot.isEmpty() || options.engine.isEmpty() || options.games < 1 ||
        options.thinkMs < 1 || options.jobs < 1)
        return std::nullopt;
    return options;
}

// A command word for a path, quoted as splitCommand reads it back.
QString Word(const QString &Text)
{
    return QLatin1Char('"') + QString(Text).replace(QLatin1Char('"'), QLatin1String("\"\"\"")) +
           QLatin1Char('"');
}

// One game between the two brains, from the start of their programs to their END.
class TGame : public QObject
{
    Q_OBJECT

public:
    TGame(const TOptions &Options, int Board, int First, std::uint32_t Seed)
    {
        record.board = Board;
        record.first = First;
        record.seed = Seed;
        record.turn = Options.turns ? TurnOf(Seed) : 0;
        settings.FieldSize = static_cast<std::uint8_t>(Board);
        settings.WinLength = static_cast<std::uint8_t>(Options.run);
        InitField(field, Board);
        const QString bot = QStringLiteral("%1 --pbrain --run %2 --level %3 --seed %4")
                                .arg(Word(QFileInfo(Options.bot).absoluteFilePath()))
                                .arg(Options.run)
                                .arg(Options.level)
                                .arg(Seed);
        sides[Bot] = new TBrainLink(bot, this);
        sides[Engine] = new TBrainLink(Options.engine, this);
        for (int side : {Bot, Engine}) {
            TBrainSetup setup;
            setup.FieldSize = Board;
            setup.TurnTime = std::chrono::milliseconds(Options.thinkMs);
            setup.MemoryBytes = 256LL << 20;
            setup.PositionLimit = side == Engine ? Options.engineNodes : Options.botNodes;
            TBrainLink *link = sides[side];
            connect(link, &TBrainLink::ready, this, [this] {
                if (++ready == 2)
                    sides[record.first]->begin();
            });
            connect(link, &TBrainLink::moved, this,
                    [this, side](TCell Cell, std::chrono::milliseconds Spent) {
                        Moved(side, Cell, Spent);
                    });
            if (Options.remarks)
                connect(link, &TBrainLink::remark, this, [this, side](const QString &Line) {
                    std::fprintf(stderr, "%p %s %lld: %s\n", static_cast<void *>(this),
                                 side == Bot ? "xo-bot" : "engine",
                                 static_cast<long long>(clock.elapsed()), qPrintable(Line));
                });
            connect(link, &TBrainLink::fault, this, [this, side](const QString &Reason) {
                if (finished)
                    return;
                record.faulty = side;
                record.fault =
                    (side == Bot ? QStringLiteral("xo-bot ") : QStringLiteral("engine ")) + Reason;
                Finish(1 - side);
            });
            setup.Grace = 5000ms;
            setups[side] = setup;
        }
    }

    void Start()
    {
        clock.start();
        for (int side : {Bot, Engine})
            if (!finished)
                sides[side]->start(setups[side]);
    }

    const TGameRecord &Record() const { return record; }
    QString Name(int Side) const { return sides[Side]->name(); }

signals:
    void Over();

private:
    // Cell as the side sees it; the engine's is turned back to the referee's board.
    void Moved(int Side, TCell Cell, std::chrono::milliseconds Spent)
    {
        if (finished)
            return;
        if (Side == Engine)
            Cell = Turned(Cell, undoing(record.turn), record.board);
        const int size = record.board;
        if (Cell.X < 0 || Cell.Y < 0 || Cell.X >= size || Cell.Y >= size ||
            field[Cell.X][Cell.Y] != fv_None) {
            // The link refuses a taken cell in the side's own view; this is the referee's.
            record.faulty = Side;
            record.fault = (Side == Bot ? QStringLiteral("xo-bot") : QStringLiteral("engine")) +
                           QStringLiteral(" played on a taken cell");
            Finish(1 - Side);
            return;
        }
        const TFieldValue mark = Side == record.first ? fv_X : fv_0;
        placeMark(field, Cell.X, Cell.Y, mark);
        record.moves.push_back(Cell);
        record.spent[Side].push_back(Spent);
        const std::uint8_t winner = FindWinner(field, settings);
        if (winner != 0) {
            Finish(winner == fv_X ? record.first : 1 - record.first);
            return;
        }
        if (record.moves.size() == field.size() * field.size()) {
            Finish(-1);
            return;
        }
        sides[1 - Side]->turn(1 - Side == Engine ? Turned(Cell, record.turn, record.board) : Cell);
    }

    void Finish(int Winner)
    {
        if (finished)
            return;
        finished = true;
        record.winner = Winner;
        for (TBrainLink *side : sides)
            side->end();
        emit Over();
    }

    TGameSettings settings{};
    T_X0_Field field;
    TBrainLink *sides[2];
    TBrainSetup setups[2];
    int ready = 0;
    bool finished = false;
    QElapsedTimer clock;
    TGameRecord record;
};

struct TTally
{
    int games = 0;
    int wins[2][2] = {}; // by side, then 0 as the first mover, 1 as the second
    int losses[2][2] = {};
    int draws[2][2] = {};
    int faults[2] = {}; // games lost by the side's own fault
    long long moves = 0;
    std::vector<std::chrono::milliseconds> spent[2];

    void Add(const TGameRecord &Game)
    {
        ++games;
        moves += static_cast<long long>(Game.moves.size());
        for (int side : {Bot, Engine}) {
            const int order = side == Game.first ? 0 : 1;
            if (Game.winner < 0)
                ++draws[side][order];
            else if (Game.winner == side)
                ++wins[side][order];
            else
                ++losses[side][order];
            spent[side].insert(spent[side].end(), Game.spent[side].begin(), Game.spent[side].end());
            if (Game.faulty == side)
                ++faults[side];
        }
    }
};

QString Times(std::vector<std::chrono::milliseconds> Spent)
{
    if (Spent.empty())
        return QStringLiteral("-");
    std::sort(Spent.begin(), Spent.end());
    long long sum = 0;
    for (auto ms : Spent)
        sum += ms.count();
    return QStringLiteral("%1 / %2 / %3 ms")
        .arg(double(sum) / double(Spent.size()), 0, 'f', 0)
        .arg(Spent[Spent.size() / 2].count())
        .arg(Spent.back().count());
}

QString Split(const int (&Counts)[2])
{
    return QStringLiteral("%1 (%2 + %3)").arg(Counts[0] + Counts[1]).arg(Counts[0]).arg(Counts[1]);
}

void PrintTable(const TOptions &Options, const std::map<int, TTally> &Tallies, const TTally &All,
                const QString (&Names)[2])
{
    const QString held =
        (Options.engineNodes > 0
             ? QStringLiteral(", the engine held to %1 positions a move").arg(Options.engineNodes)
             : QString()) +
        (Options.botNodes > 0
             ? QStringLiteral(", xo-bot held to %1 positions a move").arg(Options.botNodes)
             : QString());
    std::printf("\nxo-bot level %d against %s, freestyle run %d, %d ms a move%s; "
                "counts are (as first mover + as second)\n\n",
                Options.level, qPrintable(Names[Engine]), Options.run, Options.thinkMs,
                qPrintable(held));
    std::printf("| Board | Side | Games | Wins | Losses | Draws | Score | Mean length | "
                "Think time mean / median / max | Lost by its fault |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<int, const TTally *>> rows;
    for (const auto &[board, tally] : Tallies)
        rows.push_back({board, &tally});
    if (Tallies.size() > 1)
        rows.push_back({0, &All});
    for (const auto &[board, row] : rows)
        for (int side : {Bot, Engine}) {
            const TTally &tally = *row;
            const int wins = tally.wins[side][0] + tally.wins[side][1];
            const int draws = tally.draws[side][0] + tally.draws[side][1];
            const QString label =
                board == 0 ? QStringLiteral("all") : QStringLiteral("%1 x %1").arg(board);
            std::printf("| %s | %s | %d | %s | %s | %s | %.0f %% | %.1f | %s | %d |\n",
                        qPrintable(label), qPrintable(Names[side]), tally.games,
                        qPrintable(Split(tally.wins[side])), qPrintable(Split(tally.losses[side])),
                        qPrintable(Split(tally.draws[side])),
                        tally.games ? 100.0 * (wins + 0.5 * draws) / tally.games : 0.0,
                        tally.games ? double(tally.moves) / tally.games : 0.0,
                        qPrintable(Times(tally.spent[side])), tally.faults[side]);
        }
    std::fflush(stdout);
}

// The games as JSON lines' worth of one document, for a table maker.
void WriteGames(const QString &Path, const std::vector<TGameRecord> &Games)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text = "[\n";
    for (std::size_t i = 0; i < Games.size(); ++i) {
        const TGameRecord &game = Games[i];
        text += QStringLiteral("{\"board\": %1, \"seed\": %5, \"turn\": %6, \"first\": \"%2\", "
                               "\"winner\": \"%3\", \"fault\": \"%4\", \"moves\": [")
                    .arg(game.board)
                    .arg(game.first == Bot ? "bot" : "engine")
                    .arg(game.winner < 0      ? "draw"
                         : game.winner == Bot ? "bot"
                                              : "engine")
                    .arg(QString(game.fault).replace(QLatin1Char('"'), QLatin1Char('\'')))
                    .arg(game.seed)
                    .arg(game.turn)
                    .toUtf8();
        for (std::size_t m = 0; m < game.moves.size(); ++m)
            text += QByteArray(m ? ", " : "") + QByteArray::number(game.moves[m].X) + ',' +
                    QByteArray::number(game.moves[m].Y);
        text += i + 1 < Games.size() ? "]},\n" : "]}\n";
    }
    text += "]\n";
    file.write(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    std::signal(SIGPIPE, SIG_IGN); // a brain that dies mid-line is a fault, not our end
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const std::optional<TOptions> read = ReadOptions(arguments);
    if (!read) {
        std::fprintf(
            stderr,
            "usage: bench_vs --bot PATH --engine COMMAND [--games N] [--think-ms MS] "
            "[--boards 15,20] [--run 5] [--level N] [--engine-nodes N] [--bot-nodes N] [--jobs N] "
            "[--seed N] [--out FILE] [--remarks on] [--bot-moves both|first|second] "
            "[--turns on|off]\n");
        return 2;
    }
    const TOptions options = *read;

    std::deque<std::unique_ptr<TGame>> waiting;
    std::uint32_t seed = options.seed;
    for (int board : options.boards)
        for (int n = 0; n < options.games; ++n, ++seed) {
            const int first = n % 2 == 0 ? Bot : Engine;
            if (options.botMoves < 0 || options.botMoves == first)
                waiting.push_back(std::make_unique<TGame>(options, board, first, seed));
        }
    const std::size_t total = waiting.size();
    if (total == 0) {
        std::fprintf(stderr, "bench_vs: no game of the match has xo-bot move %s\n",
                     options.botMoves == Bot ? "first" : "second");
        return 2;
    }
    std::vector<TGameRecord> played;
    std::map<int, TTally> tallies;
    TTally all;
    QString names[2] = {QStringLiteral("xo-bot"), QStringLiteral("engine")};
    int running = 0;
    const auto started = std::chrono::steady_clock::now();

    std::function<void()> startNext = [&] {
        while (running < options.jobs && !waiting.empty()) {
            TGame *game = waiting.front().release();
            waiting.pop_front();
            ++running;
            QObject::connect(game, &TGame::Over, game, [&, game] {
                const TGameRecord &record = game->Record();
                played.push_back(record);
                tallies[record.board].Add(record);
                all.Add(record);
                for (int side : {Bot, Engine})
                    if (!game->Name(side).isEmpty())
                        names[side] = game->Name(side);
                std::fprintf(stderr, "game %zu of %zu: %d x %d, %s first, %s in %zu moves%s%s\n",
                             played.size(), total, record.board, record.board,
                             record.first == Bot ? "xo-bot" : "engine",
                             record.winner < 0      ? "draw"
                             : record.winner == Bot ? "xo-bot won"
                                                    : "engine won",
                             record.moves.size(), record.fault.isEmpty() ? "" : "; ",
                             qPrintable(record.fault));
                game->deleteLater();
                --running;
                if (played.size() == total)
                    QCoreApplication::quit();
                else
                    startNext();
            });
            game->Start();
        }
    };
    QMetaObject::invokeMethod(&application, startNext, Qt::QueuedConnection);
    QCoreApplication::exec();

    PrintTable(options, tallies, all, names);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\nGames: %zu, in %.0f s, %d at a time\n", total, seconds, options.jobs);
    // Games end in the order the machine lets them; the file keeps the order they were set in,
    // so that two runs of the same match can be compared line by line.
    std::sort(played.begin(), played.end(),
              [](const TGameRecord &a, const TGameRecord &b) { return a.seed < b.seed; });
    if (!options.out.isEmpty())
        WriteGames(options.out, played);
    return 0;
}

#include "bench_vs.moc"
