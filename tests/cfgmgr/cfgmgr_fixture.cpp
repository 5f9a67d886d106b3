/*
 * Carries provisioning text through libxml2 trees into the configuration manager and brings the
 * results back as strings that tests can compare. Submit parses the text, lets SubmitTree run the
 * exchange on that tree, and dumps the tree with the answers in it. Store text takes another path:
 * it is parsed into settings and formatted again, which evens out its layout. The remaining
 * helpers deal with files and a folder that lives as long as its object.
 */
#include "cfgmgr_fixture.h"

#include "cfgmgr/exchange.h"
#include "cfgmgr/store_text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <libxml/parser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace cfgtest {

XmlPtr<xmlDoc> ParseXml(const std::string& text) {
    // Without a recovery option, libxml2 returns no tree for malformed text. NODICT gives nodes
    // their own strings instead of sharing them through a dictionary.
    return XmlPtr<xmlDoc>(xmlReadMemory(
        text.data(), static_cast<int>(text.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT));
}

std::string DumpRoot(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root)
        return std::string();
    XmlPtr<xmlBuffer> buffer(xmlBufferCreate());
    xmlNodeDump(buffer.get(), doc, root, 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// The cast to a node relies on xmlDoc beginning with the same fields as xmlNode, the type and the
// child links among them.
HRESULT SubmitTree(xmlDocPtr doc, LONG lockTimeoutMs) {
    // An answer is a tree of the document already: linked, it is the document's.
    return devplatform::cfgmgr::ProcessSubmission(reinterpret_cast<xmlNodePtr>(doc), lockTimeoutMs,
                                                  [](xmlNodePtr query, xmlNodePtr answer) {
                                                      // xmlReplaceNode only unlinks the query, which then
                                                      // belongs to no tree and has to be freed here.
                                                      xmlReplaceNode(query, answer);
                                                      xmlFreeNode(query);
                                                      return S_OK;
                                                  });
}

Outcome Submit(const std::string& xml, LONG lockTimeoutMs) {
    XmlPtr<xmlDoc> doc = ParseXml(xml);
    if (!doc) {
        // Recorded as a test failure, so that a test expecting a refusal cannot pass on a typing
        // error in its document.
        ADD_FAILURE() << "test document does not parse: " << xml;
        return {E_FAIL, std::string()};
    }
    HRESULT hr = SubmitTree(doc.get(), lockTimeoutMs);
    return {hr, DumpRoot(doc.get())};
}

std::string Canonical(const std::string& storeXml) {
    devplatform::cfgmgr::SettingsList settings;
    std::string why;
    HRESULT hr = devplatform::cfgmgr::ParseStoreText(storeXml, &settings, &why);
    EXPECT_EQ(hr, S_OK) << why << "\n" << storeXml;
    return devplatform::cfgmgr::FormatStoreText(settings);
}

std::string StoreSettings() {
    std::string xml;
    HRESULT hr = devplatform::ReadStoreXml(&xml);
    EXPECT_EQ(hr, S_OK) << devplatform::LastCfgError();
    return Canonical(xml);
}

size_t EmptyChildLists(const devplatform::cfgmgr::SettingsList& settings) {
    using devplatform::cfgmgr::Setting;
    std::vector<const Setting*> open;
    for (const Setting& item : settings.items)
        open.push_back(&item);
    size_t empty = 0;
    // Walks with its own stack instead of recursion. A null list adds nothing, an existing but
    // empty one adds 1.
    while (!open.empty()) {
        const Setting& setting = *open.back();
        open.pop_back();
        const std::vector<Setting>* list = setting.children.existing();
        empty += list && list->empty();
        for (const Setting& child : setting.children)
            open.push_back(&child);
    }
    return empty;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

unsigned FileMode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission bits: 0100600 becomes 0600.
    return st.st_mode & 07777;
}

std::string SampleDeviceText() {
    return ReadFile(CMUTILS_SAMPLE_DEVICE_SOURCE);
}

TempFolder::TempFolder() {
    std::string pattern = ::testing::TempDir() + "cfgmgr-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the string has to be writable and afterwards
    // holds the folder's path.
    char* made = mkdtemp(&pattern[0]);
    EXPECT_NE(made, nullptr) << pattern;
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Takes the error_code form so that a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace cfgtest
