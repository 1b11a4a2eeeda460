// The game rules: the board, its marks and the win search.
#include "Used.h"

#include <QList>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

// The cells from first to last inclusive, one step at a time along a column, row or diagonal.
QList<QPoint> run(QPoint first, QPoint last)
{
    // Each coordinate of the step is the sign of the distance, -1, 0 or 1: from {0, 9} to {4, 5}
    // it is (1, -1).
    const QPoint step((last.x() > first.x()) - (last.x() < first.x()),
                      (last.y() > first.y()) - (last.y() < first.y()));
    // The loop stops only on reaching last exactly, so both ends must share a column, a row or a
    // 45-degree diagonal; from {0, 0} to {2, 1} it would step past and not stop there. Equal ends
    // give a single cell.
    QList<QPoint> cells{first};
    for (QPoint cell = first; cell != last;)
        cells.append(cell += step);
    return cells;
}

// Both numbers are stored in a byte, so 255 is the largest that survives; the callers keep to
// that, and the random test caps its run length for this reason.
TGameSettings settingsFor(int N, int L)
{
    TGameSettings settings{};
    settings.FieldSize = static_cast<std::uint8_t>(N);
    settings.WinLength = static_cast<std::uint8_t>(L);
    return settings;
}

// The board as the players see it, row 0 at the top, for failure messages.
std::string drawBoard(const T_X0_Field &Field)
{
    std::string text;
    const std::size_t n = Field.size();
    // The board is indexed column first, Field[x][y], so rows have to be the outer loop for the
    // text to come out upright.
    for (std::size_t y = 0; y < n; ++y) {
        for (std::size_t x = 0; x < n; ++x) {
            switch (Field[x][y]) {
            case fv_None:
                text += '.';
                break;
            case fv_X:
                text += 'X';
                break;
            case fv_0:
                text += '0';
                break;
            default:
                // A byte that is neither empty nor a mark is shown apart from an empty cell,
                // because randomBoard() writes such bytes and they end runs.
                text += '?';
                break;
            }
        }
        text += '\n';
    }
    return text;
}

// The win search as the six passes describe it: every line becomes a text of cell letters in
// its visiting order and is searched for the runs; each pass writes its finds to the result.
std::uint8_t sixPassWinner(const T_X0_Field &Field, int N, int L)
{
    // A run of L marks is looked for as a text of L equal letters, so a longer run holds it too:
    // "XXXXXX" contains "XXXXX", and six in a row win when five are asked for.
    const std::string crosses = RepeatChar('X', L);
    const std::string noughts = RepeatChar('0', L);
    // Any byte other than the two marks becomes 'N', which occurs in neither pattern and so breaks
    // a run just as an empty cell does.
    const auto letter = [&Field](int X, int Y) { return FieldValueChar(Field[X][Y]); };
    // An empty run is no find: find("") would report position 0.
    const auto holds = [](const std::string &text, const std::string &run) {
        return !run.empty() && text.find(run) != std::string::npos;
    };

    std::uint8_t result = 0;
    // The order of the passes decides the winner when both sides have a run: a later pass with a
    // find overwrites the result, and a pass without one leaves it alone.
    for (int pass = 1; pass <= 6; ++pass) {
        // The finds are gathered over all lines of the pass before the result is written, so which
        // line held a run makes no difference within a pass.
        bool foundCrosses = false;
        bool foundNoughts = false;
        // A fresh text for each line keeps the end of one line from joining the start of the next.
        for (int i = 0; i < N; ++i) {
            std::string text;
            text.reserve(static_cast<std::size_t>(N));
            switch (pass) {
            // Column i, from the top down.
            case 1:
                for (int j = 0; j < N; ++j)
                    text += letter(i, j);
                break;
            // Row i, from left to right.
            case 2:
                for (int j = 0; j < N; ++j)
                    text += letter(j, i);
                break;
            // The diagonal that starts on the left edge at row i and goes down to the right. It
            // has N - i cells; i = 0 is the main diagonal.
            case 3:
                for (int j = 0; j < N - i; ++j)
                    text += letter(j, i + j);
                break;
            case 4:
                for (int j = 0; j < N - i; ++j)
                    text += letter(i + j, j);
                break;
            // The anti-diagonal X + Y = i, going up from the left edge. It has i + 1 cells, and
            // the last line, i = N - 1, is the main anti-diagonal.
            case 5:
                for (int j = 0; j <= i; ++j)
                    text += letter(j, i - j);
                break;
            case 6:
                for (int j = 0; j < N - i; ++j)
                    text += letter(i + j, N - 1 - j);
                break;
            }
            foundCrosses = foundCrosses || holds(text, crosses);
            foundNoughts = foundNoughts || holds(text, noughts);
        }
        // Noughts are written second and so win a pass in which both sides have a run.
        if (foundCrosses)
            result = fv_X;
        if (foundNoughts)
            result = fv_0;
    }
    return result;
}

