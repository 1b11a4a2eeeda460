// The computer opponent's engine: its tactics on small positions, and legal play on any record.
#include "Engine.h"
#include "EngineBoard.h"
#include "EngineBook.h"
#include "EngineEvaluation.h"
#include "EngineSearch.h"
#include "EngineThreats.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TFieldValue)
Q_DECLARE_METATYPE(TCombo)

namespace {

// Enough for every position below; the forced answers come at once.
constexpr auto Budget = 2000ms;

TGameSettings settingsFor(int N, int L)
{
    TGameSettings settings{};
    settings.FieldSize = static_cast<std::uint8_t>(N);
    settings.WinLength = static_cast<std::uint8_t>(L);
    settings.HostPlaysX = 1;
    settings.HostMovesFirst = 1;
    return settings;
}

// A square board drawn row by row from the top: 'X' crosses, '0' noughts, '.' empty.
TEngine engineFor(const QStringList &rows, int L, int level)
{
    TEngine engine(settingsFor(static_cast<int>(rows.size()), L), level, 7);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) {
            const QChar c = rows[y][x];
            engine.set(x, y, c == u'X' ? fv_X : c == u'0' ? fv_0 : fv_None);
        }
    return engine;
}

QString drawnField(const T_X0_Field &field)
{
    QString text;
    for (std::size_t y = 0; y < field.size(); ++y) {
        text += u'\n';
        for (std::size_t x = 0; x < field.size(); ++x)
            text += field[x][y] == fv_X ? u'X' : field[x][y] == fv_0 ? u'0' : u'.';
    }
    return text;
}

QString drawn(const TEngine &engine)
{
    return drawnField(engine.field());
}

bool isLegal(const TEngine &engine, TCell move)
{
    const int n = engine.settings().FieldSize;
    return move.X >= 0 && move.Y >= 0 && move.X < n && move.Y < n &&
           engine.field()[static_cast<std::size_t>(move.X)][static_cast<std::size_t>(move.Y)] ==
               fv_None;
}

TFieldValue otherMark(TFieldValue mark)
{
    return mark == fv_X ? fv_0 : fv_X;
}

// The cells where mark would win at once, by the win search.
int winsInOne(TEngine &engine, TFieldValue mark)
{
    int wins = 0;
    const int n = engine.settings().FieldSize;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
            if (engine.field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != fv_None)
                continue;
            engine.set(x, y, mark);
            wins += engine.winner() == mark;
            engine.set(x, y, fv_None);
        }
    return wins;
}

// A brute-force judge of forced wins by fours, on the rules' board alone (none of the engine):
// a win is a run of RunLength or more through the cell just marked.
struct TBruteBoard
{
    T_X0_Field Field;
    int Size;
    int RunLength;

    bool runThrough(int x0, int y0, TFieldValue mark) const
    {
        static constexpr int dx[] = {1, 0, 1, 1};
        static constexpr int dy[] = {0, 1, 1, -1};
        for (int d = 0; d < 4; ++d) {
            int run = 1;
            for (int sign = -1; sign <= 1; sign += 2)
                for (int k = 1;; ++k) {
                    const int x = x0 + sign * k * dx[d];
                    const int y = y0 + sign * k * dy[d];
                    if (x < 0 || y < 0 || x >= Size || y >= Size || at(x, y) != mark)
                        break;
                    ++run;
                }
            if (run >= RunLength)
                return true;
        }
        return false;
    }
    TFieldValue at(int x, int y) const
    {
        return Field[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    }
    void put(QPoint cell, TFieldValue mark)
    {
        Field[static_cast<std::size_t>(cell.x())][static_cast<std::size_t>(cell.y())] = mark;
    }
    // Empty cells within two of a mark: any run completed or threatened passes through one.
    QList<QPoint> nearCells() const
    {
        QList<QPoint> cells;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                if (at(x, y) != fv_None)
                    continue;
                bool close = false;
                for (int nx = std::max(0, x - 2); nx <= std::min(Size - 1, x + 2) && !close; ++nx)
                    for (int ny = std::max(0, y - 2); ny <= std::min(Size - 1, y + 2); ++ny)
                        close = close || at(nx, ny) != fv_None;
                if (close)
                    cells.append(QPoint(x, y));
            }
        return cells;
    }
    // The cells where mark would complete a run now.
    QList<QPoint> wins(TFieldValue mark)
    {
        QList<QPoint> wins;
        for (const QPoint cell : nearCells()) {
            put(cell, mark);
            if (runThrough(cell.x(), cell.y(), mark))
                wins.append(cell);
            put(cell, fv_None);
        }
        return wins;
    }
    // After the attacker's mark at cell (already placed): does it win by fours in depth more
    // own moves, whatever the other side does?
    bool forcedAfter(QPoint cell, TFieldValue attacker, int depth)
    {
        const TFieldValue defender = otherMark(attacker);
        if (runThrough(cell.x(), cell.y(), attacker))
            return true;
        if (!wins(defender).isEmpty())
            return false; // the defender completes a run first
        const QList<QPoint> threats = wins(attacker);
        if (threats.size() >= 2)
            return true;
        if (threats.size() != 1 || depth <= 0)
            return false;
        put(threats.front(), defender);
        const bool won = winsByFours(attacker, depth - 1);
        put(threats.front(), fv_None);
        return won;
    }
    // The attacker, to move, wins by a sequence of fours of at most depth own moves.
    bool winsByFours(TFieldValue attacker, int depth)
    {
        if (!wins(attacker).isEmpty())
            return true;
        const QList<QPoint> blocks = wins(otherMark(attacker));
        if (blocks.size() >= 2 || depth <= 0)
            return false;
        for (const QPoint cell : blocks.isEmpty() ? nearCells() : blocks) {
            put(cell, attacker);
            const bool won = forcedAfter(cell, attacker, depth - 1);
            put(cell, fv_None);
            if (won)
                return true;
        }
        return false;
    }
};

TBruteBoard bruteBoard(const TEngine &engine)
{
    return {engine.field(), engine.settings().FieldSize, engine.settings().WinLength};
}

const QList<int> AllLevels{1, 2, 3, 4, 5};
const QList<int> AboveBeginner{2, 3, 4, 5};

// A book line's position and move, its cells as the line writes them.
struct TBookPosition
{
    std::vector<std::pair<int, int>> Marks[2]; // the first mover's, the second's
    std::pair<int, int> Move;
};

TBookPosition parsedLine(const TBookLine &line)
{
    TBookPosition position;
    const QStringList sides = QString::fromLatin1(line.Position).split(u'/');
    for (int s = 0; s < 2; ++s)
        for (const QString &cell : sides[s].split(u' ', Qt::SkipEmptyParts)) {
            const QStringList xy = cell.split(u',');
            position.Marks[s].emplace_back(xy[0].toInt(), xy[1].toInt());
        }
    position.Move = {line.X, line.Y};
    return position;
}

// One of the board's eight turns and mirrors: a quarter turn `quarters` times, then a mirror
// of x when asked.
std::pair<int, int> turnedCell(std::pair<int, int> cell, int quarters, bool mirrored)
{
    auto [x, y] = cell;
    for (int q = 0; q < quarters; ++q)
        std::tie(x, y) = std::pair{-y, x};
    return {mirrored ? -x : x, y};
}

// The position turned and put on a board with its least corner at (left, top), the first
// mover playing firstSide; the cells its move may map to (the images of the move under the
// turns that leave the position as it is: any of them is the same move).
QList<int> placeBookPosition(TBoard &board, const TBookPosition &position, int quarters,
                             bool mirrored, int left, int top, int firstSide)
{
    const auto corner = [&](int q, bool m) {
        std::pair<int, int> least{1 << 20, 1 << 20};
        for (const auto &marks : position.Marks)
            for (const auto &cell : marks) {
                const auto [x, y] = turnedCell(cell, q, m);
                least = {std::min(least.first, x), std::min(least.second, y)};
            }
        return least;
    };
    const auto [minX, minY] = corner(quarters, mirrored);
    const auto at = [&](std::pair<int, int> cell) {
        const auto [x, y] = turnedCell(cell, quarters, mirrored);
        return (x - minX + left) * board.size() + (y - minY + top);
    };
    for (int s = 0; s < 2; ++s)
        for (const auto &cell : position.Marks[s])
            board.put(at(cell), s == 0 ? firstSide : 1 - firstSide);
    QList<int> moves;
    const std::string key = bookKey(position.Marks[0], position.Marks[1]);
    for (int q = 0; q < 4; ++q)
        for (bool m : {false, true}) {
            std::vector<std::pair<int, int>> turned[2];
            for (int s = 0; s < 2; ++s)
                for (const auto &cell : position.Marks[s])
                    turned[s].push_back(turnedCell(cell, q, m));
            if (bookKey(turned[0], turned[1]) != key)
                continue;
            // The move's image, in the frame of the position as written.
            const auto [cx, cy] = corner(q, m);
            const auto [mx, my] = turnedCell(position.Move, q, m);
            const int cell = at({mx - cx, my - cy});
            if (!moves.contains(cell))
                moves.push_back(cell);
        }
    return moves;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheCell_data();
    void choosesTheCell();
    void answersALoneFirstMarkNextToIt_data();
    void answersALoneFirstMarkNextToIt();
    void leavesNoDoubleThreat_data();
    void leavesNoDoubleThreat();
    void playsAnyRecord_data();
    void playsAnyRecord();
    void stopsWhenAsked();
    void followsReplacedMarks();
    void keepsItsCountsAsAFreshBoardWould();
    void combinesTheLinesOfACell_data();
    void combinesTheLinesOfACell();
    void keepsCombinedClassesAsAFreshBoardWould();
    void readsALightMarkAsAPlacedOne();
    void countsTheWindowsOfLongRuns();
    void notesTheLinesMarksChange();
    void keepsTheWindowGainsOfTheRunOfSix();
    void ranksTheCellsOfLongRuns_data();
    void ranksTheCellsOfLongRuns();
    void solvesTactics_data();
    void solvesTactics();
    void searchesEveryAnswerToAThreat_data();
    void searchesEveryAnswerToAThreat();
    void wholeGamesStayLegal_data();
    void wholeGamesStayLegal();
    void claimsOnlyRealWinsByThrees_data();
    void claimsOnlyRealWinsByThrees();
    void findsAWinAgainAfterEarlierMoves();
    void searchSeesTwoThreatsAheadAsWon_data();
    void searchSeesTwoThreatsAheadAsWon();
    void keepsADefenceTheWidthLeftOut();
    void claimsNoWinAgainstADefenceLeftOut_data();
    void claimsNoWinAgainstADefenceLeftOut();
    void helpersEndWithTheThinkingThread_data();
    void helpersEndWithTheThinkingThread();
    void tableGivesBackWhatItStores_data();
    void tableGivesBackWhatItStores();
    void tableSharedByThreadsNeverMixesEntries();
    void findsTheBookInAnyTurnOfTheBoard();
    void turnsTheBoardOntoItself();
    void leavesTheBookWhereItsGamesDidNotGo_data();
    void leavesTheBookWhereItsGamesDidNotGo();
    void playsTheBookAtFullStrengthOnly();
};

