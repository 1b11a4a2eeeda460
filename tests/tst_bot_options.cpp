// The computer opponent's command line: what each good line asks for, and the one line of
// error that each bad one gets.
#include "BotOptions.h"

#include <QTest>

namespace {

// Every field of the options in one line, so that a table row shows all of them.
QString describe(const TBotOptions &options)
{
    // The role decides which address fields appear: serve shows the port alone, connect shows host
    // and port, and the remaining case shows neither. The quotes around the host keep its ends
    // visible, so a stray blank would show in a failed comparison.
    QString text = options.Role == TBotRole::Serve ? QStringLiteral("serve %1").arg(options.Port)
                   : options.Role == TBotRole::Connect
                       ? QStringLiteral("connect '%1' %2").arg(options.Host).arg(options.Port)
                       : QStringLiteral("pbrain");
    // Each arg() fills the lowest numbered marker still in the string, so these calls must stay in
    // the order of the numbers, and a row's name must not itself contain a marker such as %6. An
    // unset seed prints "none", which keeps it apart from a seed of 0.
    text += QStringLiteral(" size %1 run %2 bot %3 first %4 name '%5' level %6 think %7 seed %8")
                .arg(options.FieldSize)
                .arg(options.WinLength)
                .arg(options.BotPlaysX ? QStringLiteral("x") : QStringLiteral("o"))
                .arg(options.BotMovesFirst ? QStringLiteral("bot") : QStringLiteral("you"))
                .arg(options.Name)
                .arg(options.Level)
                .arg(options.ThinkTime.count())
                .arg(options.Seed ? QString::number(*options.Seed) : QStringLiteral("none"));
    // Printed only when it differs from 1, so rows that leave the threads alone need not mention
    // them, while a count changed by mistake still adds text and fails the comparison.
    if (options.Threads != 1)
        text += QStringLiteral(" threads %1").arg(options.Threads);
    if (options.Verbose)
        text += QStringLiteral(" verbose");
    // The extras come in a fixed order, threads, verbose, brain, whatever their order on the
    // command line. Expected texts must follow this order.
    if (!options.Brain.isEmpty())
        text += QStringLiteral(" brain '%1'").arg(options.Brain);
    return text;
}

// Splits at blanks and drops empty parts, so it can produce neither an empty argument nor one with
// a blank inside. Rows that need such an argument build their QStringList by hand.
QStringList words(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs a slot once for each row that the function of the same name with _data added. Good
// lines are compared whole, through describe(); bad lines are only searched for fragments of the
// error, so its wording may change around them.
class TestBotOptions : public QObject
{
    Q_OBJECT

private slots:
    void goodLineGivesItsOptions_data();
    void goodLineGivesItsOptions();
    void badLineNamesTheOptionAndWhatItAllows_data();
    void badLineNamesTheOptionAndWhatItAllows();
    void helpWinsOverEverythingElse();
    void helpNamesEveryOption();
};

void TestBotOptions::goodLineGivesItsOptions_data()
{
    // The column names and types must match the QFETCH calls in the slot that reads them.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // Everything describe() prints after the role when no option is given. Threads, verbose and
    // brain are absent because describe() leaves them out at their defaults.
    const QString defaults = QStringLiteral(
        "size 15 run 5 bot x first bot name 'Компьютер' level 5 think 1000 seed none");
    QTest::newRow("a bare serve takes the setup window's start values")
        << words("--serve 5000") << QStringLiteral("serve 5000 ") + defaults;
    QTest::newRow("a bare connect takes the same defaults")
        << words("--connect localhost 1") << QStringLiteral("connect 'localhost' 1 ") + defaults;
    // The upper limits that the bad rows overstep by one: port 65535 against 65536, 600000 ms
    // against 600001, 64 threads against 65. The seed 4294967295 is 2^32 - 1, the largest that 32
    // bits hold.
    QTest::newRow("every serving option at its other end")
        << words("--serve 65535 --size 25 --run 10 --bot-plays o --first you --name Bob "
                 "--level 1 --think-ms 600000 --threads 64 --seed 4294967295 --verbose")
        << QStringLiteral("serve 65535 size 25 run 10 bot o first you name 'Bob' level 1 "
                          "think 600000 seed 4294967295 threads 64 verbose");
    // The role comes last here, so options must be accepted before the parser knows which role
    // they belong to. Run 3, size 10, 1 ms and seed 0 are the low ends.
    QTest::newRow("options before the role")
        << words("--run 3 --size 10 --think-ms 1 --seed 0 --serve 7")
        << QStringLiteral("serve 7 size 10 run 3 bot x first bot name 'Компьютер' level 5 "
                          "think 1 seed 0");
    // Built by hand because the name holds a blank, which words() would split into two arguments.
    QTest::newRow("a client with its own name, level and time")
        << QStringList{"--connect", "::1", "4000",       "--name", "Пётр Первый",
                       "--level",   "3",   "--think-ms", "50"}
        << QStringLiteral("connect '::1' 4000 size 15 run 5 bot x first bot name 'Пётр Первый' "
                          "level 3 think 50 seed none");
    QTest::newRow("an empty host is left to the connection to refuse")
        << QStringList{"--connect", "", "4000"} << QStringLiteral("connect '' 4000 ") + defaults;
    // --name is given twice: both values must be accepted and the later one wins. Thirty letters
    // is the longest name, one fewer than the bad row has. The default text is copied before
    // replace(), which changes the string it is called on.
    QTest::newRow("an empty name and a name of thirty letters")
        << QStringList{"--serve", "5", "--name", "", "--name", QString(30, QChar(u'Ж'))}
        << QStringLiteral("serve 5 ") +
               QString(defaults).replace(QStringLiteral("Компьютер"), QString(30, QChar(u'Ж')));
    QTest::newRow("a brain for a tournament manager, with its run, level, threads and seed")
        << words("--pbrain --run 4 --level 2 --threads 4 --seed 9 --verbose")
        << QStringLiteral("pbrain size 15 run 4 bot x first bot name 'Компьютер' level 2 "
                          "think 1000 seed 9 threads 4 verbose");
    // words() would cut this command into three arguments. Its own --threads must stay inside the
    // brain text and not be read as an option of the bot.
    QTest::newRow("an engine program behind a serving bot, its words in one argument")
        << QStringList{"--serve", "5000", "--brain", "../engines/pbrain-x --threads 1"}
        << QStringLiteral("serve 5000 ") + defaults + " brain '../engines/pbrain-x --threads 1'";
    // The brain option stands before the role here and after it in the row above; both orders must
    // work.
    QTest::newRow("an engine program behind a joining bot")
        << QStringList{"--brain", "pbrain-x", "--connect", "h", "2"}
        << QStringLiteral("connect 'h' 2 ") + defaults + " brain 'pbrain-x'";
}

void TestBotOptions::goodLineGivesItsOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    const TBotCommandLine line = parseBotCommandLine(arguments);
    // Compared first, so that a line refused by mistake fails with the parser's own message in the
    // output. QCOMPARE leaves the slot on a mismatch, so the options are described only for a line
    // that was accepted.
    QCOMPARE(line.Error, QString());
    QCOMPARE(line.Kind, TBotCommandLine::Run);
    QCOMPARE(describe(line.Options), expected);
}

// Each row gives two fragments that the error must contain: the option at fault and part of what
// it allows.
void TestBotOptions::badLineNamesTheOptionAndWhatItAllows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("allowed");