// A random board whose runs are frequent: a random density from sparse to full, and on about
// half the boards a few straight stretches of one mark around the run length.
T_X0_Field randomBoard(std::mt19937 &random, int N, int L)
{
    T_X0_Field field;
    InitField(field, N);
    // Without this return the coordinate range below would be 0 to -1, which the distribution does
    // not allow.
    if (N == 0)
        return field;

    // Drawn once per board, so that boards differ in how full they are and in which mark prevails;
    // a draw for each cell would make them all look alike.
    const double density = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    const double crossShare = std::uniform_real_distribution<double>(0.2, 0.8)(random);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (auto &column : field) {
        for (auto &cell : column) {
            // A draw at or above the density leaves the cell empty: with density 0.3 about 70
            // cells in 100 stay empty.
            if (chance(random) >= density)
                continue;
            // A byte no move writes still reads as "N", whichever of its bits are set.
            static constexpr std::uint8_t others[] = {3, 4, 0x81, 0xFF};
            // About one filled cell in fifty gets a byte that is no mark, so that runs with a
            // foreign byte in them turn up as well.
            if (chance(random) < 0.02)
                cell = static_cast<TFieldValue>(others[random() % std::size(others)]);
            else
                cell = chance(random) < crossShare ? fv_X : fv_0;
        }
    }

    if (chance(random) < 0.5) {
        // One step for each kind of line. The opposite steps would cover the same lines, so four
        // are enough.
        static constexpr QPoint directions[] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
        std::uniform_int_distribution<int> coordinate(0, N - 1);
        // The lengths lie around the winning one, where a miscount shows: L = 5 gives 4, 5 or 6.
        // The lower limit of 1 keeps the range valid for L = 0 and L = 1.
        std::uniform_int_distribution<int> length(std::max(L - 1, 1), std::max(L + 1, 1));
        const int stretches = std::uniform_int_distribution<int>(1, 3)(random);
        for (int s = 0; s < stretches; ++s) {
            const QPoint step = directions[std::uniform_int_distribution<int>(0, 3)(random)];
            const TFieldValue mark = chance(random) < 0.5 ? fv_X : fv_0;
            QPoint cell(coordinate(random), coordinate(random));
            // A stretch may start near an edge and leave the board. placeMark() refuses the cells
            // outside, which cuts the stretch short, so its result is not checked here.
            for (int k = length(random); k > 0; --k, cell += step)
                ::placeMark(field, cell.x(), cell.y(), mark);
        }
    }
    return field;
}

} // namespace

// Several slots bear the name of the function they test. Inside the class the plain name finds the
// slot, which is why the rules are called as ::placeMark and the like.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void findWinner_data();
    void findWinner();
    void findWinnerMatchesSixPasses_data();
    void findWinnerMatchesSixPasses();
    void otherBytesEndARun_data();
    void otherBytesEndARun();
    void initField_data();
    void initField();
    void repeatChar_data();
    void repeatChar();
    void fieldValueChar_data();
    void fieldValueChar();
    void marksOfThePlayers_data();
    void marksOfThePlayers();
    void placeMark_data();
    void placeMark();
};

