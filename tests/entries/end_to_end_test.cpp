// Copies and deletions as the configuration-manager emulator stores them.
#include "entries_fixture.h"

#include <devplatform/control.h>

#include <set>

namespace {

using EndToEndTest = EntriesTest;

// Three of the tests load this store: two collections in which "Work", "Internet" and "HTTP-Work"
// serve as targets, while "Spare" and "HTTP-Home" stay undeleted and so show that a removal did
// not spread to its neighbours. The duplication test at the top does not load it, because it
// expects values such as DestId and a nested DevSpecificCellular group that this text lacks.
const char kStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm name="UserName" value="alice"/>
      <parm name="Password" value="s3cret"/>
    </characteristic>
    <characteristic type="Work">
      <parm name="UserName" value="bob"/>
    </characteristic>
    <characteristic type="Spare">
      <parm name="UserName" value="carol"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="HTTP-Work">
      <parm name="Proxy" value="proxy.example.com:8080"/>
    </characteristic>
    <characteristic type="HTTP-Home">
      <parm name="Proxy" value="home.example.com:80"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// The path ends in /@value, so it selects the attribute itself and XmlReader::Value can read its
// text directly. The three names go unescaped into single-quoted XPath literals, so none of them
// may contain an apostrophe.
std::u16string StoredParm(const char16_t* collection, const char16_t* entry, const char16_t* parm) {
    return std::u16string(u"/wap-provisioningdoc/characteristic[@type='") + collection +
           u"']/characteristic[@type='" + entry + u"']/parm[@name='" + parm + u"']/@value";
}

// Starting at the root ties the entry to its collection: an entry of the same name elsewhere does
// not match. The path can also be extended, as the duplication test does to reach a group nested
// inside an entry.
std::u16string StoredEntry(const char16_t* collection, const char16_t* entry) {
    return std::u16string(u"/wap-provisioningdoc/characteristic[@type='") + collection +
           u"']/characteristic[@type='" + entry + u"']";
}

std::string NodeXml(const CMQuery& q, const char16_t* xpath) {
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(q.m_pUtil->SelectSingleNode(W(xpath), node.out()), S_OK) << Narrow(xpath);
    Bstr xml;
    // EXPECT_EQ does not stop the function, so a selection that found nothing still arrives here
    // and must not be dereferenced.
    if (node.get() != nullptr) {
        EXPECT_EQ(node->get_xml(xml.out()), S_OK);
    }
    return Narrow(U(xml.get()));
}

// Every change of the last submission removes one of the entries or
// something in it, and each entry was removed.
void ExpectOnlyRemovalsOf(const std::set<std::string>& entries) {
    // Collects the entries that at least one change has matched, for the comparison at the end.
    std::set<std::string> seen;
    for (const devplatform::Change& change : devplatform::LastChangeSet()) {
        EXPECT_EQ(change.kind, devplatform::Change::Kind::Removed) << change.path;
        bool inEntry = false;
        for (const std::string& entry : entries) {
            // rfind with position 0 is a prefix test. The added slash keeps names apart that
            // merely begin alike: "CM_GPRSEntries/Internet" matches
            // "CM_GPRSEntries/Internet/UserName" but not "CM_GPRSEntries/Internet2".
            if (change.path == entry || change.path.rfind(entry + "/", 0) == 0) {
                inEntry = true;
                seen.insert(entry);
            }
        }
        EXPECT_TRUE(inEntry) << change.path;
    }
    // The loop catches changes outside the expected entries; this catches the reverse, an expected
    // entry that no change touched. It also fails when the change set is empty although entries
    // were expected.
    EXPECT_EQ(seen, entries);
}

TEST_F(EndToEndTest, DuplicateIsStoredAtOnceWithEveryValueAndEarlierChanges) {
    CMQuery q(W(u"CM_GPRSEntries"));
    const WCHAR* entry = W(u"//characteristic[@type=\"%s\"]");
    q.UpdateParamValue(entry, Args{W(u"Internet")}, W(u"UserName"), W(u"dave"));
    q.UpdateParamValue(entry, Args{W(u"Internet")}, W(u"Added"), 42u);
    // Read after the two updates, so the difference below counts just what the duplication itself
    // exchanges.
    const uint64_t exchanges = devplatform::ExchangeCount();
    q.DuplicateConfigNode(W(u"CM_GPRSEntries"), W(u"Internet"), W(u"Internet2"));
    EXPECT_EQ(devplatform::ExchangeCount(), exchanges + 1);

    XmlReader store(StoreXml());
    struct Row {
        const char16_t* entry;
        const char16_t* parm;
        std::string value;
    };
    // The "Internet2" rows show that the copy took the pending edits ("dave", and 42u stored as
    // "42") along with untouched values, including an empty one. The "Internet" rows show that the
    // same exchange stored those edits on the source and kept its password, and the "Work" row
    // that a neighbouring entry kept its value.
    const Row rows[] = {
        {u"Internet2", u"DestId", "{436EF144-B4FB-4863-A041-8F905A62C572}"},
        {u"Internet2", u"UserName", "dave"},
        {u"Internet2", u"Enabled", "1"},
        {u"Internet2", u"Empty", ""},
        {u"Internet2", u"Added", "42"},
        {u"Internet", u"UserName", "dave"},
        {u"Internet", u"Added", "42"},
        {u"Internet", u"Password", "s3cret"},
        {u"Work", u"UserName", "bob"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", row.entry, row.parm)), row.value)
            << Narrow(row.entry) << "/" << Narrow(row.parm);
    // This parm sits one group deeper than StoredParm can address; finding it shows that the copy
    // includes nested groups and not just the entry's direct parms.
    EXPECT_EQ(store.Value(StoredEntry(u"CM_GPRSEntries", u"Internet2") +
                          u"/characteristic[@type='DevSpecificCellular']"
                          u"/parm[@name='GPRSInfoAccessPointName']/@value"),
              "internet.example.com");
    // The answer showed the password masked: the mask is no password, so the
    // copy is stored without one rather than with "********".
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Internet2", u"Password")), "(none)");
}

TEST_F(EndToEndTest, DeletionsGoWithOneSubmission) {
    ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    CMQuery q(W(u"CM_GPRSEntries"));
    // Taken before the deletions, so that the comparison after them shows they change the working
    // document alone and leave the store untouched until SendConfigDocument.
    const std::string before = StoreXml();
    q.DeleteGprsSetting(W(u"Internet"));
    q.DeleteGprsSetting(W(u"Work"));
    q.DeleteProxySetting(W(u"HTTP-Work"));
    // The object was opened for CM_GPRSEntries, yet the proxy deletion has its own collection
    // element as the last child of the root, holding nothing but the mark.
    EXPECT_EQ(NodeXml(q, u"/wap-provisioningdoc/*[last()]"),
              Char("CM_ProxyEntries", Mark("HTTP-Work")));
    EXPECT_EQ(StoreXml(), before);

    const uint64_t exchanges = devplatform::ExchangeCount();
    EXPECT_EQ(q.SendConfigDocument(), S_OK);
    EXPECT_EQ(devplatform::ExchangeCount(), exchanges + 1);
    // Three deletions over two collections arrive in the one exchange counted above.
    ExpectOnlyRemovalsOf(
        {"CM_GPRSEntries/Internet", "CM_GPRSEntries/Work", "CM_ProxyEntries/HTTP-Work"});
    XmlReader store(StoreXml());
    EXPECT_FALSE(store.Has(StoredEntry(u"CM_GPRSEntries", u"Internet")));
    EXPECT_FALSE(store.Has(StoredEntry(u"CM_GPRSEntries", u"Work")));
    EXPECT_FALSE(store.Has(StoredEntry(u"CM_ProxyEntries", u"HTTP-Work")));
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Spare", u"UserName")), "carol");
    EXPECT_EQ(store.Value(StoredParm(u"CM_ProxyEntries", u"HTTP-Home", u"Proxy")),
              "home.example.com:80");
}

TEST_F(EndToEndTest, ProxyDeletionOnAGprsObjectLeavesTheGprsEntries) {
    ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    CMQuery q(W(u"CM_GPRSEntries"));
    const char16_t* gprsPath = u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']";
    // The GPRS part of the working document before the proxy deletion; it must read back
    // identically afterwards, so a mark placed in the wrong collection would show up here.
    const std::string gprs = NodeXml(q, gprsPath);
    q.DeleteProxySetting(W(u"HTTP-Work"));
    EXPECT_EQ(NodeXml(q, gprsPath), gprs);
    EXPECT_EQ(q.SendConfigDocument(), S_OK);
    ExpectOnlyRemovalsOf({"CM_ProxyEntries/HTTP-Work"});
    XmlReader store(StoreXml());
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Internet", u"UserName")), "alice");
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Work", u"UserName")), "bob");
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Spare", u"UserName")), "carol");
}

TEST_F(EndToEndTest, DuplicateSubmitsEarlierMarksAndLandsAfterThem) {
    ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    CMQuery q(W(u"CM_GPRSEntries"));
    // Leaves a mark that has not been submitted; the duplication below has to carry it along in
    // its single exchange.
    q.DeleteGprsSetting(W(u"Work"));
    const uint64_t exchanges = devplatform::ExchangeCount();
    q.DuplicateConfigNode(W(u"CM_GPRSEntries"), W(u"Spare"), W(u"Spare2"));
    EXPECT_EQ(devplatform::ExchangeCount(), exchanges + 1);
    const char16_t* gprsPath = u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']";
    // The mark is still in the working document after the exchange, second to last, and the copy
    // comes after it as the last child. The next check selects the type attribute, whose XML is
    // the name and the quoted value together.
    EXPECT_EQ(NodeXml(q, (std::u16string(gprsPath) + u"/*[last()-1]").c_str()), Mark("Work"));
    EXPECT_EQ(NodeXml(q, (std::u16string(gprsPath) + u"/*[last()]/@type").c_str()),
              "type=\"Spare2\"");
    // The store confirms that both parts were submitted: "Work" is gone, and "Spare2" exists
    // beside an unchanged "Spare".
    XmlReader store(StoreXml());
    EXPECT_FALSE(store.Has(StoredEntry(u"CM_GPRSEntries", u"Work")));
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Spare2", u"UserName")), "carol");
    EXPECT_EQ(store.Value(StoredParm(u"CM_GPRSEntries", u"Spare", u"UserName")), "carol");
}

} // namespace
