// The library over our own PKCS#11 module, against simulated cards behind a
// private pcscd (run by the cardsim harness): reader 1 holds a Starcos 3.7
// card, reader 2 (a PIN-pad reader kind) another, reader 3 is empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "RecordingPrompts.h"
#include "TarnelPcscdFixture.h"
#include "testsupport/SoftHsm.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "certmgr/ext/TarnelModuleCore.h"
#include "core/SPEDlgImpl.h"

using namespace QelCertMgrc;
using Extensions::Starcos::TarnelModuleCore;

namespace {

class TarnelModulePcscd : public TarnelPcscdFixture {
protected:
    // A user login typed on the PIN pad of the reader's card; its result.
    static CK_RV PinPadLogin(PKCS11Module& module, Reader* reader)
    {
        CK_FUNCTION_LIST_PTR f = module.GetFunctionList();
        CK_SESSION_HANDLE session = 0;
        CK_RV rv = f->C_OpenSession(reader->GetSlotId(), CKF_SERIAL_SESSION, nullptr, nullptr, &session);
        if (rv != CKR_OK)
            return rv;
        rv = f->C_Login(session, CKU_USER, nullptr, 0);
        f->C_CloseSession(session);
        return rv;
    }
};

} // namespace

TEST_F(TarnelModulePcscd, IdentitySlotsAndTheEmptyReader)
{
    PKCS11Module module(Wide(QEL_PKCS11_MODULE));
    module.Initialize();
    EXPECT_TRUE(module.IsTarnelModule());
    EXPECT_EQ(module.GetInfo().manufacturer, L"Qel");
    ASSERT_NE(module.GetTarnelModuleExtension(), nullptr) << "the vendor slot listing is bound";

    // The slots as listed through C_GetSlotListEx, against pkcs11-tool's
    // listing through the standard call.
    const std::vector<SoftHsm::ListedSlot> listed = SoftHsm::ListSlots(QEL_PKCS11_MODULE);
    auto& readers = module.GetReaders(true, false);
    ASSERT_EQ(readers.size(), listed.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(Narrow(readers[i]->GetSlotInfo().description), listed[i].description) << i;
        const std::string label = readers[i]->IsCardPresent() ? Narrow(readers[i]->GetTokenInfo().label) : std::string();
        EXPECT_EQ(label, listed[i].label) << listed[i].description;
    }

    const struct {
        int reader;
        bool card;
    } cases[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        Reader* reader = ReaderNamed(module, ReaderName(c.reader));
        ASSERT_NE(reader, nullptr) << ReaderName(c.reader);
        EXPECT_EQ(reader->IsCardPresent(), c.card) << ReaderName(c.reader);
        EXPECT_EQ((reader->GetSlotInfo().flags & CKF_TOKEN_PRESENT) != 0, c.card) << ReaderName(c.reader);
    }
}

TEST_F(TarnelModulePcscd, PinPadDialogReachesModuleAndProgramCoreUntilUnloaded)
{
    DefaultPrompt builtIn;
    Tarnel::Core::SetSPEDlgDefault(&builtIn);
    RecordingDialog dialog;
    {
        PKCS11Module module(Wide(QEL_PKCS11_MODULE));
        module.Initialize();
        auto* binding = dynamic_cast<TarnelModuleCore*>(module.GetTarnelModuleExtension());
        ASSERT_NE(binding, nullptr);
        EXPECT_TRUE(binding->SupportsPINPadDialog());
        binding->SetPINPadDialog(&dialog);

        // The module's card core prompts while the PIN is typed on the pad.
        Reader* pinPad = ReaderNamed(module, ReaderName(2));
        ASSERT_NE(pinPad, nullptr);
        EXPECT_NE(pinPad->GetTokenInfo().flags & CKF_PROTECTED_AUTHENTICATION_PATH, 0u);
        PinPadLogin(module, pinPad);
        ASSERT_EQ(dialog.shown.size(), 1u) << "the module's core reaches the dialog";
        EXPECT_EQ(dialog.shown[0], std::make_pair(0, 1)) << "verify the user PIN";
        EXPECT_EQ(dialog.hidden, 1);

        // The program's own core reaches it too.
        Tarnel::Core::SPEDlgShow(7, 0, nullptr);
        Tarnel::Core::SPEDlgHide();
        ASSERT_EQ(dialog.shown.size(), 2u);
        EXPECT_EQ(dialog.shown[1], std::make_pair(1, 4));
        EXPECT_EQ(builtIn.shown, 0);
    }
    // Unloaded: the program core's default prompt is back...
    Tarnel::Core::SPEDlgShow(0, 0, nullptr);
    Tarnel::Core::SPEDlgHide();
    EXPECT_EQ(builtIn.shown, 1);
    // ...and the module, loaded again, prompts with its own.
    {
        PKCS11Module module(Wide(QEL_PKCS11_MODULE));
        module.Initialize();
        Reader* pinPad = ReaderNamed(module, ReaderName(2));
        ASSERT_NE(pinPad, nullptr);
        PinPadLogin(module, pinPad);
    }
    const std::string log = LoadedTarnelModule().Log();
    size_t pinPadEntries = 0;
    for (size_t at = 0; (at = log.find("Wsc::VerifySPE(StandardPINPadReader)", at)) != std::string::npos; ++at)
        ++pinPadEntries;
    EXPECT_EQ(pinPadEntries, 2u) << "both logins went to the PIN pad";
    EXPECT_EQ(dialog.shown.size(), 2u) << "the released dialog is no longer reached";
    EXPECT_EQ(dialog.hidden, 2);
    Tarnel::Core::SetSPEDlgDefault(nullptr);
}
