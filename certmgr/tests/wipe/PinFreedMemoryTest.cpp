// A PIN given to the library leaves no copy in memory given back, from the
// conversions to the login call: a program of its own, whose global operator
// delete searches every block given back for the PIN's forms first.
#include <gtest/gtest.h>

#include <memory>

#include "FakeModuleFixture.h"
#include "ScriptedPinDialog.h"
#include "certmgr/Card.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/Session.h"
#include "certmgr/TextConversions.h"
#include "testsupport/FreedMemoryWatch.h"

using namespace QelCertMgrc;
using TestSupport::FreedMemoryWatch;

namespace {

class PinFreedMemoryTest : public FakeModuleFixture {};

const char* const kPins[] = {"91827364", "correct horse battery staple 1"};

std::vector<std::vector<uint8_t>> Forms(const std::string& pin)
{
    return {FreedMemoryWatch::Bytes(pin), FreedMemoryWatch::Bytes(std::wstring(pin.begin(), pin.end()))};
}

} // namespace

TEST_F(PinFreedMemoryTest, ConversionsLeaveNoPinBehind)
{
    for (const std::string pin : kPins) {
        const std::wstring wide(pin.begin(), pin.end());
        {
            std::string narrow;
            FreedMemoryWatch watch(Forms(pin));
            narrow = WideChar2MultiByte(wide.c_str(), "UTF-8");
            EXPECT_EQ(narrow, pin);
            EXPECT_EQ(watch.LeftBehind(), 0) << "to UTF-8, " << pin.size() << " characters";
        }
        for (const std::string& input : {pin, pin + std::string(1, '\0') + "tail"}) {
            std::wstring back;
            FreedMemoryWatch watch(Forms(pin));
            back = MultiByte2WideChar(input, "UTF-8");
            EXPECT_EQ(back, wide);
            back = MultiByte2WideChar(input.c_str(), "UTF-8");
            EXPECT_EQ(back, wide);
            EXPECT_EQ(watch.LeftBehind(), 0) << "from UTF-8, " << input.size() << " bytes";
        }
    }
}

TEST_F(PinFreedMemoryTest, LoginLeavesNoPinBehind)
{
    for (const std::string pin : kPins) {
        FakeScript* script = Script(QEL_FAKE_NOVENDOR);
        AddSlot(script, "R", CKR_OK, "Token");
        std::unique_ptr<PKCS11Module> module(new PKCS11Module(Wide(QEL_FAKE_NOVENDOR)));
        module->Initialize();
        Session session;
        session.Open(module->GetReaders(true, false).at(0), false);
        const std::wstring wide(pin.begin(), pin.end());
        {
            FreedMemoryWatch watch(Forms(pin));
            session.Login(CKU_USER, wide);
            EXPECT_EQ(watch.LeftBehind(), 0) << pin.size() << " characters";
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(script->lastLoginPin), script->lastLoginPinLength), pin);
        session.Forget();
        module.reset();
        TearDown();
    }
}

TEST_F(PinFreedMemoryTest, CardOperationsLeaveNoDialogPinBehind)
{
    for (const std::string pin : kPins) {
        FakeScript* script = Script(QEL_FAKE_NOVENDOR);
        AddSlot(script, "R", CKR_OK, "Token");
        script->sessionState = CKS_RW_PUBLIC_SESSION;
        std::unique_ptr<PKCS11Module> module(new PKCS11Module(Wide(QEL_FAKE_NOVENDOR)));
        module->Initialize();
        const std::wstring wide(pin.begin(), pin.end());
        ScriptedPinDialog dialog(wide, wide);
        {
            Card card(module->GetReaders(true, false).at(0), true, &dialog);
            FreedMemoryWatch watch(Forms(pin));
            card.Login(CKU_USER);
            card.ChangePIN(CKU_SO);
            card.UnlockPIN();
            EXPECT_EQ(watch.LeftBehind(), 0) << pin.size() << " characters";
        }
        EXPECT_EQ(dialog.shown.size(), 3u);
        module.reset();
        TearDown();
    }
}
