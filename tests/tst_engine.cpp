// The computer opponent's engine: its tactics on small positions, and legal play on any record.
#include "Engine.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TFieldValue)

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
TEngine engineFor(const QStringList &Rows, int L, int Level)
{
    TEngine engine(settingsFor(static_cast<int>(Rows.size()), L), Level, 7);
    for (int y = 0; y < Rows.size(); ++y)
        for (int x = 0; x < Rows[y].size(); ++x) {
            const QChar c = Rows[y][x];
            engine.Set(x, y, c == u'X' ? fv_X : c == u'0' ? fv_0 : fv_None);
        }
    return engine;
}

QString drawn(const TEngine &Engine)
{
    QString text;
    const auto &field = Engine.Field();
    for (std::size_t y = 0; y < field.size(); ++y) {
        text += u'\n';
        for (std::size_t x = 0; x < field.size(); ++x)
            text += field[x][y] == fv_X ? u'X' : field[x][y] == fv_0 ? u'0' : u'.';
    }
    return text;
}

bool isLegal(const TEngine &Engine, TCell Move)
{
    const int n = Engine.Settings().FieldSize;
    return Move.X >= 0 && Move.Y >= 0 && Move.X < n && Move.Y < n &&
           Engine.Field()[static_cast<std::size_t>(Move.X)][static_cast<std::size_t>(Move.Y)] ==
               fv_None;
}

TFieldValue otherMark(TFieldValue Mark)
{
    return Mark == fv_X ? fv_0 : fv_X;
}

// The cells where Mark would win at once, by the win search.
int winsInOne(TEngine &Engine, TFieldValue Mark)
{
    int wins = 0;
    const int n = Engine.Settings().FieldSize;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
            if (Engine.Field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] != fv_None)
                continue;
            Engine.Set(x, y, Mark);
            wins += Engine.Winner() == Mark;
            Engine.Set(x, y, fv_None);
        }
    return wins;
}

const QList<int> AllLevels{1, 2, 3, 4, 5};
const QList<int> AboveBeginner{2, 3, 4, 5};

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheCell_data();
    void choosesTheCell();
    void leavesNoDoubleThreat_data();
    void leavesNoDoubleThreat();
    void playsAnyRecord_data();
    void playsAnyRecord();
    void stopsWhenAsked();
    void followsReplacedMarks();
    void keepsItsCountsAsAFreshBoardWould();
    void wholeGamesStayLegal_data();
    void wholeGamesStayLegal();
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
        const auto thought = engine.Think(mover, Budget);
        QVERIFY(thought);
        const QPoint chosen(thought->Move.X, thought->Move.Y);
        QVERIFY2(cells.contains(chosen), qPrintable(QStringLiteral("level %1 chose (%2, %3) on:%4")
                                                        .arg(level)
                                                        .arg(chosen.x())
                                                        .arg(chosen.y())
                                                        .arg(drawn(engine))));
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
        const auto thought = engine.Think(fv_X, Budget);
        QVERIFY(thought);
        engine.Set(thought->Move.X, thought->Move.Y, fv_X);
        const int n = engine.Settings().FieldSize;
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y) {
                if (engine.Field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] !=
                    fv_None)
                    continue;
                engine.Set(x, y, fv_0);
                const int threats = winsInOne(engine, fv_0);
                engine.Set(x, y, fv_None);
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
            QVERIFY(engine.Set(i, i, i % 2 ? fv_0 : fv_X));
        QVERIFY(!engine.Set(size, 0, fv_X));
        QVERIFY(!engine.Set(0, -1, fv_X));
        const auto thought = engine.Think(fv_X, 200ms);
        QCOMPARE(bool(thought), moves);
        if (!thought)
            continue;
        QVERIFY2(isLegal(engine, thought->Move),
                 qPrintable(QStringLiteral("level %1 chose (%2, %3)")
                                .arg(level)
                                .arg(thought->Move.X)
                                .arg(thought->Move.Y)));
        if (run == 1) {
            engine.Set(thought->Move.X, thought->Move.Y, fv_X);
            QCOMPARE(engine.Winner(), std::uint8_t{fv_X}); // the first mark of a run of 1 wins
        }
    }
}

void TestEngine::stopsWhenAsked()
{
    TEngine engine(settingsFor(25, 5), HighestLevel, 1);
    engine.Set(12, 12, fv_X);
    engine.Set(13, 12, fv_0);
    engine.Set(12, 13, fv_X);
    const std::atomic<bool> stop{true};
    const auto thought = engine.Think(fv_0, std::chrono::hours(1), &stop);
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
    engine.Set(5, 2, fv_X);
    engine.Set(1, 2, fv_0);
    engine.Set(4, 2, fv_0);
    QCOMPARE(engine.Field()[4][2], fv_0);
    const auto thought = engine.Think(fv_0, Budget);
    QVERIFY(thought);
    QVERIFY(isLegal(engine, thought->Move));
    engine.Set(4, 2, fv_X);
    engine.Set(1, 2, fv_None);
    // Now crosses hold 2..5 again with both ends open: any answer leaves a win.
    const auto last = engine.Think(fv_0, Budget);
    QVERIFY(last);
    engine.Set(last->Move.X, last->Move.Y, fv_0);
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
            changed.Set(cell(random), cell(random), static_cast<TFieldValue>(value(random) % 3));
        TEngine fresh(changed.Settings(), 3, 5);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y)
                fresh.Set(
                    x, y,
                    changed.Field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        for (TFieldValue mark : {fv_X, fv_0}) {
            const auto a = changed.Think(mark, std::chrono::minutes(5));
            const auto b = fresh.Think(mark, std::chrono::minutes(5));
            QVERIFY(a && b);
            QCOMPARE(QPoint(a->Move.X, a->Move.Y), QPoint(b->Move.X, b->Move.Y));
            QCOMPARE(a->Score, b->Score);
            QCOMPARE(a->Nodes, b->Nodes);
            QVERIFY2(a->Nodes > 0, "a search ran"); // not a forced answer
        }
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
        TFieldValue mark = fv_X;
        int turn = 0;
        while (players[0].Winner() == 0) {
            const auto thought = players[turn].Think(mark, 20ms);
            if (!thought) {
                QVERIFY(players[0].Full());
                break;
            }
            QVERIFY2(isLegal(players[0], thought->Move), qPrintable(drawn(players[0])));
            for (TEngine &player : players)
                player.Set(thought->Move.X, thought->Move.Y, mark);
            mark = otherMark(mark);
            turn = 1 - turn;
        }
        QCOMPARE(players[1].Winner(), players[0].Winner());
    }
}

QTEST_APPLESS_MAIN(TestEngine)
#include "tst_engine.moc"