    QTest::newRow("no role at all") << words("--size 10") << "--serve"
                                    << "--connect HOST PORT";
    // The error names the second role met, not the first; the row with --pbrain and --serve
    // expects the same.
    QTest::newRow("both roles") << words("--serve 1 --connect h 2") << "--connect"
                                << "один";
    QTest::newRow("an unknown option") << words("--serve 1 --colour red") << "--colour"
                                       << "";
    QTest::newRow("a serve without its port") << words("--serve") << "--serve"
                                              << "1 до 65535";
    QTest::newRow("port zero") << words("--serve 0") << "--serve"
                               << "1 до 65535";
    // One past the largest 16-bit number: cut to 16 bits it would become 0, so the range has to be
    // checked before any narrowing.
    QTest::newRow("a port past 65535") << words("--serve 65536") << "--serve"
                                       << "1 до 65535";
    QTest::newRow("a port that is no number") << words("--serve http") << "--serve"
                                              << "65535";
    QTest::newRow("a connect without its port") << words("--connect localhost") << "--connect"
                                                << "1 до 65535";
    // The value starts with a dash, yet it must be read as the port and refused by range, not
    // reported as an unknown option.
    QTest::newRow("a connect with a negative port")
        << words("--connect localhost -5") << "--connect"
        << "1 до 65535";
    // 12 lies between the smallest and largest sizes, but the sizes are a list and not a range.
    QTest::newRow("a board size the setup window does not offer")
        << words("--serve 1 --size 12") << "--size"
        << "10, 15, 20 и 25";
    QTest::newRow("a size with no value") << words("--serve 1 --size") << "--size"
                                          << "10, 15";
    QTest::newRow("a run of two") << words("--serve 1 --run 2") << "--run"
                                  << "от 3 до 10";
    QTest::newRow("a run of eleven") << words("--serve 1 --run 11") << "--run"
                                     << "от 3 до 10";
    // The digit 0 is not the letter o that stands for noughts.
    QTest::newRow("a mark that is no mark") << words("--serve 1 --bot-plays 0") << "--bot-plays"
                                            << "x (крестики) и o (нолики)";
    QTest::newRow("a first mover that is neither") << words("--serve 1 --first me") << "--first"
                                                   << "bot";
    QTest::newRow("level zero") << words("--serve 1 --level 0") << "--level"
                                << "от 1 до 5";
    QTest::newRow("level six") << words("--serve 1 --level 6") << "--level"
                               << "от 1 до 5";
    QTest::newRow("no time to think") << words("--serve 1 --think-ms 0") << "--think-ms"
                                      << "от 1 до 600000";
    QTest::newRow("more than ten minutes to think")
        << words("--serve 1 --think-ms 600001") << "--think-ms"
        << "от 1 до 600000";
    // 1.5 lies within the range, so only the demand for a whole number can refuse it.
    QTest::newRow("a fractional time") << words("--serve 1 --think-ms 1.5") << "--think-ms"
                                       << "600000";
    QTest::newRow("too little memory for the engine's table")
        << words("--serve 1 --memory-mb 15") << "--memory-mb"
        << "от 16 до 65536";
    QTest::newRow("more memory than the engine takes")
        << words("--serve 1 --memory-mb 65537") << "--memory-mb"
        << "от 16 до 65536";
    QTest::newRow("no thread to search with") << words("--serve 1 --threads 0") << "--threads"
                                              << "от 1 до 64";
    QTest::newRow("more threads than the engine takes")
        << words("--pbrain --threads 65") << "--threads"
        << "от 1 до 64";
    // This is 2^32, which would wrap to a valid seed of 0 in 32 bits.
    QTest::newRow("a number too large for a seed")
        << words("--serve 1 --seed 4294967296") << "--seed"
        << "4294967295";
    // Plain letters all fit Windows-1251, so only the length can be at fault.
    QTest::newRow("a name of thirty-one letters")
        << QStringList{"--serve", "1", "--name", QString(31, QLatin1Char('a'))} << "--name"
        << "30 символов";
    // Five characters are well within the length limit, so only the encoding can be at fault.
    QTest::newRow("a name that Windows-1251 cannot hold")
        << QStringList{"--serve", "1", "--name", QStringLiteral("Zoë ☺")} << "--name"
        << "Windows-1251";
    // A tab does have a code in Windows-1251, but is refused with the same message.
    QTest::newRow("a name with a control character")
        << QStringList{"--serve", "1", "--name", QStringLiteral("a\tb")} << "--name"
        << "Windows-1251";
    // 15 is the default size, so it is giving the option at all that is refused, not its value.
    QTest::newRow("a client that sets the board size")
        << words("--connect h 1 --size 15") << "--size"
        << "сервер";
    // --first comes before the role that forbids it, so this can be judged only once --connect has
    // been read.
    QTest::newRow("a client that chooses who moves first")
        << words("--first you --connect h 1") << "--first"
        << "сервер";
    QTest::newRow("a brain that is told the board size")
        << words("--pbrain --run 5 --size 15") << "--size"
        << "--pbrain";
    QTest::newRow("a brain that is also a server") << words("--pbrain --serve 1") << "--serve"
                                                   << "один";
    QTest::newRow("a brain behind a brain") << words("--pbrain --brain x") << "--brain"
                                            << "--pbrain";
    QTest::newRow("an engine program without its command")
        << words("--serve 1 --brain") << "--brain"
        << "COMMAND";
    // The argument is present but holds no command, so the error differs from the one for a
    // missing argument. words() would have dropped the blanks.
    QTest::newRow("an engine program of blanks")
        << QStringList{"--serve", "1", "--brain", "  "} << "--brain"
        << "команда";
    QTest::newRow("an empty engine program")
        << QStringList{"--brain", "", "--serve", "1"} << "--brain"
        << "команда";
}

