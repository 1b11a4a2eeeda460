// xo-bot as a brain of five-in-a-row tournament managers: exchanges of the protocol line by
// line, malformed lines among them, and the program itself on a pipe.
//
// An expected answer is a line as it stands, or one of: "ERROR" (any refusal), "MOVE" (a cell
// of the board that no stone holds, as the test has followed the game), "MESSAGE" (any
// remark), or "one of A|B" (one of those cells). In a command, {last} is the cell of the last
// answered move. Every engine thinks within a position budget, so that a row plays the same on
// any machine.
#include "BrainSession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <set>

namespace {

const QString Positions = QStringLiteral("INFO max_node 20000");
// The turn limit is set wide, in milliseconds, so that the position budget is what ends a search;
// a tight one would let a slow machine change the moves.
const QString Patience = QStringLiteral("INFO timeout_turn 60000");

// The board as the manager sees it: the stones it sent and the ones it was answered.
class TFollowedBoard
{
public:
    // Follows a command as the manager would. exchanges() calls this before it asks the session,
    // so the cell of a TURN is already held when the reply is checked, and a reply on that same
    // cell fails. Refused commands need no undoing: inserting a held cell or erasing an empty one
    // leaves the set as it was, and a stone past the edge is ruled out by free() anyway.
    void line(const QString &sent, const std::optional<TCell> &lastMove)
    {
        // The row with commands in lower case leans on this: if "start" did not compare equal to
        // Brain::Start, size would stay 0 and free() would refuse the engine's move.
        const Brain::TCommand command = Brain::splitCommand(sent.toStdString());
        if (command.Word == Brain::Start || command.Word == Brain::RectStart) {
            const auto n = Brain::parseNumber(command.Rest);
            const auto sides = Brain::parseCell(command.Rest);
            if (n || sides) {
                const int given = n ? int(*n) : sides->X;
                // A board out of range or not square leaves the followed game alone. RECTSTART
                // 15,20 parses to sides 15 and 20, which differ, so size and stones stay as they
                // were.
                if (given >= TBrainSession::SmallestBoard && given <= TBrainSession::LargestBoard &&
                    (n || sides->X == sides->Y)) {
                    size = given;
                    stones.clear();
                }
            }
        } else if (command.Word == Brain::Restart || command.Word == Brain::Board) {
            // BOARD empties the set because the position after it is listed whole; its stones
            // arrive as commands of their own and fall through to the last branch.
            stones.clear();
        } else if (command.Word == Brain::Turn) {
            // A malformed TURN parses to no cell and so adds no stone; the engine is expected to
            // refuse it.
            if (const auto cell = Brain::parseCell(command.Rest))
                stones.insert({cell->X, cell->Y});
        } else if (command.Word == Brain::Takeback) {
            if (const auto cell = Brain::parseCell(command.Rest))
                stones.erase({cell->X, cell->Y});
        } else if (const auto stone = Brain::parseBoardStone(sent.toStdString())) {
            // The third number, whose stone it is, is dropped: the test needs to know whether a
            // cell is held, not by whom.
            stones.insert({stone->Cell.X, stone->Cell.Y});
        }
        (void)lastMove;
    }
    bool free(TCell cell) const
    {
        // Before a START is accepted size is 0, so no cell counts as free and a move answered then
        // is reported as a mismatch.
        return cell.X < size && cell.Y < size && !stones.count({cell.X, cell.Y});
    }
    void take(TCell cell) { stones.insert({cell.X, cell.Y}); }

private:
    int size = 0;
    std::set<std::pair<int, int>> stones;
};

// Checks one answer against what was expected; the message names both on a mismatch.
QString answerMismatch(const QString &expected, const QString &answer, TFollowedBoard &board,
                       std::optional<TCell> &lastMove)
{
    // An empty string stands for a match, which is what exchanges() tests with isEmpty(); this
    // text is made for a miss alone.
    const auto failure = [&] {
        return QStringLiteral("expected %1, answered \"%2\"").arg(expected, answer);
    };
    // The space is part of the check: a bare "ERROR" with no reason after it does not pass.
    if (expected == QLatin1String("ERROR"))
        return answer.startsWith(QLatin1String("ERROR ")) ? QString() : failure();
    if (expected == QLatin1String("MESSAGE"))
        return answer.startsWith(QLatin1String("MESSAGE ")) ? QString() : failure();
    // Both kinds of expected move share the test for a free cell; the list of allowed cells is an
    // extra condition on top of it.
    if (expected == QLatin1String("MOVE") || expected.startsWith(QLatin1String("one of "))) {
        const std::optional<TCell> cell = Brain::parseCell(answer.toStdString());
        if (!cell || !board.free(*cell))
            return failure();
        // "one of " is 7 characters long, so mid(7) turns "one of 6,5|1,5" into "6,5|1,5", which
        // splits into "6,5" and "1,5". The answer is matched as text, so it must be spelt just as
        // the row spells it.
        if (expected != QLatin1String("MOVE") &&
            !expected.mid(7).split(QLatin1Char('|')).contains(answer))
            return failure();
        // An accepted move is recorded at once: a later move onto this cell then fails, and {last}
        // in the next command stands for it.
        board.take(*cell);
        lastMove = cell;
        return {};
    }
    return answer == expected ? QString() : failure();
}

} // namespace