void TestEngine::choosesTheCell_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<int>("run");
    QTest::addColumn<TFieldValue>("mover");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QList<QPoint>>("cells"); // any of them is right

    // clang-format off
    QTest::newRow("win in one at the open end of four") << QStringList{
        "..........",
        "..........",
        "...0......",
        "..0XXXX...",
        "...0......",
        "..........",
        "..........",
        "..........",
        "..........",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{7, 3}};
    QTest::newRow("win in one in the gap of two and two") << QStringList{
        "..........",
        "..........",
        "..0.0.....",
        ".XX.XX....",
        "...0..0...",
        "..........",
        "..........",
        "..........",
        "..........",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{3, 3}};
    QTest::newRow("five in a line wins a run of four") << QStringList{
        "..........",
        "..........",
        "..........",
        "0XX.XX0...",
        "..........",
        "...0......",
        "...0......",
        "..........",
        "..........",
        ".........."} << 4 << fv_X << AllLevels << QList<QPoint>{{3, 3}};
    QTest::newRow("the own win comes before the block") << QStringList{
        "..........",
        ".0000.....",
        "..........",
        "..........",
        "..XXXX....",
        "..........",
        "..........",
        "..........",
        "..........",
        ".........."} << 5 << fv_0 << AllLevels << QList<QPoint>{{0, 1}, {5, 1}};
    QTest::newRow("a four is blocked") << QStringList{
        "..........",
        "..........",
        "...X......",
        "...0......",
        "...0...X..",
        "...0......",
        "...0......",
        "..........",
        "..........",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{3, 7}};
    QTest::newRow("an open four is blocked at one end") << QStringList{
        "..........",
        "..........",
        "..........",
        "..........",
        "..0000....",
        "..........",
        "....X.....",
        "...X......",
        "..........",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{1, 4}, {6, 4}};
    QTest::newRow("a broken four of noughts is blocked in its gap") << QStringList{
        "..........",
        "......0...",
        ".....0....",
        "..........",
        "...0......",
        "..0.......",
        "......X...",
        "....X.....",
        "..........",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{4, 3}};
    QTest::newRow("an open three becomes an open four") << QStringList{
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "...XXX.........",
        "...............",
        "...............",
        "...............",
        "...........0...",
        "..........0....",
        "...............",
        "...............",
        "...............",
        "..............."} << 5 << fv_X << AboveBeginner << QList<QPoint>{{2, 5}, {6, 5}};
    QTest::newRow("two fours at once where two lines cross") << QStringList{
        "...............",
        "...............",
        ".......0.......",
        ".......X.......",
        ".......X.......",
        ".......X.......",
        "...0XXX........",
        "...............",
        "...............",
        "...............",
        "...0...........",
        "....0..........",
        ".....0.........",
        "...............",
        "..............."} << 5 << fv_X << AboveBeginner << QList<QPoint>{{7, 6}};
    // Noughts already have a run in a row; the win search lets a later pass overrule it, and
    // a diagonal pass comes after the rows, a column pass before them.
    QTest::newRow("only a run of a later pass overrules the other side's run") << QStringList{
        "..........",
        ".X........",
        ".X.X......",
        ".X..X.....",
        ".X...X....",
        "......X...",
        ".......0..",
        "..........",
        "00000.....",
        ".........."} << 5 << fv_X << AllLevels << QList<QPoint>{{2, 1}};
    // clang-format on
}

void TestEngine::choosesTheCell()
{
    QFETCH(QStringList, board);
    QFETCH(int, run);
    QFETCH(TFieldValue, mover);
    QFETCH(QList<int>, levels);
    QFETCH(QList<QPoint>, cells);
    for (int level : levels) {
        TEngine engine = engineFor(board, run, level);
        const auto thought = engine.think(mover, Budget);
        QVERIFY(thought);
        const QPoint chosen(thought->Move.X, thought->Move.Y);
        QVERIFY2(cells.contains(chosen), qPrintable(QStringLiteral("level %1 chose (%2, %3) on:%4")
                                                        .arg(level)
                                                        .arg(chosen.x())
                                                        .arg(chosen.y())
                                                        .arg(drawn(engine))));
    }
}

void TestEngine::answersALoneFirstMarkNextToIt_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("first");

    QTest::newRow("in the middle of 15 cells a side") << 15 << QPoint(7, 7);
    QTest::newRow("in the middle of 20 cells a side") << 20 << QPoint(10, 10);
    QTest::newRow("off the middle of 15 cells a side") << 15 << QPoint(5, 9);
    QTest::newRow("at the edge") << 15 << QPoint(0, 6);
    QTest::newRow("in the corner") << 20 << QPoint(19, 19);
}

// Of five in a row, the reply to the first mark touches it in its row or column, whatever the
// game's seed: a reply a cell or more away gives the first mover a freer hand, a diagonal one
// lost more games.
void TestEngine::answersALoneFirstMarkNextToIt()
{
    QFETCH(int, size);
    QFETCH(QPoint, first);
    for (int level : AboveBeginner)
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            TEngine engine(settingsFor(size, 5), level, seed);
            engine.set(first.x(), first.y(), fv_X);
            const auto thought = engine.think(fv_0, std::chrono::hours(1), nullptr, 3'000);
            QVERIFY(thought);
            const int dx = std::abs(thought->Move.X - first.x());
            const int dy = std::abs(thought->Move.Y - first.y());
            QVERIFY2(dx + dy == 1,
                     qPrintable(QStringLiteral("level %1, seed %2 answered at (%3, %4)")
                                    .arg(level)
                                    .arg(seed)
                                    .arg(thought->Move.X)
                                    .arg(thought->Move.Y)));
        }
}

void TestEngine::leavesNoDoubleThreat_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<int>("run");

    // clang-format off
    QTest::newRow("an open three in a row") << QStringList{
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "......X........",
        "...............",
        "....000........",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "..............."} << 5;
    QTest::newRow("a broken open three on a diagonal") << QStringList{
        "...............",
        "...............",
        "...............",
        "...............",
        "....0..........",
        ".....0.........",
        "...............",
        ".......0.......",
        "...............",
        "...........X...",
        "...............",
        "...............",
        "...............",
        "...............",
        "..............."} << 5;
    QTest::newRow("an open pair of a run of four") << QStringList{
        "..........",
        "..........",
        "..........",
        "...00.....",
        "..........",
        "..........",
        ".......X..",
        "..........",
        "..........",
        ".........."} << 4;
    // clang-format on
}

// After the answer to an open line, no move of the other side makes two wins in one.
void TestEngine::leavesNoDoubleThreat()
{
    QFETCH(QStringList, board);
    QFETCH(int, run);
    for (int level : AboveBeginner) {
        TEngine engine = engineFor(board, run, level);
        const auto thought = engine.think(fv_X, Budget);
        QVERIFY(thought);
        engine.set(thought->Move.X, thought->Move.Y, fv_X);
        const int n = engine.settings().FieldSize;
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y) {
                if (engine.field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] !=
                    fv_None)
                    continue;
                engine.set(x, y, fv_0);
                const int threats = winsInOne(engine, fv_0);
                engine.set(x, y, fv_None);
                QVERIFY2(
                    threats <= 1,
                    qPrintable(QStringLiteral("level %1 answered (%2, %3); noughts at (%4, %5) "
                                              "then have %6 wins in one:%7")
                                   .arg(level)
                                   .arg(thought->Move.X)
                                   .arg(thought->Move.Y)
                                   .arg(x)
                                   .arg(y)
                                   .arg(threats)
                                   .arg(drawn(engine))));
            }
    }
}

void TestEngine::playsAnyRecord_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("marks"); // placed along the main diagonal, alternately
    QTest::addColumn<bool>("moves");

    QTest::newRow("no cells") << 0 << 5 << 0 << false;
    QTest::newRow("one cell") << 1 << 5 << 0 << true;
    QTest::newRow("one cell, taken") << 1 << 5 << 1 << false;
    QTest::newRow("a run longer than the board") << 10 << 11 << 6 << true;
    QTest::newRow("a run of 255") << 25 << 255 << 6 << true;
    QTest::newRow("a run of 0") << 10 << 0 << 6 << true;
    QTest::newRow("a run of 1") << 10 << 1 << 0 << true;
    QTest::newRow("a run of 2") << 10 << 2 << 1 << true;
    QTest::newRow("26 cells a side") << 26 << 5 << 8 << true;
    QTest::newRow("255 cells a side") << 255 << 5 << 8 << true;
    QTest::newRow("64 cells a side, a run of 6") << 64 << 6 << 8 << true;
    QTest::newRow("255 cells a side, a run of 10") << 255 << 10 << 8 << true;
    QTest::newRow("255 cells a side, a run of 128") << 255 << 128 << 8 << true;
}

void TestEngine::playsAnyRecord()
{
    QFETCH(int, size);
    QFETCH(int, run);
    QFETCH(int, marks);
    QFETCH(bool, moves);
    for (int level : AllLevels) {
        TEngine engine(settingsFor(size, run), level, 1);
        for (int i = 0; i < marks; ++i)
            QVERIFY(engine.set(i, i, i % 2 ? fv_0 : fv_X));
        QVERIFY(!engine.set(size, 0, fv_X));
        QVERIFY(!engine.set(0, -1, fv_X));
        const auto thought = engine.think(fv_X, 200ms);
        QCOMPARE(bool(thought), moves);
        if (!thought)
            continue;
        QVERIFY2(isLegal(engine, thought->Move),
                 qPrintable(QStringLiteral("level %1 chose (%2, %3)")
                                .arg(level)
                                .arg(thought->Move.X)
                                .arg(thought->Move.Y)));
        if (run == 1) {
            engine.set(thought->Move.X, thought->Move.Y, fv_X);
            QCOMPARE(engine.winner(), std::uint8_t{fv_X}); // the first mark of a run of 1 wins
        }
    }
}

