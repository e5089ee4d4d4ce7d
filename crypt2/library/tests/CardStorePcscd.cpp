// The smart-card store through a private pcscd: the simulated Starcos 3.5
// card, which the smart-card database maps to the smart-card key storage
// provider over our PKCS#11 module, opens and lists the certificates of the
// key pairs pkcs11-tool lists over the module; a reader without a card is
// 127, and no reader at all 126.
#include "library/CryptLibrary.h"
#include "library/X509WinCardStore.h"


#include <cardsim/CardProfile.h>
#include <platform/Registry.h>
#include <platform/SmartCardDatabase.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include "CardStoreOpenError.h"
#include "TestFolders.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

using namespace QelCrypt2Lib;

namespace {

// Creates the key under HKEY_LOCAL_MACHINE, or opens it if it exists, and sets one value in it.
// The size is in bytes, and for a REG_SZ value the caller counts the terminating null too.
void SetMachineValue(const std::string& key, const char* name, qelwin::DWORD type, const void* data,
                     qelwin::DWORD size)
{
    qelwin::HKEY handle = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, qelwin::KEY_ALL_ACCESS,
                                      nullptr, &handle, nullptr),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(handle, name, 0, type, static_cast<const qelwin::BYTE*>(data), size), 0);
    qelwin::RegCloseKey(handle);
}

// Brings serial numbers from the two sources to one form, upper case without leading zeros, so
// that they compare as text: "00a1" becomes "A1", and "000", which has no other digit, becomes
// "0".
std::string Normalised(std::string serial)
{
    for (char& c : serial)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t first = serial.find_first_not_of('0');
    return first == std::string::npos ? "0" : serial.substr(first);
}

// The serial numbers of the certificates pkcs11-tool lists over the module
// with a key of the same id (the store shows the certificates of key
// containers; the card's root certificate has no key).
std::multiset<std::string> ListedSerials()
{
    std::istringstream lines(
        SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module '" QEL_PKCS11_MODULE "' -O 2>/dev/null"));
    std::vector<std::pair<std::string, std::string>> certificates; // serial, id
    std::set<std::string> keyIds;
    std::string line;
    std::string kind;
    // Answers what follows the label, without the spaces in front: "  ID:         01" gives "01".
    // The label must occur in the text, which the callers check with find beforehand.
    auto valueOf = [](const std::string& text, const char* label) {
        std::string value = text.substr(text.find(label) + std::strlen(label));
        value.erase(0, value.find_first_not_of(' '));
        return value;
    };
    while (std::getline(lines, line)) {
        // A line that is not indented starts a new object, and the indented lines after it are its
        // attributes. The kind is remembered between lines and is empty for other objects, so that
        // their attributes are passed over.
        if (!line.empty() && line[0] != ' ') {
            kind = line.rfind("Certificate Object", 0) == 0 ? "cert"
                   : line.find("Key Object") != std::string::npos ? "key"
                                                                  : "";
            // An empty pair is added at once, so that back() is valid when the serial and ID lines
            // arrive, in whichever order.
            if (kind == "cert")
                certificates.emplace_back();
        } else if (kind == "cert" && line.find("serial:") != std::string::npos) {
            certificates.back().first = Normalised(valueOf(line, "serial:"));
        } else if (line.find("ID:") != std::string::npos) {
            if (kind == "cert")
                certificates.back().second = valueOf(line, "ID:");
            else if (kind == "key")
                keyIds.insert(valueOf(line, "ID:"));
        }
    }
    // Certificates and keys are matched only after the whole listing is read, because a key may be
    // listed after its certificate. The multiset keeps equal serials apart, so a certificate
    // listed twice also counts twice.
    std::multiset<std::string> serials;
    for (const auto& certificate : certificates)
        if (keyIds.count(certificate.second) != 0)
            serials.insert(certificate.first);
    return serials;
}

// All three tests share this set-up yet expect different reader states, so the state comes from
// the surroundings each test is run in, and one unchanged state cannot satisfy them all.
class CardStorePcscd : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestFolders(folder);
        const std::string module = QEL_PKCS11_MODULE;
        SetMachineValue("SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider", "Pkcs11Module",
                        qelwin::REG_SZ, module.c_str(), static_cast<qelwin::DWORD>(module.size() + 1));
        const std::string card = std::string(qelwin::kSmartCardDatabaseKey) + "\\Tarnel Starcos 3.5";
        const std::vector<uint8_t> atr = CardSim::CardProfile::ForType(2).atr;
        // The ATR is binary data, so its size is passed as it is, without the extra byte the
        // strings need.
        SetMachineValue(card, "ATR", qelwin::REG_BINARY, atr.data(), static_cast<qelwin::DWORD>(atr.size()));
        const std::string ksp = "Microsoft Smart Card Key Storage Provider";
        SetMachineValue(card, "Smart Card Key Storage Provider", qelwin::REG_SZ, ksp.c_str(),
                        static_cast<qelwin::DWORD>(ksp.size() + 1));
        ASSERT_TRUE(InitializeLibrary(1));
    }
    void TearDown() override { FinalizeLibrary(); }

    TestSupport::TempDir folder;
};

TEST_F(CardStorePcscd, SimulatedCardListsTheCertificatesOfTheModule)
{
    X509WinCardStore store;
    ASSERT_TRUE(store.Open());
    const std::multiset<std::string> listed = ListedSerials();
    // The tool's error output is thrown away, so a failed run looks like an empty listing. Without
    // this check, two empty sets would compare equal and the test would pass.
    ASSERT_FALSE(listed.empty());
    std::multiset<std::string> ours;
    for (const X509Certificate& cert : store.GetCertificates())
        ours.insert(Normalised(cert.GetSerialNumberStringHex()));
    EXPECT_EQ(ours, listed);
}

TEST_F(CardStorePcscd, ReaderWithoutCardIs127)
{
    X509WinCardStore store;
    // OpenErrorOf gives 0 both when the store opens and when Open answers false, so 127 shows that
    // an exception was thrown.
    EXPECT_EQ(OpenErrorOf(store), 127);
}

TEST_F(CardStorePcscd, NoReaderIs126)
{
    X509WinCardStore store;
    EXPECT_EQ(OpenErrorOf(store), 126);
}

} // namespace
