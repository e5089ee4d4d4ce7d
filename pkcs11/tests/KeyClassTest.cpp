// The class and key type the module gives the keys of a card: only RSA
// keys are keys of the module; the EC keys a card may hold answer class 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Pkcs11LogCapture.h"
#include "core/ReaderCardPair.h"
#include "objects/Pkcs11Object.h"
#include "objects/Pkcs11ObjectList.h"

using namespace Tarnel;
using namespace Tarnel::Pkcs11;
using KeyClass = Pkcs11LogCapture;

TEST_F(KeyClass, EcKeysHaveNoKeyClassOfTheModule)
{
    Core::ReaderCardPair pair;
    Pkcs11ObjectList list;
    struct Row {
        uint32_t keyType;
        CK_OBJECT_CLASS objectClass;
        CK_KEY_TYPE keyTypeAnswer;
    } rows[] = {
        {Pkcs11Object::RsaPublic, CKO_PUBLIC_KEY, CKK_RSA},
        {Pkcs11Object::RsaPrivate, CKO_PRIVATE_KEY, CKK_RSA},
        {Pkcs11Object::EccPublic, 0, CKK_VENDOR_DEFINED},
        {Pkcs11Object::EccPrivate, 0, CKK_VENDOR_DEFINED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyType);
        Pkcs11Object key;
        key.kind = Pkcs11Object::Key;
        key.keyType = row.keyType;
        CK_OBJECT_CLASS objectClass = 99;
        CK_KEY_TYPE keyType = 99;
        CK_ATTRIBUTE attributes[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                                     {CKA_KEY_TYPE, &keyType, sizeof keyType}};
        for (CK_ATTRIBUTE& attribute : attributes)
            EXPECT_EQ(list.GetPkcs11AttributeValue(key, attribute, pair), static_cast<CK_RV>(CKR_OK));
        EXPECT_EQ(objectClass, row.objectClass);
        EXPECT_EQ(keyType, row.keyTypeAnswer);
        char line[96];
        std::snprintf(line, sizeof line, "Pkcs11ObjectList::GetPkcs11KeyClass(): nepodporovany typ klice - 0x%x",
                      static_cast<unsigned>(row.keyType));
        EXPECT_EQ(Log().find(line) != std::string::npos, row.objectClass == 0);
        std::snprintf(line, sizeof line,
                      "Pkcs11ObjectList::GetPkcs11KeyType(): nepodporovany PKCS11 typ klice - 0x%x",
                      static_cast<unsigned>(row.keyType));
        EXPECT_EQ(Log().find(line) != std::string::npos, row.objectClass == 0);
    }
}
