// Key containers, certificate requests, the logon mark and the system
// certificate stores of the maker's card through the card core behind our
// own module. Reader 1 holds a Starcos 3.7 card in use (PIN 123456) with
// one key pair and its self-signed certificate in the container "Object",
// the authority's root, and the reserved containers 0x100 to 0x102.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ScriptedPinDialog.h"
#include "support/CardKeyFiles.h"
#include "TarnelPcscdFixture.h"
#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/FileStorage.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "certmgr/extensions/starcos/WindowsCertificateStore.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "core/CardRecords.h"
#include "core/CardPublicKey.h"
#include "core/ReaderCardPair.h"
#include "platform/CertStore.h"
#include "platform/Registry.h"
#include "testsupport/SoftHsm.h"

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions::Starcos;

namespace {

// The scripted dialog answers with this text, while AsUser logs in with the same digits as bytes.
// The two have to stay equal.
constexpr const wchar_t* kPin = L"123456";

// A PEM certificate request of a fresh key (openssl req).
std::string RequestPem()
{
    // Made once per program, so each call returns the same bytes and a test can compare the size
    // of a stored request with a later call. The private key is thrown away, as no test needs it.
    static const std::string pem = SoftHsm::Run(
        "openssl req -new -newkey rsa:2048 -nodes -subj /CN=Request -keyout /dev/null 2>/dev/null");
    return pem;
}

// The card's containers by identifier: their names and flags.
struct ContainerState {
    std::wstring name;
    // Bit 0x04 is the logon mark; the other bits have to be kept when it is set.
    uint32_t flags;
};

// The current user's stand-in certificate stores in a folder of the test's
// own, removed with it.
class StoreFolder {
public:
    // Has to exist before a test adds its first certificate, as the variable tells the stores
    // where to write. When the folder cannot be made the path stays empty, so tests assert on
    // Path() before they go on.
    StoreFolder()
    {
        char folder[] = "/tmp/certmgr-stores-XXXXXX";
        if (mkdtemp(folder))
            path_ = folder;
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~StoreFolder()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
        unsetenv("XDG_DATA_HOME");
    }
    // A copy would remove the folder, and unset the variable, while the first object still uses
    // both.
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The files of a store with that suffix (".cer", ".keyprov").
    std::vector<std::string> Files(const std::string& store, const std::string& suffix) const
    {
        std::vector<std::string> files;
        const std::string folder = path_ + "/qel-certstores/" + store;
        // A store nobody has written to has no folder and counts as one without files. The order
        // of the files is that of the directory iterator, which is unspecified, so callers must
        // not rely on it when there are several.
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == suffix)
                    files.push_back(entry.path().string());
        return files;
    }

private:
    std::string path_;
};

// Runs a step when it goes out of scope.
struct AtEnd {
    std::function<void()> step;
    // Runs on an early return too, such as that of a failed ASSERT. The step must not throw: a
    // destructor is noexcept by default, and an exception leaving it would end the program.
    ~AtEnd() { step(); }
};

// openssl's subject and issuer lines of a DER certificate file, then "ok"
// when openssl succeeded.
std::string SubjectAndIssuer(const std::string& file)
{
    // On success the text ends in "ok" on a line of its own, as in "subject=CN = A\nissuer=CN =
    // B\nok\n". Without it a caller could not tell a failure from odd output.
    return SoftHsm::Run("openssl x509 -inform DER -noout -subject -issuer -in '" + file + "' && echo ok");
}

// The key-provider property that the current user's "MY" keeps for the
// certificate.
std::optional<qelwin::CertKeyProvInfo> KeyProviderOf(const qelstd::QelArray<unsigned char>& der)
{
    // The store is opened anew on each call, so the answer shows what is stored now. The
    // certificate is found by its encoded bytes, not by its names. No store and no such
    // certificate both give nullopt.
    std::unique_ptr<qelwin::CertStore> my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    if (my)
        for (const qelwin::CertContext& stored : my->Enumerate())
            if (stored.Encoded() == qelwin::CertBytes(der.begin(), der.end()))
                return stored.KeyProvInfo();
    return std::nullopt;
}

class TarnelContainersPcscd : public TarnelPcscdFixture {
protected:
    void SetUp() override
    {
        // Comes first because the card is built on the fixture's reader_.
        OpenModule(1);
        card_.reset(new Card(reader_, true));
        card_->SetPINDialog(&pin_);
    }

    // Runs a step on the card core with the card open and the user logged
    // in, as the card manager's key generation does.
    template <class Step>
    void AsUser(Step step)
    {
        // The scope takes over the locked pair and is then moved into the login scope, so the
        // lock, the open card and the login last until the step has returned. The step must not
        // keep the pointer it is given.
        CardOpenScope open(TarnelBase::Of(reader_)->GetReaderCardPair());
        // Six bytes without a terminating zero, so sizeof gives the length of the PIN itself. This
        // login does not go through the scripted dialog, and so leaves pin_.shown as it was.
        const unsigned char pin[] = {'1', '2', '3', '4', '5', '6'};
        CardLoginScope login(std::move(open), CoreAuthCode::UserPIN, pin, sizeof pin);
        step(login.Pair());
    }

