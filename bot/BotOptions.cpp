/*
 * Turns the program's arguments into checked options, and supplies the texts and values that
 * follow from them: the help, the rules record a server sends and the limit on a silent peer. One
 * pass reads the arguments through a shared index, each option taking its own values as it goes;
 * the first error ends the pass. Rules about which options go together wait until the pass is
 * over, so that the order of the options does not matter. The caller gets either complete options,
 * a request for help or one line of error, never options half filled in beside an error.
 */
#include "BotOptions.h"

#include "WinText.h"
#include "WireProtocol.h"

#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace {

// Keep these in ascending order: readRule() uses the last one as the upper bound before it
// searches the list, so a larger size placed earlier would be refused.
constexpr int SizeChoices[] = {10, 15, 20, 25}; // the setup window's board sizes
// This limit and those below are written out again in the text of botHelpText(), which does not
// follow a change made here.
constexpr int ShortestRun = 3;
constexpr int LongestRun = 10;
constexpr int LongestThinkMs = 600'000;
constexpr int LeastMemoryMegabytes = 16;
constexpr int MostMemoryMegabytes = 65'536;
constexpr int MostThreads = 64;
// The largest 32-bit unsigned value, 4294967295. It does not fit an int, which is why readSeed()
// does not go through readNumber().
constexpr long long HighestSeed = 0xFFFFFFFFLL;
// Longer than any number the options take, so that the conversion cannot overflow.
constexpr int LongestNumber = 12;

// The options that set the rules: only the serving side chooses them.
const QStringList RuleOptions = {QStringLiteral("--size"), QStringLiteral("--run"),
                                 QStringLiteral("--bot-plays"), QStringLiteral("--first")};

