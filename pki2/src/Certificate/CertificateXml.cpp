// The XML view of a certificate: names, alternative names, serial, validity,
// key size, the authority's extensions, key identifiers, algorithms,
// policies, key usage and where the key lives.
#include "pki2/ICertificate.h"

#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/Utils.h"

#include <platform/FileTime.h>
#include <platform/TextConv.h>

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <pugixml.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace QelPKI2Lib {

namespace {

const char* const kPssOid = "1.2.840.113549.1.1.10";

// The text as XML 1.0 allows it: UTF-8 is read as the wide-character form
// of the document reads it, a byte that starts no valid sequence becoming
// U+FFFD; characters XML 1.0 has no place for (controls other than tab, LF
// and CR, surrogates, U+FFFE and U+FFFF), not even as character
// references, are dropped.
std::string XmlText(const std::string& text) {
    std::wstring allowed;
    for (wchar_t c : qelwin::Utf8ToWideLossy(text)) {
        const auto u = static_cast<uint32_t>(c);
        if (u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
            (u >= 0x10000 && u <= 0x10FFFF))
            allowed += c;
    }
    return qelwin::WideToUtf8Lossy(allowed);
}

void SetText(pugi::xml_node node, const std::string& text) {
    node.text().set(XmlText(text).c_str());
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    SetText(parent.append_child(name), text);
}

std::string Utf8Of(const ASN1_STRING* value) {
    unsigned char* out = nullptr;
    const int length = value != nullptr ? ASN1_STRING_to_UTF8(&out, value) : -1;
    if (length < 0)
        return std::string();
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(length));
    OPENSSL_free(out);
    return text;
}

// The bytes of an IA5String in UTF-8, as OpenSSL converts one (a byte above
// 0x7F stands for the Latin-1 character of that number).
std::string Ia5ToUtf8(const std::string& bytes) {
    ASN1_IA5STRING* value = ASN1_IA5STRING_new();
    std::string text;
    if (value != nullptr && ASN1_STRING_set(value, bytes.data(), static_cast<int>(bytes.size())) == 1)
        text = Utf8Of(value);
    ASN1_IA5STRING_free(value);
    return text;
}

// The dotted OID; the buffer grows when the text does not fit.
std::string OidText(const ASN1_OBJECT* object) {
    std::vector<char> buffer(64);
    for (;;) {
        const int needed = OBJ_obj2txt(buffer.data(), static_cast<int>(buffer.size()), object, 1);
        if (needed < 0)
            return std::string();
        if (static_cast<size_t>(needed) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(needed));
        buffer.resize(std::max(buffer.size() * 2, static_cast<size_t>(needed) + 1));
    }
}

void AddNameEntries(pugi::xml_node parent, const X509_NAME* name) {
    for (int i = 0; name != nullptr && i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        pugi::xml_node node = parent.append_child("Name");
        node.append_attribute("OID").set_value(OidText(X509_NAME_ENTRY_get_object(entry)).c_str());
        node.append_attribute("Type").set_value(ASN1_STRING_type(value));
        SetText(node, Utf8Of(value));
    }
}

pugi::xml_node AddChoice(pugi::xml_node parent, int choice) {
    pugi::xml_node node = parent.append_child("Name");
    node.append_attribute("GeneralNameChoice").set_value(choice);
    return node;
}

void AddOtherName(pugi::xml_node parent, const OTHERNAME* other) {
    char oid[80];
    const int length = OBJ_obj2txt(oid, sizeof oid, other->type_id, 1);
    if (length < 0 || static_cast<size_t>(length) >= sizeof oid) {
        Log::Warning() << "Too long OID encountered when parsing SAN OtherName";
        return;
    }
    pugi::xml_node node = AddChoice(parent, 0);
    node.append_attribute("OID").set_value(oid);
    const std::string type = oid;
    const bool upn = type == "1.3.6.1.4.1.311.20.2.3";
    if (!upn && type != "1.3.6.1.4.1.58213.4.6" && type != "1.3.6.1.4.1.11801.2.1")
        return;
    const ASN1_TYPE* value = other->value;
    if (value == nullptr || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL ||
        value->type == V_ASN1_OBJECT)
        return;
    const ASN1_STRING* string = value->value.asn1_string;
    if (upn && value->type != V_ASN1_UTF8STRING) {
        node.append_attribute("Type").set_value(V_ASN1_UTF8STRING);
        SetText(node, std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                                  static_cast<size_t>(ASN1_STRING_length(string))));
        return;
    }
    node.append_attribute("Type").set_value(value->type);
    SetText(node, Utf8Of(string));
}

void AddAltNames(pugi::xml_node parent, X509* x509) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x509, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr) {
        Log::Info() << "SAN not found";
        return;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        switch (name->type) {
        case GEN_OTHERNAME: AddOtherName(parent, name->d.otherName); break;
        case GEN_EMAIL:
        case GEN_DNS:
        case GEN_URI: SetText(AddChoice(parent, name->type), Utf8Of(name->d.ia5)); break;
        case GEN_DIRNAME: AddNameEntries(AddChoice(parent, GEN_DIRNAME), name->d.directoryName); break;
        case GEN_IPADD: {
            const int length = ASN1_STRING_length(name->d.ip);
            if (length != 4 && length != 16)
                break;
            char text[INET6_ADDRSTRLEN];
            if (inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.ip), text, sizeof text))
                SetText(AddChoice(parent, GEN_IPADD), text);
            break;
        }
        default: break;
        }
    }
    GENERAL_NAMES_free(names);
}

