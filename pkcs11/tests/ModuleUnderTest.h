// Loads libQelTarnelPkcs11.so as a PKCS#11 application does, after writing
// a Tarnel.ini of the test's own (the simulated cards' secure-messaging
// keys from the CARDSIM_* environment, a log file) into a temporary
// ProgramData folder.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pkcs11/TarnelPkcs11.h"

namespace p11test {

inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Module {
    void* handle = nullptr;
    CK_FUNCTION_LIST_PTR f = nullptr;
    CK_C_GetSlotListEx getSlotListEx = nullptr;
    CK_C_GetReaderCardPair getReaderCardPair = nullptr;
    std::string folder;
    std::string logFile;

    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    // The settings folder goes with the test program's run.
    ~Module()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // Empty when loading failed, else "". `extraIniLines` follow the
    // [Pkcs11] section, `globalLines` go into [Global]; `dialogTexts`, when
    // given, is copied beside the ini file as the card dialogs' texts.
    std::string Load(const std::string& extraIniLines = "", const std::string& globalLines = "",
                     const std::string& dialogTexts = "")
    {
        char pattern[] = "/tmp/qel-pkcs11-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            return "mkdtemp failed";
        folder = made;
        logFile = folder + "/Tarnel.log";
        if (std::system(("mkdir -p '" + folder + "/Qel Tarnel'").c_str()) != 0)
            return "mkdir failed";
        std::ofstream(folder + "/Qel Tarnel/Tarnel.ini")
            << "[Global]\nLogFile=" << logFile << "\n" << globalLines
            << "[Core]\nConnectTimeout=10000\n"
            << "Esign35StaticMacKey=" << Env("CARDSIM_ESIGN_MAC_KEY") << "\n"
            << "Esign35StaticEncKey=" << Env("CARDSIM_ESIGN_ENC_KEY") << "\n"
            << "Starcos37StaticMacKey=" << Env("CARDSIM_37_MAC_KEY") << "\n"
            << "Starcos37StaticEncKey=" << Env("CARDSIM_37_ENC_KEY") << "\n"
            << "TerminalSerialNumber=" << Env("CARDSIM_SN_IFD") << "\n"
            << "[Pkcs11]\nLogLevelPkcs11=3\nLogLevelCore=3\n"
            << extraIniLines;
        if (!dialogTexts.empty()) {
            std::error_code error;
            std::filesystem::copy_file(dialogTexts, folder + "/Qel Tarnel/CardDlgTexts.json", error);
            if (error)
                return "copying the dialog texts failed";
        }
        setenv("QEL_PROGRAMDATA", folder.c_str(), 1);
        handle = dlopen(QEL_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return dlerror();
        auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
        getSlotListEx = reinterpret_cast<CK_C_GetSlotListEx>(dlsym(handle, "C_GetSlotListEx"));
        getReaderCardPair = reinterpret_cast<CK_C_GetReaderCardPair>(dlsym(handle, "C_GetReaderCardPair"));
        if (getList == nullptr || getList(&f) != CKR_OK || getSlotListEx == nullptr || getReaderCardPair == nullptr)
            return "module exports missing";
        return "";
    }

    std::string Log() const
    {
        std::ifstream in(logFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The text of a blank-padded field.
template <size_t N>
std::string Field(const CK_UTF8CHAR (&field)[N])
{
    std::string text(reinterpret_cast<const char*>(field), N);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A call with the answers it must give before and after C_Initialize.
struct CallRow {
    const char* call;
    CK_RV before;
    CK_RV after;
    std::function<CK_RV()> run;
};

// The slot of a PC/SC reader name; 0 when not listed.
inline CK_SLOT_ID SlotOf(CK_FUNCTION_LIST_PTR f, const std::string& readerName)
{
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_FALSE, nullptr, &count) != CKR_OK)
        return 0;
    std::vector<CK_SLOT_ID> slots(count);
    if (f->C_GetSlotList(CK_FALSE, slots.data(), &count) != CKR_OK)
        return 0;
    for (CK_SLOT_ID slot : slots) {
        CK_SLOT_INFO info;
        if (f->C_GetSlotInfo(slot, &info) == CKR_OK && Field(info.slotDescription) == readerName)
            return slot;
    }
    return 0;
}

// Hex text of bytes as a log dump could show them.
inline std::string HexOf(const CK_BYTE* bytes, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Runs a shell line with the harness helpers loaded; its exit status.
inline int Harness(const std::string& line)
{
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\"; " + line + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

} // namespace p11test
