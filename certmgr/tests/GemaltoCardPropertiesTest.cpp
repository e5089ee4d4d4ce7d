// Gemalto card properties against scripted modules: bound only on a module
// that names Gemalto as its maker and exports C_GetCardProperty, the serial
// clamped to its 16-byte buffer.
#include "FakeModuleFixture.h"

#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/gemalto/CardProperties.h"

#include <memory>

using namespace QelCertMgrc;
using Extensions::Gemalto::CardProperties;

// Runs five combinations of module library, manufacturer text and reported serial length through
// one loop. Each round fills a script, opens the module through the library under test and asks
// its reader for CardProperties, then checks either the bytes returned or that no card property
// was requested. The inner block destroys the module before TearDown closes the script's handle.
class GemaltoCardPropertiesTest : public FakeModuleFixture {};

TEST_F(GemaltoCardPropertiesTest, OnlyGemaltosModuleIsAskedAndTheSerialIsClamped)
{
    const struct {
        const char* module;
        const char* manufacturer;
        CK_ULONG reported;
        bool bound;
        size_t serialSize;
    } cases[] = {
        {QEL_FAKE_CARDPROP, "Gemalto", 8, true, 8},
        {QEL_FAKE_CARDPROP, "Gemalto", 16, true, 16},
        {QEL_FAKE_CARDPROP, "Gemalto", 20, true, 16},
        {QEL_FAKE_CARDPROP, "Fake maker", 8, false, 0},
        {QEL_FAKE_NOVENDOR, "Gemalto", 8, false, 0},
    };
    for (const auto& c : cases) {
        FakeScript* script = Script(c.module);
        std::strcpy(script->manufacturer, c.manufacturer);
        script->serialLength = c.reported;
        AddSlot(script, "R", CKR_OK, "Token");
        {
            PKCS11Module module(Wide(c.module));
            module.Initialize();
            Reader* reader = module.GetReaders(true, false).at(0);
            CardProperties* properties = reader->GetOrCreateExtension<CardProperties>();
            ASSERT_EQ(properties != nullptr, c.bound) << c.manufacturer << " " << c.reported;
            if (properties) {
                // The fake numbers its bytes from 1, so a reported 20 must give 1 to 16 and
                // nothing beyond.
                qelstd::QelArray<unsigned char> serial = properties->GetSerialNumber();
                ASSERT_EQ(serial.size(), c.serialSize) << c.reported;
                for (size_t i = 0; i < serial.size(); ++i)
                    EXPECT_EQ(serial[i], i + 1);
                EXPECT_EQ(script->lastCardProperty, 5);
                unsigned char space[12] = {};
                // The result is written into the caller's array and the same pointer comes back.
                // The array starts zeroed, so a last byte of 12 shows that the write reached the
                // end.
                EXPECT_EQ(properties->GetFreeSpace(space), space);
                EXPECT_EQ(space[11], 12);
                EXPECT_EQ(script->lastCardProperty, 0);
            } else {
                EXPECT_EQ(script->cardPropertyCalls, 0u);
            }
        }
        TearDown();
    }
}
