/*
 * Buffers bytes for a file descriptor and keeps the errno of a failed write. A full buffer reaches
 * Drain through overflow, and a flush reaches it through sync. Finish comes last, since it turns
 * the kept errors into the exit status.
 */
#include "fd_output.h"

#include "failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace cmquery {

bool FdOutput::Drain() {
    const char* next = pbase();
    while (next < pptr() && error_ == 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t written = write(fd_, next, static_cast<size_t>(pptr() - next));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            error_ = errno;
        else
            next += written;
    }
    // The buffer is emptied even after a failure: unwritten bytes are dropped, and later calls
    // write nothing because error_ stays set.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

int FdOutput::overflow(int c) {
    if (!Drain())
        return traits_type::eof();
    if (c != traits_type::eof())
        sputc(static_cast<char>(c));
    return traits_type::not_eof(c);
}

int FdOutput::sync() {
    return Drain() ? 0 : -1;
}

ToolOutput::ToolOutput()
    : outBuffer_(STDOUT_FILENO), errBuffer_(STDERR_FILENO), out_(&outBuffer_), err_(&errBuffer_) {}

int ToolOutput::Finish(int status) {
    // Standard output is flushed first, so that its failure can still be reported on stderr.
    out_.flush();
    if (outBuffer_.error() != 0) {
        err_ << "cmquery: cannot write to standard output: " << std::strerror(outBuffer_.error())
             << '\n';
        status = kExitFailure;
    }
    err_.flush();
    return errBuffer_.error() != 0 ? kExitFailure : status;
}

} // namespace cmquery