// Two levels are tested: exchanges() drives a TBrainSession inside the test, where each line can
// be followed and checked, and program() runs the built executable to cover its arguments, pipes
// and exit.
class TestPbrain : public QObject
{
    Q_OBJECT

private slots:
    void exchanges_data();
    void exchanges();
    void program_data();
    void program();
};

// The answers of a row form one flat list over the whole exchange. A command that says nothing,
// such as an accepted INFO, adds no entry, and a command under verbose may add two.
void TestPbrain::exchanges_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("answers");

    const QString header = Positions + QLatin1Char('\n') + Patience + QLatin1Char('\n');
    // The two INFO lines go in front of the row's own commands. They are expected to be silent, so
    // the answers never mention them; were one refused, its ERROR would be checked against the
    // row's first answer.
    const auto lines = [&](const QString &text) {
        return (header + text).split(QLatin1Char('\n'));
    };
    const auto answers = [](const QString &text) { return text.split(QLatin1Char('\n')); };

    // Sent without the header and before any START, and compared as a whole line: the three raw
    // strings join into one text without a line break.
    QTest::newRow("ABOUT names the engine") << 5 << false << QStringList{"ABOUT"}
                                            << answers(R"(name="xo-bot", version="1.0", )"
                                                       R"(author="xo-net developers", )"
                                                       R"(country="RU")");
    QTest::newRow("START is answered OK and BEGIN with a cell of the board")
        << 5 << false << lines("START 15\nBEGIN") << answers("OK\nMOVE");
    QTest::newRow("the other side's moves are answered with free cells, turn after turn")
        << 5 << false << lines("START 20\nTURN 10,10\nTURN 0,0\nTURN 0,19\nTURN 19,0")
        << answers("OK\nMOVE\nMOVE\nMOVE\nMOVE");
    QTest::newRow("commands in lower case are read as well")
        << 5 << false << lines("start 10\nturn 5,5") << answers("OK\nMOVE");
    QTest::newRow("a game's commands before START are refused, and START still follows")
        << 5 << false << lines("TURN 7,7\nBEGIN\nBOARD\nTAKEBACK 1,1\nRESTART\nSTART 15")
        << answers("ERROR\nERROR\nERROR\nERROR\nERROR\nOK");
    // Five lines before the game produce two refusals, for FOO and PLAY; the empty line and the
    // line of spaces must add nothing to the list.
    QTest::newRow("unknown commands are refused and empty lines say nothing")
        << 5 << false << lines("FOO\n\n   \nPLAY 7,7\nSTART 15\nBEGIN")
        << answers("ERROR\nERROR\nOK\nMOVE");
    // The number of 22 digits must be refused, not cut down to some playable size. The final START
    // and BEGIN show that refusals leave the session usable.
    QTest::newRow("boards the engine does not play are refused, the next START plays")
        << 5 << false
        << lines("START 4\nSTART 26\nSTART 1000000000000000000000\nSTART x\nSTART\n"
                 "START 20\nBEGIN")
        << answers("ERROR\nERROR\nERROR\nERROR\nERROR\nOK\nMOVE");
    QTest::newRow("RECTSTART plays square boards only")
        << 5 << false << lines("RECTSTART 15,20\nRECTSTART 15\nRECTSTART 15,15\nBEGIN")
        << answers("ERROR\nERROR\nOK\nMOVE");
    // On a board of 15 the indexes end at 14, so 15,0 and 0,15 are one step outside. The second
    // 7,7 hits the manager's own stone and {last} the engine's, while "0, 14" shows that a space
    // after the comma is accepted.
    QTest::newRow("malformed and impossible TURNs are refused, and the game goes on")
        << 5 << false
        << lines("START 15\nTURN\nTURN 7\nTURN a,b\nTURN -1,3\nTURN 7,7,7\nTURN 15,0\nTURN 0,15\n"
                 "TURN 7,7\nTURN 7,7\nTURN {last}\nTURN 0, 14")
        << answers("OK\nERROR\nERROR\nERROR\nERROR\nERROR\nERROR\nERROR\nMOVE\nERROR\nERROR\nMOVE");
    // Twelve INFO lines are sent and five refusals expected; the others must stay silent, or the
    // OK of START would come too late in the list.
    QTest::newRow("INFO keeps the numbers it needs and refuses the malformed and the rules")
        << 5 << false
        << lines("INFO\nINFO timeout_turn\nINFO timeout_turn soon\nINFO max_memory 83886080\n"
                 "INFO timeout_match 0\nINFO time_left 100000\nINFO rule 0\nINFO rule 2\n"
                 "INFO rule 1\nINFO rule 4\nINFO folder /tmp\nINFO game_type 1\nSTART 15\nBEGIN")
        << answers("ERROR\nERROR\nERROR\nERROR\nERROR\nOK\nMOVE");
    // A refused line does not end the list. The second 7,7 is taken, 8,8 lacks its third number,
    // 99 is off the board, 4 is no kind of stone and x,y is no cell; 7,7,2 and 6,6,1 remain, and
    // DONE still brings a move.
    QTest::newRow("BOARD refuses its malformed lines and plays the rest")
        << 5 << false
        << lines("START 15\nBOARD\n7,7,2\n7,7,1\n8,8\n99,1,1\n3,3,4\nx,y,1\n6,6,1\nDONE")
        << answers("OK\nERROR\nERROR\nERROR\nERROR\nERROR\nMOVE");
    // Four own stones in row 5, columns 2 to 5: a reading of x as the row would not see the win.
    QTest::newRow("BOARD with a win in one in a row: the engine takes it")
        << 5 << false
        << lines("START 15\nBOARD\n2,5,1\n10,10,2\n3,5,1\n10,11,2\n4,5,1\n11,10,2\n5,5,1\n"
                 "12,12,2\nDONE")
        << answers("OK\none of 6,5|1,5");
    // The other side holds rows 2 to 5 of column 7 and an own stone stands at 7,1, so 7,6 is the
    // one cell that completes five.
    QTest::newRow("BOARD with the other side's four in a column: the engine blocks it")
        << 5 << false
        << lines("START 15\nBOARD\n7,1,1\n7,2,2\n0,14,1\n7,3,2\n2,12,1\n7,4,2\n12,0,1\n7,5,2\n"
                 "DONE")
        << answers("OK\none of 7,6");
    // Four own stones against five: the engine is to move with the smaller count. Column 9 is held
    // from row 3 to row 6, so row 2 or row 7 wins.
    QTest::newRow("the side with a stone less moves second, and still wins in one")
        << 5 << false
        << lines("START 15\nBOARD\n1,1,2\n9,3,1\n1,3,2\n9,4,1\n13,13,2\n9,5,1\n1,12,2\n9,6,1\n"
                 "12,1,2\nDONE")
        << answers("OK\none of 9,2|9,7");
    // Three stones at columns 2 to 4 of row 5 are one short of a run of four, so either end wins;
    // with RunLength left at 5 neither cell would.
    QTest::newRow("a run of four wins when the run is four")
        << 4 << false
        << lines("START 15\nBOARD\n2,5,1\n10,10,2\n3,5,1\n10,12,2\n4,5,1\n12,10,2\nDONE")
        << answers("OK\none of 5,5|1,5");
    QTest::newRow("a winning-line stone takes its cell")
        << 5 << false
        << lines("START 5\nBOARD\n" +
                 [] {
                     // Stones of kind 3 are put on 24 of the 25 cells. Only 4,4 is left, so the
                     // expected move comes out only if such stones count as taken.
                     QString cells;
                     for (int x = 0; x < 5; ++x)
                         for (int y = 0; y < 5; ++y)
                             if (!(x == 4 && y == 4))
                                 cells += QStringLiteral("%1,%2,3\n").arg(x).arg(y);
                     return cells;
                 }() +
                 "DONE")
        << answers("OK\none of 4,4");
    // The first TAKEBACK frees 7,7, so the second finds nothing there and is refused, and the last
    // TURN may use the cell again.
    QTest::newRow("TAKEBACK empties a taken cell only")
        << 5 << false
        << lines("START 15\nTURN 7,7\nTAKEBACK 7,7\nTAKEBACK 7,7\nTAKEBACK 99,9\nTAKEBACK\n"
                 "TURN 7,7")
        << answers("OK\nMOVE\nOK\nERROR\nERROR\nERROR\nMOVE");
    QTest::newRow("RESTART empties the board; BEGIN wants an empty one")
        << 5 << false << lines("START 15\nTURN 7,7\nBEGIN\nRESTART\nTURN 7,7\nRESTART\nBEGIN")
        << answers("OK\nMOVE\nERROR\nOK\nMOVE\nOK\nMOVE");
    QTest::newRow("a full board leaves no move") << 5 << false << lines("START 5\nBOARD\n" + [] {
        QString cells;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y)
                cells += QStringLiteral("%1,%2,%3\n").arg(x).arg(y).arg((x + 2 * y) % 2 + 1);
        return cells;
    }() + "DONE") << answers("OK\nERROR");
    QTest::newRow("under --verbose a remark comes before every move")
        << 5 << true << lines("START 15\nBEGIN\nTURN 0,0")
        << answers("OK\nMESSAGE\nMOVE\nMESSAGE\nMOVE");
    // ABOUT needs no game, as the first row shows, so its silence here is due to END and not to a
    // missing START.
    QTest::newRow("after END nothing is answered")
        << 5 << false << lines("START 15\nEND\nBEGIN\nABOUT") << answers("OK");
}

