/*
 * Converts between the properties XML and its in-memory parts, the PKCS12 text and a list of
 * signer certificates. ReadProperties walks down from the root and stops at the first bad part,
 * mostly through Fail, which logs and throws; the good history entries before it have by then gone
 * to the caller's callback. WriteProperties builds the same tree, so a change to an element name,
 * the date form or the encoding has to be made on both sides.
 */
#include "PropertiesFile.h"

#include "ExtBase64.h"
#include "ExtText.h"
#include "OvkxException.h"

#include <common/QelHelpers.h>

#include <pugixml.hpp>

#include <cwchar>
#include <sstream>

namespace QelPennonExt {
namespace {

// Declared noreturn, so the code after a failed check needs no return and can rely on the value
// being good.
[[noreturn]] void Fail(const NamedLogger& logger, const wchar_t* warning, int32_t code, const wchar_t* message)
{
    logger.Warn(warning);
    ThrowOvkxException(code, message);
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* name, const NamedLogger& logger,
                     const wchar_t* warning, const wchar_t* message)
{
    pugi::xml_node node = parent.child(name);
    if (!node)
        Fail(logger, warning, OvkxException::XmlElementMissing, message);
    return node;
}

} // namespace

void ReadProperties(const std::vector<uint8_t>& xml, const NamedLogger& logger, std::wstring& pkcs12,
                    const std::function<void(const HistoryText&)>& add)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        Fail(logger, L"XML parse error", OvkxException::XmlParse, nullptr);
    const pugi::xml_node root =
        Child(document, "QelPennonExt", logger, L"QelPennonExt node missing", L"QelPennonExt");
    const pugi::xml_node signer = Child(root, "Signer", logger, L"Signer node missing", L"Signer");
    // A missing PKCS12 element is no error: pugixml reads the text of a null node as empty, so
    // pkcs12 becomes empty.
    pkcs12 = ToWide(signer.child("PKCS12").text().get(), "UTF-8");
    const pugi::xml_node history = Child(root, "SignerCertificateHistory", logger,
                                         L"SignerCertificateHistory node missing", L"SignerCertificateHistory");
    const pugi::xml_attribute countAttribute = history.attribute("count");
    if (!countAttribute)
        Fail(logger, L"count attribute missing", OvkxException::XmlAttributeMissing,
             L"SignerCertificateHistory - count");
    const std::wstring countText = ToWide(countAttribute.value(), "UTF-8");
    // Text that starts with no number converts to 0 and reads as an empty history, while "12x"
    // reads as 12. A negative number is refused before the cast to size_t could make it huge.
    const long count = std::wcstol(countText.c_str(), nullptr, 10);
    if (count < 0)
        Fail(logger, L"count attribute has invalid value", OvkxException::XmlValueInvalid,
             L"SignerCertificateHistory - count");
    // A count of 250 reads the first 100 entries. The count rules the loop: further Certificate
    // elements are ignored, and fewer than promised throw.
    const size_t n = static_cast<size_t>(count) < kMaxHistory ? static_cast<size_t>(count) : kMaxHistory;
    pugi::xml_node entry = history.child("Certificate");
    for (size_t i = 0; i < n; ++i, entry = entry.next_sibling("Certificate")) {
        if (!entry)
            Fail(logger, L"Certificate node missing", OvkxException::XmlElementMissing, L"Certificate");
        const pugi::xml_node data = Child(entry, "Data", logger, L"Data node missing", L"Data");
        const std::string dataText = data.text().get();
        if (dataText.empty())
            Fail(logger, L"Data node has invalid value", OvkxException::XmlValueInvalid, L"Data");
        // Armour with nothing inside decodes to no bytes: a damaged entry,
        // never an empty certificate.
        const std::vector<uint8_t> pem = Base64DecodeSome(dataText.c_str());
        const pugi::xml_node date = Child(entry, "Date", logger, L"Date node missing", L"Date");
        const std::string dateText = date.text().get();
        if (dateText.empty())
            Fail(logger, L"Date node has invalid value", OvkxException::XmlValueInvalid, L"Date");
        HistoryText item;
        item.pem.assign(pem.begin(), pem.end());
        item.time = qel_generalizedtime_to_time(dateText.c_str());
        // Handed over at once, so the caller already has entries 0 and 1 when entry 2 turns out to
        // be damaged.
        add(item);
    }
}

std::vector<uint8_t> WriteProperties(const std::wstring& pkcs12, const std::vector<HistoryText>& history)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("QelPennonExt");
    root.append_attribute("version") = "1.0";
    pugi::xml_node signer = root.append_child("Signer");
    signer.append_child("PKCS12").text().set(ToUtf8(pkcs12).c_str());
    pugi::xml_node list = root.append_child("SignerCertificateHistory");
    // ReadProperties relies on this number to know how many Certificate elements follow, so it
    // must equal the number written below. No limit is applied here; PropertyStore::Save trims the
    // list first.
    list.append_attribute("count") = static_cast<unsigned long long>(history.size());
    for (const HistoryText& item : history) {
        std::string data;
        Base64Encode(reinterpret_cast<const uint8_t*>(item.pem.data()), item.pem.size(), data);
        pugi::xml_node entry = list.append_child("Certificate");
        entry.append_child("Data").text().set(data.c_str());
        // A UTC generalized time, which the reader parses back: time 0 is written as
        // 19700101000000Z.
        entry.append_child("Date").text().set(ToUtf8(FormatUtcTime("%Y%m%d%H%M%SZ", item.time)).c_str());
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace QelPennonExt
