/*
 * Converts between the contents of a store entry's files and a CertContext, without touching files
 * itself. Reading is strict: a record must have exactly the expected members, and a certificate
 * must hash to the name it is stored under. Failures come back as text that the caller can log.
 */
#include "CertStoreRecord.h"

#include <nlohmann/json.hpp>
#include <utf8cpp/utf8.h>

namespace qelwin {
namespace {

using Json = nlohmann::json;

// Each wchar_t is taken as a whole code point. One that is not valid, such as the surrogate
// 0xD800, makes append throw; `out` may then hold the part before it.
bool ToUtf8(const std::wstring& text, std::string& out)
{
    out.clear();
    try {
        for (wchar_t c : text)
            utf8::append(static_cast<uint32_t>(c), std::back_inserter(out));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::wstring ToWide(const std::string& utf8)
{
    std::u32string code;
    // utf8to32 throws on bad UTF-8, but the text comes from Json::parse, which refuses such input.
    utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(code));
    return std::wstring(code.begin(), code.end());
}

bool Number(const Json& record, const char* name, DWORD& out)
{
    auto it = record.find(name);
    // Negative numbers and fractions are refused by type. 4294967295 passes; 4294967296 is refused
    // rather than cut to 0.
    if (it == record.end() || !it->is_number_unsigned() || it->get<uint64_t>() > 0xFFFFFFFFu)
        return false;
    out = static_cast<DWORD>(it->get<uint64_t>());
    return true;
}

bool Text(const Json& record, const char* name, std::wstring& out)
{
    auto it = record.find(name);
    if (it == record.end() || !it->is_string())
        return false;
    out = ToWide(it->get<std::string>());
    return true;
}

} // namespace

bool IsThumbprintName(const std::string& text)
{
    // Two digits for each of the 20 hash bytes.
    if (text.size() != 40)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool IsPlainContainerName(const std::wstring& name)
{
    // The length 3 is needed to get the NUL into the set; without it the text would end before it.
    return name != L"." && name != L".." && name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

bool ReadKeyProvRecord(const std::string& text, CertKeyProvInfo& info, std::string& reason)
{
    // The last argument turns exceptions off; bad text gives a discarded value.
    Json record = Json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        reason = "not a JSON object";
        return false;
    }
    CertKeyProvInfo parsed;
    // Five members in all, with the five names each found, leaves no room for an unknown one.
    if (record.size() != 5 || !Text(record, "container", parsed.containerName) ||
        !Text(record, "provider", parsed.providerName) || !Number(record, "providerType", parsed.providerType) ||
        !Number(record, "flags", parsed.flags) || !Number(record, "keySpec", parsed.keySpec)) {
        reason = "members missing, unknown or mistyped";
        return false;
    }
    if (!IsPlainContainerName(parsed.containerName)) {
        reason = "the container name is a path";
        return false;
    }
    info = std::move(parsed);
    return true;
}

bool WriteKeyProvRecord(const CertKeyProvInfo& info, std::string& text)
{
    std::string container, provider;
    if (!ToUtf8(info.containerName, container) || !ToUtf8(info.providerName, provider))
        return false;
    Json record = {{"container", container},
                   {"provider", provider},
                   {"providerType", info.providerType},
                   {"flags", info.flags},
                   {"keySpec", info.keySpec}};
    text = record.dump(1) + "\n";
    return true;
}

std::optional<CertContext> ReadStoredCertificate(const std::string& thumbprint, const std::string& der,
                                                 const std::string* record, std::string& reason,
                                                 std::string& recordProblem)
{
    std::optional<CertContext> cert = CertContext::FromDer(CertBytes(der.begin(), der.end()));
    if (!cert) {
        reason = "not a DER certificate";
        return std::nullopt;
    }
    // Catches a file that was renamed or whose contents were exchanged for another certificate.
    if (cert->Thumbprint() != thumbprint) {
        reason = "its SHA-1 thumbprint is " + cert->Thumbprint();
        return std::nullopt;
    }
    CertKeyProvInfo info;
    if (record && ReadKeyProvRecord(*record, info, recordProblem))
        cert->SetKeyProvInfo(info);
    return cert;
}

} // namespace qelwin
