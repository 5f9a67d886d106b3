#include "../internal/quiet_errors.h"

#include <libxml/globals.h>

namespace devplatform {
namespace dom {
namespace {

void IgnoreGeneric(void*, const char*, ...) {}
void IgnoreStructured(void*, xmlErrorPtr) {}

// Scopes nest (a DOM call inside an exchange, a watch inside a DOM call);
// only the outermost one touches libxml2's per-thread state.
thread_local int depth = 0;

} // namespace

QuietErrors::QuietErrors() {
    if (depth++ > 0)
        return;
    generic_ = xmlGenericError;
    genericContext_ = xmlGenericErrorContext;
    structured_ = xmlStructuredError;
    structuredContext_ = xmlStructuredErrorContext;
    xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
}

QuietErrors::~QuietErrors() {
    if (--depth > 0)
        return;
    xmlResetLastError();
    xmlSetGenericErrorFunc(genericContext_, generic_);
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
}

} // namespace dom
} // namespace devplatform
