/*
 * Reads a whole document from a file or the standard input and turns it from UTF-8 into 16-bit
 * text. The bytes are gathered first, under a size limit, and converted in one go, so a character
 * split between two reads does no harm.
 */
#include "document_input.h"

#include "escape.h"
#include "failure.h"
#include "owners.h"
#include "text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cmquery {

namespace {

std::string ReadAll(int fd, const std::string& shown) {
    std::string text;
    char buffer[65536];
    for (;;) {
        // A read broken off by a signal has taken no data and is simply repeated; zero bytes mean
        // the end of the input.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ToolError("cannot read " + shown + ": " + std::strerror(errno));
        if (got == 0)
            return text;
        text.append(buffer, static_cast<size_t>(got));
        // Checked after each block, so an endless input stops at most one buffer past the limit.
        // Exactly 16 MiB still passes.
        if (text.size() > kMaxDocumentBytes)
            throw ToolError(shown + " is larger than " + std::to_string(kMaxDocumentBytes >> 20) +
                            " MiB");
    }
}

} // namespace

std::u16string ReadDocumentInput(const std::string& name) {
    // A file that is really called "-" can be reached as "./-".
    const bool standardInput = name == "-";
    const std::string shown = standardInput ? "the standard input" : Escaped(name);
    std::string text;
    if (standardInput) {
        text = ReadAll(STDIN_FILENO, shown);
    } else {
        devplatform::Fd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            throw ToolError("cannot open " + shown + ": " + std::strerror(errno));
        text = ReadAll(fd.get(), shown);
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::u16string wide;
    if (!Utf8ToWide(text, &wide))
        throw ToolError(shown + " is not UTF-8 text");
    return wide;
}

} // namespace cmquery
