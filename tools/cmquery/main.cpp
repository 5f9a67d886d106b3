/*
 * Tunes the heap before the command allocates, runs it, and exits with the status Finish settles
 * after flushing.
 */
#include "fd_output.h"
#include "heap_tuning.h"
#include "run.h"

int main(int argc, char** argv) {
    cmquery::TuneHeapForWholeStores();
    cmquery::ToolOutput output;
    const int status =
        cmquery::Run(std::vector<std::string>(argv + 1, argv + argc), output.out(), output.err());
    return output.Finish(status);
}
