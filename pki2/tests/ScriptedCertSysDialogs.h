// System certificate dialogs that answer from a script, without any window,
// for tests of the library's code that asks the user for a certificate. Each
// selection records the certificates that the store offered and answers with
// the next scripted choice (by the certificate's bytes; none or an empty
// script: nothing chosen); each details view records the certificate and
// answers as scripted. ScopedCertSysDialogs puts one in the application
// object for the length of a test.
#pragma once

#include "pki2/CertSysDialogs.h"
#include "pki2/QelPKI2_GUI.h"

#include <platform/CryptoApiStore.h>

#include <deque>
#include <optional>
#include <vector>

namespace PKI2Test {

class ScriptedCertSysDialogs : public QelPKI2Lib::CertSysDialogs {
public:
    using Bytes = qelstd::QelArray<unsigned char>;

    void ChooseNext(const Bytes& der) { m_choices.emplace_back(der); }
    void ChooseNothingNext() { m_choices.emplace_back(std::nullopt); }

    qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, Window parent) override
    {
        parents.push_back(parent);
        std::optional<Bytes> choice;
        if (!m_choices.empty()) {
            choice = std::move(m_choices.front());
            m_choices.pop_front();
        }
        std::vector<Bytes>& shown = offered.emplace_back();
        qelwin::PCCERT_CONTEXT chosen = nullptr;
        for (qelwin::PCCERT_CONTEXT context = qelwin::CertEnumCertificatesInStore(store, nullptr); context != nullptr;
             context = qelwin::CertEnumCertificatesInStore(store, context)) {
            shown.emplace_back(context->pbCertEncoded, context->cbCertEncoded);
            if (chosen == nullptr && choice && shown.back() == *choice)
                chosen = qelwin::CertDuplicateCertificateContext(context);
        }
        return chosen;
    }

    bool ViewCertificate(qelwin::PCCERT_CONTEXT context, Window parent) override
    {
        parents.push_back(parent);
        viewed.emplace_back(context->pbCertEncoded, context->cbCertEncoded);
        return viewAnswer;
    }

    // Per selection, the certificates of the store in its order.
    std::vector<std::vector<Bytes>> offered;
    std::vector<Bytes> viewed;
    std::vector<Window> parents;
    bool viewAnswer = true;

private:
    std::deque<std::optional<Bytes>> m_choices;
};

class ScopedCertSysDialogs {
public:
    ScopedCertSysDialogs()
    {
        auto dialogs = std::make_unique<ScriptedCertSysDialogs>();
        m_dialogs = dialogs.get();
        m_previous = QelPKI2Lib::QelPKI2_GUI::GetInstance().ReplaceCertSysDialogs(std::move(dialogs));
    }
    ~ScopedCertSysDialogs() { QelPKI2Lib::QelPKI2_GUI::GetInstance().ReplaceCertSysDialogs(std::move(m_previous)); }
    ScopedCertSysDialogs(const ScopedCertSysDialogs&) = delete;
    ScopedCertSysDialogs& operator=(const ScopedCertSysDialogs&) = delete;

    ScriptedCertSysDialogs* operator->() const { return m_dialogs; }
    ScriptedCertSysDialogs& operator*() const { return *m_dialogs; }

private:
    ScriptedCertSysDialogs* m_dialogs = nullptr;
    std::unique_ptr<QelPKI2Lib::CertSysDialogs> m_previous;
};

} // namespace PKI2Test