void TestEngine::stopsWhenAsked()
{
    TEngine engine(settingsFor(25, 5), HighestLevel, 1);
    engine.set(12, 12, fv_X);
    engine.set(13, 12, fv_0);
    engine.set(12, 13, fv_X);
    const std::atomic<bool> stop{true};
    const auto thought = engine.think(fv_0, std::chrono::hours(1), &stop);
    QVERIFY(thought);
    QVERIFY(isLegal(engine, thought->Move));
}

// A received move may land on a taken cell; the engine's lines follow the mark that is there.
void TestEngine::followsReplacedMarks()
{
    TEngine engine =
        engineFor({"..........", "..........", "..XXX0....", "..........", "..........",
                   "..........", "..........", "..........", "..........", ".........."},
                  5, HighestLevel);
    // Crosses' four at (2..5, 2) is broken again by the nought that replaces one of them.
    engine.set(5, 2, fv_X);
    engine.set(1, 2, fv_0);
    engine.set(4, 2, fv_0);
    QCOMPARE(engine.field()[4][2], fv_0);
    const auto thought = engine.think(fv_0, Budget);
    QVERIFY(thought);
    QVERIFY(isLegal(engine, thought->Move));
    engine.set(4, 2, fv_X);
    engine.set(1, 2, fv_None);
    // Now crosses hold 2..5 again with both ends open: any answer leaves a win.
    const auto last = engine.think(fv_0, Budget);
    QVERIFY(last);
    engine.set(last->Move.X, last->Move.Y, fv_0);
    QCOMPARE(winsInOne(engine, fv_X), 1);
}

// The engine keeps what it knows of the lines from mark to mark. After marks placed, replaced
// and taken away in any order, it must think exactly as an engine given the final board at once:
// the same move, score and number of positions, on levels whose search ends by depth.
void TestEngine::keepsItsCountsAsAFreshBoardWould()
{
    constexpr int N = 15;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> cell(0, N - 1);
    std::uniform_int_distribution<int> value(0, 2);
    for (int round = 0; round < 4; ++round) {
        TEngine changed(settingsFor(N, 6 + round % 2), 3, 5);
        for (int i = 0; i < 60; ++i)
            changed.set(cell(random), cell(random), static_cast<TFieldValue>(value(random)));
        TEngine fresh(changed.settings(), 3, 5);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y)
                fresh.set(
                    x, y,
                    changed.field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        for (TFieldValue mark : {fv_X, fv_0}) {
            const auto a = changed.think(mark, std::chrono::minutes(5));
            const auto b = fresh.think(mark, std::chrono::minutes(5));
            QVERIFY(a && b);
            QCOMPARE(QPoint(a->Move.X, a->Move.Y), QPoint(b->Move.X, b->Move.Y));
            QCOMPARE(a->Score, b->Score);
            QCOMPARE(a->Nodes, b->Nodes);
            QVERIFY2(a->Nodes > 0, "a search ran"); // not a forced answer
        }
    }
}

// A square engine board drawn row by row from the top: 'X' crosses, '0' noughts, '.' empty.
TBoard boardOf(const QStringList &rows, int run)
{
    const int size = static_cast<int>(rows.size());
    TBoard board(size, run);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (rows[y][x] != u'.')
                board.put(x * size + y, rows[y][x] == u'X' ? 0 : 1);
    return board;
}

// Level 5's search of every candidate of board for side, to maxDepth at most within positions,
// with a fresh table; roots gets the candidates searched.
TMainSearch::TResult searchEveryCell(TMainSearch &search, TBoard &board, int side, int maxDepth,
                                     std::int64_t positions, std::vector<int> &roots)
{
    TTranspositionTable table;
    table.prepare(1 << 12, 1 << 20);
    TThreatSearch threats;
    TSearchClock clock(std::chrono::hours(1), nullptr, positions);
    TLevelPlan plan = planOf(HighestLevel);
    plan.MaxDepth = maxDepth;
    TMainSearch::generate(board, side, board.cellCount(), roots);
    return search.run(board, table, threats, clock, plan, side, roots);
}

void TestEngine::combinesTheLinesOfACell_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("run");
    QTest::addColumn<TCombo>("crosses"); // what a cross there makes
    QTest::addColumn<TCombo>("noughts"); // ... and a nought

    // The cell is at column 5, row 5 in every row, drawn '*'.
    const auto board = [](QStringList rows) {
        for (QString &row : rows)
            row.replace(u'*', u'.');
        return rows;
    };
    // clang-format off
    QTest::newRow("a four along the row and an open three down the column") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        ".0XXX*....",
        ".....X....",
        ".....X....",
        "..........",
        ".........."}) << 5 << cbFourThree << cbNone;
    QTest::newRow("two open twos crossing make two open threes") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "...XX*....",
        ".....X....",
        ".....X....",
        "..........",
        ".........."}) << 5 << cbThreeThree << cbNone;
    QTest::newRow("an open three's end makes an open four") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "..XXX*....",
        "..........",
        "..........",
        "..........",
        ".........."}) << 5 << cbFlexFour << cbNone;
    QTest::newRow("two closed threes make two fours") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        ".....0....",
        ".0XXX*....",
        ".....X....",
        ".....X....",
        ".....X....",
        ".........."}) << 5 << cbFlexFour << cbNone;
    QTest::newRow("a lone closed three makes a four, nothing for the other side") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        ".0XXX*....",
        "..........",
        "..........",
        "..........",
        ".........."}) << 5 << cbFour << cbNone;
    QTest::newRow("a four along the row and an open two down the column") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        ".0XXX*....",
        ".....X....",
        "..........",
        "..........",
        ".........."}) << 5 << cbFourTwo << cbNone;
    QTest::newRow("an open three and an open two, for each side its own") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "...X.*.0..",
        ".....X....",
        ".....X.0..",
        "..........",
        ".........."}) << 5 << cbThreeTwo << cbTwoTwo;
    QTest::newRow("a run of 6: five in a closed row make a four, four down the column an open three") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "0XXXX*....",
        ".....X....",
        ".....X....",
        ".....X....",
        ".........."}) << 6 << cbFourThree << cbNone;
    QTest::newRow("completing a run wins, whatever else the cell makes") << board({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        ".XXXX*....",
        ".....X....",
        ".....X....",
        "..........",
        ".........."}) << 5 << cbWin << cbNone;
    // clang-format on
}

void TestEngine::combinesTheLinesOfACell()
{
    QFETCH(QStringList, rows);
    QFETCH(int, run);
    QFETCH(TCombo, crosses);
    QFETCH(TCombo, noughts);
    const TBoard board = boardOf(rows, run);
    const int at = 5 * board.size() + 5;
    QVERIFY(board.empty(at));
    QCOMPARE(board.combo(at, 0), crosses);
    QCOMPARE(board.combo(at, 1), noughts);
    // The board's counts hold the cell in its class.
    QVERIFY(board.comboCounts(0)[crosses] >= 1);
}

// The first thing in which two boards of the same marks differ, empty when none: the classes
// of every line, cell and combination, the counts, the cell sets, the key.
QString boardDifference(const TBoard &a, const TBoard &b)
{
    if (a.marks() != b.marks() || a.hash() != b.hash())
        return QStringLiteral("the marks or the key");
    if (a.candidates().size() != b.candidates().size())
        return QStringLiteral("the number of candidates");
    for (int side = 0; side < 2; ++side) {
        const QString of = QStringLiteral(" for side %1").arg(side);
        if (a.counts(side) != b.counts(side))
            return QStringLiteral("the counts of line classes") + of;
        if (a.windowSum(side) != b.windowSum(side))
            return QStringLiteral("the sum of the windows") + of;
        if (a.comboCounts(side) != b.comboCounts(side))
            return QStringLiteral("the counts of combined classes") + of;
        if (a.wins(side).size() != b.wins(side).size() ||
            a.fours(side).size() != b.fours(side).size() ||
            a.threes(side).size() != b.threes(side).size())
            return QStringLiteral("the size of a cell set") + of;
        for (int cell = 0; cell < a.cellCount(); ++cell) {
            const QString at = QStringLiteral(" at cell %1").arg(cell) + of;
            for (int d = 0; d < DirectionCount; ++d)
                if (a.pattern(cell, d, side) != b.pattern(cell, d, side))
                    return QStringLiteral("the class along direction %1").arg(d) + at;
            if (a.best(cell, side) != b.best(cell, side) ||
                a.combo(cell, side) != b.combo(cell, side) ||
                a.doubleFour(cell, side) != b.doubleFour(cell, side))
                return QStringLiteral("the strongest or combined class") + at;
            if (a.wins(side).contains(cell) != b.wins(side).contains(cell) ||
                a.fours(side).contains(cell) != b.fours(side).contains(cell) ||
                a.threes(side).contains(cell) != b.threes(side).contains(cell) ||
                a.candidates().contains(cell) != b.candidates().contains(cell))
                return QStringLiteral("a cell set's member") + at;
            if (a.keepsWindowGains() != b.keepsWindowGains() ||
                (a.keepsWindowGains() && a.empty(cell) &&
                 a.windowGains(cell) != b.windowGains(cell)))
                return QStringLiteral("the window gains") + at;
        }
    }
    return {};
}

