#include "../internal/format.h"
#include "../internal/seam.h"
#include "../internal/utf.h"

#include <devplatform/control.h>
#include <devplatform/dbgzones.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct DebugOutput {
    std::mutex lock;
    // Read without the lock to skip formatting lines nobody reads.
    std::atomic<bool> capturing{false};
    std::vector<std::u16string> captured;
    // The destination whose failure was last reported: one report, not one
    // a line, until it works again or another is named.
    std::string failedDestination;
};

DebugOutput& TheOutput() {
    static DebugOutput output;
    return output;
}

class LineSink final : public devplatform::internal::WideSink {
public:
    explicit LineSink(std::u16string* line) : line_(line) {}
    bool Append(const WCHAR* text, size_t n) override {
        line_->append(reinterpret_cast<const char16_t*>(text), n);
        return true;
    }

private:
    std::u16string* line_;
};

bool IsLineEnd(char16_t c) {
    return c == '\r' || c == '\n';
}

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Lines carry names from stores and callers, and the output may be a
// terminal: a control character shows as "\x1B" (its code point), but for
// the line ends that close the print.
std::u16string Escaped(const std::u16string& line) {
    size_t end = line.size();
    while (end > 0 && IsLineEnd(line[end - 1]))
        --end;
    std::u16string text;
    text.reserve(line.size());
    for (size_t i = 0; i < end; ++i) {
        if (!IsControl(line[i])) {
            text += line[i];
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(line[i]));
        text.append(hex, hex + std::strlen(hex));
    }
    return text.append(line, end, std::u16string::npos);
}

// UTF-8 cannot hold a lone surrogate; the output shows U+FFFD in its place.
std::string ToUtf8(const std::u16string& line) {
    std::u16string text = Escaped(line);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            text[i] = 0xFFFD;
    }
    std::string utf8;
    devplatform::internal::Utf16ToUtf8(reinterpret_cast<const WCHAR*>(text.data()), text.size(),
                                       &utf8);
    return utf8;
}

// CMUTILS_DEBUG_OUTPUT: "stderr", or a file appended to; unset: nowhere.
const char* Destination() {
    const char* destination = std::getenv("CMUTILS_DEBUG_OUTPUT");
    return destination != nullptr && *destination != 0 ? destination : nullptr;
}

void ReportOnce(DebugOutput& output, const char* destination, const char* what) {
    const int error = errno;
    if (output.failedDestination == destination)
        return;
    output.failedDestination = destination;
    std::fprintf(stderr,
                 "CMUTILS_DEBUG_OUTPUT: cannot %s %s: %s; debug output is dropped until it can "
                 "(name a file that can be written, or \"stderr\")\n",
                 what, destination, std::strerror(error));
}

// Called with the output's lock held.
void WriteToDestination(DebugOutput& output, const std::u16string& line) {
    const char* destination = Destination();
    if (destination == nullptr)
        return;
    std::string utf8 = ToUtf8(line);
    if (std::strcmp(destination, "stderr") == 0) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
        return;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(destination, "ab"), std::fclose);
    if (!file) {
        ReportOnce(output, destination, "open");
        return;
    }
    if (std::fwrite(utf8.data(), 1, utf8.size(), file.get()) != utf8.size() ||
        std::fflush(file.get()) != 0) {
        ReportOnce(output, destination, "write");
        return;
    }
    output.failedDestination.clear();
}

} // namespace

void NKDbgPrintfW(const WCHAR* lpszFmt, ...) {
    if (lpszFmt == nullptr || (!TheOutput().capturing && Destination() == nullptr))
        return;
    devplatform::internal::SeamExemptScope exempt;
    try {
        std::u16string line;
        LineSink sink(&line);
        va_list args;
        va_start(args, lpszFmt);
        devplatform::internal::FormatWide(sink, lpszFmt, args);
        va_end(args);
        DebugOutput& output = TheOutput();
        std::lock_guard<std::mutex> hold(output.lock);
        if (output.capturing)
            output.captured.push_back(line);
        WriteToDestination(output, line);
    } catch (const std::bad_alloc&) {
        // The debug print cannot report a failure: like a debugger's
        // channel running out of room, the line is lost.
    }
}

namespace devplatform {

void StartDebugCapture() {
    DebugOutput& output = TheOutput();
    std::lock_guard<std::mutex> hold(output.lock);
    output.captured.clear();
    output.capturing = true;
}

std::vector<std::u16string> StopDebugCapture() {
    DebugOutput& output = TheOutput();
    std::lock_guard<std::mutex> hold(output.lock);
    output.capturing = false;
    std::vector<std::u16string> lines;
    lines.swap(output.captured);
    return lines;
}

std::vector<std::u16string> CapturedDebugLines() {
    DebugOutput& output = TheOutput();
    std::lock_guard<std::mutex> hold(output.lock);
    return output.captured;
}

} // namespace devplatform
