/*
 * Keeps the chosen signer and the list of past signers in memory and moves them to and from the
 * properties file. SetCfgPath must come first, as Load and Save use its path. SetSignerCertificate
 * checks and stores a choice; GetSignerCertificate returns it or derives one from the history and
 * the user key store, and Save records the signer in the history. The PKCS12 text is carried
 * unchanged from Load to Save.
 */
#include "PropertyStore.h"

#include "CertificateUserStore.h"
#include "ExtFiles.h"
#include "ExtText.h"
#include "OvkxException.h"
#include "PropertiesFile.h"
#include "QelPennonDll.h"

#include <ctime>
#include <utility>

namespace QelPennonExt {

PropertyStore& PropertyStore::Instance()
{
    static PropertyStore* store = new PropertyStore();
    return *store;
}

PropertyStore::PropertyStore() : m_logger(L"PropertyStore") {}

void PropertyStore::SetCfgPath(const std::string& folder)
{
    m_logger.DebugF(L"%ls: path=%ls", L"PropertyStore::SetCfgPath", ToWide(folder, "UTF-8").c_str());
    m_path = folder;
    // "/home/u" and "/home/u/" give the same path. An empty folder gets no slash, so the file is
    // then relative to the current folder.
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
    m_path += "qelpennonext.properties";
}

void PropertyStore::Load()
{
    m_logger.Debug(L"PropertyStore::Load");
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(m_path, bytes)) {
        m_logger.WarnF(L"Load file(%ls) failed", ToWide(m_path, "UTF-8").c_str());
        ThrowOvkxException(OvkxException::FileAccess);
    }
    std::wstring pkcs12;
    std::vector<HistoryEntry> history;
    // Runs on success and on failure alike, so the entries read before a damaged one replace the
    // old history. An unreadable file throws earlier and leaves the old state.
    auto commit = [&]() {
        m_pkcs12 = pkcs12;
        m_history = std::move(history);
    };
    try {
        ReadProperties(bytes, m_logger, pkcs12, [&](const HistoryText& item) {
            HistoryEntry entry{item.time, Certificate()};
            entry.certificate.LoadPem(item.pem.c_str());
            history.push_back(std::move(entry));
        });
    } catch (...) {
        commit();
        throw;
    }
    commit();
}

void PropertyStore::Save()
{
    m_logger.Debug(L"PropertyStore::Save");
    // Drops earlier entries with the same PEM so that the signer appears once, at the front with
    // the current time. With 100 others the insert makes 101, and the last one is cut.
    for (auto it = m_history.begin(); it != m_history.end();)
        it = it->certificate.Pem() == m_signer.Pem() ? m_history.erase(it) : it + 1;
    m_history.insert(m_history.begin(), HistoryEntry{static_cast<int64_t>(std::time(nullptr)), m_signer});
    if (m_history.size() > kMaxHistory)
        m_history.resize(kMaxHistory);
    std::vector<HistoryText> texts;
    for (const HistoryEntry& entry : m_history)
        texts.push_back(HistoryText{entry.time, entry.certificate.Pem()});
    const std::vector<uint8_t> bytes = WriteProperties(m_pkcs12, texts);
    if (!WriteFileBytes(m_path, bytes)) {
        m_logger.WarnF(L"Save file(%ls) failed", ToWide(m_path, "UTF-8").c_str());
        ThrowOvkxException(OvkxException::FileAccess);
    }
}

const Certificate& PropertyStore::GetSignerCertificate()
{
    m_logger.Debug(L"PropertyStore::GetSignerCertificate");
    if (m_signer.IsLoaded())
        return m_signer;
    CertificateUserStore& store = CertificateUserStore::Instance();
    // Exact matches over the whole history come before matches by subject and issuer, so an older
    // entry the store still holds beats a newer one whose certificate was replaced there.
    for (const HistoryEntry& entry : m_history) {
        if (store.Contains(entry.certificate)) {
            m_logger.Info(L"signer in history");
            m_signer = entry.certificate;
            return m_signer;
        }
    }
    for (const HistoryEntry& entry : m_history) {
        size_t index = 0;
        if (store.FindSameSubjectAndIssuer(entry.certificate, &index)) {
            m_logger.Info(L"signer's subject in history");
            // The store's certificate, which it can sign with, not the
            // history's older one of the same subject.
            m_signer = store.At(index);
            return m_signer;
        }
    }
    // With two or more certificates and no history match nothing is picked, and the call ends in
    // the exception.
    if (store.Count() == 1) {
        m_logger.Info(L"store contains only one certificate");
        m_signer = store.At(0);
    }
    if (m_signer.IsLoaded())
        return m_signer;
    m_logger.Error(L"store is empty");
    ThrowOvkxException(OvkxException::SignerNotFound);
}

void PropertyStore::SetSignerCertificate(const Certificate& certificate)
{
    if (m_logger.IsDebugEnabled() && certificate.IsLoaded())
        m_logger.DebugF(L"%ls: SN:%ls IssuerDN:%ls", L"PropertyStore::SetSignerCertificate",
                        ToWide(certificate.GetSerialNumberDec(), "char").c_str(), certificate.GetIssuer().c_str());
    if (!certificate.IsLoaded()) {
        m_logger.Error(L"signer not loaded");
        ThrowOvkxException(OvkxException::InvalidParameter);
    }
    CertificateUserStore& store = CertificateUserStore::Instance();
    if (!store.Contains(certificate) && !store.FindSameSubjectAndIssuer(certificate, nullptr)) {
        m_logger.Error(L"signer not found");
        ThrowOvkxException(OvkxException::SignerNotInStore);
    }
    // CanSign is asked just when the time check returned 0. m_signer changes after all checks have
    // passed, so a refused certificate leaves the earlier choice in place.
    if (QelPennonDll::Instance().VerifyCertificateTimeValidity(certificate.Handle()) != 0 || !certificate.CanSign()) {
        m_logger.Error(L"signer not valid");
        ThrowOvkxException(OvkxException::SignerNotValid);
    }
    m_signer = certificate;
}

} // namespace QelPennonExt
