// libxml2 prints parse and XPath errors unless told otherwise; the DOM
// reports them as HRESULTs only.
#ifndef DEVPLATFORM_INTERNAL_QUIET_ERRORS_H
#define DEVPLATFORM_INTERNAL_QUIET_ERRORS_H

#include <libxml/xmlerror.h>

namespace devplatform {
namespace dom {

// While it lives, this thread's generic and structured error channels are
// silent; when the outermost scope of the thread ends they are restored and
// the thread's last error (which holds allocated text) is cleared.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlGenericErrorFunc generic_ = nullptr;
    void* genericContext_ = nullptr;
    xmlStructuredErrorFunc structured_ = nullptr;
    void* structuredContext_ = nullptr;
};

} // namespace dom
} // namespace devplatform

#endif
