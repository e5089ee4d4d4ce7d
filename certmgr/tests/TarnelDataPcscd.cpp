// Card information, data files, certificate requests and the audit log of
// the maker's card through the card core behind our own module. Reader 1
// holds a Starcos 3.7 card in use (PIN 123456, storage PIN 654321; the
// file "File"), reader 4 one whose PIN is blocked.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedPinDialog.h"
#include "TarnelPcscdFixture.h"
#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/TextConversions.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/CertReqStorage.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "core/AuditLogRecord.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"
#include "testsupport/SoftHsm.h"

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions::Starcos;
using Handles = qelstd::QelVector<Extensions::FileStorage::FileHandle>;

namespace {

constexpr const wchar_t* kPin = L"123456";
constexpr const wchar_t* kStoragePin = L"654321";

std::set<std::wstring> Names(FileStorage& storage, const Handles& files)
{
    std::set<std::wstring> names;
    for (const auto& file : files)
        names.insert(storage.GetFileName(file));
    return names;
}

// Record n of a file of reader 1's card image (path like 3F00/3F50/56B0),
// in hex as the image tool prints it.
std::string ImageRecord(const std::string& path, int record)
{
    std::string line = SoftHsm::Run(p11test::Env("CARDSIM_BIN") + "/cardsim-image show '" +
                                    p11test::Env("CARDSIM_IMAGES") + "/3.7-in-use.json' " + path + " " +
                                    std::to_string(record) + "; echo \"rc=$?\"");
    const size_t status = line.rfind("rc=");
    EXPECT_EQ(line.substr(status), "rc=0\n") << path << " " << record;
    line.erase(status);
    line.erase(line.find_last_not_of("\n") + 1);
    return line;
}

std::vector<int> HexBytes(const std::string& hex)
{
    std::vector<int> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

class TarnelDataPcscd : public TarnelPcscdFixture {
protected:
    void SetUp() override
    {
        OpenModule(1);
        card_.reset(new Card(reader_));
    }

    std::unique_ptr<Card> card_;
};

} // namespace

TEST_F(TarnelDataPcscd, CardInformationIsTheImages)
{
    CardInfo* info = card_->GetOrCreateExtension<CardInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->holderFirstPart, L"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd");
    EXPECT_EQ(info->holderSecondPart, L"Cardsim client");
    EXPECT_EQ(info->company, L"Test");
    EXPECT_EQ(info->text5, "QEL");
    EXPECT_EQ(info->text6, "SIM");
    EXPECT_EQ(info->issueDate, "CARDSIM");
    const struct {
        const char* name;
        CardInfo::PinState state;
    } pins[] = {{"PIN", info->pin}, {"PUK", info->puk}, {"storage PIN", info->storagePin}};
    for (const auto& p : pins) {
        EXPECT_EQ(p.state.triesLeft, 3) << p.name;
        EXPECT_EQ(p.state.maxTries, 3) << p.name;
        EXPECT_EQ(p.state.blocked, 0) << p.name;
        EXPECT_EQ(p.state.initialized, 1) << p.name;
        EXPECT_LE(p.state.minLength, p.state.minNewLength) << p.name;
        EXPECT_LE(p.state.minNewLength, p.state.maxLength) << p.name;
    }