void TestPbrain::exchanges()
{
    QFETCH(int, run);
    QFETCH(bool, verbose);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, answers);

    TBrainOptions options;
    options.RunLength = run;
    options.Verbose = verbose;
    // A fixed seed, together with the position budget, keeps the engine's choices the same from
    // run to run.
    options.Seed = 7;
    TBrainSession session(options);
    TFollowedBoard board;
    std::optional<TCell> lastMove;
    QStringList answered;
    // Taken by value, since {last} is replaced in the copy. Until a first move has been accepted
    // there is no cell to put in, and the command goes out unchanged.
    for (QString command : commands) {
        if (lastMove)
            command.replace(QLatin1String("{last}"),
                            QString::fromStdString(Brain::cellText(*lastMove)));
        board.line(command, lastMove);
        for (const std::string &line : session.answer(command.toStdString())) {
            const QString answer = QString::fromStdString(line);
            const int at = int(answered.size());
            answered << answer;
            // This must come before answers[at] is read: with more answers than expected, at would
            // lie past the end of the list.
            QVERIFY2(
                at < answers.size(),
                qPrintable(
                    QStringLiteral("an answer too many to \"%1\": \"%2\"").arg(command, answer)));
            const QString mismatch = answerMismatch(answers[at], answer, board, lastMove);
            QVERIFY2(mismatch.isEmpty(),
                     qPrintable(QStringLiteral("to \"%1\": %2").arg(command, mismatch)));
        }
    }
    // Surplus answers stop the loop above; this catches the opposite case, an engine that fell
    // silent too early.
    QCOMPARE(answered.size(), answers.size());
}