// The winner is given as a number: 0 for none, 1 for crosses, 2 for noughts. Where both sides have
// a run, the row expects the side found by the last pass that finds anything, in the order
// sixPassWinner() spells out.
void TestRules::findWinner_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("winLength");
    QTest::addColumn<QList<QPoint>>("crosses");
    QTest::addColumn<QList<QPoint>>("noughts");
    QTest::addColumn<int>("winner");

    const QList<QPoint> none;
    // Each of these four lies off the main diagonals, so that a single pass finds it. On a board
    // of 10, pass 3 has Y - X = 3, pass 4 has X - Y = 3, pass 5 has X + Y = 4 and pass 6 has X + Y
    // = 14, where the main anti-diagonal has 9.
    const QList<QPoint> pass3Crosses{{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}};
    const QList<QPoint> pass4Crosses{{3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 4}};
    const QList<QPoint> pass5Crosses{{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}};
    const QList<QPoint> pass6Crosses{{5, 9}, {6, 8}, {7, 7}, {8, 6}, {9, 5}};

    QTest::newRow("an empty board has no winner") << 10 << 5 << none << none << 0;
    QTest::newRow("crosses in a column") << 10 << 5 << run({3, 2}, {3, 6}) << none << 1;
    QTest::newRow("noughts in a row") << 10 << 5 << none << run({5, 9}, {9, 9}) << 2;
    QTest::newRow("crosses on a diagonal from the left edge")
        << 10 << 5 << pass3Crosses << none << 1;
    QTest::newRow("crosses on a diagonal from the top edge")
        << 10 << 5 << pass4Crosses << none << 1;
    QTest::newRow("crosses on an anti-diagonal from the left edge")
        << 10 << 5 << pass5Crosses << none << 1;
    QTest::newRow("crosses on an anti-diagonal from the bottom edge")
        << 10 << 5 << pass6Crosses << none << 1;
    QTest::newRow("four crosses in a row are too few")
        << 10 << 5 << run({2, 5}, {5, 5}) << none << 0;
    QTest::newRow("six crosses in a row win") << 10 << 5 << run({2, 5}, {7, 5}) << none << 1;
    // Four crosses stand in the column with row 2 empty between them; a count that did not start
    // again at the gap would reach the run length of 4.
    QTest::newRow("an empty cell breaks a column")
        << 10 << 4 << QList<QPoint>{{2, 0}, {2, 1}, {2, 3}, {2, 4}} << none << 0;
    // Taken column after column in one stretch, the cells 0,8 and 0,9 are followed by 1,0 to 1,2,
    // which would make five; the search has to stop at the column's end.
    QTest::newRow("the end of one column does not join the start of the next")
        << 10 << 5 << QList<QPoint>{{0, 8}, {0, 9}, {1, 0}, {1, 1}, {1, 2}} << none << 0;
    QTest::newRow("the end of one row does not join the start of the next")
        << 10 << 5 << QList<QPoint>{{8, 3}, {9, 3}, {0, 4}, {1, 4}, {2, 4}} << none << 0;
    QTest::newRow("three crosses bent around the corner are no run")
        << 10 << 3 << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}} << none << 0;
    // The crosses fill a whole column and are still one short of 11, so the search must also cope
    // with a run that fits on no line.
    QTest::newRow("a run longer than the board is never found")
        << 10 << 11 << run({0, 0}, {0, 9}) << run({1, 0}, {9, 8}) << 0;
    QTest::newRow("a board of size 0 has no winner") << 0 << 5 << none << none << 0;
    QTest::newRow("a board of size 0 and run length 0 have no winner")
        << 0 << 0 << none << none << 0;
    // A run of no marks is present everywhere, if read literally; the rule is that it is not a
    // find, for either side.
    QTest::newRow("a run length of 0 finds nothing among marks")
        << 10 << 0 << run({0, 0}, {0, 9}) << run({1, 0}, {1, 9}) << 0;

    // In the rows from here on both sides have a run, and the winner shows which pass wrote last.
    // Here the noughts' column belongs to pass 1 and the crosses' row to pass 2.
    QTest::newRow("rows are searched after columns")
        << 10 << 5 << run({0, 7}, {4, 7}) << run({9, 0}, {9, 4}) << 1;
    // Both runs are rows and so belong to pass 2. The crosses' row comes first, but swapping the
    // two would not change the winner.
    QTest::newRow("noughts beat crosses found in the same pass")
        << 10 << 5 << run({0, 1}, {4, 1}) << run({0, 3}, {4, 3}) << 2;
    QTest::newRow("crosses on a diagonal beat noughts in a column")
        << 10 << 5 << pass3Crosses << run({9, 0}, {9, 4}) << 1;
    QTest::newRow("diagonals from the top edge are searched after those from the left edge")
        << 10 << 5 << pass4Crosses << QList<QPoint>{{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}} << 1;
    // The noughts stand on X - Y = 5, found in pass 4, and the crosses on X + Y = 4, found in pass
    // 5.
    QTest::newRow("anti-diagonals from the left edge are searched after all diagonals")
        << 10 << 5 << pass5Crosses << QList<QPoint>{{5, 0}, {6, 1}, {7, 2}, {8, 3}, {9, 4}} << 1;
    QTest::newRow("crosses on an anti-diagonal from the bottom beat noughts on the left diagonal")
        << 10 << 5 << pass6Crosses << QList<QPoint>{{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}} << 1;
    // Noughts on X + Y = 4 are found in pass 5, crosses on X + Y = 14 in pass 6.
    QTest::newRow("anti-diagonals from the bottom edge are searched last")
        << 10 << 5 << pass6Crosses << run({0, 4}, {4, 0}) << 1;
    // The main diagonal is line 0 of both diagonal families, so the later family finds it too.
    QTest::newRow("crosses on the main diagonal beat noughts on a diagonal below it")
        << 10 << 5 << run({5, 5}, {9, 9}) << QList<QPoint>{{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}}
        << 1;
    // Likewise the main anti-diagonal is the last line of pass 5 and the first of pass 6.
    QTest::newRow("crosses on the main anti-diagonal beat noughts on an anti-diagonal above it")
        << 10 << 5 << run({0, 9}, {4, 5}) << run({0, 4}, {4, 0}) << 1;

    // With runs of one, each mark is a run in every pass that visits its cell; the pass of
    // anti-diagonals from the bottom edge visits only cells with X + Y >= N - 1.
    QTest::newRow("with runs of one, a lone cross wins")
        << 10 << 1 << QList<QPoint>{{0, 0}} << none << 1;
    // X + Y is 18 for the cross and 0 for the nought, so the last pass sees the cross alone and
    // writes crosses over the noughts of pass 5.
    QTest::newRow("with runs of one, a cross in the bottom-right corner beats a nought top-left")
        << 10 << 1 << QList<QPoint>{{9, 9}} << QList<QPoint>{{0, 0}} << 1;
    // The sums are 0 and 1, below 9, so the last pass sees neither mark; pass 5 sees both and
    // gives the board to noughts.
    QTest::newRow("with runs of one, marks both above the main anti-diagonal go to noughts")
        << 10 << 1 << QList<QPoint>{{0, 0}} << QList<QPoint>{{0, 1}} << 2;
    // The sums are 18 and 9, so both marks are seen in the last pass, where noughts win the tie.
    QTest::newRow("with runs of one, marks on and below the main anti-diagonal go to noughts")
        << 10 << 1 << QList<QPoint>{{9, 9}} << QList<QPoint>{{9, 0}} << 2;

    // The rows for a board of 25 put runs of ten against the edges and corners, where a search
    // that stops a cell or a line early would miss them.
    QTest::newRow("on the largest board, ten crosses down the last column")
        << 25 << 10 << run({24, 15}, {24, 24}) << none << 1;
    QTest::newRow("on the largest board, ten noughts along the bottom row's end")
        << 25 << 10 << none << run({15, 24}, {24, 24}) << 2;
    QTest::newRow("on the largest board, crosses on a diagonal into the top-right corner")
        << 25 << 10 << run({15, 0}, {24, 9}) << none << 1;
    QTest::newRow("on the largest board, noughts on a diagonal into the bottom-left corner")
        << 25 << 10 << none << run({0, 15}, {9, 24}) << 2;
    QTest::newRow("on the largest board, crosses on an anti-diagonal into the top-left corner")
        << 25 << 10 << run({0, 9}, {9, 0}) << none << 1;
    QTest::newRow("on the largest board, noughts on an anti-diagonal into the bottom-right corner")
        << 25 << 10 << none << run({15, 24}, {24, 15}) << 2;
    QTest::newRow("on the largest board, the whole main anti-diagonal")
        << 25 << 10 << run({0, 24}, {24, 0}) << none << 1;
    // Nine crosses go down the last column and nine along the bottom row, sharing the corner
    // 24,24. Neither line reaches ten, though the cells together number 17.
    QTest::newRow("on the largest board, nine crosses in the corner are too few")
        << 25 << 10 << run({24, 16}, {24, 24}) + run({16, 24}, {23, 24}) << none << 0;

    // Sizes 64 and 65 lie on either side of a 64-bit word's width, and 255 is the most that the
    // size's byte can hold; the marks are put at the far end, where an index or a shift too narrow
    // for the board would show.
    QTest::newRow("on a board of 64, noughts on the anti-diagonal at the far corner")
        << 64 << 5 << none << run({59, 63}, {63, 59}) << 2;
    QTest::newRow("on a board of 65, crosses down the last column")
        << 65 << 5 << run({64, 60}, {64, 64}) << none << 1;
    // The crosses' seven lie in a row, pass 2; the noughts' seven lie on X + Y = 192, beyond the
    // main anti-diagonal's 99, and so are found in pass 6.
    QTest::newRow("on a board of 100, noughts at the far corner beat crosses in a row")
        << 100 << 7 << run({0, 50}, {6, 50}) << run({93, 99}, {99, 93}) << 2;
    QTest::newRow("on a board of 100, crosses on a diagonal into the far corner")
        << 100 << 7 << run({93, 93}, {99, 99}) << none << 1;
    QTest::newRow("on a board of 255, noughts on the diagonal into the far corner")
        << 255 << 10 << none << run({245, 245}, {254, 254}) << 2;
    QTest::newRow("on a board of 255, crosses along the bottom row's end")
        << 255 << 10 << run({245, 254}, {254, 254}) << none << 1;
    // Again two lines of nine that meet in the corner 254,254, now at the highest index a board
    // can have.
    QTest::newRow("on a board of 255, nine noughts at the far corner are too few")
        << 255 << 10 << none << run({246, 254}, {254, 254}) + run({254, 246}, {254, 253}) << 0;
}

