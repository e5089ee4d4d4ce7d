// A card profile for tests of the shared card behaviour and the reader-card
// pair: lists are filled by the test, getters serve them, and every
// operation counts its calls and answers a configurable result.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/Card.h"
#include "core/Wsc.h"

namespace testsupport {

using namespace Tarnel::Core;

// Works on the record lists and card info inherited from Card, so code under test sees just what
// the test put there. Operations neither add nor remove records: creating or deleting something is
// counted, but the lists stay as they were.
class FakeCard : public Card {
public:
    // The pair is passed on as given and the Wsc is moved into Card. Leaving the Wsc null also
    // changes what UpdateFreeSpace does.
    FakeCard(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc = nullptr)
        : Card(cardType, pair, std::move(wsc))
    {
        // 0x3F00 is the ISO 7816-4 identifier of the master file; the other table entries keep
        // their defaults.
        table_.masterFile = 0x3F00;
    }

    // Keyed by the text given to Count, which is not always the method name: the two Sign
    // overloads count as "SignData" and "SignHash", and the key pair override as
    // "GenerateKeyPairRsa".
    std::map<std::string, int> calls;
    // One value shared by everything that goes through Count, so setting it for Sign also changes
    // what Open and Login answer. Change it between calls to make a single step fail.
    int32_t result = 0;
    // When false, the list getters below return null as if reading had failed; the reference
    // accessors still reach the lists, so a test can go on filling them.
    bool listsReadable = true;
    // The parentheses matter: this is 32 bytes of the character '7' (0x37), where braces would
    // make a two-element vector.
    std::vector<uint8_t> cardNumber = std::vector<uint8_t>(32, '7');

    List<CardContainerRecord>& Containers() { return containers_; }
    List<CardCertificateRecord>& Certificates() { return certificates_; }
    List<CardPublicKeyRecord>& PublicKeys() { return publicKeys_; }
    List<CardPrivateKeyRecord>& PrivateKeys() { return privateKeys_; }
    List<CardFileStorageRecord>& FileStorages() { return fileStorages_; }
    CardInfo& Info() { return cardInfo_; }
    // Lets a test choose whether the file system info counts as already read, without going
    // through readCardFsInfo.
    void SetFsInfoRead(bool read) { fsInfoRead_ = read; }
    int OpenCount() const { return openCounter_; }

    // Counts before answering, so calls that report an error are included.
    int32_t Count(const char* name)
    {
        ++calls[name];
        return result;
    }

