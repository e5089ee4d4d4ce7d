/*
 * Makes, finds and removes RSA keys on a PKCS#11 token and wraps the PIN prompt for the
 * minidriver. Nothing here opens a session or logs in; the functions that touch token objects work
 * on the caller's session. Generation and removal depend on the same two marks: a key is found by
 * its CKA_ID, or by its label when it has none, so a new pair is kept only if its label reads back
 * unchanged.
 */
#include "CardKeyPair.h"

#include "CardPinAsk.h"

#include <openssl/sha.h>

#include "platform/TextConv.h"

namespace qelwin {

std::wstring TokenSlotReader(const LibraryPtr& library, CK_SLOT_ID slot)
{
    CK_SLOT_INFO info = {};
    if ((*library)->C_GetSlotInfo(slot, &info) != CKR_OK)
        return std::wstring();
    std::string text(reinterpret_cast<const char*>(info.slotDescription), sizeof info.slotDescription);
    // The description is a fixed field padded with blanks and without a terminator. For an
    // all-blank one the search gives npos, and npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return Utf8ToWideLossy(text);
}

namespace {

// The SHA-1 of the modulus as the CKA_ID of both halves of a pair the token
// gave none; still none when the token keeps it on only one of them.
Pkcs11Bytes IdentifyPair(const LibraryPtr& library, const Session& session, const Pkcs11Bytes& modulus,
                         CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey)
{
    Pkcs11Bytes id(SHA_DIGEST_LENGTH);
    SHA1(modulus.data(), modulus.size(), id.data());
    CK_ATTRIBUTE identified = {CKA_ID, id.data(), id.size()};
    // The private half goes first: if the token refuses here, neither half has been changed.
    if ((*library)->C_SetAttributeValue(session.Handle(), privateKey, &identified, 1) != CKR_OK)
        return Pkcs11Bytes();
    if ((*library)->C_SetAttributeValue(session.Handle(), publicKey, &identified, 1) == CKR_OK)
        return id;
    // The public half refused the id, so the private one is set back to an empty id; otherwise the
    // halves would carry different ids.
    CK_ATTRIBUTE none = {CKA_ID, nullptr, 0};
    (*library)->C_SetAttributeValue(session.Handle(), privateKey, &none, 1);
    return Pkcs11Bytes();
}

} // namespace

TokenKeyPair GenerateTokenKeyPair(const LibraryPtr& library, const Session& session, const std::string& label,
                                  CK_ULONG bits, bool exchange)
{
    // The templates hold pointers to these locals, not copies, so they must stay alive until
    // C_GenerateKeyPair returns.
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL usage = exchange ? CK_TRUE : CK_FALSE;
    // Most significant byte first: 1 * 65536 + 0 * 256 + 1 = 65537.
    CK_BYTE exponent[] = {0x01, 0x00, 0x01};
    auto* text = const_cast<char*>(label.data());
    CK_ATTRIBUTE publicTemplate[] = {
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_MODULUS_BITS, &bits, sizeof bits},
        {CKA_PUBLIC_EXPONENT, exponent, sizeof exponent},
        {CKA_LABEL, text, label.size()},
        {CKA_ENCRYPT, &usage, sizeof usage},
        {CKA_VERIFY, &yes, sizeof yes},
    };
    CK_ATTRIBUTE privateTemplate[] = {
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_PRIVATE, &yes, sizeof yes},
        {CKA_SENSITIVE, &yes, sizeof yes},
        {CKA_LABEL, text, label.size()},
        {CKA_DECRYPT, &usage, sizeof usage},
        {CKA_SIGN, &yes, sizeof yes},
    };
    CK_MECHANISM mechanism = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
    TokenKeyPair pair;
    pair.rv = (*library)->C_GenerateKeyPair(session.Handle(), &mechanism, publicTemplate,
                                            sizeof publicTemplate / sizeof publicTemplate[0], privateTemplate,
                                            sizeof privateTemplate / sizeof privateTemplate[0], &publicKey,
                                            &privateKey);
    if (pair.rv != CKR_OK)
        return pair;
    // Read back from the token, since it may assign an id itself or alter the label it was given.
    const std::optional<Pkcs11Bytes> id = session.Attribute(publicKey, CKA_ID);
    const std::optional<Pkcs11Bytes> modulus = session.Attribute(publicKey, CKA_MODULUS);
    const std::optional<Pkcs11Bytes> publicExponent = session.Attribute(publicKey, CKA_PUBLIC_EXPONENT);
    const std::optional<Pkcs11Bytes> named = session.Attribute(publicKey, CKA_LABEL);
    const bool labelled = named && std::string(named->begin(), named->end()) == label;
    if (modulus && publicExponent && !modulus->empty() && !publicExponent->empty() && labelled) {
        pair.modulus = *modulus;
        pair.exponent = *publicExponent;
        pair.id = id.value_or(Pkcs11Bytes());
        // The id may still be empty afterwards. That is no failure: the pair is returned with
        // CKR_OK and its label remains the way to find it.
        if (pair.id.empty())
            pair.id = IdentifyPair(library, session, *modulus, publicKey, privateKey);
        return pair;
    } else {
        // A label the token did not keep (one too long for the card) would
        // leave a key that no provider finds by its name.
        pair.rv = labelled ? CKR_GENERAL_ERROR : CKR_TEMPLATE_INCONSISTENT;
    }
    // A pair the providers could not name or show is no key of theirs.
    (*library)->C_DestroyObject(session.Handle(), privateKey);
    (*library)->C_DestroyObject(session.Handle(), publicKey);
    pair.id.clear();
    pair.modulus.clear();
    pair.exponent.clear();
    return pair;
}

