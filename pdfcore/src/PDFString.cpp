/*
 * Holds the bytes of a PDF string object and turns them into text, dates or file syntax. The
 * setters encode wide text and go through SetBytes, while tokens and decryption write the bytes
 * directly. On the way out BytesToWrite encrypts if needed, and the literal or hex class then adds
 * its own notation. The free functions at the end read text or a date from an object that may be
 * of either class.
 */
#include "pdfcore/PDFString.h"

#include "pdfcore/Encoding.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSecurityHandler.h"
#include "pdfcore/PDFToken.h"

#include <utf8cpp/utf8.h>

namespace QelPDFCoreLib {
namespace {

// A line continuation follows once a literal's line grows past this.
constexpr int kLiteralLineLimit = 200;

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A missing document and a missing handler end in the same exception; method only names the caller
// in it.
PDFSecurityHandler* HandlerOf(const PDFObj& obj, const wchar_t* method)
{
    PDFDoc* doc = obj.GetDoc();
    PDFSecurityHandler* handler = doc ? doc->GetSecurityHandler() : nullptr;
    if (handler == nullptr)
        throw PDFException(L"Security handler is not set", 48, L"PDFString", method);
    return handler;
}

// Writes a byte as a two-character escape, as itself when it is printable ASCII, or as a backslash
// with three octal digits: 0xE9 gives 3, 5 and 1. Small values get three digits too, since a digit
// that follows a shorter escape would be read as part of it.
PDFBytes LiteralForm(const PDFBytes& bytes)
{
    PDFBytes out{'('};
    int line = 0;
    for (unsigned char b : bytes) {
        const char* escape = nullptr;
        switch (b) {
        // PDF readers take a raw CR or CRLF inside a literal as one line feed, so unescaped line
        // ends could change the bytes, which encrypted data would not survive.
        case 0x0A: escape = "\\n"; break;
        case 0x0D: escape = "\\r"; break;
        case 0x09: escape = "\\t"; break;
        case 0x08: escape = "\\b"; break;
        case 0x0C: escape = "\\f"; break;
        case '(': escape = "\\("; break;
        case ')': escape = "\\)"; break;
        case '\\': escape = "\\\\"; break;
        default: break;
        }
        if (escape != nullptr) {
            out.insert(out.end(), escape, escape + 2);
            line += 2;
        } else if (b >= 0x20 && b <= 0x7E) {
            out.push_back(b);
            line += 1;
        } else {
            out.push_back('\\');
            out.push_back(static_cast<unsigned char>('0' + (b >> 6)));
            out.push_back(static_cast<unsigned char>('0' + ((b >> 3) & 7)));
            out.push_back(static_cast<unsigned char>('0' + (b & 7)));
            line += 3;
        }
        // A reader drops the backslash together with the line feed, so the break adds nothing to
        // the string's value.
        if (line > kLiteralLineLimit) {
            out.push_back('\\');
            out.push_back('\n');
            line = 0;
        }
    }
    out.push_back(')');
    return out;
}

PDFBytes HexForm(const PDFBytes& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    PDFBytes out{'<'};
    out.reserve(bytes.size() * 2 + 2);
    for (unsigned char b : bytes) {
        out.push_back(static_cast<unsigned char>(kHex[b >> 4]));
        out.push_back(static_cast<unsigned char>(kHex[b & 0x0F]));
    }
    out.push_back('>');
    return out;
}

// The result tells whether the object is a T, not whether reading it worked. On a PDFException
// answer keeps the value the caller preset; other exceptions, such as those of the utf8 library,
// pass through.
template <typename T, typename R, typename F>
bool TryStringAs(PDFObj* obj, PDFDoc* doc, F read, R& answer)
{
    if (!IsTypeof<T>(obj, doc))
        return false;
    try {
        if (T* string = ResolvePDFObj<T>(obj, doc))
            answer = read(*string);
    } catch (const PDFException&) {
    }
    return true;
}

} // namespace

PDFString::~PDFString() = default;

// Both checks come before the copy, so a refused token leaves the old bytes in place. The object
// is not marked dirty, unlike in SetBytes.
void PDFString::FillFromToken(const PDFToken* token, PDFTokenKind kind, int32_t code, const wchar_t* text)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    if (!token->Is(kind))
        throw PDFException(text, code, L"Unknown", L"Unknown");
    m_aBytes = token->GetBytes();
}

// Common end of the three setters. The editable check comes before the change, and setter is only
// the method name for its message.
void PDFString::SetBytes(PDFBytes bytes, const char* setter)
{
    CheckEditable((L"PDFString::" + Widen(setter) + L"() : Object is not editable.").c_str());
    m_aBytes = std::move(bytes);
    MarkDirty();
}

void PDFString::SetByteString(const PDFBytes& bytes)
{
    SetBytes(bytes, "SetByteString");
}

void PDFString::SetASCIIString(const std::wstring& text)
{
    SetBytes(ASCIIEncoding().Encode(text), "SetASCIIString");
}

void PDFString::SetTextString(const std::wstring& text)
{
    SetBytes(UTF16Encoding(true, true).Encode(text), "SetTextString");
}

