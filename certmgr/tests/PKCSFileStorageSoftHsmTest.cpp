// Data files stored, listed and deleted through the card on a softhsm2
// token, checked with pkcs11-tool.
#include "ScriptedPinDialog.h"
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"
#include "certmgr/extensions/PKCSFileStorage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace QelCertMgrc;
using Extensions::FileStorage;
using Extensions::PKCSFileStorage;

namespace {

std::wstring Wide(const std::string& text) { return MultiByte2WideChar(text, "UTF-8"); }

qelstd::QelArray<unsigned char> Bytes(const std::string& text)
{
    return qelstd::QelArray<unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

class PKCSFileStorageSoftHsmTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }

    void SetUp() override
    {
        label_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 32);
        SoftHsm::InitToken(label_);
        modules_.LoadModule(Wide(SoftHsm::kModule));
        for (Reader* reader : modules_.GetReaders(true, false)) {
            if (reader->GetTokenInfo().label == Wide(label_))
                reader_ = reader;
        }
        ASSERT_NE(reader_, nullptr);
        card_ = Card(reader_, true, &dialog_);
        storage_ = card_.GetOrCreateExtension<PKCSFileStorage>();
        ASSERT_NE(storage_, nullptr);
    }
    void TearDown() override { card_ = Card(); }

    // The data objects' labels as pkcs11-tool lists them; the exit status
    // is checked.
    std::set<std::string> ToolLabels()
    {
        std::string out = SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule + " --token-label '" +
                                       label_ + "' --list-objects --type data 2>&1; echo \"rc=$?\"");
        EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
        std::set<std::string> labels;
        for (size_t at = out.find("label:"); at != std::string::npos; at = out.find("label:", at + 1)) {
            size_t start = out.find_first_not_of(' ', at + 6);
            std::string label = out.substr(start, out.find('\n', at) - start);
            if (label.size() >= 2 && label.front() == '\'' && label.back() == '\'')
                label = label.substr(1, label.size() - 2);
            labels.insert(label);
        }
        return labels;
    }

    std::set<std::wstring> Names(const qelstd::QelVector<FileStorage::FileHandle>& files)
    {
        std::set<std::wstring> names;
        for (const auto& file : files)
            names.insert(storage_->GetFileName(file));
        return names;
    }

    std::string label_;
    ModuleList modules_;
    Reader* reader_ = nullptr;
    ScriptedPinDialog dialog_{Wide(SoftHsm::kPin)};
    Card card_;
    PKCSFileStorage* storage_ = nullptr;
};

} // namespace

TEST_F(PKCSFileStorageSoftHsmTest, StoredFilesIncludingAnEmptyOneReachTheToken)
{
    auto notes = storage_->StoreFile(L"notes", Bytes("hello"));
    auto empty = storage_->StoreFile(L"empty", qelstd::QelArray<unsigned char>());
    EXPECT_EQ(storage_->GetFileName(notes), L"notes");
    EXPECT_TRUE(storage_->GetFileContent(empty).empty());
    EXPECT_TRUE(dialog_.shown.empty()) << "storing needs no login";
    EXPECT_EQ(ToolLabels(), (std::set<std::string>{"notes", "empty"}));
    const std::string read = SoftHsm::Folder() + "/" + label_ + ".out";
    std::string out = SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule + " --token-label '" +
                                   label_ + "' --read-object --type data --label empty -o '" + read +
                                   "' 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    std::ifstream in(read, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");

    // Another card on the token reads both back.
    Card other(reader_, false);
    auto* otherStorage = other.GetOrCreateExtension<PKCSFileStorage>();
    auto files = otherStorage->ListFiles(false);
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        const std::wstring name = otherStorage->GetFileName(file);
        EXPECT_EQ(otherStorage->GetFileContent(file), name == L"notes" ? Bytes("hello") : Bytes("")) << name.size();
    }
}

TEST_F(PKCSFileStorageSoftHsmTest, DeletedFilesLeaveTheListingAtOnce)
{
    auto keep = storage_->StoreFile(L"keep", Bytes("1"));
    auto drop = storage_->StoreFile(L"drop", Bytes("22"));
    auto first = storage_->ListFiles(false);
    EXPECT_EQ(Names(first), (std::set<std::wstring>{L"keep", L"drop"}));

    storage_->DeleteFiles({drop});
    EXPECT_EQ(dialog_.shown.size(), 1u) << "one login";
    EXPECT_EQ(card_.GetSession().GetSessionInfo().state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(Names(storage_->ListFiles(false)), std::set<std::wstring>{L"keep"});
    EXPECT_EQ(ToolLabels(), std::set<std::string>{"keep"});
    EXPECT_THROW(storage_->GetFileName(drop), Exceptions::InvalidArgument) << "the handle of a deleted file";

    // An empty list still logs in and out once.
    storage_->DeleteFiles({});
    EXPECT_EQ(dialog_.shown.size(), 2u);

    // A cancelled login destroys nothing.
    ScriptedPinDialog cancel(L"", L"", false);
    card_.SetPINDialog(&cancel);
    EXPECT_THROW(storage_->DeleteFiles({keep}), Exceptions::UserCancelled);
    EXPECT_EQ(ToolLabels(), std::set<std::string>{"keep"});
}

TEST_F(PKCSFileStorageSoftHsmTest, ARefreshInvalidatesEarlierHandles)
{
    storage_->StoreFile(L"one", Bytes("1"));
    auto first = storage_->ListFiles(false);
    auto again = storage_->ListFiles(false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].record, again[0].record) << "no second search";
    auto fresh = storage_->ListFiles(true);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_THROW(storage_->GetFileContent(first[0]), Exceptions::InvalidArgument);
    EXPECT_THROW(storage_->DeleteFiles({first[0]}), Exceptions::InvalidArgument);
    EXPECT_TRUE(dialog_.shown.empty()) << "refused before the login";
    EXPECT_EQ(storage_->GetFileContent(fresh[0]), Bytes("1"));
}