    // The comma operator counts the call and then yields the address, so the result is never null,
    // whatever listsReadable says.
    CardInfo* GetCardInfo(bool) override { return ++calls["GetCardInfo"], &cardInfo_; }
    // Returns the live list rather than a copy, so what a caller changes in it stays changed for
    // the test. The bool argument makes no difference here.
    List<CardContainerRecord>* GetContainerList(bool) override { return listsReadable ? &containers_ : nullptr; }
    List<CardHashRecord>* GetRootHashList(bool) override { return listsReadable ? &rootHashes_ : nullptr; }
    List<CardCertificateRecord>* GetCertificateList(bool) override { return listsReadable ? &certificates_ : nullptr; }
    List<CardPublicKeyRecord>* GetPublicKeyList(bool) override { return listsReadable ? &publicKeys_ : nullptr; }
    List<CardPrivateKeyRecord>* GetPrivateKeyList(bool) override { return listsReadable ? &privateKeys_ : nullptr; }
    List<CardFileStorageRecord>* GetFileStorageList(bool) override { return listsReadable ? &fileStorages_ : nullptr; }
    bool GetMetaData(uint32_t, bool) override { return true; }
    // The record keeps ownership of the certificate. A null record and a record without a
    // certificate both give null.
    CardCertificate* GetCardCertificate(CardCertificateRecord* r, bool) override
    {
        return r ? r->certificate.get() : nullptr;
    }
    CardPublicKey* GetCardPublicKey(CardPublicKeyRecord* r, bool) override { return r ? r->publicKey.get() : nullptr; }
    CardFileStorage* GetCardFileStorage(CardFileStorageRecord* r, bool) override
    {
        return r ? r->fileStorage.get() : nullptr;
    }
    // Neither the buffer nor the length is written, even when the answer is 0; a caller must not
    // expect proof bytes.
    int32_t ComputeProof(CardPublicKeyRecord*, uint8_t*, uint32_t*) override { return Count("ComputeProof"); }
    // The number is returned alongside the result even when that result is an error.
    CardNumberResult LoadCardNumber32() override { return {Count("LoadCardNumber32"), cardNumber}; }
    bool IsDefaultLabel(const std::wstring&, uint8_t, uint32_t) override { return false; }
    // Signature buffer and length are left untouched, so tests can check that a call arrived and
    // what it returned, but not signature content.
    int32_t Sign(CardPrivateKeyRecord*, const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t) override
    {
        return Count("SignData");
    }
    int32_t Sign(CardPrivateKeyRecord*, Hash*, uint8_t*, uint32_t*, uint32_t) override { return Count("SignHash"); }
    int32_t Decrypt(CardPrivateKeyRecord*, const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t) override
    {
        return Count("Decrypt");
    }
    int32_t KeySupportsOAEPDecryption(CardPrivateKeyRecord*) override { return Count("KeySupportsOAEPDecryption"); }
    // The output record pointer is not set, even on 0, so callers have to initialise it
    // themselves. The same goes for the other create operations below.
    int32_t CreateContainer(const std::wstring&, uint32_t, uint32_t, CardContainerRecord**, bool) override
    {
        return Count("CreateContainer");
    }
    int32_t UpdateContainer(CardContainerRecord* c, uint32_t flags) override
    {
        // The flags are stored whatever result says, so a configured error does not undo the
        // change. A null container is still counted.
        if (c)
            c->common.flags = flags;
        return Count("UpdateContainer");
    }
    int32_t DeleteContainer(CardContainerRecord*, bool, bool) override { return Count("DeleteContainer"); }
    using Card::GenerateKeyPair;
    // The using-declaration above keeps Card's other GenerateKeyPair overloads visible; without it
    // this override would hide them from callers holding a FakeCard.
    int32_t GenerateKeyPair(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**, CardPublicKeyRecord**,
                            const RsaPrivateKeyData*) override
    {
        return Count("GenerateKeyPairRsa");
    }
    int32_t UpdateKeyPairAttr(CardPrivateKeyRecord*, CardPublicKeyRecord*) override { return Count("UpdateKeyPairAttr"); }
    int32_t DeleteKeyPair(CardPrivateKeyRecord*, CardPublicKeyRecord*) override { return Count("DeleteKeyPair"); }
    int32_t CreateCertificateClient(const uint8_t*, uint32_t, CardPublicKeyRecord*, CardCertificateRecord**) override
    {
        return Count("CreateCertificateClient");
    }
    int32_t CreateCertificateRoot(const uint8_t*, uint32_t, CardCertificateRecord**) override
    {
        return Count("CreateCertificateRoot");
    }
    int32_t CreateCertificatePartner(const uint8_t*, uint32_t, CardCertificateRecord**) override
    {
        return Count("CreateCertificatePartner");
    }
    int32_t UpdateCertificateAttr(CardCertificateRecord*) override { return Count("UpdateCertificateAttr"); }
    int32_t DeleteCertificate(CardCertificateRecord*) override { return Count("DeleteCertificate"); }
    int32_t CreateCertificateRequest(const uint8_t*, uint32_t, CardContainerRecord*, CardFileStorageRecord**) override
    {
        return Count("CreateCertificateRequest");
    }
    int32_t DeleteCertificateRequest(CardFileStorageRecord*) override { return Count("DeleteCertificateRequest"); }
    int32_t CreateFileStorage(const std::wstring&, uint32_t, uint32_t, const uint8_t*, uint32_t,
                              CardFileStorageRecord**, bool) override
    {
        return Count("CreateFileStorage");
    }
    int32_t UpdateFileStorageAttr(CardFileStorageRecord*) override { return Count("UpdateFileStorageAttr"); }
    int32_t DeleteFileStorage(CardFileStorageRecord*) override { return Count("DeleteFileStorage"); }
    int32_t UpdateFreeSpace() override
    {
        ++calls["UpdateFreeSpace"];
        // With a Wsc the real Card code runs and its result is returned; without one the answer is
        // 0. The configured result is not used in either case.
        return GetWsc() ? Card::UpdateFreeSpace() : 0;
    }
    int32_t EraseCard(bool) override { return Count("EraseCard"); }
    int32_t Open() override
    {
        // The counter goes up even when result reports an error. After Open, Open, Close it stands
        // at 1, which OpenCount shows.
        ++openCounter_;
        return Count("Open");
    }
    void Close() override
    {
        // There is no floor, so a Close without a matching Open is not hidden from OpenCount.
        --openCounter_;
        ++calls["Close"];
    }
    int32_t Diagnostics() override { return Count("Diagnostics"); }
    // The code and its length are not looked at: whether a login succeeds depends on result alone.
    int32_t Login(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return Count("Login"); }
    int32_t Logout() override { return Count("Logout"); }
    int32_t InitAuthCode(uint32_t, const uint8_t*, uint32_t) override { return Count("InitAuthCode"); }
    int32_t UnblockAuthCode(uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t, bool) override
    {
        return Count("UnblockAuthCode");
    }
    int32_t ChangeAuthCode(uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t) override
    {
        return Count("ChangeAuthCode");
    }
    int32_t ResetAuthCode(uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t) override
    {
        return Count("ResetAuthCode");
    }
    int32_t DeactivateAuthCode(uint32_t) override { return Count("DeactivateAuthCode"); }
    const FileIdTable& GetFileIdTable() override { return table_; }
    int32_t readCardFsInfo() override
    {
        // Marked as read regardless of the result returned.
        fsInfoRead_ = true;
        return Count("readCardFsInfo");
    }

private:
    // Held as a member because GetFileIdTable returns a reference, which is valid as long as the
    // card lives.
    FileIdTable table_;
};

} // namespace testsupport
