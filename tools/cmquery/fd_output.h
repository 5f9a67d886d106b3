// stdout and stderr as streams that remember why a write failed, so that a
// full disk or a closed pipe ends the tool with status 1 and a message.
#ifndef CMQUERY_FD_OUTPUT_H
#define CMQUERY_FD_OUTPUT_H

#include <ostream>
#include <streambuf>

namespace cmquery {

class FdOutput : public std::streambuf {
public:
    explicit FdOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~FdOutput() override { sync(); }
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

    // The errno of the first failed write, 0 while none failed.
    int error() const { return error_; }

protected:
    int overflow(int c) override;
    int sync() override;

private:
    bool Drain();

    int fd_;
    int error_ = 0;
    char buffer_[4096];
};

class ToolOutput {
public:
    ToolOutput();
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    // The status to exit with after everything was written: 1 with a
    // message on stderr when stdout could not be written, 1 when stderr
    // could not.
    int Finish(int status);

private:
    FdOutput outBuffer_, errBuffer_;
    std::ostream out_, err_;
};

} // namespace cmquery

#endif
