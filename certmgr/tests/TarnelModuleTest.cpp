// The Tarnel module binding and its PIN-pad prompt adapter.
#include "FakeModuleFixture.h"
#include "RecordingPrompts.h"

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Card.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "certmgr/ext/TarnelModuleCore.h"
#include "certmgr/extensions/starcos/TarnelModule.h"
#include "core/SPEDlgImpl.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/CoreLog.h"

using namespace QelCertMgrc;
using Extensions::Starcos::SPEDlgAdapter;
using Extensions::Starcos::TarnelModule;
using Extensions::Starcos::TarnelModuleCore;

using TarnelModuleTest = FakeModuleFixture;

TEST_F(TarnelModuleTest, AdapterMapsTheCorePromptTypes)
{
    const struct {
        int promptType;
        int mode;
        int pinKind;
    } cases[] = {{0, 0, 1}, {1, 0, 4}, {2, 0, 1}, {3, 3, 2}, {4, 3, 1}, {5, 3, 4}, {6, 1, 1},
                 {7, 1, 4}, {8, 2, 1}, {9, 2, 4}, {12, 0, 1}, {-1, 0, 1}};
    RecordingDialog dialog;
    SPEDlgAdapter adapter;
    adapter.Show(3, 0, nullptr); // no dialog yet: nothing happens
    adapter.SetDialog(&dialog);
    for (const auto& c : cases) {
        adapter.Show(c.promptType, 5, nullptr);
        ASSERT_FALSE(dialog.shown.empty());
        EXPECT_EQ(dialog.shown.back(), std::make_pair(c.mode, c.pinKind)) << c.promptType;
    }
    EXPECT_EQ(dialog.shown.size(), sizeof cases / sizeof cases[0]);
    adapter.Hide();
    EXPECT_EQ(dialog.hidden, 1);
}

TEST_F(TarnelModuleTest, VendorCallsAndAMissingDialogEntryPoint)
{
    FakeScript* script = Script(QEL_FAKE_NODIALOG);
    MakeTarnel(script);
    PKCS11Module module(Wide(QEL_FAKE_NODIALOG));
    module.Initialize();
    TarnelModule* tarnel = module.GetTarnelModuleExtension();
    ASSERT_NE(tarnel, nullptr);
    EXPECT_EQ(module.GetTarnelModuleExtension(), tarnel) << "found again, not made again";
    EXPECT_TRUE(tarnel->SupportsPINPadDialog());
    EXPECT_EQ(tarnel->PINPadPseudoLogin(42), CKR_OK);
    EXPECT_EQ(script->lastPseudoLoginSession, 42u);

    RecordingDialog dialog;
    EXPECT_NO_THROW(tarnel->SetPINPadDialog(&dialog));
    try {
        tarnel->SetCorePINPadDialog(nullptr);
        FAIL();
    } catch (const TarnelModule::VersionMismatchException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 100);
        EXPECT_EQ(e.GetErrorMessage(), L"missing function m_fnSetCorePINPadDialog");
        EXPECT_EQ(e.GetErrorDescription(), L"missing function m_fnSetCorePINPadDialog");
    }
}

TEST_F(TarnelModuleTest, ModulesWithoutTheRequiredVendorCallsHaveNoBinding)
{
    FakeScript* script = Script(QEL_FAKE_NOVENDOR);
    MakeTarnel(script);
    AddSlot(script, "R", CKR_OK);
    PKCS11Module module(Wide(QEL_FAKE_NOVENDOR));
    module.Initialize();
    EXPECT_TRUE(module.IsTarnelModule());
    EXPECT_EQ(module.GetTarnelModuleExtension(), nullptr);
    EXPECT_EQ(module.GetTarnelModuleExtension(), nullptr);
    EXPECT_EQ(module.GetReaders(true, false).size(), 1u) << "listed through the standard call";
    EXPECT_EQ(module.GetExtensionList().size(), 1u) << "failed attempts reuse one empty entry";
}