void PDFString::SetString(const std::wstring& text, int32_t type)
{
    switch (type) {
    case TextString:
        SetTextString(text);
        return;
    case ASCIIString:
        SetASCIIString(text);
        return;
    case ByteString:
        throw PDFException(L"Unsupported string type specified (PDFString::ByteString). Use SetByteString() "
                           L"method instead.",
                           62, L"PDFString", L"SetString");
    default:
        throw PDFException(L"Invalid value of the 'type' argument (" + std::to_wstring(type) + L").",
                           PDFErr::InvalidArgument, L"PDFString", L"SetString");
    }
}

// The first two bytes choose the decoder: FE FF 00 41 goes to UTF-16, while 41 42 has no byte
// order mark and is read as PDFDocEncoding.
std::wstring PDFString::GetText() const
{
    const PDFBytes& b = m_aBytes;
    if (b.size() >= 3 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        return UTF16Encoding(true, false).Decode(b);
    return PDFDocEncoding().Decode(b);
}

int64_t PDFString::DecodeDate() const
{
    return DecodePDFDate(GetText());
}

// Compares bytes, then dates, then text, and the first match decides. The cast asks for the common
// base class, so a literal and a hex string can be equal; a null other gives false.
bool PDFString::IsEqual(const PDFObj* other) const
{
    auto* string = dynamic_cast<const PDFString*>(other);
    if (string == nullptr)
        return false;
    if (string->m_aBytes == m_aBytes)
        return true;
    // Strings that are not dates are ordinary input here, so a decoder that throws only moves the
    // comparison on to the text.
    try {
        if (DecodeDate() == string->DecodeDate())
            return true;
    } catch (...) {
    }
    try {
        return GetText() == string->GetText();
    } catch (...) {
        return false;
    }
}

// Replaces the bytes without marking the object dirty, because decrypting does not change what the
// string means.
void PDFString::Decrypt()
{
    m_aBytes = HandlerOf(*this, L"Decrypt")->DecryptString(this);
}

PDFBytes PDFString::EncryptData(const PDFBytes& bytes)
{
    return HandlerOf(*this, L"EncryptData")->EncryptData(bytes, this);
}

PDFBytes PDFString::Encode(uint32_t& offset)
{
    return Encode(offset, true);
}

// Returns a copy or the encrypted form; m_aBytes itself stays plain, so the object can be read or
// encoded again.
PDFBytes PDFString::BytesToWrite(bool encrypt)
{
    if (encrypt && GetDoc() != nullptr && GetDoc()->IsEncrypted())
        return EncryptData(m_aBytes);
    return m_aBytes;
}

PDFLiteralString::PDFLiteralString(const std::wstring& text, int32_t type)
{
    SetString(text, type);
}

// A null token makes an empty string here, whereas calling FillInstanceViaToken with null throws.
PDFLiteralString::PDFLiteralString(const PDFToken* token)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFLiteralString::FillInstanceViaToken(const PDFToken* token)
{
    FillFromToken(token, PDFTokenKind::LITERAL_STRING, 26, L"Not valid LiteralString token");
}

std::wstring PDFLiteralString::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"(" + GetText() + L")";
}

PDFLiteralString* PDFLiteralString::Clone() const
{
    return new PDFLiteralString(*this);
}

PDFBytes PDFLiteralString::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(L"PDFLiteralString::Encode() : Object is not editable.");
    // Encryption has to come before the escaping: encrypted bytes may contain parentheses and
    // backslashes, which would break the literal.
    return FinishEncode(offset, LiteralForm(BytesToWrite(encrypt)));
}

PDFHexString::PDFHexString(const PDFBytes& bytes)
{
    SetByteString(bytes);
}

PDFHexString::PDFHexString(const PDFToken* token)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFHexString::FillInstanceViaToken(const PDFToken* token)
{
    FillFromToken(token, PDFTokenKind::HEX_STRING, 30, L"Not valid HexString token");
}

std::wstring PDFHexString::DebugText(int indent, bool continuation) const
{
    // Shows only the byte count, as hex strings often hold binary data such as identifiers.
    return Indent(indent, continuation) + L"<HEXSTRING|" + std::to_wstring(GetByteString().size()) + L">";
}

PDFHexString* PDFHexString::Clone() const
{
    return new PDFHexString(*this);
}

PDFBytes PDFHexString::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(L"PDFHexString::Encode() : Object is not editable.");
    return FinishEncode(offset, HexForm(BytesToWrite(encrypt)));
}

// Gives -1 when the object is neither kind of string or when reading it throws a PDFException. The
// hex type is tried only if the object is not a literal.
int64_t GetStringObjDate(PDFObj* obj, PDFDoc* doc)
{
    int64_t date = -1;
    auto read = [](const PDFString& s) { return s.DecodeDate(); };
    if (!TryStringAs<PDFLiteralString>(obj, doc, read, date))
        TryStringAs<PDFHexString>(obj, doc, read, date);
    return date;
}

std::wstring GetStringObjText(PDFObj* obj, PDFDoc* doc)
{
    std::wstring text;
    auto read = [](const PDFString& s) { return s.GetText(); };
    if (!TryStringAs<PDFLiteralString>(obj, doc, read, text))
        TryStringAs<PDFHexString>(obj, doc, read, text);
    return text;
}

// False means only that the utf8 library rejected the text. An object that is no string still
// gives true, with an empty text.
bool TryGetStringObjText(PDFObj* obj, PDFDoc* doc, std::wstring& text)
{
    try {
        text = GetStringObjText(obj, doc);
        return true;
    } catch (const utf8::exception&) {
        text.clear();
        return false;
    }
}

} // namespace QelPDFCoreLib