void TestRules::findWinner()
{
    QFETCH(int, size);
    QFETCH(int, winLength);
    QFETCH(QList<QPoint>, crosses);
    QFETCH(QList<QPoint>, noughts);
    QFETCH(int, winner);

    T_X0_Field field;
    InitField(field, size);
    // Each placement is verified, so that a row naming a cell outside its board fails here and
    // does not quietly test a shorter run.
    for (const QPoint &cell : crosses)
        QVERIFY(::placeMark(field, cell.x(), cell.y(), fv_X));
    for (const QPoint &cell : noughts)
        QVERIFY(::placeMark(field, cell.x(), cell.y(), fv_0));

    QCOMPARE(int(FindWinner(field, settingsFor(size, winLength))), winner);
}

void TestRules::findWinnerMatchesSixPasses_data()
{
    QTest::addColumn<int>("size");

    // Besides the usual sizes the list holds the empty board, the tiniest ones, the neighbours of
    // 32 and 64, and the largest size a byte can give.
    for (int size : {0, 1, 2, 3, 5, 10, 15, 20, 25, 31, 32, 33, 63, 64, 65, 100, 255})
        QTest::newRow(qPrintable(QStringLiteral("boards of %1 x %1").arg(size))) << size;
}

void TestRules::findWinnerMatchesSixPasses()
{
    QFETCH(int, size);

    // The boards are the same on every run, so a failure repeats.
    std::mt19937 random(20240 + static_cast<unsigned>(size));
    // The values 0 to 12 are used as run lengths directly. 13 becomes the board's size, a run that
    // must fill a whole line, and 14 and 15 become one more than the size, which no line can hold.
    std::uniform_int_distribution<int> lengthChoice(0, 15);
    // The reference builds and searches a text for each line of each pass, so big boards get fewer
    // tries: 40 for size 255, 150 for 63 to 100, and 300 for the smaller ones.
    const int boards = size > 100 ? 40 : size > 60 ? 150 : 300;
    for (int b = 0; b < boards; ++b) {
        int winLength = lengthChoice(random);
        if (winLength == 13)
            winLength = size;
        else if (winLength >= 14)
            winLength = std::min(size + 1, 255);
        const T_X0_Field field = randomBoard(random, size, winLength);

        // The slow reference and FindWinner() get the same board and length, so a difference means
        // that they disagree on the rules, the order of the passes included.
        const int expected = sixPassWinner(field, size, winLength);
        const int found = FindWinner(field, settingsFor(size, winLength));
        if (found != expected) {
            // The message holds the board's number, both parameters and a drawing, enough to copy
            // the case into findWinner_data() as a row of its own.
            const std::string message =
                "board " + std::to_string(b) + ", N = " + std::to_string(size) +
                ", L = " + std::to_string(winLength) + ": FindWinner gave " +
                std::to_string(found) + ", the six passes give " + std::to_string(expected) + "\n" +
                drawBoard(field);
            QFAIL(message.c_str());
        }
    }
}

