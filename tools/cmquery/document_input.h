// A provisioning document handed to the tool: a file, or "-" for stdin.
#ifndef CMQUERY_DOCUMENT_INPUT_H
#define CMQUERY_DOCUMENT_INPUT_H

#include <string>

namespace cmquery {

// Documents larger than this are refused unread.
const size_t kMaxDocumentBytes = 16u << 20;

// The text as 16-bit characters, a UTF-8 byte-order mark dropped. Throws
// ToolError when it cannot be read, is too large or is not UTF-8.
std::u16string ReadDocumentInput(const std::string& name);

} // namespace cmquery

#endif