// Digits only: a sign, a space or a decimal point gives nothing, so "-1" and "+5" are refused and
// a value that comes back is never negative. Leading zeros are accepted: "007" is 7.
std::optional<long long> number(const QString &text)
{
    // The empty text needs its own test, since all_of is true for no characters. The length is
    // checked before the conversion: twelve digits at most, far below what a long long holds.
    if (text.isEmpty() || text.size() > LongestNumber ||
        !std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Both bounds are included. They must themselves fit an int, as the cast at the end relies on
// them; each caller here passes int limits.
std::optional<int> numberIn(const QString &text, long long lowest, long long highest)
{
    const std::optional<long long> value = number(text);
    if (!value || *value < lowest || *value > highest)
        return std::nullopt;
    return static_cast<int>(*value);
}

// Reads one command line, once: the index, the options and the error are the state its methods
// share, and none of them is reset. A method that finds something wrong records it with fail() and
// returns, and read() notices it at the next turn of its loop.
class TReader
{
public:
    explicit TReader(const QStringList &arguments) : m_arguments(arguments) {}

    TBotCommandLine read()
    {
        // Looked for before anything is parsed, so help is given even beside wrong options, and
        // also where the word stands as the value of another option.
        if (m_arguments.contains(QStringLiteral("--help")) ||
            m_arguments.contains(QStringLiteral("-h")))
            return {TBotCommandLine::Help, {}, {}};
        // Role starts as Serve, so its value cannot tell whether a role was given at all; this
        // flag can.
        bool roleGiven = false;
        QString ruleOption;  // the first rule option given, for the error of a client
        QString boardOption; // the first one other than --run, for the error of a brain
        while (at < m_arguments.size() && error.isEmpty()) {
            // The index passes the option before its handler runs, so value() finds the option's
            // value there. With "--serve 5000 --run 6" it goes 0, 1 (option), 2 (port), 3
            // (option), 4 (run), and the loop ends.
            const QString option = m_arguments[at++];
            if (option == QStringLiteral("--serve") || option == QStringLiteral("--connect")) {
                // The same role given twice is refused here too, not only two different ones.
                if (roleGiven) {
                    fail(QStringLiteral("--serve, --connect и --pbrain указаны вместе: нужен один "
                                        "из них"));
                    break;
                }
                roleGiven = true;
                readRole(option);
            } else if (option == QStringLiteral("--pbrain")) {
                if (roleGiven) {
                    fail(QStringLiteral("--pbrain указан вместе с --serve или --connect: нужен "
                                        "один из них"));
                    break;
                }
                roleGiven = true;
                options.Role = TBotRole::Pbrain;
            } else if (option == QStringLiteral("--brain")) {
                const QString allowed =
                    QStringLiteral("нужна команда программы-движка: --brain COMMAND");
                if (const std::optional<QString> brain = value(option, allowed)) {
                    // An empty or blank command splits into no parts and leaves no program to
                    // start. The split serves only as this test; the command is stored whole.
                    if (QProcess::splitCommand(*brain).isEmpty())
                        fail(QStringLiteral("--brain \"%1\": %2").arg(*brain, allowed));
                    options.Brain = *brain;
                }
            } else if (RuleOptions.contains(option)) {
                // Noted before the value is read, and judged after the loop: a --connect or
                // --pbrain may still follow.
                if (ruleOption.isEmpty())
                    ruleOption = option;
                // --run is left out because --pbrain accepts it, while --connect refuses it along
                // with the other rules; hence two variables.
                if (boardOption.isEmpty() && option != QStringLiteral("--run"))
                    boardOption = option;
                readRule(option);
            } else if (option == QStringLiteral("--name")) {
                readName();
            } else if (option == QStringLiteral("--level")) {
                readNumber(option, LowestLevel, HighestLevel, options.Level);
            } else if (option == QStringLiteral("--think-ms")) {
                // ThinkTime is a duration, not an int, so the number goes through a local and is
                // stored only when it was valid.
                int ms = 0;
                if (readNumber(option, 1, LongestThinkMs, ms))
                    options.ThinkTime = std::chrono::milliseconds(ms);
            } else if (option == QStringLiteral("--memory-mb")) {
                readNumber(option, LeastMemoryMegabytes, MostMemoryMegabytes,
                           options.MemoryMegabytes);
            } else if (option == QStringLiteral("--threads")) {
                readNumber(option, 1, MostThreads, options.Threads);
            } else if (option == QStringLiteral("--seed")) {
                readSeed();
            } else if (option == QStringLiteral("--verbose")) {
                options.Verbose = true;
            } else {
                fail(QStringLiteral("неизвестный параметр \"%1\"").arg(option));
            }
        }
        // The checks from here on need the whole line. Each first tests that no error stands, so a
        // fault found in the loop is the one reported.
        if (error.isEmpty() && !roleGiven)
            fail(QStringLiteral("нужен --serve PORT, --connect HOST PORT или --pbrain"));
        if (error.isEmpty() && options.Role == TBotRole::Pbrain) {
            // A manager chooses the board and the moves; only the run is the engine's to know.
            if (!boardOption.isEmpty())
                fail(QStringLiteral("%1 не указывается с --pbrain: доску выбирает программа, "
                                    "которая ведёт игру")
                         .arg(boardOption));
            else if (!options.Brain.isEmpty())
                fail(QStringLiteral("--brain не указывается с --pbrain: с --pbrain движок сам "
                                    "отвечает программе, которая ведёт игру"));
        }

        if (error.isEmpty() && options.Role == TBotRole::Connect && !ruleOption.isEmpty())
            fail(QStringLiteral("%1 задаёт правила игры, а их выбирает сервер: с --connect он не "
                                "указывается")
                     .arg(ruleOption));
        // The options returned with an error are fresh defaults, not those read so far.
        if (!error.isEmpty())
            return {TBotCommandLine::Invalid, {}, QStringLiteral("xo-bot: ") + error};
        return {TBotCommandLine::Run, options, {}};
    }

private:
    // The first error stands and later ones are ignored, so the message names the earliest fault
    // found.
    void fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
    }

    // The value after option, or nothing (and the error) when the line ends first.
    std::optional<QString> value(const QString &option, const QString &allowed)
    {
        // Passes over the argument it returns. Whatever comes next is taken as the value, even if
        // it looks like an option: in "--name --verbose" the name is "--verbose".
        if (at >= m_arguments.size()) {
            fail(QStringLiteral("у %1 нет значения: %2").arg(option, allowed));
            return std::nullopt;
        }
        return m_arguments[at++];
    }

    // allowedText says what the value may be, when the range alone does not say enough.
    bool readNumber(const QString &option, int lowest, int highest, int &result,
                    const QString &allowedText = {})
    {
        const QString allowed =
            allowedText.isEmpty()
                ? QStringLiteral("допустимо число от %1 до %2").arg(lowest).arg(highest)
                : allowedText;
        // The local declared after this call is also named value and hides the method from there
        // on, so the method has to be called first.
        const std::optional<QString> text = value(option, allowed);
        if (!text)
            return false;
        const std::optional<int> value = numberIn(*text, lowest, highest);
        if (!value) {
            fail(QStringLiteral("%1 \"%2\": %3").arg(option, *text, allowed));
            return false;
        }
        // Written only on success: after a failure the caller's variable keeps what it held.
        result = *value;
        return true;
    }

    // Takes one value for --serve and two for --connect, the host and then the port. The host is
    // stored as given, without a check here.
    void readRole(const QString &option)
    {
        const QString portAllowed =
            QStringLiteral("порт - число от %1 до %2").arg(LowestPort).arg(HighestPort);
        if (option == QStringLiteral("--connect")) {
            options.Role = TBotRole::Connect;
            const std::optional<QString> host =
                value(option, QStringLiteral("нужны компьютер и порт: --connect HOST PORT, ") +
                                  portAllowed);
            if (!host)
                return;
            options.Host = *host;
            // Checked here although value() would notice it too: its message would say that
            // --connect has no value, when the host is there and only the port is missing.
            if (at >= m_arguments.size()) {
                fail(QStringLiteral("у --connect нет порта: --connect HOST PORT, %1")
                         .arg(portAllowed));
                return;
            }
        } else {
            options.Role = TBotRole::Serve;
        }
        // Both roles end here, with the index on the port.
        readNumber(option, LowestPort, HighestPort, options.Port, portAllowed);
    }

    // Expects an option listed in RuleOptions. The last branch takes whatever is not named above
    // it as --first, so a new rule option needs a branch of its own before it.
    void readRule(const QString &option)
    {
        if (option == QStringLiteral("--size")) {
            const QString allowed = QStringLiteral("допустимы 10, 15, 20 и 25");
            const std::optional<QString> text = value(option, allowed);
            if (!text)
                return;
            // The range only narrows the text to a small int; the list decides. "30" fails the
            // range, "17" passes it and is then missing from the list, and both give the same
            // error.
            const std::optional<int> size = numberIn(*text, 0, SizeChoices[3]);
            if (!size || std::find(std::begin(SizeChoices), std::end(SizeChoices), *size) ==
                             std::end(SizeChoices)) {
                fail(QStringLiteral("--size \"%1\": %2").arg(*text, allowed));
                return;
            }
            options.FieldSize = *size;
        } else if (option == QStringLiteral("--run")) {
            readNumber(option, ShortestRun, LongestRun, options.WinLength);
        } else if (option == QStringLiteral("--bot-plays")) {
            const QString allowed = QStringLiteral("допустимы x (крестики) и o (нолики)");
            if (const std::optional<QString> mark = value(option, allowed)) {
                if (*mark == QStringLiteral("x") || *mark == QStringLiteral("o"))
                    options.BotPlaysX = *mark == QStringLiteral("x");
                else
                    fail(QStringLiteral("--bot-plays \"%1\": %2").arg(*mark, allowed));
            }
        } else {
            // Only --first is left at this point.
            const QString allowed = QStringLiteral("допустимы bot (первым ходит компьютер) и you "
                                                   "(первым ходит человек)");
            if (const std::optional<QString> first = value(option, allowed)) {
                if (*first == QStringLiteral("bot") || *first == QStringLiteral("you"))
                    options.BotMovesFirst = *first == QStringLiteral("bot");
                else
                    fail(QStringLiteral("--first \"%1\": %2").arg(*first, allowed));
            }
        }
    }

    // The size counts UTF-16 units, and a name that is too long is refused, not cut short.
    void readName()
    {
        const QString allowed =
            QStringLiteral("допустимо до %1 символов, и все они должны быть в кодировке "
                           "Windows-1251")
                .arg(PlayerNameCapacity);
        const std::optional<QString> name = value(QStringLiteral("--name"), allowed);
        if (!name)
            return;
        if (name->size() > PlayerNameCapacity || !IsWin1251Text(*name)) {
            fail(QStringLiteral("--name \"%1\": %2").arg(*name, allowed));
            return;
        }
        options.Name = *name;
        // Kept apart from the name itself, so that giving the default name explicitly still counts
        // as giving one.
        options.NameGiven = true;
    }

    void readSeed()
    {
        const QString allowed = QStringLiteral("допустимо число от 0 до %1").arg(HighestSeed);
        const std::optional<QString> text = value(QStringLiteral("--seed"), allowed);
        if (!text)
            return;
        const std::optional<long long> value = number(*text);
        // No lower bound is tested, since number() yields nothing below 0. The upper one makes the
        // cast to 32 bits below lossless.
        if (!value || *value > HighestSeed) {
            fail(QStringLiteral("--seed \"%1\": %2").arg(*text, allowed));
            return;
        }
        options.Seed = static_cast<std::uint32_t>(*value);
    }

    // A reference, not a copy: the list must outlive the reader, as it does in
    // parseBotCommandLine(), where the reader is a temporary.
    const QStringList &m_arguments;
    // Index of the next argument not yet read; it only grows, moved by read() for an option and by
    // value() for a value.
    qsizetype at = 0;
    TBotOptions options;
    // Empty as long as nothing has failed; read() uses it as its stop condition as well as its
    // message.
    QString error;
};

} // namespace