std::vector<CK_OBJECT_HANDLE> FindTokenObjects(const LibraryPtr& library, const Session& session,
                                               std::vector<CK_ATTRIBUTE> pattern)
{
    std::vector<CK_OBJECT_HANDLE> objects;
    // A search that cannot start gives the same empty list as one without matches.
    if ((*library)->C_FindObjectsInit(session.Handle(), pattern.data(), pattern.size()) != CKR_OK)
        return objects;
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG count = 0;
    // A count above 32 would make the insert read past the batch, so it ends the loop like an
    // error or an empty batch, keeping what was found so far. The search must still be closed
    // afterwards, because a session allows only one active search at a time.
    while (objects.size() < kMaxObjects && (*library)->C_FindObjects(session.Handle(), batch, 32, &count) == CKR_OK &&
           count > 0 && count <= 32)
        objects.insert(objects.end(), batch, batch + count);
    (*library)->C_FindObjectsFinal(session.Handle());
    return objects;
}

std::vector<CK_OBJECT_HANDLE> LabelledObjects(const LibraryPtr& library, const Session& session,
                                              CK_OBJECT_CLASS objectClass, const std::string& label,
                                              const Pkcs11Bytes* id)
{
    // The pattern points into the parameters, which is enough because the search has ended before
    // this returns. The const_casts only satisfy the attribute type; a search does not write to
    // its pattern.
    return FindTokenObjects(
        library, session,
        {{CKA_CLASS, &objectClass, sizeof objectClass},
         id != nullptr && !id->empty() ? CK_ATTRIBUTE{CKA_ID, const_cast<uint8_t*>(id->data()), id->size()}
                                       : CK_ATTRIBUTE{CKA_LABEL, const_cast<char*>(label.data()), label.size()}});
}

CK_RV DestroyTokenKey(const LibraryPtr& library, const Session& session, const std::string& label,
                      const Pkcs11Bytes& id)
{
    CK_RV rv = CKR_OK;
    // Each class is searched to the end before its objects are destroyed, so no search is open
    // while the token changes.
    for (CK_OBJECT_CLASS objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE})
        for (CK_OBJECT_HANDLE object : LabelledObjects(library, session, objectClass, label, &id)) {
            // A failure does not stop the loop. If the second of three objects fails, the third is
            // still tried and the second's code is returned; with no matching object the result
            // stays CKR_OK.
            const CK_RV destroyed = (*library)->C_DestroyObject(session.Handle(), object);
            if (rv == CKR_OK)
                rv = destroyed;
        }
    return rv;
}

MinidriverPin CardMinidriverPin(CardUserPin* set, const LibraryPtr& library, CK_SLOT_ID slot,
                                const std::string& keyName, bool mayAsk)
{
    // The callback owns a copy of the name, since it can run after the caller's string is gone. It
    // reports true only when the user gave a PIN.
    return {set, library, slot, mayAsk,
            [keyName](std::string& pin) { return AskCardPin(keyName, pin) == CardPinAnswer::Given; }};
}

} // namespace qelwin
