// Untrusted text: no entity expansion bombs, nothing read from the file
// system or the network.
#include "dom_fixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace domtest;

namespace {

class SafetyTest : public DomTest {};

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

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
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(u"", XmlOf(doc_.get()));
    }
}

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
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
        EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, parsed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const std::u16string xml = XmlOf(doc_.get());
        EXPECT_EQ(std::u16string::npos, xml.find(u"TOPSECRET")) << Narrow(xml);
        if (hr == S_OK) {
            ComPtr<IXMLDOMNode> a = Select(u"/a");
            Select(u"//text()[contains(., \"TOPSECRET\")]", nullptr, S_FALSE);
        }
    }
}

} // namespace