// Marks placed and taken back in any order leave every cell's classes, the counts and the cell
// sets exactly as a board given the final marks at once has them; so does a search's walk of
// marks placed and taken back last first, which leaves the board as it was at every step.
void TestEngine::keepsCombinedClassesAsAFreshBoardWould()
{
    constexpr int N = 15;
    std::mt19937 random(23);
    std::uniform_int_distribution<int> pick(0, N * N - 1);
    for (int run : {3, 4, 5, 6, 10}) {
        TBoard changed(N, run);
        std::vector<int> placed;
        for (int i = 0; i < 400; ++i) {
            const int cell = pick(random);
            if (changed.empty(cell) && placed.size() < 90) {
                changed.put(cell, static_cast<int>(placed.size() % 2));
                placed.push_back(cell);
            } else if (!placed.empty()) {
                const std::size_t at = static_cast<std::size_t>(cell) % placed.size();
                changed.take(placed[at]);
                placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        TBoard fresh(N, run);
        for (int cell = 0; cell < N * N; ++cell)
            if (!changed.empty(cell))
                fresh.put(cell, changed.at(cell) - 1);
        for (int side = 0; side < 2; ++side) {
            std::array<int, ComboCount> seen{};
            for (int cell = 0; cell < N * N; ++cell) {
                QCOMPARE(changed.combo(cell, side), fresh.combo(cell, side));
                ++seen[changed.combo(cell, side)];
            }
            QCOMPARE(changed.comboCounts(side), seen);
            QCOMPARE(fresh.comboCounts(side), seen);
        }
        QCOMPARE(boardDifference(changed, fresh), QString());

        // A walk four marks deep among the candidates, the last mark taken back first, with a
        // mark of the walk's start taken and put back again at some steps.
        const auto walk = [&](const auto &self, int depth, int side) -> void {
            if (depth == 0) {
                TBoard again(N, run);
                for (int cell = 0; cell < N * N; ++cell)
                    if (!changed.empty(cell))
                        again.put(cell, changed.at(cell) - 1);
                QCOMPARE(boardDifference(changed, again), QString());
                return;
            }
            const std::vector<int> cells = changed.candidates().items();
            for (int i = 0; i < 3 && !cells.empty(); ++i) {
                const int cell = cells[static_cast<std::size_t>(pick(random)) % cells.size()];
                const TBoard before = changed;
                changed.put(cell, side);
                self(self, depth - 1, 1 - side);
                if (QTest::currentTestFailed())
                    return;
                if (!placed.empty() && pick(random) % 8 == 0) {
                    const int old = placed[static_cast<std::size_t>(cell) % placed.size()];
                    const int oldSide = changed.at(old) - 1;
                    changed.take(old);
                    changed.put(old, oldSide);
                }
                changed.take(cell);
                QCOMPARE(boardDifference(changed, before), QString());
            }
        };
        walk(walk, 4, 0);
        if (QTest::currentTestFailed())
            return;
    }
}

// The sets of wins, fours and threes of both sides, each in its order.
std::vector<std::vector<int>> setsInOrder(const TBoard &board)
{
    std::vector<std::vector<int>> sets;
    for (int side = 0; side < 2; ++side) {
        sets.push_back(board.wins(side).items());
        sets.push_back(board.fours(side).items());
        sets.push_back(board.threes(side).items());
    }
    return sets;
}

// A light mark leaves what the evaluation and the search's checks read as a placed mark does,
// and taking it back leaves the board as put() and take() would, the order of its cell sets
// included (a search may take the first of a set).
void TestEngine::readsALightMarkAsAPlacedOne()
{
    constexpr int N = 15;
    std::mt19937 random(29);
    std::uniform_int_distribution<int> pick(0, N * N - 1);
    for (int run : {3, 4, 5, 6, 10}) {
        TBoard board(N, run);
        for (int placed = 0; placed < 50;) {
            const int cell = pick(random);
            if (board.empty(cell))
                board.put(cell, placed++ % 2);
        }
        // The board as a search leaves it, its sets in no order a fresh board has.
        TBoard walked = board;
        for (int cell : std::vector<int>(board.candidates().items())) {
            for (int side = 0; side < 2; ++side) {
                TBoard placed = walked;
                placed.put(cell, side);
                const TBoard before = board;
                board.putLight(cell, side);
                QCOMPARE(board.marks(), placed.marks());
                QCOMPARE(board.hash(), placed.hash());
                for (int s = 0; s < 2; ++s) {
                    QCOMPARE(board.counts(s), placed.counts(s));
                    QCOMPARE(board.comboCounts(s), placed.comboCounts(s));
                    QCOMPARE(evaluate(board, s), evaluate(placed, s));
                }
                QVERIFY(setsInOrder(board) == setsInOrder(placed));
                board.takeLight(cell);
                walked.put(cell, side);
                walked.take(cell);
                QCOMPARE(boardDifference(board, before), QString());
                QCOMPARE(boardDifference(board, walked), QString());
                QVERIFY(setsInOrder(board) == setsInOrder(walked));
            }
        }
    }
}

// Every window of a run's length in a line, counted cell by cell: side's windows the other
// side has not entered, each by c * 2^c for its c marks.
std::int64_t windowsCounted(const TBoard &board, int side)
{
    std::int64_t sum = 0;
    for (int cell = 0; cell < board.cellCount(); ++cell)
        for (int d = 0; d < DirectionCount; ++d) {
            int own = 0;
            bool open = true;
            for (int k = 0; k < board.runLength() && open; ++k) {
                const int at = board.step(cell, d, k);
                open = at >= 0 && board.at(at) != 2 - side;
                own += at >= 0 && board.at(at) == side + 1;
            }
            if (open)
                sum += std::int64_t{own} << own;
        }
    return sum;
}

// The windows of long runs, read from the board's lines through tables, are what a count of
// every window gives, as marks come and go; a mark at an empty cell adds what it is said to add.
// Runs of five and less have none.
void TestEngine::countsTheWindowsOfLongRuns()
{
    std::mt19937 random(41);
    for (const auto &[size, run] :
         {std::pair{12, 5}, {12, 6}, {15, 7}, {15, 8}, {13, 9}, {25, 10}}) {
        const int cells = size * size;
        std::uniform_int_distribution<int> pick(0, cells - 1);
        TBoard board(size, run);
        std::vector<int> placed;
        for (int i = 0; i < 240; ++i) {
            const int cell = pick(random);
            if (board.empty(cell) && placed.size() < std::size_t(cells / 3)) {
                board.put(cell, static_cast<int>(random() % 2));
                placed.push_back(cell);
            } else if (!placed.empty() && random() % 3 == 0) {
                const std::size_t at = static_cast<std::size_t>(cell) % placed.size();
                board.take(placed[at]);
                placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (i % 40 != 39)
                continue;
            for (int side = 0; side < 2; ++side) {
                const std::int64_t value = windowValue(board, side);
                QCOMPARE(value, run >= 6 ? windowsCounted(board, side) : 0);
                for (int empty = 0; empty < cells; empty += 7) {
                    if (!board.empty(empty))
                        continue;
                    board.put(empty, side);
                    const std::int64_t after = windowValue(board, side);
                    board.take(empty);
                    QCOMPARE(std::int64_t{windowGain(board, empty, side)}, after - value);
                }
            }
        }
        QVERIFY(!placed.empty());
    }
}

namespace {

// One step of a random walk through boards: a light mark placed and taken back (whileLight runs
// while it stands), a mark placed while fewer than most stand, or a placed one taken back (the
// last one or another).
void walkOneStep(TBoard &board, std::vector<int> &placed, std::mt19937 &random,
                 std::uniform_int_distribution<int> &pick, std::size_t most,
                 const std::function<void()> &whileLight = {})
{
    const int cell = pick(random);
    const int side = static_cast<int>(random() % 2);
    const int kind = static_cast<int>(random() % 4);
    if (board.empty(cell) && kind == 0 && board.wins(side).empty()) {
        board.putLight(cell, side);
        if (whileLight)
            whileLight();
        board.takeLight(cell);
    } else if (board.empty(cell) && placed.size() < most) {
        board.put(cell, side);
        placed.push_back(cell);
    } else if (!placed.empty()) {
        const std::size_t at = kind == 1 ? placed.size() - 1 : cell % placed.size();
        board.take(placed[at]);
        placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

} // namespace

// The lines a board notes as changed since a count of its changes are every line whose marks
// differ from what it held then, as marks are placed, taken back (the last one or another) and
// placed and taken light; a copy is another board. The windows of long runs, kept by those
// notes, stay what a count of every window gives, also on a copy that walked apart as far, and
// after more changes than the notes keep.
void TestEngine::notesTheLinesMarksChange()
{
    constexpr int N = 13;
    std::mt19937 random(43);
    std::uniform_int_distribution<int> pick(0, N * N - 1);
    const auto walk = [&](TBoard &board, std::vector<int> &placed, int steps) {
        for (int step = 0; step < steps; ++step)
            walkOneStep(board, placed, random, pick, 50, [&board] {
                for (int s = 0; s < 2; ++s)
                    QCOMPARE(windowValue(board, s), windowsCounted(board, s));
            });
    };
    for (const int run : {6, 8}) {
        TBoard board(N, run);
        std::vector<int> placed;
        for (int round = 0; round < 40; ++round) {
            QCOMPARE(windowValue(board, round % 2), windowsCounted(board, round % 2));
            const TBoard before = board;
            TBoard apart = board;
            std::vector<int> placedApart = placed;
            QVERIFY(before.identity() != board.identity() && apart.identity() != board.identity());
            const std::uint64_t since = board.lineChanges();
            // Now and then more changes than the notes keep.
            const int steps = round % 8 == 7 ? 80 : 1 + static_cast<int>(random() % 6);
            walk(board, placed, steps);
            if (board.lineChanges() - since <= TBoard::LineLogSize) {
                std::vector<bool> noted(static_cast<std::size_t>(board.lineCount()));
                for (std::uint64_t change = since; change != board.lineChanges(); ++change)
                    noted[static_cast<std::size_t>(board.changedLine(change))] = true;
                // A line's word runs on into the next lines past its own cells.
                const std::uint64_t cells = (std::uint64_t{1} << N) - 1;
                for (int line = 0; line < board.lineCount(); ++line)
                    for (int s = 0; s < 2; ++s)
                        if (((board.lineWord(line, s) ^ before.lineWord(line, s)) & cells) != 0)
                            QVERIFY2(noted[static_cast<std::size_t>(line)],
                                     qPrintable(QString("line %1").arg(line)));
            }
            for (int s = 0; s < 2; ++s)
                QCOMPARE(windowValue(board, s), windowsCounted(board, s));
            while (apart.lineChanges() < board.lineChanges())
                walk(apart, placedApart, 1);
            for (int s = 0; s < 2; ++s)
                QCOMPARE(windowValue(apart, s), windowsCounted(apart, s));
        }
        QVERIFY(!placed.empty());
    }
}

// On the run of six the board keeps what a mark at each empty cell adds to either side's
// windows, and the sum of each side's windows: as marks are placed, taken back (the last one or
// another) and placed and taken light, they are what a count of every window (before and after
// the mark) gives, and what a board given the marks at once holds. Other runs keep none.
void TestEngine::keepsTheWindowGainsOfTheRunOfSix()
{
    constexpr int N = 13;
    QVERIFY(!TBoard(N, 5).keepsWindowGains());
    QVERIFY(!TBoard(N, 7).keepsWindowGains());
    std::mt19937 random(47);
    std::uniform_int_distribution<int> pick(0, N * N - 1);
    TBoard board(N, 6);
    QVERIFY(board.keepsWindowGains());
    std::vector<int> placed;
    for (int step = 0; step < 90; ++step) {
        walkOneStep(board, placed, random, pick, 60);
        if (step % 9 != 8)
            continue;
        TBoard fresh(N, 6);
        for (int at = 0; at < N * N; ++at)
            if (!board.empty(at))
                fresh.put(at, board.at(at) - 1);
        const std::int64_t counted[2] = {windowsCounted(board, 0), windowsCounted(board, 1)};
        QCOMPARE(board.windowSum(0), counted[0]);
        QCOMPARE(board.windowSum(1), counted[1]);
        for (int empty = 0; empty < N * N; ++empty) {
            if (!board.empty(empty))
                continue;
            QCOMPARE(board.windowGains(empty), fresh.windowGains(empty));
            if (empty % 4 != 0)
                continue;
            for (int s = 0; s < 2; ++s) {
                TBoard after = board;
                after.put(empty, s);
                QCOMPARE(std::int64_t{(board.windowGains(empty) >> (16 * s)) & 0xFFFF},
                         windowsCounted(after, s) - counted[s]);
            }
        }
    }
    QVERIFY(!placed.empty());
}

void TestEngine::ranksTheCellsOfLongRuns_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("run");
    QTest::addColumn<QPoint>("better"); // for crosses to mark
    QTest::addColumn<QPoint>("worse");

    // clang-format off
    QTest::newRow("run of 10: lengthening a line of five before a cell between it and a lone mark")
        << QStringList{
        "..............",
        "..............",
        "..............",
        "..............",
        "..............",
        "....XXXXX.....",
        "..............",
        "..............",
        "..............",
        "..........X...",
        "..............",
        "..0...........",
        "..............",
        ".............."} << 10 << QPoint(9, 5) << QPoint(6, 9);
    QTest::newRow("run of 8: where two lines of three would cross before the end of one line")
        << QStringList{
        "..............",
        "..............",
        "..............",
        "..X...........",
        "..X...........",
        "..X...........",
        "..............",
        "...XXX........",
        "..............",
        "..............",
        "..........0...",
        "..............",
        "..............",
        ".............."} << 8 << QPoint(2, 7) << QPoint(6, 7);
    QTest::newRow("run of 10: cutting the other side's line of five before a cell in the open")
        << QStringList{
        "..............",
        "..............",
        "..............",
        "...00000......",
        "..............",
        "..............",
        "..............",
        "..............",
        "...........X..",
        "..............",
        "..............",
        "..............",
        "..............",
        ".............."} << 10 << QPoint(8, 3) << QPoint(7, 8);
    QTest::newRow("run of 9: lengthening a line of four before a cell between two lines")
        << QStringList{
        "..............",
        "..............",
        "..............",
        ".0XXXX........",
        "..............",
        "..............",
        "..............",
        "......XXXX....",
        "..............",
        "..............",
        "..............",
        "..............",
        "..............",
        ".............."} << 9 << QPoint(10, 7) << QPoint(3, 6);
    // clang-format on
}

// On long runs the move order sees a line being built long before the line's classes do.
void TestEngine::ranksTheCellsOfLongRuns()
{
    QFETCH(QStringList, rows);
    QFETCH(int, run);
    QFETCH(QPoint, better);
    QFETCH(QPoint, worse);
    const TBoard board = boardOf(rows, run);
    const int a = better.x() * board.size() + better.y();
    const int b = worse.x() * board.size() + worse.y();
    QVERIFY(board.empty(a) && board.empty(b));
    QVERIFY2(moveScore(board, a, 0) > moveScore(board, b, 0),
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(moveScore(board, a, 0))
                            .arg(moveScore(board, b, 0))));
}

enum TTactic
{
    WinByFours,  // the mover wins by fours: after its move the win is still forced
    WinByThrees, // the mover's move leaves every answer a win by fours
    Defence,     // the other side wins by fours if the mover lets it; the answer stops that
    // The mover wins by fours in a line too long for the brute-force judge: played out, each of
    // its moves is a four the other side must block, until a run, within depth own moves.
    LongWinByFours,
    // The mover wins by fours and open threes in a line too long for the judge: played out
    // against the engine's own defence, each of its moves is a four or an open three (or the
    // block of a four), until a run, within depth own moves.
    LongWinByThrees
};

// The cells of one side's marks in a game written "x,y x,y ..." from its first move.
QList<QPoint> marksOf(const char *moves, TFieldValue mark)
{
    QList<QPoint> cells;
    const QStringList written = QString::fromLatin1(moves).split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = mark == fv_X ? 0 : 1; i < written.size(); i += 2) {
        const QStringList xy = written[i].split(u',');
        cells << QPoint(xy[0].toInt(), xy[1].toInt());
    }
    return cells;
}

void TestEngine::solvesTactics_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("run");
    QTest::addColumn<QList<QPoint>>("crosses");
    QTest::addColumn<QList<QPoint>>("noughts");
    QTest::addColumn<TFieldValue>("mover");
    QTest::addColumn<int>("tactic");
    QTest::addColumn<int>("depth"); // own moves the brute-force judge looks ahead

    // Two lines of RunLength - 2 crosses along the board's edges meet at a corner cell: a
    // mark there makes two fours at once, each blocked by the edge at one end.
    const auto corner = [](int run) {
        QList<QPoint> crosses;
        for (int k = 0; k < run - 2; ++k)
            crosses << QPoint(k, run - 2) << QPoint(run - 2, k);
        return crosses;
    };
    QTest::newRow("two fours at once, run of 3, board of 10")
        << 10 << 3 << corner(3) << QList<QPoint>{{8, 8}} << fv_X << int(WinByFours) << 1;
    QTest::newRow("two fours at once, run of 4, board of 10")
        << 10 << 4 << corner(4) << QList<QPoint>{{8, 8}} << fv_X << int(WinByFours) << 1;
    QTest::newRow("two fours at once, run of 6, board of 25")
        << 25 << 6 << corner(6) << QList<QPoint>{{20, 20}} << fv_X << int(WinByFours) << 1;
    QTest::newRow("two fours at once, run of 10, board of 25")
        << 25 << 10 << corner(10) << QList<QPoint>{{20, 20}} << fv_X << int(WinByFours) << 1;

    // Crosses: a row of three closed on the left, a column of two closed at the top and a
    // diagonal of three closed at its top-left: a four in the row, and the column's next
    // mark makes two fours.
    const QList<QPoint> fours{{2, 2}, {5, 2}, {3, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}};
    const QList<QPoint> closers{{5, 1}, {1, 1}, {1, 4}};
    QTest::newRow("a forced win by fours, board of 10")
        << 10 << 5 << fours << closers << fv_X << int(WinByFours) << 3;
    QTest::newRow("a forced win by fours, board of 25")
        << 25 << 5 << fours << closers << fv_X << int(WinByFours) << 3;
    QTest::newRow("a defence against a forced win by fours")
        << 10 << 5 << fours << closers << fv_0 << int(Defence) << 3;

    // Two open twos that cross at an empty cell: a mark there makes two open threes.
    QTest::newRow("a forced win by threes, board of 15")
        << 15 << 5 << QList<QPoint>{{5, 7}, {6, 7}, {7, 5}, {7, 6}}
        << QList<QPoint>{{12, 12}, {12, 2}} << fv_X << int(WinByThrees) << 2;

    // Marks drawn at random on the middle of the board; the shortest win of crosses is by 13
    // fours before the one that makes two winning cells.
    const char *const longFours[] = {
        "9,8 6,2 5,8 8,2 6,10 3,3 10,4 11,3 4,3 2,3 5,4 11,7 10,6 8,5 3,6 3,5 11,5 7,3 2,8 11,8 "
        "5,11 9,10 11,2 2,5 11,4 6,3 7,2 9,5 9,9 9,4 11,6 4,7 2,11 10,8 11,10 8,9 8,3 8,7 11,9 "
        "3,9 3,4 2,7 5,5 7,11 2,10 4,9",
        "9,3 6,5 7,7 8,4 5,6 5,9 6,11 4,7 4,9 11,8 5,5 5,3 6,7 8,6 7,3 9,7 10,10 8,8 3,6 6,6 9,8 "
        "6,3 7,11 9,10 10,6 3,3 9,9 7,9 11,4 11,3 5,4 11,6 3,11 4,8 9,4 3,8 6,8 9,11 4,3 7,6 10,9 "
        "10,7 10,5 4,5 7,4 11,5 4,4 3,4 7,8 4,11 8,9 5,8 11,7 3,5"};
    QTest::newRow("a forced win by 13 fours among 46 marks, board of 15")
        << 15 << 5 << marksOf(longFours[0], fv_X) << marksOf(longFours[0], fv_0) << fv_X
        << int(LongWinByFours) << 16;
    QTest::newRow("a forced win by 13 fours among 54 marks, board of 15")
        << 15 << 5 << marksOf(longFours[1], fv_X) << marksOf(longFours[1], fv_0) << fv_X
        << int(LongWinByFours) << 16;

    // From games against a strong engine, the engine as the second mover: after its move the
    // first mover wins by fours and open threes in about ten own moves.
    const char *const longThrees[] = {
        "7,7 8,8 7,6 7,5 6,7 8,6 8,5 5,8 7,4 8,7 6,4 8,9 8,10 8,4 6,3 5,2 9,3 9,2",
        "10,10 10,9 11,8 12,10 9,8 12,8 9,9 12,9 12,7 12,12 12,11 8,8"};
    QTest::newRow("a forced win by fours and threes among 18 marks, board of 15")
        << 15 << 5 << marksOf(longThrees[0], fv_X) << marksOf(longThrees[0], fv_0) << fv_X
        << int(LongWinByThrees) << 16;
    QTest::newRow("a forced win by fours and threes among 12 marks, board of 20")
        << 20 << 5 << marksOf(longThrees[1], fv_X) << marksOf(longThrees[1], fv_0) << fv_X
        << int(LongWinByThrees) << 16;
}

// Each position is solved within a budget of positions, so the same on any machine; what the
// engine answers is judged by the brute-force search above, not by the engine.
void TestEngine::solvesTactics()
{
    QFETCH(int, size);
    QFETCH(int, run);
    QFETCH(QList<QPoint>, crosses);
    QFETCH(QList<QPoint>, noughts);
    QFETCH(TFieldValue, mover);
    QFETCH(int, tactic);
    QFETCH(int, depth);
    constexpr std::int64_t PositionBudget = 20'000;
    for (const auto &[level, threads] :
         {std::pair{HighestLevel - 1, 1}, {HighestLevel, 1}, {HighestLevel, 3}}) {
        // Only the full strength looks for fours that far ahead.
        if ((tactic == LongWinByFours || tactic == LongWinByThrees) && level < HighestLevel)
            continue;
        TEngine engine(settingsFor(size, run), level, 7);
        engine.setThreads(threads);
        for (const QPoint cell : crosses)
            engine.set(cell.x(), cell.y(), fv_X);
        for (const QPoint cell : noughts)
            engine.set(cell.x(), cell.y(), fv_0);
        TBruteBoard brute = bruteBoard(engine);
        const TFieldValue other = otherMark(mover);
        if (tactic == LongWinByFours || tactic == LongWinByThrees) {
            // The mover plays its win out to a run; the other side answers a four with its one
            // block and, in a win by threes, anything else as the engine would.
            QVERIFY(brute.wins(mover).isEmpty() && brute.wins(other).isEmpty());
            for (int moves = 1;; ++moves) {
                QVERIFY2(moves <= depth, qPrintable(drawn(engine)));
                const bool blocks = !brute.wins(other).isEmpty();
                const auto thought =
                    engine.think(mover, std::chrono::hours(1), nullptr, PositionBudget);
                QVERIFY(thought && isLegal(engine, thought->Move));
                const QPoint move(thought->Move.X, thought->Move.Y);
                engine.set(move.x(), move.y(), mover);
                brute.put(move, mover);
                if (brute.runThrough(move.x(), move.y(), mover))
                    break;
                const QString where = QStringLiteral("move %1 at (%2, %3) on:%4")
                                          .arg(moves)
                                          .arg(move.x())
                                          .arg(move.y())
                                          .arg(drawn(engine));
                if (tactic == LongWinByFours) {
                    const QList<QPoint> threats = brute.wins(mover);
                    QVERIFY2(!threats.isEmpty(), qPrintable(where));
                    QVERIFY2(brute.wins(other).isEmpty(), qPrintable(where));
                    engine.set(threats.front().x(), threats.front().y(), other);
                    brute.put(threats.front(), other);
                    continue;
                }
                // A threat: left alone, the mover would make two winning cells at once.
                QVERIFY2(blocks || brute.winsByFours(mover, 1), qPrintable(where));
                const auto answer =
                    engine.think(other, std::chrono::hours(1), nullptr, PositionBudget);
                QVERIFY(answer && isLegal(engine, answer->Move));
                engine.set(answer->Move.X, answer->Move.Y, other);
                brute.put(QPoint(answer->Move.X, answer->Move.Y), other);
                QVERIFY2(!brute.runThrough(answer->Move.X, answer->Move.Y, other),
                         qPrintable(where));
            }
            continue;
        }
        // The position is what its row says.
        if (tactic == Defence)
            QVERIFY(brute.winsByFours(other, depth));
        else
            QCOMPARE(brute.winsByFours(mover, depth), tactic == WinByFours);

        const auto thought = engine.think(mover, std::chrono::hours(1), nullptr, PositionBudget);
        QVERIFY(thought);
        QVERIFY(isLegal(engine, thought->Move));
        const QPoint move(thought->Move.X, thought->Move.Y);
        const QString where = QStringLiteral("level %1 with %2 threads chose (%3, %4) on:%5")
                                  .arg(level)
                                  .arg(threads)
                                  .arg(move.x())
                                  .arg(move.y())
                                  .arg(drawn(engine));
        brute.put(move, mover);
        if (tactic == WinByFours) {
            QVERIFY2(brute.forcedAfter(move, mover, depth - 1), qPrintable(where));
        } else if (tactic == Defence) {
            QVERIFY2(!brute.winsByFours(other, depth), qPrintable(where));
        } else {
            QVERIFY2(brute.wins(other).isEmpty(), qPrintable(where));
            for (const QPoint answer : brute.nearCells()) {
                brute.put(answer, other);
                const bool stillWon = brute.winsByFours(mover, depth);
                brute.put(answer, fv_None);
                QVERIFY2(
                    stillWon,
                    qPrintable(
                        where +
                        QStringLiteral("\nanswered at (%1, %2)").arg(answer.x()).arg(answer.y())));
            }
        }
    }
}

// A win the threat search claims by fours and threes holds against every answer: the other side
// may mark any empty cell (a block, its own four, a cell that blocks and threatens at once), and
// the attacker plays on with the search's next move. Runs are judged on the rules' board alone.
struct TThreatProof
{
    TBruteBoard Brute;
    TBoard Board;
    TThreatSearch Search;
    TFieldValue Attacker;

    void put(int x, int y, TFieldValue mark)
    {
        Brute.put(QPoint(x, y), mark);
        Board.put(x * Brute.Size + y, mark == fv_X ? 0 : 1);
    }
    void take(int x, int y)
    {
        Brute.put(QPoint(x, y), fv_None);
        Board.take(x * Brute.Size + y);
    }
    // The attacker to move, with Moves own moves left at most.
    bool attackerWins(int moves)
    {
        const QList<QPoint> wins = Brute.wins(Attacker);
        if (!wins.isEmpty())
            return true;
        if (moves <= 0)
            return false;
        TSearchClock clock(std::chrono::hours(1), nullptr, 0);
        const int side = Attacker == fv_X ? 0 : 1;
        const int cell = Search.solve(Board, clock, side, TThreatSearch::FoursAndThrees,
                                      std::max(0, moves - 2), 100'000);
        if (cell < 0)
            return false;
        const int x = cell / Brute.Size;
        const int y = cell % Brute.Size;
        put(x, y, Attacker);
        const bool won = Brute.runThrough(x, y, Attacker) || everyAnswerLoses(moves - 1);
        take(x, y);
        return won;
    }
    bool everyAnswerLoses(int moves)
    {
        const TFieldValue defender = otherMark(Attacker);
        for (int x = 0; x < Brute.Size; ++x)
            for (int y = 0; y < Brute.Size; ++y) {
                if (Brute.at(x, y) != fv_None)
                    continue;
                put(x, y, defender);
                const bool lost = !Brute.runThrough(x, y, defender) && attackerWins(moves);
                take(x, y);
                if (!lost)
                    return false;
            }
        return true;
    }
};

void TestEngine::claimsOnlyRealWinsByThrees_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("run");
    QTest::newRow("9 x 9, run of 5") << 9 << 5;
    QTest::newRow("9 x 9, run of 4") << 9 << 4;
    QTest::newRow("8 x 8, run of 5") << 8 << 5;
}

// Random positions of a few marks a side (the same on any machine: the generator's raw
// output), crosses to move; every win by at most two threats before the double one is proved.
void TestEngine::claimsOnlyRealWinsByThrees()
{
    QFETCH(int, size);
    QFETCH(int, run);
    std::mt19937 random(20261222u);
    int claims = 0;
    for (int position = 0; position < 150; ++position) {
        TThreatProof proof{{T_X0_Field{}, size, run}, TBoard(size, run), {}, fv_X};
        InitField(proof.Brute.Field, size);
        const int marks = 3 + static_cast<int>(random() % 6);
        for (int m = 0; m < 2 * marks; ++m) {
            const int cell = static_cast<int>(random() % static_cast<unsigned>(size * size));
            if (proof.Brute.at(cell / size, cell % size) == fv_None)
                proof.put(cell / size, cell % size, m % 2 == 0 ? fv_X : fv_0);
        }
        if (!proof.Brute.wins(fv_X).isEmpty() || !proof.Brute.wins(fv_0).isEmpty())
            continue;
        TSearchClock clock(std::chrono::hours(1), nullptr, 0);
        const int first =
            proof.Search.solve(proof.Board, clock, 0, TThreatSearch::FoursAndThrees, 2, 100'000);
        if (first < 0)
            continue;
        ++claims;
        const int x = first / size;
        const int y = first % size;
        proof.put(x, y, fv_X);
        QVERIFY2(proof.everyAnswerLoses(proof.Search.length() + 1),
                 qPrintable(QStringLiteral("crosses at (%1, %2) on:%3")
                                .arg(x)
                                .arg(y)
                                .arg(drawnField(proof.Brute.Field))));
        proof.take(x, y);
    }
    QVERIFY(claims > 0);
}

// A game xo-bot lost moving first against a strong engine, 15 x 15: at its ninth mark crosses win
// by threes, (10, 10) first, which the search by fours and threes finds in 43,403 positions from
// an empty table. It must still find it within its third of the move's positions after the
// searches of the game's earlier moves, whatever order the seed gives their cells (with the
// table kept by cost alone, four of these five seeds lost it).
void TestEngine::findsAWinAgainAfterEarlierMoves()
{
    const QList<QPoint> game = {{7, 7}, {8, 8}, {6, 10}, {7, 6},  {6, 9},  {8, 7}, {8, 9},  {6, 8},
                                {5, 8}, {9, 8}, {10, 9}, {7, 10}, {9, 10}, {7, 8}, {10, 8}, {9, 9}};
    constexpr std::int64_t PositionBudget = 400'000;
    for (std::uint32_t seed = 6; seed <= 10; ++seed) {
        TEngine engine(settingsFor(15, 5), HighestLevel, seed);
        for (qsizetype ply = 0; ply < game.size(); ply += 2) {
            if (ply >= 6)
                QVERIFY(engine.think(fv_X, std::chrono::hours(1), nullptr, PositionBudget));
            engine.set(game[ply].x(), game[ply].y(), fv_X);
            engine.set(game[ply + 1].x(), game[ply + 1].y(), fv_0);
        }
        const auto thought = engine.think(fv_X, std::chrono::hours(1), nullptr, PositionBudget);
        QVERIFY(thought);
        QCOMPARE(QPoint(thought->Move.X, thought->Move.Y), QPoint(10, 10));
        QVERIFY2(thought->Score > WinScore - DecidedMargin, qPrintable(QString::number(seed)));
    }
}

void TestEngine::searchSeesTwoThreatsAheadAsWon_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<bool>("claimed");

    // Noughts' two open twos cross at an empty cell: a mark there makes two open threes.
    // Crosses are to move.
    // clang-format off
    QTest::newRow("two open threes to come, crosses without a four: won for noughts") << QStringList{
        "X.......X",
        ".........",
        ".........",
        ".....0...",
        ".....0...",
        "...00....",
        ".........",
        ".........",
        "X.......X"} << true;
    QTest::newRow("two open threes to come, but crosses can make a four: not yet decided") << QStringList{
        "XXX......",
        ".........",
        ".........",
        ".....0...",
        ".....0...",
        "...00....",
        ".........",
        ".........",
        "........X"} << false;
    // clang-format on
}

// One ply is enough to see that the other side's cell of two threats at once decides the game
// when the side to move has no four to win time with; every move called lost is proved lost
// on the rules' board: noughts mark the cell and no answer of crosses holds.
void TestEngine::searchSeesTwoThreatsAheadAsWon()
{
    QFETCH(QStringList, board);
    QFETCH(bool, claimed);
    const int n = static_cast<int>(board.size());
    TThreatProof proof{{T_X0_Field{}, n, 5}, TBoard(n, 5), {}, fv_0};
    InitField(proof.Brute.Field, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (board[y][x] != u'.')
                proof.put(x, y, board[y][x] == u'X' ? fv_X : fv_0);
    TMainSearch search;
    std::vector<int> roots;
    searchEveryCell(search, proof.Board, 0, 1, 100'000, roots);
    QCOMPARE(search.rootScores().size(), roots.size());
    int lost = 0;
    for (const auto &[score, cell] : search.rootScores()) {
        if (score >= -(WinScore - DecidedMargin))
            continue;
        // The most promising of the moves called lost are proved so.
        if (++lost > 3)
            continue;
        proof.put(cell / n, cell % n, fv_X);
        int combo = -1;
        for (int c = 0; c < n * n && combo < 0; ++c)
            if (proof.Board.empty(c) && proof.Board.combo(c, 1) >= cbThreeThree)
                combo = c;
        QVERIFY(combo >= 0);
        proof.put(combo / n, combo % n, fv_0);
        QVERIFY2(proof.everyAnswerLoses(2), qPrintable(drawnField(proof.Brute.Field)));
        proof.take(combo / n, combo % n);
        proof.take(cell / n, cell % n);
    }
    QCOMPARE(lost > 0, claimed);
}

// Noughts to move in a position of a lost game: six plies deep, at a node of noughts every cell
// the width lists loses while a cell it leaves out holds. A search that took that node's loss
// for proved called every move lost, stopped deepening and lost the game; crosses have no forced
// win after (8, 3) (none to depth 10), so no search may call the position lost.
void TestEngine::keepsADefenceTheWidthLeftOut()
{
    // clang-format off
    const QStringList rows{
        "......0........",
        "...0.X.0.......",
        "....X.XX0......",
        "....0X...X.....",
        "....X0X.X..0...",
        "....X0XX00X....",
        "....X0000X.....",
        "....0XXXX0.....",
        ".....00........",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "..............."};
    // clang-format on
    const int n = static_cast<int>(rows.size());
    TBoard board = boardOf(rows, 5);
    TMainSearch search;
    std::vector<int> roots;
    const TMainSearch::TResult result = searchEveryCell(search, board, 1, 6, 400'000, roots);
    QCOMPARE(result.Depth, 6);
    QVERIFY2(result.Score > -(WinScore - DecidedMargin),
             qPrintable(QStringLiteral("score %1, move (%2, %3)")
                            .arg(result.Score)
                            .arg(result.Move / n)
                            .arg(result.Move % n)));
}

// Positions from games on 20 x 20 that crosses lost, crosses to move. Each time the search
// called a cell of crosses' a forced win: after it every nought the width listed lost, and so
// did every one added where either side makes an open three. The engine then won with a nought
// the search had left out.
void TestEngine::claimsNoWinAgainstADefenceLeftOut_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("depth"); // where the win was called

    // The drawn rows of a 20 x 20 board below emptyAbove empty ones, the rest empty too.
    const auto onTwenty = [](int emptyAbove, const QStringList &drawn) {
        QStringList rows(emptyAbove, QString(20, u'.'));
        rows += drawn;
        while (rows.size() < 20)
            rows.append(QString(20, u'.'));
        return rows;
    };

    // After crosses' (10, 13), noughts' (12, 14) makes two lines one mark short of a four:
    // from there their fours come one after another.
    // clang-format off
    QTest::newRow("noughts make two lines to fours") << onTwenty(6, {
        "..........XX........",
        ".........X0XX.......",
        "........0X0X0.......",
        "........X0000X......",
        "......X00.X.0.......",
        ".......X.X0XXX......",
        ".........X000.......",
        "...........000......",
        ".............X......"}) << 10;
    // After crosses' (5, 10), crosses' answers (6, 9) and (6, 10) beat every nought listed;
    // noughts' (5, 9) stands on the lines of both.
    QTest::newRow("noughts stand on the lines of crosses' answers") << onTwenty(6, {
        "...........0........",
        ".......0..X.........",
        ".......X0X..........",
        ".......XX00.........",
        ".......XX0X.........",
        "......0.X0..........",
        ".........0..........",
        "........0X.........."}) << 8;
    // clang-format on
}

void TestEngine::claimsNoWinAgainstADefenceLeftOut()
{
    QFETCH(QStringList, rows);
    QFETCH(int, depth);
    const int n = static_cast<int>(rows.size());
    TBoard board = boardOf(rows, 5);
    TMainSearch search;
    std::vector<int> roots;
    const TMainSearch::TResult result = searchEveryCell(search, board, 0, depth, 2'000'000, roots);
    QCOMPARE(result.Depth, depth);
    QVERIFY2(result.Score < WinScore - DecidedMargin,
             qPrintable(QStringLiteral("score %1, move (%2, %3)")
                            .arg(result.Score)
                            .arg(result.Move / n)
                            .arg(result.Move % n)));
}

void TestEngine::searchesEveryAnswerToAThreat_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<int>("run");

    // Noughts threaten two wins in one mark; crosses are to move.
    // clang-format off
    QTest::newRow("an open three in a row") << QStringList{
        "..........",
        "..........",
        "..........",
        "...000....",
        "..........",
        "....X.....",
        "......X...",
        "..........",
        "..........",
        ".........."} << 5;
    QTest::newRow("a broken three on a diagonal beside a cross") << QStringList{
        "..........",
        "..........",
        "..0.......",
        "...0......",
        "..........",
        ".....0....",
        "...X......",
        ".......X..",
        "..........",
        ".........."} << 5;
    QTest::newRow("two closed threes that cross at an empty cell") << QStringList{
        "..........",
        "..X.......",
        "..0.......",
        "..0.......",
        "..0.......",
        "X.....X...",
        ".000......",
        "..........",
        "..........",
        ".........."} << 5;
    QTest::newRow("an open three by the board's edge and a three of crosses") << QStringList{
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        "....XXX...",
        "..........",
        "..........",
        ".000......"} << 5;
    QTest::newRow("an open two of a run of four") << QStringList{
        "..........",
        "..........",
        "..........",
        "...0.0....",
        "..........",
        "..X.......",
        "..........",
        "..........",
        "..........",
        ".........."} << 4;
    QTest::newRow("a broken open four-to-be of a run of six") << QStringList{
        "...............",
        "...............",
        "...............",
        "...............",
        "....00.00......",
        "...............",
        "...X...........",
        "......X........",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "..............."} << 6;
    // clang-format on
}

// Where the other side threatens two wins in one mark, the search tries only a few cells; every
// cell after which that side no longer wins by fours (so the brute-force judge) is among them.
void TestEngine::searchesEveryAnswerToAThreat()
{
    QFETCH(QStringList, board);
    QFETCH(int, run);
    const TEngine engine = engineFor(board, run, HighestLevel);
    const int n = engine.settings().FieldSize;
    TBoard lines(n, run);
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            if (const TFieldValue v =
                    engine.field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                v != fv_None)
                lines.put(x * n + y, v == fv_X ? 0 : 1);
    std::vector<int> searched;
    TMainSearch::generate(lines, 0, n * n, searched);

    TBruteBoard brute = bruteBoard(engine);
    QVERIFY2(brute.winsByFours(fv_0, 2), "noughts threaten a win by fours");
    const QList<QPoint> near = brute.nearCells();
    QVERIFY2(static_cast<int>(searched.size()) < near.size(), "the search leaves cells out");
    for (const QPoint cell : near) {
        brute.put(cell, fv_X);
        const bool stops = !brute.winsByFours(fv_0, 2);
        brute.put(cell, fv_None);
        const bool tried =
            std::find(searched.begin(), searched.end(), cell.x() * n + cell.y()) != searched.end();
        QVERIFY2(!stops || tried,
                 qPrintable(QStringLiteral("(%1, %2) stops noughts but is not searched on:%3")
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(drawn(engine))));
    }
}

void TestEngine::wholeGamesStayLegal_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("run");
    QTest::newRow("10 x 10, run of 4") << 10 << 4;
    QTest::newRow("10 x 10, run of 10") << 10 << 10;
    QTest::newRow("25 x 25, run of 3") << 25 << 3;
}

// Every level against the next, each mark once: every move on an empty cell of the board,
// until the win search names a winner or the board is full.
void TestEngine::wholeGamesStayLegal()
{
    QFETCH(int, size);
    QFETCH(int, run);
    for (int level = LowestLevel; level <= HighestLevel; ++level) {
        const int rival = level == HighestLevel ? LowestLevel : level + 1;
        TEngine players[2] = {TEngine(settingsFor(size, run), level, 3),
                              TEngine(settingsFor(size, run), rival, 4)};
        // The rules' own board of the same moves: each engine's board and judgement are its.
        T_X0_Field board;
        InitField(board, size);
        TFieldValue mark = fv_X;
        int turn = 0;
        while (FindWinner(board, players[0].settings()) == 0) {
            const auto thought = players[turn].think(mark, 20ms);
            if (!thought) {
                QVERIFY(players[turn].full());
                break;
            }
            QVERIFY2(isLegal(players[turn], thought->Move), qPrintable(drawn(players[turn])));
            QVERIFY(placeMark(board, thought->Move.X, thought->Move.Y, mark));
            for (TEngine &player : players)
                player.set(thought->Move.X, thought->Move.Y, mark);
            mark = otherMark(mark);
            turn = 1 - turn;
        }
        for (const TEngine &player : players) {
            QVERIFY(player.field() == board);
            QCOMPARE(player.winner(), FindWinner(board, player.settings()));
        }
    }
}

void TestEngine::helpersEndWithTheThinkingThread_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<qint64>("positionLimit");
    QTest::addColumn<int>("threads");

    QTest::newRow("stopped before the search, two threads") << true << qint64(0) << 2;
    QTest::newRow("stopped before the search, four threads") << true << qint64(0) << 4;
    QTest::newRow("held to a position limit, two threads") << false << qint64(30'000) << 2;
    QTest::newRow("held to a position limit, four threads") << false << qint64(30'000) << 4;
}

// An hour to think: only the stop or the position limit ends it, for every thread, and each
// thread counts no more than the limit. The move is the thinking thread's, on an empty cell.
void TestEngine::helpersEndWithTheThinkingThread()
{
    QFETCH(bool, stopped);
    QFETCH(qint64, positionLimit);
    QFETCH(int, threads);
    TEngine engine(settingsFor(15, 5), HighestLevel, 2);
    // A middle game with no forced win in reach, so that the main search decides.
    const int moves[][2] = {{7, 7}, {7, 5}, {8, 5}, {6, 6}, {5, 7}, {9, 7},
                            {6, 4}, {9, 6}, {8, 6}, {8, 7}, {9, 5}, {6, 8}};
    TFieldValue mark = fv_X;
    for (const auto &move : moves) {
        engine.set(move[0], move[1], mark);
        mark = otherMark(mark);
    }
    engine.setThreads(threads);
    const std::atomic<bool> stop{stopped};
    const auto thought = engine.think(mark, std::chrono::hours(1), &stop, positionLimit);
    QVERIFY(thought);
    QVERIFY(isLegal(engine, thought->Move));
    if (positionLimit > 0) {
        QVERIFY2(thought->Nodes <= threads * positionLimit,
                 qPrintable(QString::number(thought->Nodes)));
        QVERIFY(thought->Depth > 0);
    }
}

void TestEngine::tableGivesBackWhatItStores_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("bound");

    QTest::newRow("a plain score, exact") << 137 << 112 << 6 << int(TTranspositionTable::Exact);
    QTest::newRow("a negative score, an upper bound")
        << -4321 << 0 << 3 << int(TTranspositionTable::Upper);
    QTest::newRow("a forced win, a lower bound")
        << WinScore - 7 << 624 << 127 << int(TTranspositionTable::Lower);
    QTest::newRow("a forced loss without a move")
        << -(WinScore - 3) << -1 << 0 << int(TTranspositionTable::Upper);
    QTest::newRow("a leaf, depth below zero")
        << 0 << 65534 << -1 << int(TTranspositionTable::Exact);
}

// Each field of an entry comes back as stored, and the entry only for its own key.
void TestEngine::tableGivesBackWhatItStores()
{
    QFETCH(int, score);
    QFETCH(int, move);
    QFETCH(int, depth);
    QFETCH(int, bound);
    TTranspositionTable table;
    QVERIFY(!table.find(42)); // no table yet
    table.prepare(1024, std::size_t{1} << 20);
    const std::uint64_t key = 0xDEADBEEF12345678ull;
    QVERIFY(!table.find(key));
    table.store(key, score, move, depth, static_cast<TTranspositionTable::TBound>(bound));
    const auto entry = table.find(key);
    QVERIFY(entry);
    QCOMPARE(entry->Key, key);
    QCOMPARE(entry->Score, score);
    QCOMPARE(int(entry->Move), move < 0 ? int(TTranspositionTable::NoMove) : move);
    QCOMPARE(int(entry->Depth), depth);
    QCOMPARE(int(entry->Bound), bound);
    QVERIFY(!table.find(key + 1024)); // the same slot, another position
}

// Threads store and look up keys that crowd into few slots, each entry's fields made from its
// key: an entry found is always one that was stored whole, never halves of two.
void TestEngine::tableSharedByThreadsNeverMixesEntries()
{
    TTranspositionTable table;
    table.prepare(1024, std::size_t{1} << 20);
    const auto fields = [](std::uint64_t key) {
        return std::tuple{static_cast<int>(static_cast<std::int32_t>(key >> 32)),
                          static_cast<int>(key & 0x3FF), static_cast<int>((key >> 10) & 63),
                          static_cast<int>((key >> 16) % 3)};
    };
    std::atomic<long> found{0};
    std::atomic<long> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 random(static_cast<std::uint64_t>(t) + 1);
            // Sixteen slots for every thread's keys.
            const auto next = [&random] { return random() & ~std::uint64_t{0x3F0}; };
            std::uint64_t previous = next();
            for (int i = 0; i < 200'000; ++i) {
                const std::uint64_t key = next();
                const auto [score, move, depth, bound] = fields(key);
                table.store(key, score, move, depth,
                            static_cast<TTranspositionTable::TBound>(bound));
                for (const std::uint64_t probe : {key, previous}) {
                    const auto entry = table.find(probe);
                    if (!entry)
                        continue;
                    ++found;
                    const auto [s, m, d, b] = fields(probe);
                    if (entry->Score != s || entry->Move != m || entry->Depth != d ||
                        entry->Bound != b)
                        ++mixed;
                }
                previous = key;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    QVERIFY(found > 0);
    QCOMPARE(mixed.load(), 0L);
}

void TestEngine::findsTheBookInAnyTurnOfTheBoard()
{
    // Every line, in each of the eight turns and mirrors, crosses or noughts moving first, at
    // two places of a board of its kind: the move found is the line's, turned and moved alike.
    QVERIFY(!bookLines().empty());
    for (const TBookLine &line : bookLines()) {
        const TBookPosition position = parsedLine(line);
        const int markCount = static_cast<int>(position.Marks[0].size() + position.Marks[1].size());
        const int mover = position.Marks[0].size() == position.Marks[1].size() ? 0 : 1;
        for (int size : std::string(line.Kind) == "15" ? std::vector{15} : std::vector{16, 20})
            for (int turn = 0; turn < 8; ++turn)
                for (int firstSide = 0; firstSide < 2; ++firstSide)
                    for (int corner : {5, 6}) {
                        TBoard board(size, 5);
                        const QList<int> expected = placeBookPosition(
                            board, position, turn % 4, turn >= 4, corner, corner, firstSide);
                        QCOMPARE(board.marks(), markCount);
                        const int side = mover == 0 ? firstSide : 1 - firstSide;
                        QVERIFY2(expected.contains(bookMove(board, side)),
                                 qPrintable(QStringLiteral("%1 %2 on %3, turn %4, at %5")
                                                .arg(QLatin1String(line.Kind),
                                                     QLatin1String(line.Position))
                                                .arg(size)
                                                .arg(turn)
                                                .arg(corner)));
                    }
    }
}

void TestEngine::turnsTheBoardOntoItself()
{
    // Each of the eight symmetries takes the cells of a board onto all of its cells, the one
    // that undoes it takes them back, and a cell off the diagonals and the middle lines has
    // eight different images.
    for (int size : {15, 20}) {
        std::set<std::pair<int, int>> images;
        for (int symmetry = 0; symmetry < 8; ++symmetry) {
            std::set<std::pair<int, int>> reached;
            for (int x = 0; x < size; ++x)
                for (int y = 0; y < size; ++y) {
                    const auto cell = turnedOnBoard(symmetry, {x, y}, size);
                    QVERIFY(cell.first >= 0 && cell.second >= 0 && cell.first < size &&
                            cell.second < size);
                    reached.insert(cell);
                    QCOMPARE(turnedOnBoard(undoing(symmetry), cell, size), std::make_pair(x, y));
                }
            QCOMPARE(static_cast<int>(reached.size()), size * size);
            images.insert(turnedOnBoard(symmetry, {1, 3}, size));
        }
        QCOMPARE(images.size(), std::size_t{8});
    }
}

void TestEngine::leavesTheBookWhereItsGamesDidNotGo_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("corner"); // where the position's least x and y go
    QTest::addColumn<bool>("otherToMove");

    QTest::newRow("as found") << 15 << 5 << 5 << false;
    QTest::newRow("a mark three cells from an edge") << 15 << 5 << 3 << false;
    QTest::newRow("a board of 14") << 14 << 5 << 5 << false;
    QTest::newRow("a run of six") << 15 << 6 << 5 << false;
    QTest::newRow("the side of more marks to move") << 15 << 5 << 5 << true;
}

void TestEngine::leavesTheBookWhereItsGamesDidNotGo()
{
    QFETCH(int, size);
    QFETCH(int, run);
    QFETCH(int, corner);
    QFETCH(bool, otherToMove);
    // A line of three marks on 15 a side: the second mover's.
    const auto line = std::find_if(bookLines().begin(), bookLines().end(), [](const TBookLine &l) {
        return std::string(l.Kind) == "15" && std::string(l.Position).size() == 11;
    });
    QVERIFY(line != bookLines().end());
    TBoard board(size, run);
    const QList<int> moves =
        placeBookPosition(board, parsedLine(*line), 0, false, corner, corner, 0);
    QCOMPARE(moves.size(), 1);
    const int expected = moves.front();
    const int mover = board.marks() % 2 == 0 ? 0 : 1;
    const int side = otherToMove ? 1 - mover : mover;
    const bool found = board.marks() > 0 && size == 15 && run == 5 && corner >= 4 && !otherToMove;
    QCOMPARE(bookMove(board, side), found ? expected : -1);
}

void TestEngine::playsTheBookAtFullStrengthOnly()
{
    // The first mover's second mark on 15 a side: level 5 plays the book's cell at once, below
    // it the search decides.
    const auto line = std::find_if(bookLines().begin(), bookLines().end(), [](const TBookLine &l) {
        const std::string position = l.Position;
        return std::string(l.Kind) == "15" && std::ranges::count(position, ',') == 2;
    });
    QVERIFY(line != bookLines().end());
    for (int level : AllLevels) {
        TEngine engine(settingsFor(15, 5), level, 3);
        TBoard board(15, 5);
        const QList<int> moves = placeBookPosition(board, parsedLine(*line), 0, false, 6, 6, 0);
        for (int cell = 0; cell < board.cellCount(); ++cell)
            if (!board.empty(cell))
                engine.set(cell / 15, cell % 15, board.at(cell) == 1 ? fv_X : fv_0);
        const auto thought = engine.think(fv_X, std::chrono::hours(1), nullptr, 2'000);
        QVERIFY(thought);
        if (level == 5) {
            QVERIFY(moves.contains(thought->Move.X * 15 + thought->Move.Y));
            QCOMPARE(thought->Nodes, decltype(thought->Nodes){0});
        } else {
            QVERIFY(thought->Nodes > 0);
        }
    }
}

QTEST_APPLESS_MAIN(TestEngine)
#include "tst_engine.moc"