    // An empty container made by the core; its identifier.
    uint32_t MakeContainer(const std::wstring& name)
    {
        // An ASSERT inside the step returns from the lambda only. After a failed creation this
        // function therefore still returns, with 0 as the identifier and the failure recorded.
        uint32_t id = 0;
        AsUser([&](Tarnel::Core::ReaderCardPair* pair) {
            Tarnel::Core::CardContainerRecord* made = nullptr;
            ASSERT_EQ(pair->CreateContainer(name, 0, 0, &made, false), 0);
            // Only the number is taken out of the step; the record is reached through the pair,
            // which is released afterwards.
            id = made->GetObjectId();
        });
        return id;
    }

    // A request stored by the core in the container of that identifier.
    void MakeRequest(uint32_t container)
    {
        const std::string pem = RequestPem();
        ASSERT_FALSE(pem.empty());
        AsUser([&](Tarnel::Core::ReaderCardPair* pair) {
            Tarnel::Core::CardContainerRecord* record = nullptr;
            auto* list = pair->GetContainerList(false);
            uint32_t id = 0;
            // The identifier serves as the cursor that GetFirst sets and GetNext advances. Entries
            // with record number 0 are passed over, here and in the other walks of this kind.
            for (auto* c = list->GetFirst(&id); c; c = list->GetNext(&id))
                if (c->recordNumber != 0 && c->GetObjectId() == container)
                    record = c;
            // Looking up the container and storing the request happen in one step, under one lock,
            // so the record found is still the one in the core's list when it is used.
            ASSERT_NE(record, nullptr);
            Tarnel::Core::CardFileStorageRecord* made = nullptr;
            ASSERT_EQ(pair->CreateCertificateRequest(reinterpret_cast<const uint8_t*>(pem.data()),
                                                     static_cast<uint32_t>(pem.size()), record, &made),
                      0);
        });
    }

    // The containers as the core holds them, or as read anew from the card.
    std::map<uint32_t, ContainerState> Containers(bool fromCard = false)
    {
        // The state is copied out, so the lock ends with the return and callers can compare two
        // snapshots at leisure. Holding the pair would carry its lock into the calls under test.
        std::map<uint32_t, ContainerState> containers;
        LockedPair pair = TarnelBase::Of(reader_)->GetReaderCardPair();
        auto* list = pair->GetContainerList(fromCard);
        uint32_t id = 0;
        // Without a list the loop does not start and the map stays empty.
        for (auto* c = list ? list->GetFirst(&id) : nullptr; c; c = list->GetNext(&id))
            if (c->recordNumber != 0)
                containers[c->GetObjectId()] = ContainerState{c->GetLabel(), c->common.flags};
        return containers;
    }

    // The number of objects (certificates, keys, files and requests) in each
    // container that holds any.
    std::map<uint32_t, size_t> ObjectsByContainer()
    {
        // A container that holds nothing has no entry at all, so count() tells whether it is
        // empty. The [] operator adds a zero entry for a missing one, so count() has to be asked
        // first.
        std::map<uint32_t, size_t> held;
        LockedPair pair = TarnelBase::Of(reader_)->GetReaderCardPair();
        // The four lists have different types but the same way of walking them, hence the generic
        // lambda. A null list adds nothing.
        auto count = [&held](auto* list) {
            uint32_t id = 0;
            for (auto* record = list ? list->GetFirst(&id) : nullptr; record; record = list->GetNext(&id))
                if (record->recordNumber != 0)
                    ++held[record->GetContainerId()];
        };
        count(pair->GetCertificateList(false));
        count(pair->GetPublicKeyList(false));
        count(pair->GetPrivateKeyList(false));
        count(pair->GetFileStorageList(false));
        return held;
    }

    // The card's user certificate.
    std::unique_ptr<X509Certificate> UserCertificate()
    {
        EnumAttribute<CertificateCategory::Category> user(CKA_CERTIFICATE_CATEGORY,
                                                          CertificateCategory::Category::TokenUser);
        qelstd::QelVector<Object*> found = card_->FindObjects(qelstd::QelVector<const AttributeBase*>{&user});
        // Takes ownership of what was found before the number is checked, so the early return
        // frees the objects as well.
        std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
        // Insists on exactly one: with a second user certificate on the card it gives null rather
        // than either of them. A test that adds one has to search for itself.
        if (owned.size() != 1)
            return nullptr;
        return std::unique_ptr<X509Certificate>(dynamic_cast<X509Certificate*>(owned[0].release()));
    }

