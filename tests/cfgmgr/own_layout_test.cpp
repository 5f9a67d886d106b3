// The store's own layout read without libxml2: what the store writes is
// taken, and whatever it takes the full reader reads to the same settings;
// everything else is left to the full reader.
#include "cfgmgr_fixture.h"

#include "cfgmgr/store_reading.h"
#include "cfgmgr/store_text.h"

#include <devplatform/errors.h>

#include <string>
#include <vector>

namespace {

using devplatform::cfgmgr::FormatStoreText;
using devplatform::cfgmgr::ReadAnyStoreText;
using devplatform::cfgmgr::ReadOwnStoreLayout;
using devplatform::cfgmgr::SettingsList;

// Exact to the byte, line ends included. The cases below put their lines between these two, so
// that one deviation at a time is tried inside an otherwise regular store.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wap-provisioningdoc>\n";
const char kTail[] = "</wap-provisioningdoc>\n";

// A store in the layout, with what a value may hold: references, the
// private-use separators, characters of two to four bytes, metadata, a parm
// without a value, an empty group and nesting.
const char kStore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<wap-provisioningdoc version=\"1.1\">\n"
    "  <characteristic type=\"CM_GPRSEntries\">\n"
    "    <characteristic type=\"A &amp; B &lt;x&gt; &quot;q&quot; 'a'\">\n"
    "      <parm name=\"UserName\" value=\"t&#9;n&#10;r&#13; &#xF000;&#xE000; é € 𝄞\"/>\n"
    "      <parm name=\"Password\" value=\"p\" datatype=\"string\" translation=\"none\"/>\n"
    "      <parm name=\"Empty\"/>\n"
    "      <characteristic type=\"Deep\">\n"
    "        <characteristic type=\"\"/>\n"
    "      </characteristic>\n"
    "    </characteristic>\n"
    "  </characteristic>\n"
    "  <characteristic type=\"CM_Networks\"/>\n"
    "</wap-provisioningdoc>\n";

// Settings are compared by writing them out again. A reader that gives no settings yields a marker
// in parentheses instead, which cannot be mistaken for store text, since that begins with the XML
// declaration.
std::string Formatted(const std::string& text, bool own) {
    SettingsList settings;
    std::string why;
    if (own)
        return ReadOwnStoreLayout(text, &settings) ? FormatStoreText(settings) : "(left)";
    // The reason goes into the marker so that a failed comparison prints why the full reader
    // refused the text.
    return ReadAnyStoreText(text, &settings, &why) == S_OK ? FormatStoreText(settings)
                                                           : "(refused: " + why + ")";
}

class OwnLayoutTest : public LeakCheckedTest {};

// Two comparisons work together. The first shows that the sample really is in the layout, since
// reading and writing it gives the same bytes. The second fails if the own reader leaves the text
// as well as if it reads it differently, because "(left)" never equals a store.
TEST_F(OwnLayoutTest, WhatTheStoreWritesIsTakenAsTheFullReaderReadsIt) {
    for (const std::string& text :
         {std::string(kStore), cfgtest::Canonical(cfgtest::SampleDeviceText())}) {
        const std::string full = Formatted(text, false);
        EXPECT_EQ(full, text);
        EXPECT_EQ(Formatted(text, true), full);
    }
}

// A store holds a setting for every element: a list for each parm would
// cost a heap block each.
TEST_F(OwnLayoutTest, NeitherReaderGivesASettingWithoutChildrenAList) {
    const std::string closedApart =
        std::string(kHead) + "  <characteristic type=\"CM_Networks\">\n  </characteristic>\n" +
        kTail;
    for (const std::string& text : {std::string(kStore), closedApart}) {
        for (bool own : {true, false}) {
            SettingsList settings;
            std::string why;
            ASSERT_TRUE(own ? ReadOwnStoreLayout(text, &settings)
                            : ReadAnyStoreText(text, &settings, &why) == S_OK)
                << why << text;
            EXPECT_EQ(cfgtest::EmptyChildLists(settings), 0u) << (own ? "own " : "full ") << text;
        }
    }
}

TEST_F(OwnLayoutTest, WhatLiesOutsideTheLayoutIsLeftToTheFullReader) {
    // Opens a group and does not close it. Each case using it adds the end tag itself, except the
    // two that test a missing or a wrong one.
    const std::string entry = "  <characteristic type=\"G\">\n";
    // Being left is no verdict on the text: a comment or single quotes are fine XML and merely
    // outside the layout, while a cut character or an unclosed group is not XML at all. The own
    // reader answers false to both kinds and does not tell them apart. The overlong value has
    // 196606 bytes, one more than 3 * 65535.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a comment", kHead + std::string("<!-- c -->\n") + kTail},
        {"a processing instruction", kHead + std::string("<?pi?>\n") + kTail},
        {"a document type", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE "
                            "wap-provisioningdoc>\n<wap-provisioningdoc>\n" +
                                std::string(kTail)},
        {"another declaration", "<?xml version=\"1.0\"?>\n<wap-provisioningdoc/>\n"},
        {"no declaration", "<wap-provisioningdoc>\n" + std::string(kTail)},
        {"an empty root element", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<wap-provisioningdoc/>\n"},
        {"single quotes", kHead + std::string("  <characteristic type='G'/>\n") + kTail},
        {"blanks around =", kHead + std::string("  <characteristic type = \"G\"/>\n") + kTail},
        {"a blank before />", kHead + std::string("  <characteristic type=\"G\" />\n") + kTail},
        {"no blank between attributes",
         kHead + entry + "    <parm name=\"a\"value=\"1\"/>\n  </characteristic>\n" + kTail},
        {"tabs", kHead + std::string("\t<characteristic type=\"G\"/>\n") + kTail},
        {"CR LF line ends", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<wap-provisioningdoc>"
                            "\r\n</wap-provisioningdoc>\r\n"},
        {"a namespace declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wap-provisioningdoc xmlns=\"urn:x\">\n" +
             std::string(kTail)},
        {"a prefixed attribute",
         kHead + std::string("  <characteristic type=\"G\" xml:lang=\"en\"/>\n") + kTail},
        {"an attribute given twice",
         kHead + std::string("  <characteristic type=\"\" type=\"G\"/>\n") + kTail},
        {"a key given twice after metadata",
         kHead + entry + "    <parm name=\"a\" m=\"1\" name=\"b\"/>\n  </characteristic>\n" +
             kTail},
        {"'<' in a value", kHead + std::string("  <characteristic type=\"a<b\"/>\n") + kTail},
        {"a line end in a value",
         kHead + std::string("  <characteristic type=\"a\nb\"/>\n") + kTail},
        {"a control character",
         kHead + std::string("  <characteristic type=\"a\x01\"/>\n") + kTail},
        {"a reference to a character XML forbids",
         kHead + std::string("  <characteristic type=\"&#1;\"/>\n") + kTail},
        {"a reference of too many digits",
         kHead + std::string("  <characteristic type=\"&#x00000041;\"/>\n") + kTail},
        {"an undeclared entity",
         kHead + std::string("  <characteristic type=\"&nbsp;\"/>\n") + kTail},
        {"U+FFFE", kHead + std::string("  <characteristic type=\"\xEF\xBF\xBE\"/>\n") + kTail},
        {"an overlong form",
         kHead + std::string("  <characteristic type=\"\xC0\xAF\"/>\n") + kTail},
        {"a surrogate", kHead + std::string("  <characteristic type=\"\xED\xA0\x80\"/>\n") + kTail},
        {"a cut character", kHead + std::string("  <characteristic type=\"\xE2\x82\"/>\n") + kTail},
        {"a parm at the top level",
         kHead + std::string("  <parm name=\"a\" value=\"1\"/>\n") + kTail},
        {"a parm with an end tag",
         kHead + entry + "    <parm name=\"a\"></parm>\n  </characteristic>\n" + kTail},
        {"a group without its type", kHead + std::string("  <characteristic/>\n") + kTail},
        {"an element outside the vocabulary",
         kHead + std::string("  <characteristic-query type=\"G\"/>\n") + kTail},
        {"text", kHead + entry + "    x\n  </characteristic>\n" + kTail},
        {"an unclosed group", kHead + entry + kTail},
        {"an end tag of another name", kHead + entry + "  </parm>\n" + kTail},
        {"a second root", kHead + std::string(kTail) + "<wap-provisioningdoc/>\n"},
        {"text after the root", kHead + std::string(kTail) + "x"},
        {"a value longer than a value may be", kHead + std::string("  <characteristic type=\"") +
                                                   std::string(3 * 65535 + 1, 'v') + "\"/>\n" +
                                                   kTail},
        {"nesting deeper than 64 levels",
         [] {
             // Both loops run 65 times, so the groups are balanced and the depth exceeds the 64
             // levels by exactly one.
             std::string text = kHead;
             for (int level = 0; level < 65; ++level)
                 text += "<characteristic type=\"L\">";
             for (int level = 0; level < 65; ++level)
                 text += "</characteristic>";
             return text + "\n" + kTail;
         }()},
    };
    for (const auto& c : cases) {
        SettingsList settings;
        // The list starts with one item in it, so finding it empty afterwards shows that the
        // reader clears its output when it gives up. Settings left from a half-read text could
        // otherwise mix with what the full reader adds later.
        settings.items.resize(1);
        EXPECT_FALSE(ReadOwnStoreLayout(c.text, &settings)) << c.what;
        EXPECT_TRUE(settings.items.empty() && settings.rootAttributes.empty()) << c.what;
    }
}

// Every text one edit away from a store in the layout: whichever the own
// reader takes, the full reader reads to the same settings.
TEST_F(OwnLayoutTest, EveryNearbyTextItTakesTheFullReaderReadsAlike) {
    // Small, because every byte of it is edited in turn, yet it holds a group, a parm with
    // metadata, a reference and a two-byte character, so that edits reach each of these.
    const std::string base = kHead +
                             std::string("  <characteristic type=\"G\">\n"
                                         "    <parm name=\"a\" value=\"x&amp;\xC3\xA9\" m=\"1\"/>\n"
                                         "  </characteristic>\n") +
                             kTail;
    // Mostly characters with a meaning in markup, references or names, together with bytes that
    // are broken UTF-8 when they stand alone.
    const std::string bytes = "<>&\"'=/ \t\n\r;#xazAZ09-_.:?!\x7F\x80\xC3\xEF\xBF";
    size_t taken = 0, left = 0;
    // Leaving a text is allowed for any input, so it is only counted. Once a text is taken, the
    // full reader has to agree; if it refuses the text, its "(refused: ...)" marker differs from
    // the settings and the check fails too.
    auto check = [&](const std::string& text) {
        const std::string own = Formatted(text, true);
        if (own == "(left)") {
            ++left;
            return;
        }
        ++taken;
        EXPECT_EQ(own, Formatted(text, false)) << text;
    };
    // Each position gives 63 texts: one with its byte deleted, then for each of the 31 bytes one
    // with the byte replaced and one with the new byte inserted before it. Turning the value's x
    // into a stays in the layout; deleting a quote does not.
    for (size_t at = 0; at < base.size(); ++at) {
        check(base.substr(0, at) + base.substr(at + 1));
        for (char b : bytes) {
            check(base.substr(0, at) + b + base.substr(at + 1));
            check(base.substr(0, at) + b + base.substr(at));
        }
    }
    // Both readers had their say: edits of values and blanks keep the layout.
    EXPECT_GT(taken, 100u);
    EXPECT_GT(left, 100u);
}

} // namespace
