#include "secret_input.h"

#include "failure.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cmquery {

const char kFromStdin[] = "-";

namespace {

// The device's texts hold at most this many characters.
const size_t kLongestLine = 65535;

// Echo off on the terminal for as long as it lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

// Byte by byte, so that the next secret's line stays in stdin.
std::string ReadLine(int fd, const std::string& what) {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ToolError("cannot read " + what +
                            " from standard input: " + std::strerror(errno));
        if (got == 0) {
            if (line.empty())
                throw ToolError("standard input ended before " + what +
                                "; give one line for each value given as \"-\"");
            break;
        }
        if (c == '\n')
            break;
        if (line.size() == kLongestLine)
            throw ToolError(what + " on standard input is longer than " +
                            std::to_string(kLongestLine) + " bytes");
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::string ReadSecretLine(const std::string& prompt, std::ostream& err) {
    if (!isatty(STDIN_FILENO))
        return ReadLine(STDIN_FILENO, prompt);
    std::string line;
    {
        // Echo goes off before the prompt shows, so that nothing typed after
        // it is ever echoed.
        EchoOff quiet(STDIN_FILENO);
        err << prompt << ": " << std::flush;
        line = ReadLine(STDIN_FILENO, prompt);
    }
    err << '\n';
    return line;
}

} // namespace cmquery