    // The application's version: records 1 (major) and 2 (minor) of the
    // file-system information, each tag, length 1, value.
    const std::vector<int> major = HexBytes(ImageRecord("3F00/3F50/3F10/5600", 1));
    const std::vector<int> minor = HexBytes(ImageRecord("3F00/3F50/3F10/5600", 2));
    ASSERT_EQ(major.size(), 3u);
    ASSERT_EQ(minor.size(), 3u);
    EXPECT_EQ(int{info->versionMajor}, major[2]);
    EXPECT_EQ(int{info->versionMinor}, minor[2]);
    // The PIN policy: a record per group (the PIN's, the PUK's), each item,
    // length 8, then minimum and maximum length, flags, allowed and required
    // character classes. The groups' lengths bound the PIN and the PUK.
    // (The image's flags and classes are zero; a card in the test's own
    // process gives each byte a value of its own.)
    const struct {
        int record;
        CardInfo::PolicyGroup group;
        CardInfo::PinState state;
    } policies[] = {{1, info->policyGroup1, info->pin}, {2, info->policyGroup2, info->puk}};
    for (const auto& p : policies) {
        const std::vector<int> record = HexBytes(ImageRecord("3F00/3F50/56B0", p.record));
        ASSERT_EQ(record.size(), 10u) << p.record;
        EXPECT_EQ(int{p.group.enabled}, record[4] & 0x01) << p.record;
        EXPECT_EQ(int{p.group.allowedClasses}, record[5]) << p.record;
        EXPECT_EQ(int{p.group.requiredClasses}, record[6]) << p.record;
        EXPECT_EQ(int{p.state.minLength}, record[2]) << p.record;
        EXPECT_EQ(int{p.state.maxLength}, record[3]) << p.record;
    }
    EXPECT_EQ(int{info->puk.minNewLength}, info->puk.minLength) << "a new PUK is bound by the PUK's minimum";
    EXPECT_EQ(int{info->storagePin.minNewLength}, info->storagePin.minLength);

    for (int kind = 0; kind <= 2; ++kind) {
        const auto slots = info->GetFreeEsignSlotCount(kind);
        EXPECT_LE(slots.first, slots.second) << kind;
    }
    const size_t before = CardCommands(1);
    EXPECT_EQ(info->GetFreeEsignSlotCount(3), std::make_pair(0u, 0u));
    EXPECT_EQ(CardCommands(1), before) << "an unknown key kind does not reach the card";

    Reader* blocked = ReaderNamed(*module_, ReaderName(4));
    ASSERT_NE(blocked, nullptr);
    Card blockedCard(blocked);
    CardInfo* blockedInfo = blockedCard.GetOrCreateExtension<CardInfo>();
    ASSERT_NE(blockedInfo, nullptr);
    EXPECT_EQ(blockedInfo->pin.blocked, 1);
    EXPECT_EQ(blockedInfo->pin.triesLeft, 0);
    EXPECT_FALSE(blockedInfo->IsPINChangeRequired()) << "a blocked PIN is unblocked first";

    // softhsm2's token has none of the card's extensions.
    SoftHsm::InitToken("Foreign data");
    PKCS11Module foreign(Wide(SoftHsm::kModule));
    foreign.Initialize();
    Card foreignCard(foreign.GetReaders(true, false).at(0));
    EXPECT_EQ(foreignCard.GetOrCreateExtension<CardInfo>(), nullptr);
    EXPECT_EQ(foreignCard.GetOrCreateExtension<FileStorage>(), nullptr);
    EXPECT_EQ(foreignCard.GetOrCreateExtension<AuditLog>(), nullptr);
}

TEST_F(TarnelDataPcscd, AuditLogIsTheImages)
{
    AuditLog* log = card_->GetOrCreateExtension<AuditLog>();
    ASSERT_NE(log, nullptr);
    ASSERT_NE(log->GetRecords(), nullptr);
    std::vector<std::string> image;
    for (int record = 1; record <= 3; ++record)
        image.push_back(ImageRecord("3F00/3F50/3F10/56D0", record));
    // The card pads each record with zero bytes to the record size.
    std::vector<std::string> read;
    for (size_t i = 0; i < log->GetRecords()->size(); ++i) {
        const std::vector<uint8_t> bytes = (*log->GetRecords())[i]->ToBytes();
        std::string hex = ToHexString(bytes.data(), bytes.size());
        if (i < image.size() && hex.size() < image[i].size())
            hex.resize(image[i].size(), '0');
        read.push_back(hex);
    }
    EXPECT_EQ(read, image);
}