TEST_F(TarnelModuleTest, SetPINPadDialogInstallsTheAdapterInModuleAndProgramCore)
{
    FakeScript* script = Script(QEL_FAKE_FULL);
    MakeTarnel(script);
    DefaultPrompt builtIn;
    Tarnel::Core::SetSPEDlgDefault(&builtIn);
    RecordingDialog dialog;
    {
        PKCS11Module module(Wide(QEL_FAKE_FULL));
        module.Initialize();
        TarnelModuleCore* binding = module.GetOrCreateExtension<TarnelModuleCore>();
        ASSERT_NE(binding, nullptr);

        binding->SetPINPadDialog(&dialog);
        ASSERT_NE(script->coreDialog, nullptr);
        auto* moduleSide = static_cast<Tarnel::Core::SPEDlgImpl*>(script->coreDialog);
        moduleSide->Show(6, 0, nullptr);
        EXPECT_EQ(dialog.shown.back(), std::make_pair(1, 1)) << "the module's core reaches the dialog";
        Tarnel::Core::SPEDlgShow(7, 0, nullptr);
        Tarnel::Core::SPEDlgHide();
        EXPECT_EQ(dialog.shown.back(), std::make_pair(1, 4)) << "the program's core reaches it too";
        EXPECT_EQ(dialog.hidden, 1);

        binding->SetPINPadDialog(nullptr);
        EXPECT_EQ(script->coreDialog, nullptr);
        Tarnel::Core::SPEDlgShow(0, 0, nullptr);
        Tarnel::Core::SPEDlgHide();
        EXPECT_EQ(builtIn.shown, 1) << "null puts the core's default prompt back";

        binding->SetPINPadDialog(&dialog);
        EXPECT_EQ(script->setCoreDialogCalls, 3u);
        EXPECT_NE(script->coreDialog, nullptr);
    }
    EXPECT_EQ(script->coreDialog, nullptr) << "the module no longer points at the released prompt";
    EXPECT_EQ(script->setCoreDialogCalls, 4u);
    // Destroying the binding withdraws its prompt from the program core.
    Tarnel::Core::SPEDlgShow(0, 0, nullptr);
    Tarnel::Core::SPEDlgHide();
    EXPECT_EQ(builtIn.shown, 2);
    Tarnel::Core::SetSPEDlgDefault(nullptr);
}

TEST_F(TarnelModuleTest, TheRegisteredProviderYieldsTheCoreBinding)
{
    FakeScript* script = Script(QEL_FAKE_FULL);
    MakeTarnel(script);
    char folder[] = "/tmp/mgrcextXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("QEL_PROGRAMDATA", folder, 1);
    InitMgrcExt();
    EXPECT_EQ(GetMgrcExtCoreLogLevel(), 0) << "no LogLevelCore key";
    EXPECT_EQ(Card::GetOperatorReaderPIN(), L"none");
    EXPECT_STREQ(Tarnel::Core::GetCoreLogTarget().Name(), "MgrcExt-core  ");
    EXPECT_EQ(Tarnel::Core::GetCoreLogTarget().Level(), 0);
    std::string iniFolder = std::string(folder) + "/Qel Tarnel";
    ASSERT_EQ(mkdir(iniFolder.c_str(), 0700), 0);
    std::ofstream(iniFolder + "/Tarnel.ini") << "[Pkcs11]\nLogLevelCore=4\nOperatorReaderPIN=0000\n";
    Extensions::ExtensionProviders<TarnelModule>().clear();
    InitMgrcExt();
    EXPECT_EQ(GetMgrcExtCoreLogLevel(), 4);
    EXPECT_EQ(Card::GetOperatorReaderPIN(), L"0000");
    Card::SetOperatorReaderPIN(L"none");
    EXPECT_EQ(Tarnel::Core::GetCoreLogTarget().Level(), 4);
    PKCS11Module module(Wide(QEL_FAKE_FULL));
    module.Initialize();
    TarnelModule* tarnel = module.GetTarnelModuleExtension();
    EXPECT_NE(dynamic_cast<TarnelModuleCore*>(tarnel), nullptr);
    EXPECT_EQ(module.GetOrCreateExtension<TarnelModuleCore>(), tarnel);
    EXPECT_EQ(Extensions::ExtensionProviders<TarnelModule>().size(), 1u);
    Extensions::ExtensionProviders<TarnelModule>().clear(); // other tests run without the card manager's set-up
    std::remove((iniFolder + "/Tarnel.ini").c_str());
    rmdir(iniFolder.c_str());
    rmdir(folder);
    // The core logs no more into the folder just removed: each line would
    // retry its opening and slow every later test that uses the core.
    Tarnel::Core::GetCoreLogTarget().SetLevel(0);
    Tarnel::Core::GetCoreLogTarget().SetFile("");
    unsetenv("QEL_PROGRAMDATA");
}
