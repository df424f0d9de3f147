#include "Terminal.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool ReadHiddenLine(const QString &prompt, QString *line)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);

    termios saved{};
    const bool tty = StdinIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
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
