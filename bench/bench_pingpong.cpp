// The reference for the move latency: the same exchange with nothing but two blocking TCP
// sockets on loopback in two processes. Each side sends 2 bytes, the other receives them, waits
// the same pause as a player and sends 2 bytes back, ROUNDS times each way.
//
//   bench_pingpong ROUNDS GAP_MS
//
// Prints one line a message: "oneway NS", the time from just before send() in one process to
// just after recv() returned in the other.
#include "BenchClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int MessageSize = 2;

void Fail(const char *What)
{
    std::perror(What);
    std::exit(2);
}

void Pause(int Milliseconds)
{
    timespec pause{Milliseconds / 1000, (Milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

bool ReceiveMessage(int Socket)
{
    char message[MessageSize];
    int got = 0;
    while (got < MessageSize) {
        const ssize_t n = recv(Socket, message + got, MessageSize - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<int>(n);
    }
    return true;
}

void SendMessage(int Socket)
{
    const char message[MessageSize] = {3, 7};
    if (send(Socket, message, MessageSize, 0) != MessageSize)
        Fail("send");
}

// Plays one side; the first side sends first. Every send follows a pause after the message
// before it was received, as a player's click follows the mark that the player saw.
void Play(int Socket, bool First, int Rounds, int GapMs, std::vector<long long> &Sent,
          std::vector<long long> &Received)
{
    for (int round = 0; round < Rounds; ++round) {
        if (!First) {
            if (!ReceiveMessage(Socket))
                Fail("recv");
            Received.push_back(bench::MonotonicNs());
        }
        Pause(GapMs);
        Sent.push_back(bench::MonotonicNs());
        SendMessage(Socket);
        if (First) {
            if (!ReceiveMessage(Socket))
                Fail("recv");
            Received.push_back(bench::MonotonicNs());
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROUNDS GAP_MS\n", argv[0]);
        return 1;
    }
    const int rounds = std::atoi(argv[1]);
    const int gapMs = std::atoi(argv[2]);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
        listen(listener, 1) < 0)
        Fail("listen");
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    // The second process sends its times back over a pipe once the exchange is over.
    int times[2];
    if (pipe(times) < 0)
        Fail("pipe");
    const pid_t child = fork();
    if (child < 0)
        Fail("fork");
    if (child == 0) {
        close(listener);
        close(times[0]);
        const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0)
            Fail("connect");
        std::vector<long long> sent, received;
        Play(socketFd, false, rounds, gapMs, sent, received);
        const ssize_t bytes = static_cast<ssize_t>(rounds * 2 * sizeof(long long));
        std::vector<long long> both(received);
        both.insert(both.end(), sent.begin(), sent.end());
        if (write(times[1], both.data(), bytes) != bytes)
            Fail("write");
        close(socketFd);
        _exit(0);
    }
    close(times[1]);
    const int socketFd = accept(listener, nullptr, nullptr);
    if (socketFd < 0)
        Fail("accept");
    std::vector<long long> sent, received;
    Play(socketFd, true, rounds, gapMs, sent, received);

    std::vector<long long> theirs(static_cast<std::size_t>(rounds) * 2);
    const std::size_t want = theirs.size() * sizeof(long long);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = read(times[0], reinterpret_cast<char *>(theirs.data()) + got, want - got);
        if (n <= 0)
            Fail("read");
        got += static_cast<std::size_t>(n);
    }
    int status = 0;
    waitpid(child, &status, 0);

    for (int k = 0; k < rounds; ++k) {
        std::printf("oneway %lld\n", theirs[k] - sent[k]);              // first to second
        std::printf("oneway %lld\n", received[k] - theirs[rounds + k]); // second to first
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2;
}