TEST_F(TarnelDataPcscd, EachStorageListsItsOwnKindOnly)
{
    auto* plain = card_->GetOrCreateExtension<FileStorage>();
    auto* secure = card_->GetOrCreateExtension<SecureFileStorage>();
    auto* requests = card_->GetOrCreateExtension<CertReqStorage>();
    ASSERT_TRUE(plain && secure && requests);
    EXPECT_EQ(Names(*plain, plain->ListFiles(true)).count(L"File"), 1u);
    EXPECT_EQ(Names(*secure, secure->ListFiles(false)).count(L"File"), 0u);
    EXPECT_TRUE(requests->ListFiles(false).empty());

    // A file of one storage is listed by no other, and its handle is
    // refused by the others.
    ScriptedPinDialog storagePin(kStoragePin);
    card_->SetPINDialog(&storagePin);
    const Extensions::FileStorage::FileHandle stored =
        secure->StoreFile(L"kept.bin", qelstd::QelArray<unsigned char>{1, 2, 3});
    EXPECT_EQ(Names(*secure, secure->ListFiles(false)).count(L"kept.bin"), 1u);
    EXPECT_EQ(Names(*plain, plain->ListFiles(false)).count(L"kept.bin"), 0u);
    EXPECT_TRUE(requests->ListFiles(false).empty());
    EXPECT_THROW(plain->GetFileName(stored), Exceptions::InvalidArgument);
    EXPECT_THROW(requests->GetFileName(stored), Exceptions::InvalidArgument);
    ScriptedPinDialog userPin(kPin);
    card_->SetPINDialog(&userPin);
    secure->DeleteFiles(Handles{stored});

    // Requests are made with their key pair, never imported.
    try {
        requests->StoreFile(L"request", qelstd::QelArray<unsigned char>(10, 'x'));
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Importing certificate requests is not supported");
        EXPECT_EQ(e.GetOperation(), L"Cert req import");
    }
}

TEST_F(TarnelDataPcscd, PlainFileStoredReadAndDeleted)
{
    auto* plain = card_->GetOrCreateExtension<FileStorage>();
    ASSERT_NE(plain, nullptr);
    const qelstd::QelArray<unsigned char> content{'h', 'e', 'l', 'l', 'o'};
    const size_t before = plain->ListFiles(true).size();
    Extensions::FileStorage::FileHandle stored = plain->StoreFile(L"notes.txt", content);
    EXPECT_EQ(plain->GetFileName(stored), L"notes.txt");
    EXPECT_EQ(plain->GetSize(stored), 5u);
    EXPECT_EQ(plain->GetContainerId(stored), 0x100u);
    EXPECT_EQ(plain->GetCreationTime(stored).size(), 14u);
    EXPECT_EQ(plain->ListFiles(false).size(), before + 1) << "listed without a refresh";
    EXPECT_EQ(plain->GetFileContent(stored), content);

    // The core's bound: 16 kB.
    EXPECT_THROW(plain->StoreFile(L"big", qelstd::QelArray<unsigned char>(16385, 'b')), Exceptions::CardOutOfMemory);
    EXPECT_EQ(plain->ListFiles(false).size(), before + 1) << "nothing stored";

    ScriptedPinDialog cancel(L"", L"", false);
    card_->SetPINDialog(&cancel);
    EXPECT_THROW(plain->DeleteFiles(Handles{stored}), Exceptions::UserCancelled);
    ScriptedPinDialog dialog(kPin);
    card_->SetPINDialog(&dialog);
    plain->DeleteFiles(Handles{stored});
    EXPECT_EQ(dialog.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogUserPIN}}));
    EXPECT_EQ(plain->ListFiles(false).size(), before);
    EXPECT_EQ(Names(*plain, plain->ListFiles(true)).count(L"notes.txt"), 0u);
}

TEST_F(TarnelDataPcscd, SecureFileUnderTheStoragePin)
{
    auto* secure = card_->GetOrCreateExtension<SecureFileStorage>();
    ASSERT_NE(secure, nullptr);
    const qelstd::QelArray<unsigned char> content{'s', 'e', 'c', 'r', 'e', 't'};
    ScriptedPinDialog storagePin(kStoragePin);
    card_->SetPINDialog(&storagePin);
    Extensions::FileStorage::FileHandle stored = secure->StoreFile(L"secret.bin", content);
    EXPECT_EQ(secure->GetContainerId(stored), 0x101u);
    EXPECT_EQ(secure->GetFileContent(stored), content);
    EXPECT_EQ(storagePin.shown, (std::vector<std::pair<int, int>>(2, {DialogVerify, DialogFileStoragePIN})));

    ScriptedPinDialog wrong(L"111111");
    card_->SetPINDialog(&wrong);
    try {
        secure->GetFileContent(stored);
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::FileStoragePIN);
    }
    ScriptedPinDialog userPin(kPin);
    card_->SetPINDialog(&userPin);
    secure->DeleteFiles(Handles{stored});
    EXPECT_EQ(userPin.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogUserPIN}}));
    EXPECT_EQ(Names(*secure, secure->ListFiles(false)).count(L"secret.bin"), 0u);
}

