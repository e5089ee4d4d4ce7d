#include "platform/OidText.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace qelwin {

namespace {

struct ObjectFree {
    void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
using Object = std::unique_ptr<ASN1_OBJECT, ObjectFree>;

// The dotted text of an object, every arc whole whatever its size.
bool DottedText(const ASN1_OBJECT* object, std::string& dotted) {
    const int needed = OBJ_obj2txt(nullptr, 0, object, 1);
    if (needed <= 0)
        return false;
    std::string buffer(static_cast<size_t>(needed) + 1, '\0');
    if (OBJ_obj2txt(buffer.data(), needed + 1, object, 1) != needed)
        return false;
    buffer.resize(static_cast<size_t>(needed));
    dotted.swap(buffer);
    return true;
}

} // namespace

bool OidContentToText(const uint8_t* content, size_t length, const std::string& separator, std::string& text) {
    if (content == nullptr || length == 0 || length > 0x7FFFFFFF || (content[length - 1] & 0x80) != 0)
        return false;
    // A subidentifier starts at the first octet and after every octet
    // without its top bit; none may start with the padding octet.
    for (size_t i = 0; i < length; ++i) {
        if (content[i] == 0x80 && (i == 0 || (content[i - 1] & 0x80) == 0))
            return false;
    }
    Object object(ASN1_OBJECT_create(NID_undef, const_cast<unsigned char*>(content), static_cast<int>(length),
                                     nullptr, nullptr));
    std::string dotted;
    if (!object || !DottedText(object.get(), dotted))
        return false;
    std::string out;
    for (const char c : dotted) {
        if (c == '.')
            out += separator;
        else
            out += c;
    }
    text = out;
    return true;
}

bool OidTextToContent(const std::string& text, std::vector<uint8_t>& content) {
    std::vector<uint64_t> arcs;
    size_t pos = 0;
    while (true) {
        size_t end = text.find('.', pos);
        if (end == std::string::npos)
            end = text.size();
        const size_t digits = end - pos;
        if (digits == 0 || digits > 10 || (digits > 1 && text[pos] == '0'))
            return false;
        uint64_t arc = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            arc = arc * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        if (arc > std::numeric_limits<uint32_t>::max())
            return false;
        arcs.push_back(arc);
        if (end == text.size())
            break;
        pos = end + 1;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
        return false;
    std::vector<uint8_t> out;
    auto append = [&out](uint64_t value) {
        uint8_t groups[10];
        size_t count = 0;
        do {
            groups[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
        out.push_back(groups[0]);
    };
    append(arcs[0] * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i)
        append(arcs[i]);
    content = out;
    return true;
}

} // namespace qelwin