    // The card is given the address of this dialog. Members are destroyed in reverse order, so the
    // dialog has to stay declared before the card to outlive it.
    ScriptedPinDialog pin_{kPin};
    std::unique_ptr<Card> card_;
};

} // namespace

TEST_F(TarnelContainersPcscd, CleanUpKeepsReservedAndNonEmptyContainers)
{
    auto* utils = card_->GetOrCreateExtension<ContainerUtils>();
    ASSERT_NE(utils, nullptr);
    // Taken before the test adds anything. It serves twice: none of these may be missing after the
    // clean-up, and their number has to be reached again at the end.
    const std::map<uint32_t, ContainerState> before = Containers();
    ASSERT_TRUE(before.count(0x100) && before.count(0x101) && before.count(0x102)) << "the image's reserved ones";
    const uint32_t first = MakeContainer(L"Empty one");
    const uint32_t second = MakeContainer(L"Empty two");
    const uint32_t withRequest = MakeContainer(L"With a request");
    MakeRequest(withRequest);
    // The reserved ones of the data files hold nothing: only their number
    // keeps them. The key pair's container and the root's hold objects.
    std::map<uint32_t, size_t> held = ObjectsByContainer();
    EXPECT_EQ(held.count(0x101) + held.count(0x102), 0u);
    EXPECT_EQ(held.count(first) + held.count(second), 0u);
    // Should the request have gone elsewhere, [] adds a zero here and the comparison fails as it
    // should.
    EXPECT_EQ(held[withRequest], 1u);
    EXPECT_GT(held[0x100], 0u) << "the built-in root";
    std::unique_ptr<X509Certificate> certificate = UserCertificate();
    ASSERT_NE(certificate, nullptr);
    // The container is found through its certificate, not by a fixed number.
    const uint32_t keyPair = utils->GetId(utils->GetContainerForObject(*certificate));
    // One certificate, one public key and one private key make three.
    EXPECT_GE(held[keyPair], 3u) << "the key pair and its certificate";

    // Of the three containers made above, two are empty and one holds a request, so 2 is the
    // number deleted. Counting a reserved one would give more.
    EXPECT_EQ(utils->DeleteContainers(), 2u);
    std::map<uint32_t, ContainerState> after = Containers();
    EXPECT_EQ(after.count(first) + after.count(second), 0u);
    EXPECT_EQ(after.count(withRequest), 1u) << "a container that holds a request stays";
    EXPECT_EQ(after.count(keyPair), 1u) << "the key pair's container stays";
    EXPECT_EQ(after.count(0x101) + after.count(0x102), 2u) << "empty, yet reserved";
    for (const auto& kept : before)
        EXPECT_EQ(after.count(kept.first), 1u) << std::hex << kept.first;

    // Deleted on purpose, the container goes with its request (user PIN).
    auto* requests = card_->GetExtension<Extensions::CertReqStorage>();
    ASSERT_NE(requests, nullptr);
    const auto listed = requests->List(false);
    ASSERT_EQ(listed.size(), 1u);
    const auto container = utils->GetContainerForFile(listed[0]);
    EXPECT_EQ(utils->GetName(container), L"With a request");
    utils->DeleteContainer(container);
    // The list covers everything since SetUp. One entry means that only the deletion on purpose
    // asked for the PIN, and that the clean-up before it showed no dialog.
    EXPECT_EQ(pin_.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogUserPIN}}));
    EXPECT_TRUE(requests->List(false).empty());
    // The container went together with its request, so nothing is left for the clean-up to find.
    EXPECT_EQ(utils->DeleteContainers(), 0u);
    EXPECT_EQ(Containers().size(), before.size());
}

