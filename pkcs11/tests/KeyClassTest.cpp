// The class and key type the module gives its objects: only RSA keys are
// keys of the module; every other key type of the card core answers
// class 0 and says so in the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Pkcs11LogCapture.h"
#include "core/Certificate.h"
#include "core/Key.h"
#include "core/ReaderCardPair.h"
#include "objects/FileStorage.h"
#include "objects/Pkcs11ObjectList.h"

using namespace Tarnel;
using namespace Tarnel::Pkcs11;
using KeyClass = Pkcs11LogCapture;

namespace {

// A key of any type of the card core.
class AnyKey : public Core::Key {
public:
    // Hands the number straight to the base class, so the table can pose as key types it names by
    // number alone, such as 2 and 6.
    explicit AnyKey(uint32_t type) : Key(type) {}
};

} // namespace

TEST_F(KeyClass, KeyTypesOfTheCardCore)
{
    Core::ReaderCardPair pair;
    Pkcs11ObjectList list;
    // CKO_DATA is 0 as well, so the class value alone cannot tell a refused key from a data
    // object; the log line makes the difference.
    constexpr CK_OBJECT_CLASS kNone = 0;
    struct Row {
        uint32_t keyType;
        CK_OBJECT_CLASS objectClass;
        CK_KEY_TYPE keyTypeAnswer;
        const char* classLine; // logged for class 0
        // Whether GetPkcs11KeyType() logs a line of its own too. It does for the two ECC rows,
        // whose key type is answered as CKK_VENDOR_DEFINED, while DES or RC2 have a PKCS#11 key
        // type and stay silent there.
        bool keyTypeLine;
    } rows[] = {
        {Core::Key::TypeRsaPublic, CKO_PUBLIC_KEY, CKK_RSA, nullptr, false},
        {Core::Key::TypeRsaPrivate, CKO_PRIVATE_KEY, CKK_RSA, nullptr, false},
        {2, kNone, CKK_RSA, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - KeyTypeRsaKeyPair",
         false},
        {Core::Key::TypeDes, kNone, CKK_DES, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x3",
         false},
        {Core::Key::TypeTripleDes, kNone, CKK_DES3,
         "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x4", false},
        {Core::Key::TypeRc2, kNone, CKK_RC2, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x5",
         false},
        {6, kNone, CKK_RC4, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x6", false},
        {Core::Key::TypeEccPublic, kNone, CKK_VENDOR_DEFINED,
         "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x7", true},
        {Core::Key::TypeEccPrivate, kNone, CKK_VENDOR_DEFINED,
         "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x8", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyType);
        // The log grows from row to row; cutting it at this length later leaves what the current
        // row wrote, so a message of an earlier row cannot satisfy a later one.
        const std::string before = Log();
        AnyKey key(row.keyType);
        // 99 is no value the table expects. A start value of 0 would hide an attribute left
        // unwritten, because kNone and CKK_RSA are both 0.
        CK_OBJECT_CLASS objectClass = 99;
        CK_KEY_TYPE keyType = 99;
        CK_ATTRIBUTE attributes[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                                     {CKA_KEY_TYPE, &keyType, sizeof keyType}};
        for (CK_ATTRIBUTE& attribute : attributes)
            EXPECT_EQ(list.GetPkcs11AttributeValue(key, attribute, pair), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(objectClass, row.objectClass);
        EXPECT_EQ(keyType, row.keyTypeAnswer);
        const std::string written = Log().substr(before.size());
        // Comparing two booleans checks both directions: an RSA public or private row fails if the
        // message appears, the others fail if it is missing.
        EXPECT_EQ(written.find("GetPkcs11KeyClass()") != std::string::npos, row.classLine != nullptr) << written;
        if (row.classLine != nullptr) {
            // The line break pins the end of the message, so an expected "0x3" does not match a
            // logged "0x30".
            EXPECT_NE(written.find(std::string(row.classLine) + "\n"), std::string::npos) << written;
        }
        // The longest text, with eight hex digits, takes 82 bytes including the terminator, so it
        // is not cut.
        char line[96];
        std::snprintf(line, sizeof line,
                      "Pkcs11ObjectList::GetPkcs11KeyType(): nepodporovany PKCS11 typ klice - 0x%x",
                      static_cast<unsigned>(row.keyType));
        EXPECT_EQ(written.find(line) != std::string::npos, row.keyTypeLine) << written;
    }
}

TEST_F(KeyClass, CertificatesAndDataFilesHaveTheirClassAndNoKeyType)
{
    Core::ReaderCardPair pair;
    Pkcs11ObjectList list;
    Core::Certificate certificate;
    Core::FileStorage storage;
    // Pointers to the common base let one loop pass both kinds of object to the same overload a
    // key goes through.
    const struct {
        const Core::CoreObject* object;
        CK_OBJECT_CLASS objectClass;
    } rows[] = {{&certificate, CKO_CERTIFICATE}, {&storage, CKO_DATA}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.objectClass);
        CK_OBJECT_CLASS objectClass = 99;
        CK_ATTRIBUTE attribute{CKA_CLASS, &objectClass, sizeof objectClass};
        EXPECT_EQ(list.GetPkcs11AttributeValue(*row.object, attribute, pair), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(objectClass, row.objectClass);
        // The refusal is told by the return code; the class query before it shows that the object
        // itself is accepted.
        CK_KEY_TYPE keyType = 99;
        CK_ATTRIBUTE keyTypeAttribute{CKA_KEY_TYPE, &keyType, sizeof keyType};
        EXPECT_EQ(list.GetPkcs11AttributeValue(*row.object, keyTypeAttribute, pair),
                  static_cast<CK_RV>(CKR_ATTRIBUTE_TYPE_INVALID));
    }
    EXPECT_EQ(Log().find("nepodporovany typ klice"), std::string::npos);
}