TBotCommandLine parseBotCommandLine(const QStringList &arguments)
{
    return TReader(arguments).read();
}

// Ranges, defaults, output lines and exit codes are plain text here. They have to be kept in step
// by hand with the constants above, the defaults in TBotOptions, the lines printed by TBotGame and
// TBotServer, and the status constants.
QString botHelpText()
{
    return QStringLiteral(
        "xo-bot - компьютерный соперник в крестики-нолики по сети.\n"
        "Он играет с копией xo-net так же, как другая копия xo-net: ждёт подключения\n"
        "как сервер или подключается к серверу как клиент.\n"
        "\n"
        "Использование:\n"
        "  xo-bot --serve PORT [--size 10|15|20|25] [--run 3..10] [--bot-plays x|o]\n"
        "         [--first bot|you] [--name NAME] [--level 1..5] [--think-ms MS] [--seed N]\n"
        "  xo-bot --connect HOST PORT [--name NAME] [--level 1..5] [--think-ms MS] [--seed N]\n"
        "  xo-bot --serve PORT ... --brain COMMAND,  xo-bot --connect HOST PORT ... --brain "
        "COMMAND\n"
        "  xo-bot --pbrain [--run 3..10] [--level 1..5] [--think-ms MS] [--threads N] [--seed N]\n"
        "         [--verbose]\n"
        "\n"
        "  --serve PORT       ждать игрока на порту PORT (1..65535) на всех адресах компьютера,\n"
        "                     как сервер xo-net; правила выбирает компьютер (параметры ниже).\n"
        "                     Следующие подключения во время игры сразу закрываются.\n"
        "  --connect HOST PORT\n"
        "                     подключиться к серверу xo-net на компьютере HOST и порту PORT\n"
        "                     и играть по его правилам.\n"
        "  --pbrain           играть движком для программ, ведущих турниры пяти в ряд: команды\n"
        "                     протокола Gomocup (brain) в stdin, ответы в stdout; x - столбец,\n"
        "                     y - строка. Длинный ряд тоже выигрывает (--run, по умолчанию 5).\n"
        "  --brain COMMAND    ходы выбирает программа-движок с протоколом Gomocup (brain), "
        "например\n"
        "                     --brain ../shared/sparring/pbrain-rapfi; она запускается в своей\n"
        "                     папке. Если движок не запускается, отказывается от доски, играет\n"
        "                     только пять в ряд, а ряд другой, отвечает не ходом или занятой\n"
        "                     клеткой, молчит дольше --think-ms и 3 секунд или выходит, об этом\n"
        "                     пишется строка в stderr, и дальше играет свой движок (--level).\n"
        "                     Имя в игре - имя движка из ABOUT, если не указан --name.\n"
        "  --size N           размер поля: 10, 15, 20 или 25 клеток (по умолчанию 15).\n"
        "  --run N            сколько знаков в ряд выигрывают: от 3 до 10 (по умолчанию 5).\n"
        "  --bot-plays x|o    компьютер играет крестиками (x, по умолчанию) или ноликами (o).\n"
        "  --first bot|you    первым ходит компьютер (bot, по умолчанию) или человек (you).\n"
        "  --name NAME        имя компьютера в игре, до 30 символов Windows-1251\n"
        "                     (по умолчанию \"Компьютер\").\n"
        "  --level N          сила игры: от 1 (слабее всего) до 5 (по умолчанию).\n"
        "  --think-ms MS      время на ход в миллисекундах: от 1 до 600000 (по умолчанию 1000).\n"
        "  --memory-mb MB     память под таблицу позиций движка в мегабайтах: от 16 до 65536\n"
        "                     (по умолчанию 256).\n"
        "  --threads N        сколько потоков ищут ход: от 1 до 64 (по умолчанию 1).\n"
        "  --seed N           число от 0 до 4294967295, от которого зависит выбор между\n"
        "                     равными ходами; без него оно своё в каждом запуске.\n"
        "  --verbose          в stderr: строка о каждом обдумывании хода и о каждом\n"
        "                     отброшенном ходе соперника.\n"
        "  --help             эта справка.\n"
        "\n"
        "Ход игры пишется в stdout, по строке на событие:\n"
        "  game size N run L bot x|o first bot|you   правила, когда они отправлены или получены\n"
        "  name NAME          имя подключившегося игрока (у сервера)\n"
        "  move X Y           ход компьютера: столбец и строка, от 0\n"
        "  peer X Y           ход соперника\n"
        "  result win|loss|draw|disconnected\n"
        "\n"
        "Коды завершения: 0 - игра была (сыграна или соперник отключился), 1 - игра не началась\n"
        "(ошибка сети, сервер отключился или не прислал правил), 2 - неверная командная строка.\n");
}