void TestBotOptions::badLineNamesTheOptionAndWhatItAllows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QFETCH(QString, allowed);

    const TBotCommandLine line = parseBotCommandLine(arguments);
    QCOMPARE(line.Kind, TBotCommandLine::Invalid);
    QVERIFY2(line.Error.contains(option), qPrintable(line.Error));
    QVERIFY2(line.Error.contains(allowed), qPrintable(line.Error));
    QVERIFY2(!line.Error.contains(QLatin1Char('\n')), qPrintable(line.Error));
}

void TestBotOptions::helpWinsOverEverythingElse()
{
    // Port 0 stands before --help and size 12 after it. Each is an error by itself, so help must
    // win over a mistake already read as well as one still to come.
    QCOMPARE(parseBotCommandLine(words("--serve 0 --help --size 12")).Kind, TBotCommandLine::Help);
    QCOMPARE(parseBotCommandLine(words("-h")).Kind, TBotCommandLine::Help);
}

void TestBotOptions::helpNamesEveryOption()
{
    const QString help = botHelpText();
    // The list is kept by hand: an option is checked only if it is written here. On failure the
    // option itself is the message.
    for (const char *option :
         {"--serve", "--connect", "--size", "--run", "--bot-plays", "--first", "--name", "--level",
          "--think-ms", "--memory-mb", "--threads", "--seed", "--verbose", "--help", "--pbrain"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // The lines of the game that scripts read.
    for (const char *keyword :
         {"game size", "name NAME", "move X Y", "peer X Y", "result win|loss|draw|disconnected"})
        QVERIFY2(help.contains(QLatin1String(keyword)), keyword);
}

// No application object is created: parsing and describing work on plain values and need no event
// loop.
QTEST_APPLESS_MAIN(TestBotOptions)
#include "tst_bot_options.moc"
