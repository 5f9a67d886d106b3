/*
 * Calls UpdateParamValue with a table of cases, in its string form, its number form or both, and
 * compares the exception fields, the trace lines, the argument list and the whole document with
 * what the case expects. RunUpdate reloads the document and restarts the capture before the call,
 * so cases can share one query object in any order. ExpectedLines derives the trace from the way
 * the call leaves, and the document is predicted by replacing one piece of kEntries. A second test
 * with its own table covers the limit on the length of parameter names.
 */
#include "update_fixture.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <string>

namespace {

using UpdateTest = LibraryTest;

// The function an exception names tells where it was thrown: kExecute while the parent is being
// selected, kChange in the update around that selection.
const char* const kChange = "CMQuery::ChangeParamValue";
const char* const kExecute = "CMQuery::ExecuteXPathQuery";
// RunUpdate starts from this value and overwrites it only in its handler, so success and failure
// are checked by the same comparison.
const ExceptionFields kNoFailure{S_OK, u"", ""};
// MarkedCapture puts this marker in place of a real report, so expected traces need not spell out
// the report's text.
const std::u16string kReport = u"<internal-check report>";

// The single forms are for values that only one overload can take, such as a null string or
// 0xFFFFFFFF.
enum class Forms { Both, StringOnly, NumberOnly };

// How the call leaves, which decides its trace lines.
enum class Exit {
    Normal,           // the exit line
    Handler,          // the "(throw)" line after a complete selection
    SelectionHandler, // the selection's own "(throw)" line, then ours
    // Leaves three lines: both entry lines and the update's own "(throw)" line, with none from the
    // selection's exit.
    NoDocument,       // the selection throws before its guarded work
    BeforeGuard,      // only the entry line
};

struct UpdateCase {
    const char* name;
    const char16_t* query;
    Args args;
    const char16_t* parm;
    Forms forms;
    const char16_t* text; // string form value
    ULONG number;         // number form value
    // Also filled in for a failing case when the failure leaves a partial change behind.
    std::u16string from;  // kEntries afterwards: from replaced by to ("": unchanged)
    std::u16string to;
    // Separate from the exit: with more placeholders than arguments no XPath is shown, yet the
    // selection still leaves normally.
    const char16_t* shownXPath; // the Information line's XPath; null: no line
    Exit exit;
    bool report; // an internal-check report precedes the exit line
    ExceptionFields failure;
    bool withoutDocumentObject;
};

// Builds the trace in the order the call writes it. For "no parent" that is the update's entry
// line, the selection's entry line, the XPath line, the selection's exit line and the update's
// "(throw)" line.
Lines ExpectedLines(const UpdateCase& c) {
    Lines lines{kChangeEnter};
    // A null template is refused before the selection is entered, so nothing follows the entry
    // line.
    if (c.exit == Exit::BeforeGuard)
        return lines;
    lines.push_back(kExecEnter);
    if (c.shownXPath != nullptr)
        lines.push_back(InfoLine(c.shownXPath));
    // NoDocument matches neither branch, because that throw leaves no line of the selection's own.
    if (c.exit == Exit::SelectionHandler)
        lines.push_back(kExecThrow);
    else if (c.exit != Exit::NoDocument)
        lines.push_back(kExecLeave);
    // The report belongs to setting the value, which happens after the parent has been selected,
    // so it follows the selection's lines.
    if (c.report)
        lines.push_back(kReport);
    lines.push_back(c.exit == Exit::Normal ? kChangeLeave : kChangeThrow);
    return lines;
}

// The captured lines with each internal-check report replaced by kReport.
Lines MarkedCapture() {
    // Reports are replaced one for one and not dropped, so a missing, extra or misplaced report
    // still makes the comparison fail.
    Lines lines = devplatform::CapturedDebugLines();
    for (std::u16string& line : lines)
        if (IsDocumentCheckReport(line))
            line = kReport;
    return lines;
}

// The size test must come first: for a text shorter than the ending, the unsigned subtraction
// would wrap round and compare would throw std::out_of_range.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Puts the query object's document object back at the end of scope.
class DocumentObjectAway {
public:
    // The pointer is saved before the body can clear it, and also when away is false, so the
    // destructor can restore it without a condition.
    DocumentObjectAway(CMQuery& query, bool away) : query_(query), util_(query.m_pUtil) {
        if (away)
            query.m_pUtil = nullptr;
    }
    // Also runs while an exception unwinds, before RunUpdate's handler is entered. The object must
    // therefore live inside the try block: DocumentXml goes through m_pUtil afterwards and would
    // otherwise dereference null.
    ~DocumentObjectAway() { query_.m_pUtil = util_; }

private:
    CMQuery& query_;
    ConfigMgrUtil_t* util_;
};

void RunUpdate(EntriesQuery& entries, const UpdateCase& c, bool numberForm) {
    entries.Reload();
    Args args = c.args;
    // Kept for the comparison after the call, which shows that the caller's list is left as it
    // was, whether the call succeeds or throws.
    const Args original = args;
    ExceptionFields got = kNoFailure;
    // Restarted after Reload, so that lines from loading the document or from an earlier case are
    // not counted as the update's.
    devplatform::StopDebugCapture();
    devplatform::StartDebugCapture();
    try {
        DocumentObjectAway away(entries.query, c.withoutDocumentObject);
        // A null text still reaches the string overload, because W gives it a pointer type; a bare
        // nullptr or 0 would leave the choice to overload resolution.
        if (numberForm)
            entries.query.UpdateParamValue(W(c.query), args, W(c.parm), c.number);
        else
            entries.query.UpdateParamValue(W(c.query), args, W(c.parm), W(c.text));
    } catch (const CSimpleExcept& e) {
        // Copied out because the comparison below runs after the handler has ended and the
        // exception is gone.
        got = ExceptionFields{e.m_hr, U(e.m_pszMessage), e.m_pszFunction};
        EXPECT_TRUE(EndsWith(e.m_pszFile, "jxconnmgrutils.cpp")) << e.m_pszFile;
        EXPECT_TRUE(ThrownWhereItSays(e));
    }
    EXPECT_EQ(got, c.failure);
    EXPECT_EQ(MarkedCapture(), ExpectedLines(c));
    EXPECT_EQ(args, original);
    // Applied to failures as well: a null value for a missing parm throws, but leaves a parm that
    // has a name and no value.
    const std::u16string after = c.from.empty() ? kEntries : Replaced(kEntries, c.from, c.to);
    // Comparing the whole document also catches side effects, such as a lost child element or a
    // change to the second of two equal names.
    EXPECT_EQ(entries.DocumentXml(), Narrow(after));
}

TEST_F(UpdateTest, EachCaseInEachValueForm) {
    // The XPaths the trace should show once the placeholder in kEntryTemplate has been filled with
    // the entry's name.
    const char16_t* home = u"//characteristic[@type=\"Home\"]";
    const char16_t* quotes = u"//characteristic[@type=\"Quotes\"]";
    // This parm has a further attribute and a child element, so changing it in place must keep
    // both; removing and adding it again would show.
    const std::u16string userName =
        u"<parm name=\"UserName\" value=\"1\" kind=\"text\"><note/></parm>";
    // Gives the text that replaces kHomeEnd when a parm is added: the old last parm, the new one,
    // then the closing tag. A parm inserted anywhere else in the entry fails the comparison.
    auto homeAdds = [](const char16_t* parm) {
        return u"<parm name=\"After\" value=\"a\"/>" + std::u16string(parm) + u"</characteristic>";
    };
    auto quotesAdds = [](const char16_t* parm) {
        return u"<parm name=\"a\" value=\"plain\"/>" + std::u16string(parm) + u"</characteristic>";
    };
    // Shared by both null-value cases. A new parm is added and named before its value is refused,
    // so it stays behind without one, while an existing parm keeps its old value.
    const ExceptionFields valueRefused{E_INVALIDARG, u"Failed to change attribute value", kChange};
    // Also expected when the template has more placeholders than arguments: the selection then
    // yields no parent instead of throwing.
    const ExceptionFields noParent{E_INVALIDARG, u"Failed to find parent node", kChange};
    // Numbers are written as signed 32-bit values: 0x80000000 is 2147483648, and less 2^32 that
    // gives -2147483648. The parent ending in /@type is found, since an attribute is a node, but
    // it cannot take a child element, so the failure comes from adding the parm. Pasted between
    // double quotes, the name x" or "a"="a would give [@name="x" or "a"="a"], which is true for
    // the first parm in the entry; the case expects that parm untouched and a new one added under
    // the literal name.
    const UpdateCase cases[] = {
        {"changed in place",
         kEntryTemplate,
         {W(u"Home")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         userName,
         u"<parm name=\"UserName\" value=\"42\" kind=\"text\"><note/></parm>",
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"added last when missing",
         kEntryTemplate,
         {W(u"Home")},
         u"NewParm",
         Forms::Both,
         u"42",
         42,
         kHomeEnd,
         homeAdds(u"<parm name=\"NewParm\" value=\"42\"/>"),
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"first of two equal names",
         kEntryTemplate,
         {W(u"Home")},
         u"Dup",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"Dup\" value=\"first\"/>",
         u"<parm name=\"Dup\" value=\"42\"/>",
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"one level down is not found",
         kEntryTemplate,
         {W(u"Home")},
         u"Buried",
         Forms::Both,
         u"42",
         42,
         kHomeEnd,
         homeAdds(u"<parm name=\"Buried\" value=\"42\"/>"),
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"names are case-sensitive",
         kEntryTemplate,
         {W(u"Home")},
         u"username",
         Forms::Both,
         u"42",
         42,
         kHomeEnd,
         homeAdds(u"<parm name=\"username\" value=\"42\"/>"),
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"template without placeholders",
         u"//characteristic[@type=\"Home\"]",
         {},
         u"Before",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"Before\" value=\"b\"/>",
         u"<parm name=\"Before\" value=\"42\"/>",
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"empty string",
         kEntryTemplate,
         {W(u"Home")},
         u"UserName",
         Forms::StringOnly,
         u"",
         0,
         userName,
         u"<parm name=\"UserName\" value=\"\" kind=\"text\"><note/></parm>",
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"number of all ones",
         kEntryTemplate,
         {W(u"Home")},
         u"UserName",
         Forms::NumberOnly,
         nullptr,
         0xFFFFFFFFu,
         userName,
         u"<parm name=\"UserName\" value=\"-1\" kind=\"text\"><note/></parm>",
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"number 2^31",
         kEntryTemplate,
         {W(u"Home")},
         u"NewParm",
         Forms::NumberOnly,
         nullptr,
         0x80000000u,
         kHomeEnd,
         homeAdds(u"<parm name=\"NewParm\" value=\"-2147483648\"/>"),
         home,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"null value, parm missing",
         kEntryTemplate,
         {W(u"Home")},
         u"NewParm",
         Forms::StringOnly,
         nullptr,
         0,
         kHomeEnd,
         homeAdds(u"<parm name=\"NewParm\"/>"),
         home,
         Exit::Handler,
         true,
         valueRefused,
         false},
        {"null value, parm present",
         kEntryTemplate,
         {W(u"Home")},
         u"UserName",
         Forms::StringOnly,
         nullptr,
         0,
         u"",
         u"",
         home,
         Exit::Handler,
         true,
         valueRefused,
         false},
        {"null template",
         nullptr,
         {W(u"Home")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         nullptr,
         Exit::BeforeGuard,
         false,
         ExceptionFields{E_INVALIDARG, u"NULL query template", kChange},
         false},
        {"no parent",
         kEntryTemplate,
         {W(u"Nowhere")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         u"//characteristic[@type=\"Nowhere\"]",
         Exit::Handler,
         false,
         noParent,
         false},
        {"more placeholders than arguments",
         u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]",
         {W(u"Home")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         nullptr,
         Exit::Handler,
         false,
         noParent,
         false},
        {"null parameter name",
         kEntryTemplate,
         {W(u"Home")},
         nullptr,
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         home,
         Exit::Handler,
         false,
         ExceptionFields{E_INVALIDARG, u"Failed to create node query string", kChange},
         false},
        {"malformed template",
         u"//characteristic[@type=\"%s\"",
         {W(u"Home")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         u"//characteristic[@type=\"Home\"",
         Exit::SelectionHandler,
         false,
         ExceptionFields{E_FAIL, u"XPath query failed", kExecute},
         false},
        {"no document object",
         kEntryTemplate,
         {W(u"Home")},
         u"UserName",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         nullptr,
         Exit::NoDocument,
         false,
         ExceptionFields{E_INVALIDARG, u"NULL configuration document", kExecute},
         true},
        {"parent that cannot hold elements",
         u"//characteristic[@type=\"%s\"]/@type",
         {W(u"Home")},
         u"NewParm",
         Forms::Both,
         u"42",
         42,
         u"",
         u"",
         u"//characteristic[@type=\"Home\"]/@type",
         Exit::Handler,
         false,
         ExceptionFields{XMLDOM_E_HIERARCHY, u"Failed to add parameter node", kChange},
         false},
        // Names that would change the meaning of a quoted pattern match only
        // themselves.
        {"name with a double quote",
         kEntryTemplate,
         {W(u"Quotes")},
         u"a\"b",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"a&quot;b\" value=\"dq\"/>",
         u"<parm name=\"a&quot;b\" value=\"42\"/>",
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"name with a single quote",
         kEntryTemplate,
         {W(u"Quotes")},
         u"a'b",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"a'b\" value=\"sq\"/>",
         u"<parm name=\"a'b\" value=\"42\"/>",
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"name with both quote kinds",
         kEntryTemplate,
         {W(u"Quotes")},
         u"a\"b'c",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"a&quot;b'c\" value=\"both\"/>",
         u"<parm name=\"a&quot;b'c\" value=\"42\"/>",
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"name with a bracket",
         kEntryTemplate,
         {W(u"Quotes")},
         u"x]y",
         Forms::Both,
         u"42",
         42,
         u"<parm name=\"x]y\" value=\"br\"/>",
         u"<parm name=\"x]y\" value=\"42\"/>",
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"name written as an always-true test",
         kEntryTemplate,
         {W(u"Quotes")},
         u"x\" or \"a\"=\"a",
         Forms::Both,
         u"42",
         42,
         kQuotesEnd,
         quotesAdds(u"<parm name=\"x&quot; or &quot;a&quot;=&quot;a\" value=\"42\"/>"),
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
        {"missing name of both quote kinds",
         kEntryTemplate,
         {W(u"Quotes")},
         u"'\"",
         Forms::Both,
         u"42",
         42,
         kQuotesEnd,
         quotesAdds(u"<parm name=\"'&quot;\" value=\"42\"/>"),
         quotes,
         Exit::Normal,
         false,
         kNoFailure,
         false},
    };
    // One query object serves the whole table, which works because RunUpdate reloads the document
    // and DocumentObjectAway puts the document object back.
    EntriesQuery entries;
    for (const UpdateCase& c : cases) {
        // A case marked Both runs twice from a fresh document and must end the same way each time,
        // so the text "42" and the number 42 have to leave identical XML.
        if (c.forms != Forms::NumberOnly) {
            SCOPED_TRACE(std::string(c.name) + ", string form");
            RunUpdate(entries, c, false);
        }
        if (c.forms != Forms::StringOnly) {
            SCOPED_TRACE(std::string(c.name) + ", number form");
            RunUpdate(entries, c, true);
        }
    }
}

// The failure field also selects the expected trace and document: kNoFailure means that the parm
// is added, anything else that the document stays as loaded.
struct LongName {
    const char* name;
    std::u16string parm;
    ExceptionFields failure;
};

// The limit is on the name as given, whatever the XPath built from it:
// names up to 65,535 characters are as good as any other, with or without
// quotes of either kind.
TEST_F(UpdateTest, NamesOfTheLongestTextLength) {
    const ExceptionFields tooLong{E_INVALIDARG, u"Failed to create node query string", kChange};
    // The third argument-free check is the boundary itself: 65,535 characters pass and 65,536 do
    // not, with and without quotes. An XPath 1.0 literal has no escape for its own quote, so a
    // name with both kinds does not fit in one literal, and alternating kinds are the hardest to
    // write. For the a"' names, 65,535 is exactly 21,845 repeats and 65,536 is one character more.
    const LongName names[] = {
        {"65,535 plain characters", std::u16string(65535, u'n'), kNoFailure},
        {"a double quote ending 65,535 characters", std::u16string(65534, u'n') + u"\"",
         kNoFailure},
        {"65,535 characters of a\"' repeats", Repeated<std::u16string>(u"a\"'", 65535), kNoFailure},
        {"65,535 quotes of alternating kinds", Repeated<std::u16string>(u"\"'", 65535), kNoFailure},
        {"65,536 plain characters", std::u16string(65536, u'n'), tooLong},
        {"65,536 characters of a\"' repeats", Repeated<std::u16string>(u"a\"'", 65536), tooLong},
    };
    const Lines succeeds{kChangeEnter, kExecEnter, InfoLine(u"//characteristic[@type=\"Home\"]"),
                         kExecLeave, kChangeLeave};
    // The parent is selected before the name is refused, so the two traces differ only in their
    // last line.
    Lines fails = succeeds;
    fails.back() = kChangeThrow;
    EntriesQuery entries;
    for (const LongName& n : names) {
        SCOPED_TRACE(n.name);
        entries.Reload();
        RestartCapture();
        const bool succeeded = n.failure == kNoFailure;
        auto update = [&] {
            entries.query.UpdateParamValue(W(kEntryTemplate), Args{W(u"Home")}, W(n.parm), W(u"v"));
        };
        // CatchFields is kept for the names that must fail; the others must not throw at all.
        if (succeeded)
            EXPECT_NO_THROW(update());
        else
            EXPECT_EQ(CatchFields(update), n.failure);
        EXPECT_TRUE(Captured() == (succeeded ? succeeds : fails));
        // The serialized document writes a double quote inside an attribute as &quot;, so the name
        // has to be escaped the same way before the texts are compared.
        const std::u16string added =
            WithHomeParm(u"<parm name=\"" + QuotesEscaped(n.parm) + u"\" value=\"v\"/>");
        // Compared inside EXPECT_TRUE, so a mismatch does not print two documents of more than
        // 65,000 characters.
        EXPECT_TRUE(entries.DocumentXml() == Narrow(succeeded ? added : kEntries));
        // A refused name has added no parm, so there is nothing for a second update to find.
        if (!succeeded)
            continue;
        // The second update, in the number form, must change the parm just added from "v" to "5".
        // If the long name were not matched, a second parm would be appended and the comparison
        // would fail.
        EXPECT_NO_THROW(
            entries.query.UpdateParamValue(W(kEntryTemplate), Args{W(u"Home")}, W(n.parm), 5ul));
        EXPECT_TRUE(
            entries.DocumentXml() ==
            Narrow(WithHomeParm(u"<parm name=\"" + QuotesEscaped(n.parm) + u"\" value=\"5\"/>")))
            << "the added parm is found again";
    }
}

} // namespace
