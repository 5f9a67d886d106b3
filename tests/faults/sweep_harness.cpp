/*
 * Judges the debug lines one run of an operation printed against how that run ended, and turns
 * outcomes and sweep totals into text. The judge first walks the lines with a stack of open
 * frames, which catches stray and unpaired lines, and then applies the rule for the outcome to
 * what the walk left: the open frames, the last frame line and whether a throw line was seen. The
 * fixture attaches the module and sets the zone mask before each test, so that there are lines to
 * judge.
 */
#include "sweep_harness.h"

#include "support/wide_text.h"

#include <cmdiag.h>
#include <devplatform/loader.h>

#include <iomanip>
#include <sstream>

namespace faults {

namespace {

const std::u16string kEnter = u"CMUTILS: +";
const std::u16string kLeave = u"CMUTILS: -";
const std::u16string kThrown = u" (throw)";
const std::u16string kEnd = u"\r\n";
const std::u16string kInformation = u"DUDEDUVEZ: ";
const std::u16string kDebugCheck = u"Unknown: DEBUGCHK failed in file ";

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
    // A text shorter than the prefix simply compares unequal; compare cuts the range at the end of
    // the text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::u16string& text, const std::u16string& suffix) {
    // The size test must come first: for a shorter text the subtraction would wrap and compare
    // would throw std::out_of_range.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Returns the first problem found, or an empty string when the lines fit. Checks that hold for
// every outcome come before those that depend on its kind.
std::string TraceProblem(const TraceRule& rule, const Outcome& outcome,
                         const std::vector<std::u16string>& lines) {
    std::vector<std::u16string> open;
    bool anyThrowLine = false;
    // The last entry or exit line. Skipped lines do not change it, so an Information or DEBUGCHK
    // line after the final exit does no harm below.
    std::u16string last;
    for (const std::u16string& line : lines) {
        if (StartsWith(line, kInformation))
            continue;
        // A failed step may trip a precondition check further on; a
        // successful run trips none.
        if (StartsWith(line, kDebugCheck)) {
            if (!outcome.failed())
                return "a DEBUGCHK line in a successful run: " + Narrow(line);
            continue;
        }
        const bool enter = StartsWith(line, kEnter);
        if ((!enter && !StartsWith(line, kLeave)) || !EndsWith(line, kEnd))
            return "unexpected line " + Narrow(line);
        // Works for both kinds of line because the entry and exit prefixes are equally long; the 2
        // is the closing CR LF. An exit line "CMUTILS: -A (throw)" gives "A (throw)" here, and the
        // resize below cuts it to "A".
        std::u16string name = line.substr(kEnter.size(), line.size() - kEnter.size() - 2);
        if (enter) {
            // A named operation has one outermost frame. Once that has closed, the stack is empty
            // but last is not, so another entry is a second top-level frame. Without a name,
            // several in a row are accepted.
            if (open.empty() && rule.name != nullptr && !last.empty())
                return "a frame outside the operation's own: " + Narrow(line);
            open.push_back(name);
        } else {
            const bool thrown = EndsWith(name, kThrown);
            if (thrown)
                name.resize(name.size() - kThrown.size());
            anyThrowLine = anyThrowLine || thrown;
            // Frames must close innermost first, so an exit has to match the top of the stack.
            if (open.empty() || open.back() != name)
                return "an exit line without its entry line: " + Narrow(line);
            open.pop_back();
        }
        last = line;
    }
    if (rule.name == nullptr) {
        // Frames of what the operation calls (a destructor) stay balanced.
        if (!open.empty())
            return "an unbalanced frame " + Narrow(open.back());
        return anyThrowLine ? "a \"(throw)\" line" : "";
    }
    const std::u16string name = rule.name;
    // The caller's copy of an argument list may fail before the entry line.
    if (outcome.kind == Outcome::Kind::OutOfMemory && lines.empty())
        return "";
    // Compares the very first line, so even an Information line ahead of the entry line is a
    // problem.
    if (lines.empty() || lines.front() != kEnter + name + kEnd)
        return "no entry line first";
    switch (outcome.kind) {
    case Outcome::Kind::Success:
    case Outcome::Kind::Returned:
        if (!open.empty() || last != kLeave + name + kEnd)
            return "no exit line last";
        // Throw lines of nested frames count too: a successful run may not contain one at any
        // depth.
        return anyThrowLine ? "a \"(throw)\" line after success" : "";
    case Outcome::Kind::Thrown:
        // The operation's frame must still be open and its entry line the last frame line, which
        // rules out nested frames, even closed ones.
        if (!rule.throwLine)
            return open.size() == 1 && last == lines.front() ? "" : "more than the entry line";
        if (!open.empty() || last != kLeave + name + kThrown + kEnd)
            return "no \"(throw)\" line last";
        return "";
    case Outcome::Kind::OutOfMemory:
        // std::bad_alloc passes every handler without a line.
        if (open.empty() || open.front() != name)
            return "std::bad_alloc closed the operation's frame";
        return anyThrowLine ? "a \"(throw)\" line before std::bad_alloc" : "";
    }
    return "unknown outcome";
}

std::string Describe(const Outcome& outcome) {
    std::ostringstream os;
    switch (outcome.kind) {
    case Outcome::Kind::Success:
        os << "success";
        break;
    case Outcome::Kind::Returned:
        os << "returned";
        break;
    case Outcome::Kind::Thrown:
        os << "CSimpleExcept \"" << Narrow(U(outcome.message)) << "\" from "
           << (outcome.function != nullptr ? outcome.function : "(null)");
        break;
    case Outcome::Kind::OutOfMemory:
        os << "std::bad_alloc";
        break;
    }
    // The fill pads S_OK to 0x00000000, and std::dec switches back so that the injected count
    // prints in decimal.
    os << " 0x" << std::hex << std::setw(8) << std::setfill('0')
       << static_cast<uint32_t>(outcome.hr) << std::dec << ", " << outcome.injected << " injected";
    return os.str();
}

void SweepTest::SetUp() {
    LeakCheckedTest::SetUp();
    ASSERT_TRUE(DllMain(reinterpret_cast<HANDLE>(0x10000), DLL_PROCESS_ATTACH, nullptr));
    ASSERT_TRUE(devplatform::SetZoneMask(0x7));
}

void SweepTest::TearDown() {
    devplatform::ForgetZoneTables();
    LeakCheckedTest::TearDown();
}

void SweepTest::Record(const std::string& name, const SweepFigures& figures) {
    std::ostringstream value;
    value << figures.counted << " counted, " << figures.sweptOnce << " once, "
          << figures.sweptFromThenOn << " from then on";
    RecordProperty(name, value.str());
    std::cout << "[  SWEEP   ] " << name << ": " << value.str() << std::endl;
}

} // namespace faults
