// "DeleteOldCert": the old-certificate cleanup of one provider and reader
// with its dialogs, ahead of a key generation (1) or an import (2).
#include "JsonApi/JsonApi.h"

#include "pki2/DeleteCert.h"
#include "pki2/Log.h"

namespace QelPKI2Lib {

bool JsonApi::DeleteOldCert(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"Profile", "ProviderName", "ReaderName", "Operation", "GUILanguage"}, ""))
        return false;
    if (!CheckMemberRules(in, {{"Profile", Json::intValue, true},
                           {"ProviderName", Json::stringValue, true},
                           {"ReaderName", Json::stringValue, false},
                           {"Operation", Json::intValue, true},
                           {"GUILanguage", Json::stringValue, true}}))
        return false;
    const IProvider::WString provider = String2QelStringW(in["ProviderName"].asString());
    const IProvider::WString reader = ReaderNameOf(in);
    const int operation = in["Operation"].asInt();
    if (operation != QelDeleteOldCertLibNS::KeyGeneration && operation != QelDeleteOldCertLibNS::CertificateImport) {
        m_LastError = "ProcessJSON::DeleteOldCert: Wrong operation!";
        return false;
    }
    const unsigned profile = static_cast<unsigned>(in["Profile"].asInt());
    if (profile > 3) {
        m_LastError = "ProcessJSON::DeleteOldCert: Wrong profile!";
        return false;
    }
    out["Deleted"] = QelDeleteOldCertLibNS::DeleteCert::Delete(
        profile, provider, reader, static_cast<QelDeleteOldCertLibNS::beforeDeleteOperations>(operation),
        qelstd::QelBasicString<char>(in["GUILanguage"].asString()), nullptr, false);
    return true;
}

} // namespace QelPKI2Lib
