/*
 * Holds the XML document that the update suites edit and the pieces of text used to predict its
 * edited form. A prediction is kEntries with one piece replaced, so the pieces must match the
 * document character for character. The header's extern declarations give these constants external
 * linkage, which a const at namespace scope would otherwise lack.
 */
#include "update_fixture.h"

const char16_t kEntries[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
    u"<characteristic type=\"Home\">"
    u"<parm name=\"Before\" value=\"b\"/>"
    u"<parm name=\"UserName\" value=\"1\" kind=\"text\"><note/></parm>"
    u"<parm name=\"Dup\" value=\"first\"/>"
    u"<parm name=\"Dup\" value=\"second\"/>"
    u"<characteristic type=\"Deep\"><parm name=\"Buried\" value=\"deep\"/></characteristic>"
    u"<parm name=\"After\" value=\"a\"/>"
    u"</characteristic>"
    u"<characteristic type=\"Quotes\">"
    u"<parm name=\"first\" value=\"f\"/>"
    u"<parm name=\"a&quot;b\" value=\"dq\"/>"
    u"<parm name=\"a'b\" value=\"sq\"/>"
    u"<parm name=\"a&quot;b'c\" value=\"both\"/>"
    u"<parm name=\"x]y\" value=\"br\"/>"
    u"<parm name=\"a\" value=\"plain\"/>"
    u"</characteristic>"
    u"</characteristic></wap-provisioningdoc>";

// Both endings include the entry's last parm, because the closing tag alone occurs four times in
// kEntries.
const std::u16string kHomeEnd = u"<parm name=\"After\" value=\"a\"/></characteristic>";
const std::u16string kQuotesEnd = u"<parm name=\"a\" value=\"plain\"/></characteristic>";
const char16_t kEntryTemplate[] = u"//characteristic[@type=\"%s\"]";

std::u16string WithHomeParm(const std::u16string& parm) {
    return Replaced(kEntries, kHomeEnd,
                    u"<parm name=\"After\" value=\"a\"/>" + parm + u"</characteristic>");
}

EntriesQuery::EntriesQuery() : query(W(u"CM_GPRSEntries")) {
    Reload();
}
