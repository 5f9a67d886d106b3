#include "quiet_errors.h"

#include <libxml/globals.h>

namespace devplatform {
namespace dom {
namespace {

void IgnoreGeneric(void*, const char*, ...) {}
void IgnoreStructured(void*, xmlErrorPtr) {}

} // namespace

QuietErrors::QuietErrors()
    : generic_(xmlGenericError), genericContext_(xmlGenericErrorContext),
      structured_(xmlStructuredError), structuredContext_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

QuietErrors::~QuietErrors() {
    xmlResetLastError();
    xmlSetGenericErrorFunc(genericContext_, generic_);
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
}

} // namespace dom
} // namespace devplatform
