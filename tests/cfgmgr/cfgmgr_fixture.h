// Shared pieces of the configuration-manager suites: provisioning text in and
// out of libxml2 trees, exchanges on them, and a private folder for store
// files so that no test touches a user's settings.
#ifndef TESTS_CFGMGR_CFGMGR_FIXTURE_H
#define TESTS_CFGMGR_CFGMGR_FIXTURE_H

#include "support/leak_check.h"

#include "cfgmgr/settings_tree.h"

#include <devplatform/types.h>
#include <devplatform/xml_holders.h>

#include <string>

namespace cfgtest {

using devplatform::XmlPtr;

// Null when the text does not parse.
XmlPtr<xmlDoc> ParseXml(const std::string& text);
// The document element as compact text.
std::string DumpRoot(xmlDocPtr doc);

// One exchange on a libxml2 tree, answers placed the way the DOM places them.
HRESULT SubmitTree(xmlDocPtr doc, LONG lockTimeoutMs = -1);

struct Outcome {
    HRESULT hr;
    std::string document; // the handed document afterwards
};
Outcome Submit(const std::string& xml, LONG lockTimeoutMs = -1);

// The store's text in the canonical layout, so that tests compare settings
// rather than whitespace.
std::string Canonical(const std::string& storeXml);
std::string StoreSettings();
// Settings without children that were given a list all the same: each one
// costs a heap block in a store of many settings.
size_t EmptyChildLists(const devplatform::cfgmgr::SettingsList& settings);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
unsigned FileMode(const std::string& path);
std::string SampleDeviceText();

// A fresh folder under the test temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace cfgtest

#endif