std::string LowerHex(const QelCrypt2Lib::ByteArray& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Seconds since 1970 of an ASN.1 time; 0 when it does not read.
long long Seconds(const ASN1_TIME* time) {
    struct tm t {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &t) != 1)
        return 0;
    return static_cast<long long>(qelwin::DaysFromCivil(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday)) * 86400 +
           t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

std::string Utf8(const std::wstring& text) {
    return Utils::WideChar2String(text.c_str(), "UTF-8");
}

} // namespace

qelstd::QelBasicString<char> ICertificate::GetParsedCertAsXML(const QelCrypt2Lib::X509Certificate& certificate,
                                                             const KeyInfo* keyInfo) {
    QELPKI2_FUNC_SCOPE();
    X509* x509 = certificate.GetX509();
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child("qelpki").append_child("Certificate");

    AddNameEntries(root.append_child("Subject"), x509 != nullptr ? X509_get_subject_name(x509) : nullptr);
    AddNameEntries(root.append_child("Issuer"), x509 != nullptr ? X509_get_issuer_name(x509) : nullptr);
    pugi::xml_node usages = root.append_child("ExtendedKeyUsage");
    auto* purposes = x509 != nullptr ? static_cast<EXTENDED_KEY_USAGE*>(
                                           X509_get_ext_d2i(x509, NID_ext_key_usage, nullptr, nullptr))
                                     : nullptr;
    for (int i = purposes != nullptr ? sk_ASN1_OBJECT_num(purposes) - 1 : -1; i >= 0; --i)
        AddText(usages, "OID", OidText(sk_ASN1_OBJECT_value(purposes, i)));
    EXTENDED_KEY_USAGE_free(purposes);
    pugi::xml_node altNames = root.append_child("SubjectAltName");
    if (x509 != nullptr)
        AddAltNames(altNames, x509);
    AddText(root, "SNDec", certificate.GetSerialNumberStringDec());
    AddText(root, "SNHex", certificate.GetSerialNumberStringHex());
    AddText(root, "TimeValid", IsExpired(certificate) ? "false" : "true");
    AddText(root, "NotBefore", std::to_string(Seconds(x509 != nullptr ? X509_get0_notBefore(x509) : nullptr)));
    AddText(root, "NotAfter", std::to_string(Seconds(x509 != nullptr ? X509_get0_notAfter(x509) : nullptr)));
    const EVP_PKEY* key = x509 != nullptr ? X509_get0_pubkey(x509) : nullptr;
    AddText(root, "KeyLength", std::to_string(key != nullptr ? EVP_PKEY_bits(key) : 0));

    pugi::xml_node link = root.append_child("CertificatesInterconnection");
    const QelCrypt2Lib::CertInterconnection& interconnection = certificate.GetInterconnection();
    if (!interconnection.id.empty())
        AddText(link, "ID", interconnection.id);
    AddText(link, "CertCount", std::to_string(static_cast<unsigned>(interconnection.certCount)));
    AddText(link, "MasterCert", interconnection.masterCert != 0 ? "1" : "0");
    if (!interconnection.productName.empty())
        AddText(link, "ProductName", interconnection.productName);

    if (x509 != nullptr && X509_get_ext_by_NID(x509, NID_netscape_comment, -1) >= 0)
        AddText(root, "QelCardNumber", Ia5ToUtf8(certificate.GetNetscapeComment()));
    else
        Log::Info() << "nsComment not found";
    if (!certificate.GetQcStatements().empty()) {
        pugi::xml_node statements = root.append_child("QCStatements");
        for (const QelCrypt2Lib::QcStatement& statement : certificate.GetQcStatements())
            statements.append_child("QCStatement").append_attribute("OID").set_value(statement.GetOid().c_str());
    }
    AddText(root, "SubjectKeyID", LowerHex(certificate.GetSubjectKeyId()));
    AddText(root, "AuthorityKeyID", LowerHex(certificate.GetAuthorityKeyId()));
    const std::string signatureOid = certificate.GetSignatureAlgorithmOid();
    AddText(root, "SignatureAlgOID", signatureOid);
    if (signatureOid == kPssOid)
        AddText(root, "SignatureAlgHashOID", GetRSA_PSS_HashAlg(x509));

    pugi::xml_node provider = root.append_child("Provider");
    if (keyInfo != nullptr && keyInfo->hasKey && !keyInfo->providerName.empty()) {
        AddText(provider, "ProviderName", Utf8(keyInfo->providerName));
        AddText(provider, "ProvType", std::to_string(keyInfo->providerType));
        AddText(provider, "KeySpec", std::to_string(keyInfo->keySpec));
        if (!keyInfo->keyName.empty())
            AddText(provider, "KeyName", Utf8(keyInfo->keyName));
    }
    pugi::xml_node policies = root.append_child("CertPolicies");
    for (const std::string& policy : certificate.GetCertificatePolicies())
        policies.append_child("Policy").append_attribute("OID").set_value(policy.c_str());
    uint32_t keyUsage = 0;
    if (x509 != nullptr && (X509_get_extension_flags(x509) & EXFLAG_KUSAGE) != 0)
        keyUsage = X509_get_key_usage(x509);
    AddText(root, "KeyUsage", std::to_string(keyUsage));

    std::ostringstream out;
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

} // namespace QelPKI2Lib