// fv_X is 1 and fv_0 is 2, so 3, 0x81, 0x82 and 0xFF have a mark's bit set without being that
// mark; a search that tests a bit and not the whole byte would count them.
void TestRules::otherBytesEndARun_data()
{
    QTest::addColumn<int>("byte");

    QTest::newRow("3, both a cross's bit and a nought's") << 3;
    QTest::newRow("4") << 4;
    QTest::newRow("0x81, a cross's bit and the top bit") << 0x81;
    QTest::newRow("0x82, a nought's bit and the top bit") << 0x82;
    QTest::newRow("0xFF") << 0xFF;
}

// A byte that is neither mark, in the fifth cell of four crosses down a column and of four
// noughts along a row, completes neither run.
void TestRules::otherBytesEndARun()
{
    QFETCH(int, byte);

    for (int size : {15, 25, 40}) {
        T_X0_Field field;
        InitField(field, size);
        // Crosses take rows 8 to 11 of column 3 and noughts take columns 1 to 4 of row 2, each
        // four long where five are needed.
        for (int k = 0; k < 4; ++k) {
            field[3][8 + k] = fv_X;
            field[1 + k][2] = fv_0;
        }
        field[3][4] = static_cast<TFieldValue>(byte);
        // Row 12 is the next cell below the crosses: read as a cross, this byte would complete the
        // five.
        field[3][12] = static_cast<TFieldValue>(byte);
        // Columns 5 and 0 are the cells on either side of the noughts, so a byte read as a nought
        // at either end would make a run.
        field[5][2] = static_cast<TFieldValue>(byte);
        field[0][2] = static_cast<TFieldValue>(byte);
        QCOMPARE(int(FindWinner(field, settingsFor(size, 5))), 0);
        field[3][12] = fv_X; // the control: a cross there makes the run
        // The noughts still have foreign bytes at both ends, so the result can only change through
        // the crosses.
        QCOMPARE(int(FindWinner(field, settingsFor(size, 5))), 1);
    }
}

