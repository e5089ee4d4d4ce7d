// The softhsm2 tokens of a test program behind the library's PKCS#11
// provider, made once for the program: the library's dialogs started with
// their English texts, the tokens of the labels given (`prepare` then puts
// what the tests start with on them), the module added as a host adds it;
// the dialogs stopped and the tokens removed at the end.
#pragma once

#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace PKI2Test {

class SoftHsmTokens : public ::testing::Environment {
public:
    explicit SoftHsmTokens(std::vector<std::string> labels, std::function<void()> prepare = {})
        : m_labels(std::move(labels)), m_prepare(std::move(prepare))
    {
    }
    void SetUp() override
    {
        using namespace QelPKI2Lib;
        ASSERT_TRUE(QelPKI2_GUI::Initialize().IsInitialized());
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        options.m_dictionary.SetLanguage("en_US");
        for (const std::string& label : m_labels)
            SoftHsm::InitToken(label);
        if (m_prepare)
            m_prepare();
        ProviderManager::GetInstance().AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    }
    void TearDown() override
    {
        QelPKI2Lib::StopDialogs();
        SoftHsm::Remove();
    }

private:
    std::vector<std::string> m_labels;
    std::function<void()> m_prepare;
};

} // namespace PKI2Test