void TestPbrain::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QRegularExpression>("output");

    // Lines end in CR LF here, while the output must use a bare LF. \A and \z pin the pattern to
    // the whole output, so a stray banner or an extra answer fails the row.
    QTest::newRow("a game on the pipe, ended by END")
        << QStringList{"--pbrain", "--level", "2"}
        << QByteArray("INFO max_node 2000\r\nSTART 15\r\nBEGIN\r\nTURN 0,0\r\nEND\r\n")
        << QRegularExpression("\\AOK\n\\d+,\\d+\n\\d+,\\d+\n\\z");
    // There is no END: the program must take the end of its input as the end of the game and still
    // exit with code 0.
    QTest::newRow("a game on the pipe, ended by the end of the input")
        << QStringList{"--pbrain", "--run", "4", "--seed", "3"}
        << QByteArray("INFO max_node 2000\nSTART 10\nTURN 5,5\nFOO\n")
        << QRegularExpression("\\AOK\n\\d+,\\d+\nERROR unknown command FOO\n\\z");
}

void TestPbrain::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QRegularExpression, output);

    QProcess bot;
    bot.start(QStringLiteral(XO_BOT_PROGRAM), arguments);
    QVERIFY(bot.waitForStarted());
    bot.write(input);
    // Closing the channel gives the program its end of input; without it the row that sends no END
    // would wait until the timeout.
    bot.closeWriteChannel();
    QVERIFY(bot.waitForFinished(120'000));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(bot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bot.exitCode(), 0);
    const QString answered = QString::fromUtf8(bot.readAllStandardOutput());
    QVERIFY2(output.match(answered).hasMatch(), qPrintable(answered));
}

// A core application is enough, since program() drives QProcess through its blocking waitFor calls
// and nothing is shown.
QTEST_GUILESS_MAIN(TestPbrain)
#include "tst_pbrain.moc"