// The expected number of columns is kept apart from the requested size because the two differ for
// a negative size: -3 is to leave 0 columns.
void TestRules::initField_data()
{
    QTest::addColumn<int>("sizeBefore");
    QTest::addColumn<QList<QPoint>>("marksBefore");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("columns");

    const QList<QPoint> none;
    // The marks lie inside the new board, on its last cell 14,14 and outside it; those inside are
    // the ones that merely cutting the board down would leave behind.
    QTest::newRow("shrinking a marked 25 x 25 board leaves 15 x 15 empty cells")
        << 25 << QList<QPoint>{{0, 0}, {14, 14}, {3, 7}, {14, 0}, {20, 20}, {24, 0}} << 15 << 15;
    QTest::newRow("size 0 leaves a marked board without cells")
        << 10 << QList<QPoint>{{0, 0}, {9, 9}} << 0 << 0;
    QTest::newRow("a board without cells grows to 25 x 25 empty cells") << 0 << none << 25 << 25;
    // Adding cells around the old ones is not enough: a plain resize of a container would keep the
    // four marks.
    QTest::newRow("growing a marked 3 x 3 board empties its old cells")
        << 3 << QList<QPoint>{{0, 0}, {2, 2}, {1, 2}, {2, 0}} << 10 << 10;
    QTest::newRow("the same size empties a marked board")
        << 10 << QList<QPoint>{{0, 0}, {5, 4}, {9, 9}} << 10 << 10;
    QTest::newRow("a negative size leaves no cells")
        << 5 << QList<QPoint>{{1, 1}, {4, 4}} << -3 << 0;
}

void TestRules::initField()
{
    QFETCH(int, sizeBefore);
    QFETCH(QList<QPoint>, marksBefore);
    QFETCH(int, size);
    QFETCH(int, columns);

    T_X0_Field field;
    InitField(field, sizeBefore);
    // Even columns get crosses and odd ones noughts, so both marks have to be cleared.
    for (const QPoint &cell : marksBefore)
        QVERIFY(::placeMark(field, cell.x(), cell.y(), cell.x() % 2 ? fv_0 : fv_X));

    // This second call, on a board already in use, is the one under test; the first only sets the
    // scene.
    InitField(field, size);

    QCOMPARE(field.size(), std::size_t(columns));
    // Each column is checked for its own length, since the right number of columns does not yet
    // make a square board. With 0 columns the loop has nothing to check and the size above
    // decides.
    for (const auto &column : field) {
        QCOMPARE(column.size(), std::size_t(columns));
        QVERIFY(std::all_of(column.begin(), column.end(),
                            [](TFieldValue cell) { return cell == fv_None; }));
    }
}

