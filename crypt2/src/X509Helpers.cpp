#include "crypt2/X509Helpers.h"

#include <platform/TextConv.h>

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>

namespace {

char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(OPENSSL_malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// Replaces every byte that is not printable ASCII.
std::string Substituted(const unsigned char* data, int length, char substitute)
{
    std::string result;
    for (int i = 0; i < length; ++i)
        result += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : substitute;
    return result;
}

std::string ValueText(const ASN1_STRING* value, const char* charset, char substitute)
{
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        ERR_clear_error();
        return Substituted(ASN1_STRING_get0_data(value), ASN1_STRING_length(value), substitute);
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    if (!charset || std::strcmp(charset, "UTF-8") == 0)
        return text;
    if (auto converted = qelwin::ConvertEncoding(text, "UTF-8", charset))
        return *converted;
    // Character by character, so that only what cannot be converted is lost.
    std::string result;
    const std::wstring wide = qelwin::Utf8ToWideLossy(text);
    for (wchar_t c : wide) {
        auto one = qelwin::ConvertEncoding(qelwin::WideToUtf8Lossy(std::wstring(1, c)), "UTF-8", charset);
        result += one ? *one : std::string(1, substitute);
    }
    return result;
}

} // namespace

extern "C" {

QEL_X509NAME_ITEM** QEL_X509Name_GetItems(const X509_NAME* name, const char* charset, char substitute)
{
    if (!name)
        return nullptr;
    const int count = X509_NAME_entry_count(name);
    if (count < 0)
        return nullptr;
    auto** items = static_cast<QEL_X509NAME_ITEM**>(OPENSSL_zalloc(sizeof(QEL_X509NAME_ITEM*) * (count + 1)));
    if (!items)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        char oid[128];
        const int oidLength = OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
        auto* item = static_cast<QEL_X509NAME_ITEM*>(OPENSSL_zalloc(sizeof(QEL_X509NAME_ITEM)));
        items[i] = item;
        if (!item || oidLength <= 0 || oidLength >= static_cast<int>(sizeof oid)) {
            QEL_X509Name_FreeItems(items);
            return nullptr;
        }
        item->oid = CopyText(oid);
        item->value = CopyText(ValueText(X509_NAME_ENTRY_get_data(entry), charset, substitute));
        if (!item->oid || !item->value) {
            QEL_X509Name_FreeItems(items);
            return nullptr;
        }
    }
    return items;
}

void QEL_X509Name_FreeItems(QEL_X509NAME_ITEM** items)
{
    if (!items)
        return;
    for (QEL_X509NAME_ITEM** p = items; *p; ++p) {
        OPENSSL_free((*p)->oid);
        OPENSSL_free((*p)->value);
        OPENSSL_free(*p);
    }
    OPENSSL_free(items);
}

} // extern "C"
