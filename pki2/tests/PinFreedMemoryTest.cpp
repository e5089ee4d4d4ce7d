// A PIN typed into the library's PIN dialog for a key generated through
// QelPKI2_ProcessJSON on a softhsm2 token leaves no copy in memory given
// back, in any encoding (its ASCII bytes, UTF-16 and UTF-32 characters),
// up to QelPKI2_Uninitialize. A program of its own (its free() and operator
// delete search every block given back), on a private X server; the digits
// are clicked on the dialog's keypad.
#include "JsonHost.h"
#include "PinTypist.h"
#include "SoftHsmTokens.h"

#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/SecretForms.h>
#include <testsupport/SoftHsm.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QelPKI2Lib;
using namespace PKI2Test;
using TestSupport::PinForms;
using TestSupport::FreedMemoryWatch;

namespace {

constexpr char kPin[] = "907531";

// The token's PIN is the test's own, and one token is chosen without the
// card-choice dialog.
void ChangePin()
{
    GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
    const std::string changed = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                             " --token-label 'Pin Wipe' --login --pin 1234 --change-pin --new-pin " +
                                             kPin + " 2>&1; echo rc=$?");
    ASSERT_NE(changed.find("rc=0"), std::string::npos) << changed;
}
::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_token =
    ::testing::AddGlobalTestEnvironment(new PKI2Test::SoftHsmTokens({"Pin Wipe"}, ChangePin));

// The number of characters in the dialog's PIN field, as GTK counts them:
// the toolkit's GetValue() would leave copies of the PIN of its own.
size_t FieldLength(wxModalWindow* dialog)
{
    return OnGui([dialog] {
        auto* entry = static_cast<GtkWidget*>(Descendants(dialog, "text").at(0)->GetHandle());
        return GTK_IS_ENTRY(entry) ? static_cast<size_t>(gtk_entry_get_text_length(GTK_ENTRY(entry))) : 0;
    });
}

} // namespace

TEST(TypedPinFreedMemory, KeypadPinLeavesNoCopyBehind)
{
    std::string provider;
    for (const std::shared_ptr<IProvider>& listed : ProviderManager::GetInstance().EnumerateProviders())
        if (listed->GetProviderType() == IProvider::Pkcs11)
            provider = Utils::WideChar2String(listed->GetProviderName().c_str(), "UTF-8");
    std::string reader;
    for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
        if (slot.label == "Pin Wipe")
            reader = slot.description;
    ASSERT_FALSE(provider.empty());
    ASSERT_FALSE(reader.empty());
    Json::Value in;
    in["ProviderName"] = provider;
    in["ReaderName"] = reader;
    in["ContainerName"] = "Typed PIN";
    in["KeyGenAlgorithm"] = "ECC";
    in["KeyGenFlag"] = 1;
    in["ECCCurveOID"] = "1.2.840.10045.3.1.7";

    PinTypist typist(kPin, FieldLength);
    int left = 0;
    int result = -1;
    std::string error;
    {
        FreedMemoryWatch watch(PinForms(kPin));
        const JsonAnswer made = CallJson("CreateKey", in);
        result = made.result;
        error = made.error;
        EXPECT_EQ(QelPKI2_Uninitialize(), 0);
        left = watch.LeftBehind();
    }
    ASSERT_EQ(result, 0) << error;
    EXPECT_EQ(typist.Answered(), 1);
    EXPECT_EQ(left, 0) << "blocks given back with the PIN in them";
}
