// Distinguished-name items.
#include "common/QelX509NameItems.h"

#include "common/QelHelpers.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

char* CopyText(const std::string& text)
{
    // Allocated with OPENSSL_malloc because QEL_X509Name_FreeItems releases the texts with
    // OPENSSL_free.
    char* copy = static_cast<char*>(OPENSSL_malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// The length of the UTF-8 sequence starting at `p`, 0 when malformed.
size_t Utf8Length(const unsigned char* p, size_t left)
{
    unsigned long value = 0;
    // UTF8_getc returns the bytes used, or a negative number for a bad or cut sequence: C3 A9
    // gives 2, while C3 alone gives 0 here.
    const int n = UTF8_getc(p, static_cast<int>(left), &value);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Converts UTF-8 into the open conversion's charset; characters that it lacks
// become `substitute`. The output grows as the charset needs.
bool Convert(iconv_t cd, const std::string& utf8, char substitute, std::string& out)
{
    out.clear();
    // Returns the conversion to its initial state, since the same descriptor serves every entry of
    // the name.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The added 16 bytes leave room for progress even when the text is very short.
    std::vector<char> buffer(utf8.size() + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Whatever was converted before iconv stopped is saved first, as the buffer is reused from
        // its start in the next round.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1))
            break;
        // Only the buffer was full; iconv has moved the input pointer on, so the loop resumes
        // where it stopped.
        if (errno == E2BIG)
            continue;
        // The caller has checked the text with ValidUtf8, so EILSEQ here stands for a character
        // the charset lacks. The whole sequence is skipped, so a two-byte character yields one
        // substitute, not two.
        const size_t skip = Utf8Length(reinterpret_cast<unsigned char*>(in), inLeft);
        if (skip == 0 || errno != EILSEQ)
            return false;
        in += skip;
        inLeft -= skip;
        out += substitute;
    }
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    // Charsets with shift states may need a closing sequence, which this call writes out.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    return true;
}

bool ValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        const size_t n = Utf8Length(p, left);
        if (n == 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

bool ValueUtf8(const X509_NAME_ENTRY* entry, std::string& text)
{
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    // A length of 0 is a valid empty value; only a negative result leads to the fallback below.
    if (length >= 0) {
        text.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
        OPENSSL_free(utf8);
        return true;
    }
    // The failed conversion is not final, so its errors are dropped before the value is printed in
    // escaped RFC 2253 form instead.
    ERR_clear_error();
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return false;
    const bool ok = ASN1_STRING_print_ex(bio, value, ASN1_STRFLGS_RFC2253) >= 0;
    text = BioText(bio);
    BIO_free(bio);
    return ok;
}

} // namespace

extern "C" {

QEL_X509NAME_ITEM** QEL_X509Name_GetItems(const X509_NAME* name, const char* charset, char substitute)
{
    static const char* const function = "QEL_X509Name_GetItems";
    if (!name || !charset) {
        qel_bt_error("%s: parametry funkce", function);
        return nullptr;
    }
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        qel_bt_error("%s: iconv_open: errno=\"%s\"", function, std::strerror(errno));
        return nullptr;
    }
    const int count = X509_NAME_entry_count(name);
    // The zeroed extra slot ends the list. It also means that after a failure the first unused
    // slot stops QEL_X509Name_FreeItems.
    auto** items = static_cast<QEL_X509NAME_ITEM**>(
        OPENSSL_zalloc(sizeof(QEL_X509NAME_ITEM*) * static_cast<size_t>(count < 0 ? 1 : count + 1)));
    bool ok = items && count >= 0;
    for (int i = 0; ok && i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = entry ? X509_NAME_ENTRY_get_object(entry) : nullptr;
        char oid[1024];
        std::string utf8, value;
        // The order matters: ValueUtf8 supplies the text, ValidUtf8 checks it, and only then may
        // Convert skip by whole characters.
        ok = object && X509_NAME_ENTRY_get_data(entry) && OBJ_obj2txt(oid, sizeof oid, object, 1) > 0 &&
             ValueUtf8(entry, utf8) && ValidUtf8(utf8) && Convert(cd, utf8, substitute, value);
        if (!ok)
            break;
        auto* item = static_cast<QEL_X509NAME_ITEM*>(OPENSSL_zalloc(sizeof(QEL_X509NAME_ITEM)));
        // Stored before its texts are filled in, so that the cleanup below can find an item whose
        // copies failed.
        items[i] = item;
        ok = item && (item->oid = CopyText(oid)) != nullptr && (item->value = CopyText(value)) != nullptr;
    }
    if (iconv_close(cd) != 0) {
        qel_bt_error("%s: iconv_close: errno=\"%s\"", function, std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        if (items) {
            // Items built so far end the list at the first empty slot.
            for (int i = 0; i < count; ++i) {
                // Only the last item built can be incomplete. Its value is always null at this
                // point, because the value is copied after the oid, so just the oid and the item
                // need freeing.
                if (items[i] && (!items[i]->oid || !items[i]->value)) {
                    OPENSSL_free(items[i]->oid);
                    OPENSSL_free(items[i]);
                    items[i] = nullptr;
                }
            }
            QEL_X509Name_FreeItems(items);
        }
        qel_bt_error("%s", function);
        qel_bt_extension_text(1);
        return nullptr;
    }
    return items;
}

void QEL_X509Name_FreeItems(QEL_X509NAME_ITEM** items)
{
    if (!items) {
        qel_bt_error("%s: parametry funkce", "QEL_X509Name_FreeItems");
        return;
    }
    // Stops at the first null entry, so the array must be null-terminated and must have no gaps
    // before its last item.
    for (QEL_X509NAME_ITEM** p = items; *p; ++p) {
        OPENSSL_free((*p)->oid);
        OPENSSL_free((*p)->value);
        OPENSSL_free(*p);
    }
    OPENSSL_free(items);
}

} // extern "C"
