#include "Terminal.h"

#include <csignal>
#include <optional>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings before the echo was turned off, for the signal
// handler that puts them back when a signal ends the program mid-line.
termios g_saved{};
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

extern "C" void RestoreEchoAndRaise(int signal)
{
    // Only async-signal-safe calls: restore the terminal, then let the signal
    // do what it did before (for these signals: end the program).
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        if (kEndingSignals[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    raise(signal);
}

// Restores the echo on Ctrl+C (and the other signals that end a program)
// while it is off; the handlers that were there come back afterwards.
class EchoGuard {
public:
    explicit EchoGuard(const termios &saved)
    {
        g_saved = saved;
        struct sigaction action {};
        action.sa_handler = RestoreEchoAndRaise;
        sigemptyset(&action.sa_mask);
        for (int s : kEndingSignals)
            sigaddset(&action.sa_mask, s);
        for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
            sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
            // A signal that the program ignores stays ignored.
            if (g_previous[i].sa_handler != SIG_IGN)
                sigaction(kEndingSignals[i], &action, nullptr);
        }
    }
    ~EchoGuard()
    {
        for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
            sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
    EchoGuard(const EchoGuard &) = delete;
    EchoGuard &operator=(const EchoGuard &) = delete;
};

} // namespace

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool ReadHiddenLine(const QString &prompt, QString *line)
{
    termios saved{};
    const bool tty = StdinIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
    std::optional<EchoGuard> guard;
    if (tty) {
        guard.emplace(saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Shown once the echo is off, so nothing typed after it shows.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::string text;
    int c = 0;
    bool got = false;
    // A line longer than any password is cut here (and then refused by its
    // length), so endless input without a line end cannot grow it.
    constexpr std::size_t kMaxLine = 1024;
    while (text.size() <= kMaxLine && (c = std::getchar()) != EOF) {
        got = true;
        if (c == '\n')
            break;
        text.push_back(char(c));
    }
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    guard.reset();
    if (!got)
        return false;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    *line = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    // Wipe the local copy of the secret.
    for (char &ch : text)
        ch = 0;
    return true;
}
