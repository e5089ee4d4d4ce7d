// "GetCertVal": chosen properties of the host's certificate, those of its
// key when a store holds the certificate.
#include "JsonApi/JsonApi.h"

#include "pki2/GlobalOpts.h"
#include "pki2/ICertStore.h"
#include "pki2/ICertificate.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/Utils.h"

#include <crypt2/X509Certificate.h>

#include <ctime>
#include <set>

namespace QelPKI2Lib {

namespace {

enum CertProperty : short {
    SnDec,
    SnHex,
    KeyLength,
    CertIntercon,
    NotBefore,
    NotBeforeLocal,
    NotBeforeLong,
    NotBeforeLongLocal,
    NotBeforeShort,
    NotBeforeShortLocal,
    NotAfter,
    NotAfterLocal,
    NotAfterLong,
    NotAfterLongLocal,
    NotAfterShort,
    NotAfterShortLocal,
    SubjectKeyId,
    AuthorityKeyId,
    SignatureAlgOid,
    ProviderName,
    ProviderType,
    KeySpec,
    ContainerName,
    QcStatements,
    Policies,
    KeyUsage,
    ToXml,
    ToXmlBase64,
    TimeValid,
    DaysToNotAfter,
    DaysFromNotBefore,
    Dn,
    CardNumber
};

std::string Hex(const QelCrypt2Lib::ByteArray& bytes)
{
    return Utils::Bin2HexStr(bytes.data(), bytes.size(), 0, nullptr);
}

std::string Joined(const std::vector<std::string>& oids)
{
    std::string text;
    for (const std::string& oid : oids)
        text += (text.empty() ? "" : "|") + oid;
    return Utils::EncodeToCodePage(text.c_str());
}

// The validity bounds in the property's form: fourteen digits, "long" in the
// dialogs' language (UTF-8) or "short"; in UTC or local time.
std::string DateText(int64_t time, short property)
{
    const short form = (property - NotBefore) % 6;
    const bool local = form % 2 == 1;
    const char* const formats[] = {"", "long", "short"};
    return Utils::GetDateTimeStr(time, local, formats[form / 2],
                                 GlobalOpts::GetInstance().m_dictionary.GetLanguage());
}

} // namespace

bool JsonApi::GetCertVal(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "X509PEM", "Property"}, "") ||
        !CheckMemberRules(in, {{"X509PEM", Json::stringValue, true},
                               {"Property", Json::arrayValue, true},
                               {"ProviderName", Json::stringValue, false},
                               {"ReaderName", Json::stringValue, false}}))
        return false;

    const QelCrypt2Lib::X509Certificate certificate(in["X509PEM"].asCString());
    if (certificate.IsEmpty()) {
        m_LastError = "ProcessJSON::GetCertVal: Failed to get parsed X509Certificate";
        return false;
    }
    std::map<std::string, short> catalogue;
    SetCertProperties(catalogue);

    std::unique_ptr<ICertStore> store;
    if (in["ProviderName"].isNull()) {
        store = ICertStore::GetUserSystemStore(true);
    } else {
        std::shared_ptr<IProvider> provider = ProviderWithReader(in, "GetCertVal");
        if (!provider)
            return false;
        store = provider->GetUserCertStore();
    }
    std::unique_ptr<ICertificate> found;
    KeyInfo keyInfo;
    if (!store) {
        Log::Debug() << "Can not open "
                     << (in["ProviderName"].isNull() ? std::string(" systemStore") : in["ProviderName"].asString())
                     << ".";
    } else {
        found = store->FindCertificate(certificate);
        if (found)
            keyInfo = found->GetPrivateKeyInfo();
    }

    // Each property is worked out once, however often it is asked for.
    std::set<std::string> done;
    for (const Json::Value& element : in["Property"]) {
        if (!CheckMemberType(element, "", Json::stringValue, "Property"))
            return false;
        const std::string name = element.asString();
        if (!done.insert(name).second)
            continue;
        const auto entry = catalogue.find(name);
        if (entry == catalogue.end()) {
            m_LastError = "ProcessJSON::GetCertVal: Unsupported requested property [" + Utils::Excerpt(name) + "]";
            return false;
        }
        const short property = entry->second;
        if (property >= ProviderName && property <= ContainerName) {
            if (!found) {
                Log::Debug() << "Can not find certificate to get property: " << name;
                continue;
            }
            if (!keyInfo.hasKey) {
                Log::Warning() << "Key info for parsing certificate was not found! Cert: "
                               << std::string(found->GetIdString().c_str());
                continue;
            }
        }
        Json::Value& value = out[name];
        switch (property) {
        case SnDec:
            value = certificate.GetSerialNumberStringDec();
            break;
        case SnHex:
            value = certificate.GetSerialNumberStringHex();
            break;
        case KeyLength:
            value = std::to_string(certificate.GetKeyLength());
            break;
        case CertIntercon: {
            const QelCrypt2Lib::CertInterconnection& intercon = certificate.GetInterconnection();
            value = Json::Value(Json::objectValue);
            if (!intercon.id.empty())
                value["ID"] = Utils::EncodeToCodePage(intercon.id.c_str());
            value["CertCount"] = static_cast<unsigned>(intercon.certCount);
            value["MasterCert"] = intercon.masterCert;
            if (!intercon.productName.empty())
                value["ProductName"] = Utils::EncodeToCodePage(intercon.productName.c_str());
            break;
        }
        case NotBefore:
        case NotBeforeLocal:
        case NotBeforeLong:
        case NotBeforeLongLocal:
        case NotBeforeShort:
        case NotBeforeShortLocal:
            value = DateText(certificate.GetNotBefore(), property);
            break;
        case NotAfter:
        case NotAfterLocal:
        case NotAfterLong:
        case NotAfterLongLocal:
        case NotAfterShort:
        case NotAfterShortLocal:
            value = DateText(certificate.GetNotAfter(), property);
            break;
        case SubjectKeyId:
            value = Hex(certificate.GetSubjectKeyId());
            break;
        case AuthorityKeyId:
            value = Hex(certificate.GetAuthorityKeyId());
            break;
        case SignatureAlgOid:
            value = certificate.GetSignatureAlgorithmOid();
            if (value.asString() == "1.2.840.113549.1.1.10")
                out["SIGNATURE_ALG_HASH_OID"] = GetRSA_PSS_HashAlg(certificate.GetX509());
            break;
        case ProviderName:
            value = Utils::EncodeToCodePage(keyInfo.providerName);
            break;
        case ProviderType:
            value = keyInfo.providerType;
            break;
        case KeySpec:
            value = static_cast<int32_t>(keyInfo.keySpec);
            break;
        case ContainerName:
            value = Utils::EncodeToCodePage(keyInfo.keyName);
            break;
        case QcStatements: {
            std::vector<std::string> oids;
            for (const QelCrypt2Lib::QcStatement& statement : certificate.GetQcStatements())
                oids.push_back(statement.GetOid());
            value = Joined(oids);
            break;
        }
        case Policies:
            value = Joined(certificate.GetCertificatePolicies());
            break;
        case KeyUsage:
            value = std::to_string(static_cast<unsigned>(certificate.GetKeyUsage()));
            break;
        case ToXml:
        case ToXmlBase64: {
            const qelstd::QelBasicString<char> xml =
                found ? found->GetParsedCertAsXML() : ICertificate::GetParsedCertAsXML(certificate, nullptr);
            if (property == ToXml) {
                value = Utils::EncodeToCodePage(xml.c_str());
            } else {
                qelstd::QelBasicString<char> encoded;
                Utils::Base64Encode(reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), encoded,
                                    Utils::NoBreaks);
                value = std::string(encoded.begin(), encoded.end());
            }
            break;
        }
        case TimeValid: {
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            value = certificate.GetNotBefore() <= now && certificate.GetNotAfter() >= now ? "1" : "0";
            break;
        }
        case DaysToNotAfter:
            value = std::to_string(Utils::DiffTime(static_cast<int64_t>(std::time(nullptr)), certificate.GetNotAfter()));
            break;
        case DaysFromNotBefore:
            value =
                std::to_string(Utils::DiffTime(certificate.GetNotBefore(), static_cast<int64_t>(std::time(nullptr))));
            break;
        case Dn:
            value = Utils::EncodeToCodePage(certificate.GetSubjectString(QelCrypt2Lib::kNamePrintFlags));
            break;
        case CardNumber:
            value = certificate.GetNetscapeComment();
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace QelPKI2Lib
