#include "secret_input.h"

#include "failure.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cmquery {

const char kFromStdin[] = "-";

namespace {

// The device's texts hold at most this many characters.
const size_t kLongestLine = 65535;

// What the signal handlers restore: one terminal at a time has echo off.
// The handlers, and Handle and RaiseAsDefault that they call, make
// async-signal-safe calls only.
int gQuietFd = -1;
struct termios gSaved, gQuiet;

// Signals that end or stop the run; the terminal gets its echo back first.
const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
const size_t kHandled = sizeof kHandledSignals / sizeof kHandledSignals[0];

void AddHandledSignals(sigset_t* set) {
    sigemptyset(set);
    for (int sig : kHandledSignals)
        sigaddset(set, sig);
}

void Handle(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    // No handler interrupts another halfway.
    AddHandledSignals(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// The signal again with its default action: the run ends (or stops) as it
// would have without the handler.
void RaiseAsDefault(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

extern "C" void RestoreAndEnd(int sig) {
    tcsetattr(gQuietFd, TCSANOW, &gSaved);
    RaiseAsDefault(sig);
}

// A stopped run leaves the terminal as it found it, and takes echo away
// again when it continues (in the background that waits for the
// foreground, as SIGTTOU stops it until then).
extern "C" void RestoreAndStop(int sig) {
    const int savedErrno = errno;
    tcsetattr(gQuietFd, TCSANOW, &gSaved);
    RaiseAsDefault(sig);
    Handle(sig, RestoreAndStop);
    tcsetattr(gQuietFd, TCSANOW, &gQuiet);
    errno = savedErrno;
}

// Blocks the signals the handlers take for as long as it lives.
class HandledSignalsBlocked {
public:
    HandledSignalsBlocked() {
        sigset_t handled;
        AddHandledSignals(&handled);
        sigprocmask(SIG_BLOCK, &handled, &before_);
    }
    ~HandledSignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
    HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

// Echo off on the terminal for as long as it lives, and back on when a
// signal ends or stops the run meanwhile.
class EchoOff {
public:
    explicit EchoOff(int fd) {
        HandledSignalsBlocked quietly;
        if (gQuietFd >= 0 || tcgetattr(fd, &gSaved) != 0)
            return;
        gQuiet = gSaved;
        gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        gQuietFd = fd;
        for (size_t i = 0; i < kHandled; ++i) {
            const int sig = kHandledSignals[i];
            sigaction(sig, nullptr, &before_[i]);
            // What the run was told to ignore it still ignores.
            if (before_[i].sa_handler != SIG_IGN)
                Handle(sig, sig == SIGTSTP ? RestoreAndStop : RestoreAndEnd);
        }
        active_ = tcsetattr(fd, TCSAFLUSH, &gQuiet) == 0;
        if (!active_)
            Release();
    }
    ~EchoOff() {
        if (!active_)
            return;
        HandledSignalsBlocked quietly;
        tcsetattr(gQuietFd, TCSAFLUSH, &gSaved);
        Release();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    // The handlers as they were; a signal that came meanwhile is handled
    // by them once the signals are unblocked.
    void Release() {
        for (size_t i = 0; i < kHandled; ++i)
            sigaction(kHandledSignals[i], &before_[i], nullptr);
        gQuietFd = -1;
    }

    struct sigaction before_[kHandled] {};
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
    // Nothing typed was echoed: the prompt's line ends before anything
    // else shows on the terminal.
    err << '\n' << std::flush;
    return line;
}

} // namespace cmquery
