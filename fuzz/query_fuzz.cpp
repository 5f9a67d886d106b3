// CMQuery end to end: built for a fuzzed type, then a fuzzed sequence of
// reads, updates, duplicates, deletes, sends, copies and assignments.
// Failures must arrive as CSimpleExcept; nothing may leak.
#include "fuzz_input.h"
#include "fuzz_platform.h"

#include <jxconnmgrutils.h>
#include <simcfgutil.h>

#include <devplatform/heap.h>

namespace {

// Bounds the work done for one input, however long it is.
const int kMostSteps = 24;

const WCHAR* Text(FuzzTexts& texts, FuzzInput& in) {
    return texts.Keep(in.Text());
}

// Runs one operation on q. The byte modulo 11 picks it: 0 to 9 have their own case and 10 falls to
// default, so a byte of 21 makes a copy and sends it.
void Step(CMQuery& q, CMQuery& other, FuzzInput& in, FuzzTexts& texts) {
    switch (in.Byte() % 11) {
    case 0: {
        LONG hr = S_OK;
        const WCHAR* pattern = Text(texts, in);
        IXMLDOMNode* node = q.ExecuteXPathQuery(pattern, texts.Args(in), &hr);
        ReleaseInterface(&node);
        break;
    }
    case 1: {
        const WCHAR* pattern = Text(texts, in);
        WCHAR* value = q.QueryParamStrValue(pattern, texts.Args(in));
        // The caller owns the returned text; LocalFree also accepts null.
        LocalFree(value);
        break;
    }
    case 2: {
        const WCHAR* pattern = Text(texts, in);
        // Read in its own statement because C++ leaves the evaluation order of call arguments
        // open, and one input must decode the same way everywhere.
        std::list<const WCHAR*> args = texts.Args(in);
        WCHAR* value = q.QueryParamStrValue(pattern, args, const_cast<WCHAR*>(Text(texts, in)));
        LocalFree(value);
        break;
    }
    case 3: {
        const WCHAR* pattern = Text(texts, in);
        std::list<const WCHAR*> args = texts.Args(in);
        const WCHAR* name = Text(texts, in);
        q.UpdateParamValue(pattern, args, name, Text(texts, in));
        break;
    }
    case 4: {
        const WCHAR* pattern = Text(texts, in);
        std::list<const WCHAR*> args = texts.Args(in);
        const WCHAR* name = Text(texts, in);
        q.UpdateParamValue(pattern, args, name, static_cast<ULONG>(in.Word()));
        break;
    }
    case 5: {
        const WCHAR* type = Text(texts, in);
        const WCHAR* source = Text(texts, in);
        q.DuplicateConfigNode(type, source, Text(texts, in));
        break;
    }
    case 6:
        q.DeleteGprsSetting(Text(texts, in));
        break;
    case 7:
        q.DeleteProxySetting(Text(texts, in));
        break;
    case 8:
        q.SendConfigDocument();
        break;
    case 9:
        // When both references name one object, this is a self-assignment.
        other = q;
        break;
    default: {
        CMQuery copy(q);
        copy.SendConfigDocument();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    // Declared first, so it is destroyed last, after the texts and both queries.
    fuzz::LeakGuard guard;
    FuzzInput in(data, size);
    FuzzTexts texts;
    try {
        CMQuery q(Text(texts, in));
        CMQuery other(q);
        for (int n = 0; n < kMostSteps && !in.Empty(); ++n) {
            // A throw ends only this step; later steps go on using the same queries. The outer
            // handler takes failures of the two constructions.
            try {
                // An odd byte steps the second query with the first as assignment target; an even
                // byte passes the first query for both.
                Step((in.Byte() & 1) ? other : q, q, in, texts);
            } catch (const CSimpleExcept& e) {
                // what() makes its text on first use: exercise it.
                (void)e.what();
            }
        }
    } catch (const CSimpleExcept&) {
    }
    return 0;
}
