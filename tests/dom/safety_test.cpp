// Untrusted text: no entity expansion bombs, nothing read from the file
// system or the network.
#include "dom_fixture.h"

#include "internal/dom_internal.h"

#include <libxml/entities.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace domtest;

namespace {

// Loads documents that stand for huge texts or point outside themselves, and checks that they are
// refused or kept within bounds. Laughs, TenfoldEntities and WideEntity spell their DTDs as text
// for the parser, while DeclareEntities builds entities in a loaded tree, so that the limits on
// reading a value are met without the parser's. SecretFile puts a marker on disk, and the test
// using it then looks for the marker in the result. A refused bomb must leave the document empty.
class SafetyTest : public DomTest {};

// Turns each byte into one UTF-16 unit, which is right for ASCII text such as the documents here.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Each entity holds ten references to the one before: lol1 stands for 10 copies of "lol", lol2 for
// 100 and lol9 for a billion, 3 GB of text from a DTD of under a kilobyte.
std::string Laughs(int levels) {
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= levels; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

TEST_F(SafetyTest, EntityExpansionBombsAreRefusedQuickly) {
    const std::string bomb = Laughs(9);
    const std::string documents[] = {
        bomb + "<lolz>&lol9;</lolz>",
        bomb + "<lolz a=\"&lol9;\"/>",
        bomb + "<lolz>&lol9;&lol9;</lolz>",
    };
    for (const std::string& text : documents) {
        const auto start = std::chrono::steady_clock::now();
        VARIANT_BOOL parsed = VARIANT_TRUE;
        EXPECT_EQ(S_FALSE, LoadInto(doc_.get(), Widen(text), &parsed));
        EXPECT_EQ(VARIANT_FALSE, parsed);
        // The time bound shows that the refusal comes before the expansion rather than after it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(u"", XmlOf(doc_.get()));
    }
}

// e0 is `base` bytes of text, e1 ten references to e0.
std::string TenfoldEntities(size_t base) {
    std::string e1;
    for (int k = 0; k < 10; ++k)
        e1 += "&e0;";
    return "<!DOCTYPE r [<!ENTITY e0 \"" + std::string(base, 'A') + "\"><!ENTITY e1 \"" + e1 +
           "\">]>";
}

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// One entity made of a hundred others, each declared on its own.
std::string WideEntity() {
    // The entity all spells a hundred references but stands for just 100 * 4 = 400 bytes, so many
    // distinct entities must not by themselves count as a bomb.
    std::string dtd = "<!DOCTYPE r [";
    std::string all;
    for (int i = 0; i < 100; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " \"AAAA\">";
        all += "&e" + std::to_string(i) + ";";
    }
    return dtd + "<!ENTITY all \"" + all + "\">]>";
}

// The parser counts references, not the text they stand for, and XPath's
// string values expand them all: a few kilobytes that stand for tens of
// megabytes are refused as a bomb, wherever the references stand.
TEST_F(SafetyTest, DocumentsStandingForFarMoreTextThanTheySpellAreRefused) {
    // The accepted ones stand for little: 10 * 10 * 100 = 10,000 bytes in the first case. The
    // refused ones spell some 12 and 29 KB but stand for 2000 * 10 * 4000 = 80 million and 2000 *
    // 10 * 3000 = 60 million bytes.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"an entity used a few times",
         TenfoldEntities(100) + "<r><x>" + Repeated("&e1;", 10) + "</x></r>", true},
        {"an entity made of a hundred others", WideEntity() + "<r><x>&all;</x></r>", true},
        {"references in element content",
         TenfoldEntities(4000) + "<r><x>" + Repeated("&e1;", 2000) + "</x></r>", false},
        {"references in attribute values",
         TenfoldEntities(3000) + "<r>" + Repeated("<x a=\"&e1;\"/>", 2000) + "</r>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT_BOOL parsed = VARIANT_FALSE;
        EXPECT_EQ(c.accepted ? S_OK : S_FALSE, LoadInto(doc_.get(), Widen(c.text), &parsed));
        EXPECT_EQ(c.accepted ? VARIANT_TRUE : VARIANT_FALSE, parsed);
        // An accepted document must still expand in XPath: contains works on the string value of
        // x, which has its A's through the references alone.
        if (c.accepted)
            Select(u"//x[contains(., \"AAAA\")]");
        else
            EXPECT_EQ(u"", XmlOf(doc_.get()));
    }
}

// Entities e1..e<levels> each spelled as `fan` references to the one below,
// e0 spelled `base`, declared straight into the tree: the parser refuses
// most of these, so only a tree made this way shows how reading bounds them.
void DeclareEntities(xmlDocPtr doc, int levels, int fan, const std::string& base) {
    const auto chars = [](const std::string& text) {
        return reinterpret_cast<const xmlChar*>(text.c_str());
    };
    // xmlAddDocEntity adds to the internal subset and gives null without one, so the document
    // passed in needs a DOCTYPE.
    ASSERT_NE(nullptr, xmlAddDocEntity(doc, chars("e0"), XML_INTERNAL_GENERAL_ENTITY, nullptr,
                                       nullptr, chars(base)));
    for (int level = 1; level <= levels; ++level) {
        std::string content;
        for (int k = 0; k < fan; ++k)
            content += "&e" + std::to_string(level - 1) + ";";
        ASSERT_NE(nullptr,
                  xmlAddDocEntity(doc, chars("e" + std::to_string(level)),
                                  XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, chars(content)));
    }
    // An attribute "a" of the root holding one reference to the top entity;
    // libxml2 builds each entity's nodes as it meets the entity.
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlAttrPtr attr = xmlNewDocProp(doc, chars("a"), chars("&e" + std::to_string(levels) + ";"));
    ASSERT_NE(nullptr, attr);
    // xmlNewDocProp leaves the attribute unattached, so it is linked by hand. Setting properties
    // outright relies on the root having no attributes yet, as is so for the bare r the caller
    // loads.
    attr->parent = root;
    root->properties = attr;
}

TEST_F(SafetyTest, AttributeValuesStopExpandingPastWhatTheDocumentSpells) {
    // An attribute stands for fan to the power of levels copies of base: 10^3 = 1000, 10^9, or
    // 2^30, just over a billion. With an empty base no text comes out, so a limit on output length
    // alone would not stop it. The last two stand for one copy each and differ in depth: 40 levels
    // are refused, 39 are read.
    const struct {
        const char* name;
        int levels;
        int fan;
        std::string base;
        HRESULT hr;
        int copies; // of base in the value read
    } cases[] = {
        {"a thousandfold, well within the floor", 3, 10, "lol", S_OK, 1000},
        {"a billion laughs", 9, 10, "lol", XMLDOM_E_EXPANSION, 0},
        {"a billion empty expansions", 30, 2, "", XMLDOM_E_EXPANSION, 0},
        {"nested deeper than libxml2 parses", 40, 1, "lol", XMLDOM_E_EXPANSION, 0},
        {"as deep as libxml2 parses", 39, 1, "lol", S_OK, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(u"<!DOCTYPE r [<!ELEMENT r EMPTY>]><r/>");
        DeclareEntities(reinterpret_cast<xmlDocPtr>(devplatform::dom::NodeOf(doc_.get())), c.levels,
                        c.fan, c.base);
        std::string expected;
        for (int i = 0; i < c.copies; ++i)
            expected += c.base;

        ComPtr<IXMLDOMNode> root = Select(u"/r");
        ComPtr<IXMLDOMNode> attr = Select(u"/r/@a");
        Bstr name(u"a");
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(c.hr, AsElement(root.get())->getAttribute(name.get(), &value));
        // A refused read hands back VT_NULL, not a shortened text.
        EXPECT_EQ(c.hr == S_OK ? VT_BSTR : VT_NULL, value.vt);
        if (value.vt == VT_BSTR) {
            EXPECT_EQ(Widen(expected), Text(value.bstrVal));
        }
        // Frees the string and empties the variant for the second read, which goes through the
        // attribute node and must give the same result code.
        VariantClear(&value);
        EXPECT_EQ(c.hr, attr->get_nodeValue(&value));
        EXPECT_EQ(c.hr == S_OK ? VT_BSTR : VT_NULL, value.vt);
        VariantClear(&value);
    }
}

// Owns a temporary file: the constructor creates and fills it, the destructor removes it, also
// when a test returns early. The marker stands in it both as plain text and as the value of an
// entity inner, the name that two of the documents below refer to.
class SecretFile {
public:
    SecretFile() {
        char name[] = "/tmp/dom-secret-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        const char content[] = "TOPSECRET<!ENTITY inner \"TOPSECRET\">";
        EXPECT_EQ(static_cast<ssize_t>(sizeof content - 1), write(fd, content, sizeof content - 1));
        close(fd);
    }
    ~SecretFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST_F(SafetyTest, ExternalEntitiesAndSubsetsAreNeverRead) {
    SecretFile secret;
    const std::string file = "file://" + secret.path();
    // The file is named as a general entity, by URL and by plain path, as a parameter entity and
    // as the external subset; the last document names a network resource instead.
    const std::string documents[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + file + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret.path() + "\">]><a b=\"x\">&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + file + "\"> %p;]><a>&inner;</a>",
        "<!DOCTYPE a SYSTEM \"" + file + "\"><a>&inner;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"http://127.0.0.1:9/secret\">]><a>&e;</a>",
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        const auto start = std::chrono::steady_clock::now();
        VARIANT_BOOL parsed = VARIANT_FALSE;
        HRESULT hr = LoadInto(doc_.get(), Widen(text), &parsed);
        // Either outcome is allowed, a parse or a refusal; what counts is that the marker stays
        // out and that no time goes into waiting for a connection.
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
        EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, parsed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const std::u16string xml = XmlOf(doc_.get());
        EXPECT_EQ(std::u16string::npos, xml.find(u"TOPSECRET")) << Narrow(xml);
        if (hr == S_OK) {
            ComPtr<IXMLDOMNode> a = Select(u"/a");
            // Serialized text can show a reference by its name alone, so the text nodes are
            // searched for the marker as well.
            Select(u"//text()[contains(., \"TOPSECRET\")]", nullptr, S_FALSE);
        }
    }
}

} // namespace
