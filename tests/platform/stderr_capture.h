// Redirects this process's stderr into a temporary file until Finish.
#ifndef TESTS_PLATFORM_STDERR_CAPTURE_H
#define TESTS_PLATFORM_STDERR_CAPTURE_H

#include <cstdio>
#include <string>
#include <unistd.h>

// saved_ tells whether a capture is still running.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        // Text buffered before the capture goes to the real stderr first, or it would end up in
        // the file.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        if (file_ != nullptr)
            dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() { Finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts stderr back and gives what was written to it meanwhile.
    std::string Finish() {
        std::string written;
        // saved_ is negative once Finish has run, so the destructor's later call does nothing.
        if (saved_ < 0)
            return written;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        if (file_ == nullptr)
            return written;
        // The redirected descriptor shares its offset with file_, so reading must go back to the
        // start.
        std::rewind(file_);
        char chunk[256];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            written.append(chunk, n);
        std::fclose(file_);
        file_ = nullptr;
        return written;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

#endif
