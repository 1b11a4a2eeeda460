// xo-bot: a computer opponent that plays an unchanged copy of xo-net over the wire, serving or
// connecting exactly as a copy does, so that one person can play alone.
#include "BotClient.h"
#include "BotOptions.h"
#include "BotServer.h"
#include "BrainSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard input, output and error that were closed are opened on /dev/null: otherwise the
// first socket would take descriptor 1, and the game's lines would go onto the connection.
void keepStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl(descriptor, F_GETFD) == -1)
            open("/dev/null", O_RDWR); // takes the lowest free descriptor: this one
}

// Starts one side and runs the event loop until its game is over.
template <typename TSide>
int play(const TBotOptions &options, std::uint32_t seed, TBrainPlayer *brain)
{
    TSide side(options, seed, brain);
    QObject::connect(&side, &TSide::finished, &side,
                     [](int status) { QCoreApplication::exit(status); });
    try {
        side.start();
    } catch (const ESocketError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return NoGameStatus;
    }
    // The side's connections are closed as it goes, after the last bytes have left.
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    keepStandardDescriptors();
    // A reader of stdout that has gone (`xo-bot ... | head -n 1`) must not end the game: its
    // writes fail, and the game goes on without its lines.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("xo-bot"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const TBotCommandLine line = parseBotCommandLine(arguments);
    switch (line.Kind) {
    case TBotCommandLine::Help:
        std::fputs(botHelpText().toUtf8().constData(), stdout);
        return 0;
    case TBotCommandLine::Invalid:
        std::fprintf(stderr, "%s\nСправка: xo-bot --help\n", line.Error.toUtf8().constData());
        return BadCommandLineStatus;
    case TBotCommandLine::Run:
        break;
    }

    TBotOptions options = line.Options;
    TEngine::setDefaultMemoryLimit(options.MemoryMegabytes);
    TEngine::setDefaultThreads(options.Threads);
    const std::uint32_t seed = options.Seed ? *options.Seed : std::random_device{}();
    if (options.Role == TBotRole::Pbrain)
        return runBrain(
            {options.WinLength, options.Level, options.ThinkTime, seed, options.Verbose}, std::cin,
            std::cout);
    // An engine program is started before the game, so that the name it gives goes out with
    // the record or the client's name.
    TBrainPlayer *brain = nullptr;
    if (!options.Brain.isEmpty()) {
        brain = new TBrainPlayer(options.Brain, options.ThinkTime, options.Level,
                                 options.MemoryMegabytes, options.Verbose, &application);
        QEventLoop introduction;
        QObject::connect(brain, &TBrainPlayer::introduced, &introduction, &QEventLoop::quit);
        QObject::connect(brain, &TBrainPlayer::gaveUp, &introduction, &QEventLoop::quit);
        QTimer::singleShot(0, brain, &TBrainPlayer::launch);
        introduction.exec();
        if (!options.NameGiven && !brain->name().isEmpty())
            options.Name = brain->name();
    }
    return options.Role == TBotRole::Serve ? play<TBotServer>(options, seed, brain)
                                           : play<TBotClient>(options, seed, brain);
}