TEST_F(TarnelContainersPcscd, RequestsThroughTheAdapterAndTheirGroups)
{
    auto* requests = card_->GetExtension<Extensions::CertReqStorage>();
    ASSERT_NE(requests, nullptr);
    // The refusal comes before the test stores anything, so the two requests counted below are
    // those of the core alone.
    try {
        requests->Create(L"imported", qelstd::QelArray<unsigned char>(4, 'r'));
        FAIL();
    } catch (const Exceptions::NotImplemented& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Importing certificate requests is not supported");
    }
    auto* utils = card_->GetOrCreateExtension<ContainerUtils>();
    std::unique_ptr<X509Certificate> certificate = UserCertificate();
    ASSERT_NE(certificate, nullptr);
    const uint32_t keyContainer = utils->GetId(utils->GetContainerForObject(*certificate));
    // One request goes into a container without a key, the other into that of the key pair. The
    // rest of the test tells the two apart by these identifiers.
    const uint32_t keyless = MakeContainer(L"Pending key");
    MakeRequest(keyless);
    MakeRequest(keyContainer);

    const auto listed = requests->List(false);
    ASSERT_EQ(listed.size(), 2u);
    std::set<uint32_t> owners;
    for (const auto& request : listed) {
        owners.insert(requests->GetContainerId(request));
        EXPECT_EQ(requests->Read(request).size(), RequestPem().size());
        std::unique_ptr<PublicKey> key(requests->GetPublicKey(request));
        // Compares two truths: a key has to be returned for the request in the key pair's
        // container, and null for the keyless one. Either mistake fails the check.
        EXPECT_EQ(key != nullptr, requests->GetContainerId(request) == keyContainer)
            << "the key of the request's key pair, where the card has one";
    }
    // The set shows that the two requests have different owners. Two requests reported for the
    // same container would leave one element.
    EXPECT_EQ(owners, (std::set<uint32_t>{keyless, keyContainer}));
    // Requests are files of their own kind: neither data-file storage
    // lists them.
    auto* plain = card_->GetOrCreateExtension<FileStorage>();
    auto* secure = card_->GetOrCreateExtension<SecureFileStorage>();
    ASSERT_TRUE(plain && secure);
    // The list needs one element type, so both storages are cast to their common base and then
    // checked by the same loop.
    for (Extensions::FileStorage* files : {static_cast<Extensions::FileStorage*>(plain),
                                           static_cast<Extensions::FileStorage*>(secure)}) {
        for (const auto& file : files->ListFiles(false))
            for (const auto& request : listed)
                EXPECT_NE(file.record, request.record) << "a request listed as a data file";
    }

    // One group per container: the key pair with its certificate, public
    // key and request; the keyless request alone.
    qelstd::QelVector<KeyCertGroup*> groups = card_->GetKeyCertGroups();
    std::vector<std::unique_ptr<KeyCertGroup>> owned(groups.begin(), groups.end());
    ASSERT_EQ(owned.size(), 2u);
    // The order of the groups is not assumed: the one without objects is taken as the keyless one,
    // whichever place it has. If both or neither had objects, the size checks below would fail.
    const KeyCertGroup& pair = owned[0]->objects.empty() ? *owned[1] : *owned[0];
    const KeyCertGroup& alone = owned[0]->objects.empty() ? *owned[0] : *owned[1];
    // The order inside the group does count: the certificate first, then the public key. The
    // request is kept in a list of its own and is not one of the two objects.
    ASSERT_EQ(pair.objects.size(), 2u);
    EXPECT_NE(dynamic_cast<X509Certificate*>(pair.objects[0]), nullptr);
    EXPECT_NE(dynamic_cast<PublicKey*>(pair.objects[1]), nullptr);
    ASSERT_EQ(pair.requests.size(), 1u);
    EXPECT_EQ(requests->GetContainerId(pair.requests[0]), keyContainer);
    EXPECT_TRUE(alone.objects.empty());
    ASSERT_EQ(alone.requests.size(), 1u);
    EXPECT_EQ(requests->GetContainerId(alone.requests[0]), keyless);

    requests->Delete(requests->List(false));
    EXPECT_TRUE(requests->List(false).empty());
    // Both requests are gone, but the other container still holds the key pair and its
    // certificate, so just one is deleted. This also leaves the card without the container made
    // here.
    EXPECT_EQ(utils->DeleteContainers(), 1u) << "the keyless container, now empty";
}

TEST_F(TarnelContainersPcscd, ContainersOfObjectsAndFiles)
{
    auto* utils = card_->GetOrCreateExtension<ContainerUtils>();
    ASSERT_NE(utils, nullptr);
    std::unique_ptr<X509Certificate> certificate = UserCertificate();
    ASSERT_NE(certificate, nullptr);
    const auto ofCertificate = utils->GetContainerForObject(*certificate);
    EXPECT_EQ(utils->GetName(ofCertificate), L"Object");
    // 1577836800 is 1 January 2020, 00:00 UTC.
    EXPECT_GT(utils->GetCreationTime(ofCertificate), 1577836800) << "after 2020";

    qelstd::QelVector<Object*> keys = card_->FindObjects(0x4u);
    std::vector<std::unique_ptr<Object>> owned(keys.begin(), keys.end());
    ASSERT_EQ(owned.size(), 1u);
    // The key and its certificate are separate objects, yet both have to lead to the same
    // container.
    EXPECT_EQ(utils->GetId(utils->GetContainerForObject(*owned[0])), utils->GetId(ofCertificate));

    auto* files = card_->GetOrCreateExtension<FileStorage>();
    ASSERT_NE(files, nullptr);
    // The container is reached in two ways, through the container of the file and through the
    // storage itself, and both have to name the same one.
    for (const auto& file : files->ListFiles(false))
        EXPECT_EQ(utils->GetId(utils->GetContainerForFile(file)), files->GetContainerId(file));
    const auto stored = files->StoreFile(L"placed", qelstd::QelArray<unsigned char>{1});
    EXPECT_EQ(utils->GetId(utils->GetContainerForFile(stored)), 0x100u) << "plain files' reserved container";
    // Takes the file away again, so the card keeps nothing of this test.
    files->DeleteFiles(qelstd::QelVector<Extensions::FileStorage::FileHandle>{stored});

    // Other objects are not placed in containers.
    qelstd::QelVector<Object*> data = card_->FindObjects(0x1u);
    std::vector<std::unique_ptr<Object>> ownedData(data.begin(), data.end());
    // Without at least one such object the next line would index an empty list.
    ASSERT_FALSE(ownedData.empty());
    EXPECT_THROW(utils->GetContainerForObject(*ownedData[0]), Exceptions::NotImplemented);
}