void TestRules::repeatChar_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("five crosses") << 'X' << 5 << QByteArray("XXXXX");
    QTest::newRow("one nought") << '0' << 1 << QByteArray("0");
    // QByteArray() is null, but Qt compares a null and an empty byte array as equal, so it serves
    // as the empty text here.
    QTest::newRow("a count of 0 gives the empty text") << 'X' << 0 << QByteArray();
    // The count is signed, and a negative one must not turn into a huge length.
    QTest::newRow("a negative count gives the empty text") << '0' << -4 << QByteArray();
}

void TestRules::repeatChar()
{
    QFETCH(char, letter);
    QFETCH(int, count);
    QFETCH(QByteArray, text);

    QCOMPARE(QByteArray::fromStdString(RepeatChar(letter, count)), text);
}

void TestRules::fieldValueChar_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<char>("letter");

    QTest::newRow("a cross reads X") << int(fv_X) << 'X';
    // The letter has to be the digit, since sixPassWinner() looks for runs made of '0'; a capital
    // O would never match.
    QTest::newRow("a nought reads as the digit zero") << int(fv_0) << '0';
    QTest::newRow("an empty cell reads N") << int(fv_None) << 'N';
    // Sharing 'N' with the empty cell is what lets the reference treat a foreign byte as the end
    // of a run.
    QTest::newRow("a value no move writes reads N") << 3 << 'N';
}

void TestRules::fieldValueChar()
{
    QFETCH(int, value);
    QFETCH(char, letter);

    QCOMPARE(FieldValueChar(static_cast<TFieldValue>(value)), letter);
}

void TestRules::marksOfThePlayers_data()
{
    QTest::addColumn<int>("hostPlaysX");
    QTest::addColumn<int>("serverMark");
    QTest::addColumn<int>("clientMark");

    QTest::newRow("the server plays crosses") << 1 << int(fv_X) << int(fv_0);
    QTest::newRow("the server plays noughts") << 0 << int(fv_0) << int(fv_X);
    // The flag is a whole byte and any value but 0 counts as yes: 255 gives the server crosses,
    // just as 1 does.
    QTest::newRow("a received byte other than 1 that is not 0 still means crosses")
        << 0xFF << int(fv_X) << int(fv_0);
}

void TestRules::marksOfThePlayers()
{
    QFETCH(int, hostPlaysX);
    QFETCH(int, serverMark);
    QFETCH(int, clientMark);

    TGameSettings settings{};
    settings.HostPlaysX = static_cast<std::uint8_t>(hostPlaysX);
    // The fetched variables hide the functions of the same name, so the calls need the leading
    // colons.
    QCOMPARE(int(::serverMark(settings)), serverMark);
    QCOMPARE(int(::clientMark(settings)), clientMark);
}

void TestRules::placeMark_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("placed");

    QTest::newRow("a cell inside the board") << 10 << 3 << 7 << true;
    QTest::newRow("the bottom-right cell") << 10 << 9 << 9 << true;
    // A board of 10 has the indexes 0 to 9, so 10 is the first one outside; the row before it
    // takes 9,9, the last one inside.
    QTest::newRow("one column past the right edge") << 10 << 10 << 0 << false;
    QTest::newRow("one row past the bottom edge") << 10 << 0 << 10 << false;
    QTest::newRow("a board without cells") << 0 << 0 << 0 << false;
    // A negative index must be refused before the board is touched, as it would reach outside the
    // container.
    QTest::newRow("a negative column") << 10 << -1 << 0 << false;
    QTest::newRow("a negative row") << 10 << 0 << -1 << false;
}

void TestRules::placeMark()
{
    QFETCH(int, size);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, placed);

    T_X0_Field field;
    InitField(field, size);
    // The expected board is a copy with the one mark written directly, not through placeMark();
    // for a refused cell it stays as it was.
    T_X0_Field expected = field;
    if (placed)
        expected[x][y] = fv_0;

    QCOMPARE(::placeMark(field, x, y, fv_0), placed);
    // Comparing whole boards shows both that the mark landed at x, y and not at y, x, and that no
    // other cell changed.
    QVERIFY(field == expected);
}

// No application object is made: the rules are plain functions on a board and need neither an
// event loop nor a display.
QTEST_APPLESS_MAIN(TestRules)

#include "tst_rules.moc"
