// Fixture of the library suites: the module is attached (zone mask 0x7),
// the emulator holds a small store in memory, and the debug output is
// captured.
#ifndef TESTS_LIBRARY_LIBRARY_FIXTURE_H
#define TESTS_LIBRARY_LIBRARY_FIXTURE_H

#include "support/leak_check.h"
#include "support/throw_site.h"
#include "support/wide_text.h"

#include <cmdiag.h>
#include <jxconnmgrutils.h>
#include <simcfgutil.h>

#include <devplatform/errors.h>

#include <string>
#include <vector>

// Two GPRS entries, one proxy entry.
extern const char kFixtureStore[];

// The trace lines of the public operations: entry, exit, exit by exception.
extern const std::u16string kCtorEnter, kCtorLeave, kCtorThrow;
extern const std::u16string kExecEnter, kExecLeave, kExecThrow;
extern const std::u16string kQueryEnter, kQueryLeave, kQueryThrow;
extern const std::u16string kChangeEnter, kChangeLeave, kChangeThrow;
extern const std::u16string kDupEnter, kDupLeave, kDupThrow;
// The selection's Information line for one expanded XPath.
std::u16string InfoLine(const std::u16string& xpath);

// unit repeated and cut to length characters.
template <class Text> Text Repeated(const Text& unit, size_t length) {
    Text text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

// name as a double-quoted attribute shows it: each double quote as "&quot;".
template <class Text> Text QuotesEscaped(const Text& name) {
    static const char kQuot[] = "&quot;";
    Text escaped;
    for (typename Text::value_type c : name) {
        if (c == '"')
            escaped.append(kQuot, kQuot + sizeof(kQuot) - 1);
        else
            escaped += c;
    }
    return escaped;
}

using Lines = std::vector<std::u16string>;
using Args = std::list<const WCHAR*>;

class LibraryTest : public LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Debug prints since the last RestartCapture (or SetUp).
    static Lines Captured();
    static void RestartCapture();
    static void SetMask(ULONG mask);
    // The store's text after the exchanges so far.
    static std::string StoreXml();
};

// The five members of a caught exception, for one comparison.
struct ExceptionFields {
    HRESULT hr;
    std::u16string message;
    std::string function;
    bool operator==(const ExceptionFields& o) const {
        return hr == o.hr && message == o.message && function == o.function;
    }
};
std::ostream& operator<<(std::ostream& os, const ExceptionFields& f);

// Runs body, which must throw CSimpleExcept from the line it names; returns
// its fields.
template <class Body> ExceptionFields CatchFields(Body body) {
    try {
        body();
    } catch (const CSimpleExcept& e) {
        EXPECT_TRUE(ThrownWhereItSays(e));
        return ExceptionFields{e.m_hr, U(e.m_pszMessage), e.m_pszFunction ? e.m_pszFunction : ""};
    }
    ADD_FAILURE() << "no CSimpleExcept was thrown";
    return ExceptionFields{0, u"", ""};
}

#endif