TEST(ContainerCreationTime, DigitsAreLocalWallClockTime)
{
    const char* saved = getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "Europe/Prague", 1);
    // Makes the C library take up the new zone before the first conversion, and again after the
    // old value is restored at the end.
    tzset();
    // 31 Dec 2020 23:59:59 CET is 22:59:59 UTC; 1 Jul 2020 12:00 CEST is 10:00 UTC.
    EXPECT_EQ(ContainerUtils::LocalTimeOf("31122020235959"), 1609455599);
    EXPECT_EQ(ContainerUtils::LocalTimeOf("01072020120000"), 1593597600);
    // The first text has the full 14 characters but a letter among them, the second only digits
    // but too few, so length and content are each tested alone.
    EXPECT_THROW(ContainerUtils::LocalTimeOf("3112202023595x"), Exceptions::InternalError);
    EXPECT_THROW(ContainerUtils::LocalTimeOf("311220"), Exceptions::InternalError);
    // A variable that was not set is unset again, not left empty. The checks above are EXPECTs,
    // which go on after a failure, so this restoring is still reached.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TarnelContainersPcscd, WinlogonMarkOnExactlyOneContainer)
{
    auto* setter = card_->GetOrCreateExtension<WinlogonCertSetter>();
    ASSERT_NE(setter, nullptr);
    std::unique_ptr<X509Certificate> certificate = UserCertificate();
    ASSERT_NE(certificate, nullptr);
    // Another container carries the mark first.
    const uint32_t other = MakeContainer(L"Marked before");
    AsUser([&](Tarnel::Core::ReaderCardPair* pair) {
        auto* list = pair->GetContainerList(false);
        uint32_t id = 0;
        for (auto* c = list->GetFirst(&id); c; c = list->GetNext(&id)) {
            if (c->recordNumber != 0 && c->GetObjectId() == other) {
                // The mark is added to the flags the container already has, so the others are
                // kept. The ASSERT leaves the lambda only, which is why the mark is read back from
                // the card right after.
                ASSERT_EQ(pair->UpdateContainer(c, c->common.flags | 0x04), 0);
            }
        }
    });
    EXPECT_EQ(Containers(true).at(other).flags & 0x04, 0x04u) << "marked on the card";
    // The second round starts with the mark already in place. Setting it again has to change
    // nothing: still one mark, and on the same container.
    for (int round = 0; round < 2; ++round) {
        setter->SetCertForWinLogon(certificate.get());
        // The mark as the card holds it, not as the core remembers it.
        const std::map<uint32_t, ContainerState> onCard = Containers(true);
        size_t marked = 0;
        for (const auto& container : onCard)
            marked += (container.second.flags & 0x04) ? 1 : 0;
        // Exactly one mark, not on the other container and reported for the certificate: taken
        // together these place it on the certificate's own container.
        EXPECT_EQ(marked, 1u) << "round " << round;
        EXPECT_EQ(onCard.at(other).flags & 0x04, 0u) << "round " << round;
        EXPECT_TRUE(setter->IsCertForWinLogon(certificate.get())) << "round " << round;
    }
    // The container made here is empty again and deletable; having carried the mark once does not
    // keep it.
    EXPECT_EQ(card_->GetOrCreateExtension<ContainerUtils>()->DeleteContainers(), 1u);
}