TGameSettings serverRecord(const TBotOptions &options)
{
    // Zeroed first, so that nothing undefined goes out: TBotServer sends the record's bytes as
    // they lie in memory.
    TGameSettings settings{};
    settings.PlayerName = NameRecord(options.Name);
    // The host of the record is the bot, as the serving side: its mark and first move are stored
    // as 1 or 0.
    settings.HostPlaysX = options.BotPlaysX ? 1 : 0;
    settings.HostMovesFirst = options.BotMovesFirst ? 1 : 0;
    // Both values fit a byte when they come from the command line: a run is at most 10 and a size
    // at most 25.
    settings.WinLength = static_cast<std::uint8_t>(options.WinLength);
    settings.FieldSize = static_cast<std::uint8_t>(options.FieldSize);
    return settings;
}

std::chrono::milliseconds peerTimeLimit()
{
    // XO_BOT_PEER_TIMEOUT_MS shortens the wait for the tests of a silent peer, so that they
    // need not wait 30 s each; it is no option of the program's.
    const char *shorter = std::getenv("XO_BOT_PEER_TIMEOUT_MS");
    // Text that does not start with a number converts to 0, and so, like 0 or a negative value,
    // leaves the usual 30 s. Only the leading digits count: "250" gives 250 ms, and "2s" gives 2
    // ms.
    const long long value = shorter ? std::atoll(shorter) : 0;
    return value > 0 ? std::chrono::milliseconds(value) : std::chrono::seconds(30);
}
