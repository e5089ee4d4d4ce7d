// Tests of the library over our own PKCS#11 module on simulated cards behind
// a private pcscd: the module is loaded once per process with the test's
// Tarnel.ini (the cards' secure-messaging keys), and the card manager's
// start-up has run.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "ModuleUnderTest.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"

// The module reads its settings when loaded; the folder goes with the
// process.
inline p11test::Module& LoadedTarnelModule()
{
    static p11test::Module loaded;
    return loaded;
}

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// "<name> 00 00" of the harness's reader n.
inline std::string ReaderName(int n) { return p11test::Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

class TarnelPcscdFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        p11test::Module& loaded = LoadedTarnelModule();
        if (loaded.handle == nullptr) {
            ASSERT_EQ(loaded.Load(), "");
            QelCertMgrc::InitMgrcExt(); // as the card manager starts
        }
    }

    // Lists the slots once per module: a listing destroys the readers of
    // the one before.
    static QelCertMgrc::Reader* ReaderNamed(QelCertMgrc::PKCS11Module& module, const std::string& name)
    {
        for (QelCertMgrc::Reader* reader : module.GetReaders(module.GetReaders(false, false).empty(), false)) {
            if (Narrow(reader->GetSlotInfo().description) == name)
                return reader;
        }
        return nullptr;
    }

    // The module loaded for this test and its reader n.
    void OpenModule(int n)
    {
        module_.reset(new QelCertMgrc::PKCS11Module(Wide(QEL_PKCS11_MODULE)));
        module_->Initialize();
        reader_ = ReaderNamed(*module_, ReaderName(n));
        ASSERT_NE(reader_, nullptr) << ReaderName(n);
    }

    // The number of commands the card in reader n has answered so far.
    static size_t CardCommands(int n)
    {
        std::ifstream log(p11test::Env(("CARDSIM_LOG_" + std::to_string(n)).c_str()));
        std::string line;
        size_t commands = 0;
        while (std::getline(log, line))
            commands += line.rfind("C:", 0) == 0 ? 1 : 0;
        return commands;
    }

    std::unique_ptr<QelCertMgrc::PKCS11Module> module_;
    QelCertMgrc::Reader* reader_ = nullptr;
};