TEST_F(TarnelDataPcscd, StoragePinChangedThroughTheStorage)
{
    auto* secure = card_->GetOrCreateExtension<SecureFileStorage>();
    ASSERT_NE(secure, nullptr);
    const std::wstring changed = L"97531864";
    ScriptedPinDialog wrong(L"111111", changed);
    card_->SetPINDialog(&wrong);
    try {
        secure->ChangePIN();
        FAIL() << "changed with a wrong storage PIN";
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::FileStoragePIN);
    }
    EXPECT_EQ(wrong.shown, (std::vector<std::pair<int, int>>{{DialogChange, DialogFileStoragePIN}}));
    ScriptedPinDialog forth(kStoragePin, changed);
    card_->SetPINDialog(&forth);
    secure->ChangePIN();
    // The new one opens the storage.
    ScriptedPinDialog login(changed);
    card_->SetPINDialog(&login);
    Extensions::FileStorage::FileHandle stored = secure->StoreFile(L"after.bin", qelstd::QelArray<unsigned char>{7});
    ScriptedPinDialog back(changed, kStoragePin);
    card_->SetPINDialog(&back);
    secure->ChangePIN();
    ScriptedPinDialog userPin(kPin);
    card_->SetPINDialog(&userPin);
    secure->DeleteFiles(Handles{stored});
}

// Storage steps under the storage PIN on one thread, reads of the token's
// objects on another. A storage step holds the card core's pair while it
// logs in; an object read takes the module's lists before the pair. Both
// must keep one order: a step that asked the module for anything while it
// held the pair would wait for the lists that a read holds while the read
// waits for the pair. A round that does not end within the stall bound has
// hung, and the program ends: the locks are then held for good.
TEST_F(TarnelDataPcscd, StorageStepsUnderThePinBesideObjectReads)
{
    constexpr int kRounds = 8;
    constexpr std::chrono::seconds kStall(6);
    auto* secure = card_->GetOrCreateExtension<SecureFileStorage>();
    ASSERT_NE(secure, nullptr);
    ScriptedPinDialog storagePin(kStoragePin);
    card_->SetPINDialog(&storagePin);
    const qelstd::QelArray<unsigned char> content{'b', 'e', 's', 'i', 'd', 'e'};
    const Extensions::FileStorage::FileHandle stored = secure->StoreFile(L"beside.bin", content);
    Card reading(reader_); // a session of its own

    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        try {
            while (!stop.load()) {
                for (Object* object : reading.FindObjects(0x20u))
                    delete object;
                ++reads;
            }
        } catch (const qelstd::QelException& e) {
            ADD_FAILURE() << "object read: " << Narrow(e.GetErrorDescription());
        }
    });
    std::thread steps([&] {
        for (int i = 0; i < kRounds; ++i) {
            try {
                EXPECT_EQ(secure->GetFileContent(stored), content);
            } catch (const qelstd::QelException& e) {
                ADD_FAILURE() << "storage step: " << Narrow(e.GetErrorDescription());
            }
            std::lock_guard<std::mutex> guard(mutex);
            ++done;
            changed.notify_all();
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < kRounds) {
            const int seen = done;
            if (!changed.wait_for(lock, kStall, [&] { return done != seen; })) {
                ADD_FAILURE() << "round " << done + 1 << " did not end within " << kStall.count()
                              << " s: the storage and the object reads are deadlocked";
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
    }
    steps.join();
    stop.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0) << "the reads ran beside the steps";

    EXPECT_EQ(storagePin.shown.size(), size_t{kRounds + 1}) << "each step logged in";
    ScriptedPinDialog userPin(kPin);
    card_->SetPINDialog(&userPin);
    secure->DeleteFiles(Handles{stored});
}