TEST_F(TarnelContainersPcscd, CertificatesIntoTheSystemStores)
{
    // Declared first, so it is destroyed last, after the certificates below.
    StoreFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    auto* stores = card_->GetOrCreateExtension<WindowsCertificateStore>();
    ASSERT_NE(stores, nullptr);
    std::unique_ptr<X509Certificate> certificate = UserCertificate();
    ASSERT_NE(certificate, nullptr);
    qelstd::QelVector<Object*> authorities = card_->GetCACertificates();
    std::vector<std::unique_ptr<Object>> owned(authorities.begin(), authorities.end());
    ASSERT_EQ(owned.size(), 1u);
    auto* root = dynamic_cast<X509Certificate*>(owned[0].get());
    ASSERT_NE(root, nullptr);

    // The certificate ends in "MY". The root is added twice with different destinations, to "Root"
    // as an authority and to "AddressBook" as another person's certificate.
    stores->AddCertificate(certificate.get(), WindowsCertificateStore::Personal);
    stores->AddCertificate(certificate.get(), WindowsCertificateStore::Personal); // replaced, not doubled
    stores->AddCertificate(root, WindowsCertificateStore::Authority);
    stores->AddCertificate(root, WindowsCertificateStore::OtherPeople);

    // An intermediate: issued by another key (made here, never on a card).
    const std::string f = folder.Path();
    // The request for the intermediate is piped straight into the signing command, so no request
    // file is written. The names of issuer and subject differ, which makes it plainly no root.
    SoftHsm::Run("cd '" + f + "' && openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Issuer -keyout ca.key "
                 "-out ca.pem -days 2 2>/dev/null && openssl req -new -newkey rsa:2048 -nodes -subj /CN=Intermediate "
                 "-keyout i.key 2>/dev/null | openssl x509 -req -CA ca.pem -CAkey ca.key -set_serial 7 -days 2 "
                 "-outform DER -out i.der 2>/dev/null");
    std::ifstream intermediateFile(f + "/i.der", std::ios::binary);
    const std::string intermediateDer((std::istreambuf_iterator<char>(intermediateFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(intermediateDer.empty());
    X509Certificate intermediate;
    // Only the value is set: where an authority's certificate goes is settled here by the
    // destination and by the certificate itself.
    intermediate.Value.SetValue(qelstd::QelArray<unsigned char>(intermediateDer.begin(), intermediateDer.end()));
    stores->AddCertificate(&intermediate, WindowsCertificateStore::Authority);

    // A copy of the root with one bit of its signature flipped: its issuer
    // is its subject, but it is no root.
    X509Certificate forged;
    qelstd::QelArray<unsigned char> der = root->Value.GetValue();
    // The signature is the last part of a certificate, so its last byte can change while the
    // structure still parses and the names stay the same. Only a check of the signature itself can
    // tell this copy from the root.
    der[der.size() - 1] ^= 0x01;
    forged.Value.SetValue(der);
    stores->AddCertificate(&forged, WindowsCertificateStore::Authority);

    auto listed = [&folder](const std::string& store, const std::string& suffix) {
        return folder.Files(store, suffix);
    };
    auto subjectAndIssuer = SubjectAndIssuer;
    const auto my = listed("MY", ".cer");
    ASSERT_EQ(my.size(), 1u);
    const std::string personal = subjectAndIssuer(my[0]);
    EXPECT_NE(personal.find("\nok"), std::string::npos) << personal;
    ASSERT_EQ(listed("MY", ".keyprov").size(), 1u) << "the signing key's provider record";
    std::ifstream keyProvider(listed("MY", ".keyprov")[0]);
    const std::string record((std::istreambuf_iterator<char>(keyProvider)), std::istreambuf_iterator<char>());
    // The record names the container by its label on the card, the same one ContainerUtils gives
    // for this certificate.
    EXPECT_NE(record.find("\"container\": \"Object\""), std::string::npos) << "the key's container: " << record;
    EXPECT_NE(record.find("TarnelCSP"), std::string::npos) << record;
    const std::optional<qelwin::CertKeyProvInfo> exchange = KeyProviderOf(certificate->Value.GetValue());
    ASSERT_TRUE(exchange.has_value());
    EXPECT_EQ(exchange->keySpec, qelwin::AT_KEYEXCHANGE) << "the image's key has no signing flag";
    EXPECT_EQ(exchange->providerType, 1u);
    EXPECT_EQ(exchange->flags, 1u);

    const auto roots = listed("Root", ".cer");
    // One file means that neither the intermediate nor the forged copy was taken for a root.
    ASSERT_EQ(roots.size(), 1u);
    const std::string rootText = subjectAndIssuer(roots[0]);
    const size_t subject = rootText.find("subject=");
    const size_t issuer = rootText.find("issuer=");
    ASSERT_TRUE(subject != std::string::npos && issuer != std::string::npos) << rootText;
    // The offsets 8 and 7 skip "subject=" and "issuer=", and the line end closes each name. From
    // "subject=CN = A" this leaves "CN = A", to be compared with the issuer's.
    EXPECT_EQ(rootText.substr(subject + 8, rootText.find('\n', subject) - subject - 8),
              rootText.substr(issuer + 7, rootText.find('\n', issuer) - issuer - 7));
    const auto caFiles = listed("CA", ".cer");
    ASSERT_EQ(caFiles.size(), 2u) << "the intermediate and the forged root";
    std::string caTexts;
    for (const auto& file : caFiles)
        caTexts += subjectAndIssuer(file);
    // The two files come in no fixed order, so their texts are joined and each expected text is
    // searched for in the whole.
    EXPECT_NE(caTexts.find("subject=CN = Intermediate\nissuer=CN = Issuer\nok"), std::string::npos) << caTexts;
    EXPECT_NE(caTexts.find("subject=CN = Cardsim Root\nissuer=CN = Cardsim Root\nok"), std::string::npos) << caTexts;
    const auto addressBook = listed("AddressBook", ".cer");
    ASSERT_EQ(addressBook.size(), 1u);
    EXPECT_EQ(subjectAndIssuer(addressBook[0]), "subject=CN = Cardsim Root\nissuer=CN = Cardsim Root\nok\n");

    // The card's entry in the smart-card database names the provider: its
    // key storage provider (type 0) before its cryptographic provider
    // (type 1); without either, ours.
    const char* cardKey = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Qel Starcos 3 eSign";
    // The rows give the key storage provider alone, the cryptographic provider alone, and both.
    // The third row is the one that shows which of them wins.
    const struct {
        const char* keyStorage;
        const char* crypto;
        const char* provider;
        qelwin::DWORD type;
    } providers[] = {
        {"Test Key Storage", nullptr, "Test Key Storage", 0},
        {nullptr, "Test Crypto Provider", "Test Crypto Provider", 1},
        {"Test Key Storage", "Test Crypto Provider", "Test Key Storage", 0},
    };
    for (const auto& c : providers) {
        qelwin::HKEY key = nullptr;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, cardKey, 0, nullptr,
                                          qelwin::REG_OPTION_NON_VOLATILE, qelwin::KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr),
                  0);
        for (const auto& value : {std::make_pair("Smart Card Key Storage Provider", c.keyStorage),
                                  std::make_pair("Crypto Provider", c.crypto)}) {
            // A null pointer leaves the value out of the key altogether, which differs from an
            // empty text.
            if (value.second) {
                ASSERT_EQ(qelwin::RegSetValueExA(key, value.first, 0, qelwin::REG_SZ,
                                                 reinterpret_cast<const qelwin::BYTE*>(value.second),
                                                 static_cast<qelwin::DWORD>(std::strlen(value.second) + 1)),
                          0);
            }
        }
        qelwin::RegCloseKey(key);
        // Adding the same certificate again replaces its entry, so there is still one provider
        // record and index 0 below is the new one.
        stores->AddCertificate(certificate.get(), WindowsCertificateStore::Personal);
        std::ifstream named(listed("MY", ".keyprov")[0]);
        const std::string namedRecord((std::istreambuf_iterator<char>(named)), std::istreambuf_iterator<char>());
        // The entry is deleted before the checks that can leave the test, so it neither reaches
        // the next row nor remains after a failure there.
        qelwin::RegDeleteKeyA(qelwin::HKEY_LOCAL_MACHINE, cardKey);
        const std::optional<qelwin::CertKeyProvInfo> info = KeyProviderOf(certificate->Value.GetValue());
        ASSERT_TRUE(info.has_value()) << namedRecord;
        // The result is checked twice, in the text of the file and through the store's own reading
        // of it, so the written form and the way back are both covered.
        EXPECT_NE(namedRecord.find("\"provider\": \"" + std::string(c.provider) + "\""), std::string::npos)
            << namedRecord;
        EXPECT_NE(namedRecord.find("\"providerType\": " + std::to_string(c.type)), std::string::npos) << namedRecord;
        EXPECT_EQ(info->providerName, Wide(c.provider)) << namedRecord;
        EXPECT_EQ(info->providerType, c.type) << namedRecord;
        EXPECT_EQ(info->containerName, L"Object") << namedRecord;
        EXPECT_EQ(info->keySpec, qelwin::AT_KEYEXCHANGE) << namedRecord;
    }

    // The card's root has no private key on the card: into "MY" without a
    // key-provider record.
    stores->AddCertificate(root, WindowsCertificateStore::Personal);
    // The second file is the root, added just now; the user certificate has only been replaced all
    // along.
    EXPECT_EQ(listed("MY", ".cer").size(), 2u);
    EXPECT_EQ(listed("MY", ".keyprov").size(), 1u) << "a record only for the certificate with its key";

    // One argument is wrong in each call, first the destination, then the certificate.
    EXPECT_THROW(stores->AddCertificate(certificate.get(), 3), Exceptions::InvalidArgument);
    EXPECT_THROW(stores->AddCertificate(nullptr, 0), Exceptions::InvalidArgument);
}

// A key the card core makes for signing (its private-key record flagged
// 0x10) is linked as AT_SIGNATURE, the image's key, which has no such flag,
// as AT_KEYEXCHANGE.
TEST_F(TarnelContainersPcscd, KeyProviderRecordsNameTheKeysUse)
{
    StoreFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string f = folder.Path();
    // Makes the issuer that signs the certificate of the card's key further down. The "ok" stands
    // for success, since the command itself prints nothing that is kept.
    ASSERT_NE(SoftHsm::Run("cd '" + f + "' && openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Issuer -keyout "
                           "ca.key -out ca.pem -days 2 2>/dev/null && echo ok"),
              "");
    uint32_t signingContainer = 0;
    AsUser([&](Tarnel::Core::ReaderCardPair* pair) {
        Tarnel::Core::CardContainerRecord* container = nullptr;
        ASSERT_EQ(pair->CreateContainer(L"Signing", 0, 0, &container, false), 0);
        // Noted as soon as the container exists, so that it can be removed even if a later step in
        // this lambda fails.
        signingContainer = container->GetObjectId();
        Tarnel::Core::CardPrivateKeyRecord* privateKey = nullptr;
        Tarnel::Core::CardPublicKeyRecord* publicKey = nullptr;
        // Bit 0x10 is the signing flag this test is about; it leads to AT_SIGNATURE below.
        ASSERT_EQ(pair->GenerateKeyPair(container, 0x20 | 0x10, &privateKey, &publicKey, nullptr), 0);
        ASSERT_TRUE(TestSupport::WritePublicPem(pair->GetCardPublicKey(publicKey, false), f + "/signing.pub"));
        // The private key stays on the card, so openssl cannot sign a request with it. Instead the
        // card's public key is forced into a certificate that the issuer made above signs.
        ASSERT_EQ(SoftHsm::Run("cd '" + f + "' && openssl x509 -new -subj /CN=Signing -force_pubkey signing.pub "
                               "-CA ca.pem -CAkey ca.key -set_serial 9 -days 2 -outform DER -out signing.der "
                               "2>/dev/null && echo ok"),
                  "ok\n");
        std::ifstream file(f + "/signing.der", std::ios::binary);
        const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Tarnel::Core::CardCertificateRecord* certificate = nullptr;
        // Storing it along with the public key ties the certificate to the key pair made above,
        // which is how its container is found later.
        ASSERT_EQ(pair->CreateCertificateClient(reinterpret_cast<const uint8_t*>(der.data()),
                                                static_cast<uint32_t>(der.size()), publicKey, &certificate),
                  0);
    });
    // The signing key's container goes with all it holds, however the test
    // ends.
    AtEnd remove{[this, signingContainer] {
        AsUser([signingContainer](Tarnel::Core::ReaderCardPair* pair) {
            auto* list = pair->GetContainerList(false);
            uint32_t id = 0;
            for (auto* c = list->GetFirst(&id); c; c = list->GetNext(&id)) {
                if (c->recordNumber != 0 && c->GetObjectId() == signingContainer) {
                    EXPECT_EQ(pair->DeleteContainer(c, true, false), 0);
                    // Leaves the walk at once: the list has just lost the entry the loop stands
                    // on, so it must not be advanced.
                    return;
                }
            }
        });
    }};
    // A failed ASSERT inside the lambda has left only the lambda. The test ends here instead,
    // after the removal is in place, so a container made halfway is still deleted.
    ASSERT_FALSE(HasFatalFailure());

    auto* stores = card_->GetOrCreateExtension<WindowsCertificateStore>();
    ASSERT_NE(stores, nullptr);
    EnumAttribute<CertificateCategory::Category> user(CKA_CERTIFICATE_CATEGORY,
                                                      CertificateCategory::Category::TokenUser);
    // Searches for itself because UserCertificate gives null when there are two, as there are now.
    qelstd::QelVector<Object*> found = card_->FindObjects(qelstd::QelVector<const AttributeBase*>{&user});
    std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
    ASSERT_EQ(owned.size(), 2u) << "the image's certificate and the signing key's";
    // Keyed by the names in the certificate, so the order in which the card lists the two does not
    // matter.
    std::map<std::string, std::pair<std::wstring, qelwin::DWORD>> linked;
    for (const auto& object : owned) {
        auto* certificate = dynamic_cast<X509Certificate*>(object.get());
        ASSERT_NE(certificate, nullptr);
        stores->AddCertificate(certificate, WindowsCertificateStore::Personal);
        const std::optional<qelwin::CertKeyProvInfo> info = KeyProviderOf(certificate->Value.GetValue());
        ASSERT_TRUE(info.has_value());
        const auto& der = certificate->Value.GetValue();
        const std::string path = f + "/added.der";
        // The stream is a temporary and is closed at the end of this statement. The file is
        // therefore complete when openssl reads it two lines on, and is overwritten in the next
        // round.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                                    static_cast<std::streamsize>(der.size()));
        linked[SubjectAndIssuer(path)] = {info->containerName, info->keySpec};
    }
    const std::map<std::string, std::pair<std::wstring, qelwin::DWORD>> expected = {
        {"subject=CN = Cardsim User\nissuer=CN = Cardsim User\nok\n", {L"Object", qelwin::AT_KEYEXCHANGE}},
        {"subject=CN = Signing\nissuer=CN = Issuer\nok\n", {L"Signing", qelwin::AT_SIGNATURE}},
    };
    // Comparing whole maps also fails on an entry too many or missing, and shows both links at
    // once if the two uses were swapped.
    EXPECT_EQ(linked, expected);
}
