#include "fd_output.h"
#include "run.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // A command builds and frees a whole store's worth of small blocks; kept
    // in fast bins, glibc would merge them all again at each large request.
    mallopt(M_MXFAST, 0);
    cmquery::ToolOutput output;
    const int status =
        cmquery::Run(std::vector<std::string>(argv + 1, argv + argc), output.out(), output.err());
    return output.Finish(status);
}
