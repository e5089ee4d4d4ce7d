/*
 * Checks user passwords and encrypts or decrypts strings and streams under the standard security
 * handler. Load picks the class by the R entry. For revisions 2 to 4, AuthenticateUserPassword
 * derives the file key into m_aKey while it computes the expected U value, so it has to run before
 * data is processed. ProcessObject then mixes that key with the number of the enclosing indirect
 * object, which gives different objects different keys. Revision 5 replaces the password check
 * with a salted SHA-256 hash.
 */
#include "pdfcore/PDFStandardSecurityHandler.h"

#include "pdfcore/CryptCipher.h"
#include "pdfcore/CryptHash.h"
#include "pdfcore/CryptRandom.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStandardEncryptionDictionary.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/XRefTable.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFStandardSecurityHandler";

// Completes short passwords in Padded, and ComputeUValue uses it as known input; a changed byte
// would make keys and U values disagree with existing files.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

[[noreturn]] void Fail(const wchar_t* text, const wchar_t* method = L"ProcessObject", int32_t code = 2)
{
    throw PDFException(text, code, kClass, method);
}

// The result is exactly 32 bytes. A 10-byte password takes the first 22 padding bytes, an empty
// one becomes the whole padding, and a 40-byte one loses its last 8 bytes.
PDFBytes Padded(const PDFBytes& password)
{
    PDFBytes padded(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(password.size(), 32)));
    padded.insert(padded.end(), kPadding, kPadding + (32 - padded.size()));
    return padded;
}

PDFBytes StringEntry(PDFDictionary& dict, const wchar_t* key, const wchar_t* missing, const wchar_t* method)
{
    auto* value = ResolvePDFObj<PDFString>(dict.GetEntry(key), dict.GetDoc(), 0, false);
    // A missing string has no usable default, so this throws, while the integer and name helpers
    // below fall back to a value.
    if (value == nullptr)
        throw PDFException(missing, PDFErr::Wrapped, L"PDFStandardEncryptionDictionary", method);
    return value->GetByteString();
}

int32_t IntegerEntry(PDFDictionary& dict, const wchar_t* key, int32_t absent)
{
    auto* value = ResolvePDFObj<PDFInteger>(dict.GetEntry(key), dict.GetDoc(), 0, false);
    return value != nullptr ? value->GetValue() : absent;
}

std::wstring NameEntry(PDFDictionary& dict, const wchar_t* key)
{
    auto* value = ResolvePDFObj<PDFName>(dict.GetEntry(key), dict.GetDoc(), 0, false);
    // With no name given the result is Identity, which ProcessObject takes as leaving the data
    // unencrypted.
    return value != nullptr ? value->GetValue() : L"Identity";
}

// Cross-reference streams are never encrypted, neither their data nor the
// strings of their dictionary (the file identifier); reading one as an
// object (its number is listed like any other) leaves it as it is.
bool InCrossReferenceStream(PDFObj* obj)
{
    // A string inside the dictionary is direct, so the walk climbs to the indirect object that
    // holds it. If the parents run out, obj is null and the answer is false.
    while (obj != nullptr && obj->IsDirect())
        obj = obj->GetParent();
    auto* stream = dynamic_cast<PDFStreamContent*>(obj);
    auto* type = stream != nullptr ? dynamic_cast<PDFName*>(stream->GetEntry(L"Type")) : nullptr;
    return type != nullptr && type->GetValue() == L"XRef";
}

} // namespace

PDFSecurityHandler* PDFSecurityHandler::Load(PDFObj* encryption, PDFDoc* doc)
{
    // Other kinds of encryption dictionary resolve to null here and are refused before R is read.
    auto* dict = ResolvePDFObj<PDFStandardEncryptionDictionary>(encryption, doc, 0, false);
    if (dict == nullptr)
        throw PDFException(L"Unsupported security handler", PDFErr::InvalidArgument, L"PDFSecurityHandler", L"Load");
    const int32_t revision = dict->GetR();
    if (revision >= 2 && revision <= 4)
        return new PDFStandardSecurityHandler(revision, dict, doc);
    if (revision == 5)
        return new PDFStandardSecurityHandlerRev5(dict, doc);
    throw PDFException(L"Unsupported revision of standard security handler", PDFErr::InvalidArgument,
                       L"PDFSecurityHandler", L"Load");
}

PDFStandardSecurityHandler::PDFStandardSecurityHandler(int32_t revision, PDFStandardEncryptionDictionary* dictionary,
                                                       PDFDoc* doc)
    : m_nRevision(revision), m_pDictionary(dictionary), m_pDoc(doc)
{
}

PDFStandardSecurityHandler::~PDFStandardSecurityHandler()
{
    // Wiped before the vector frees its memory, so the file key does not linger on the heap.
    OPENSSL_cleanse(m_aKey.data(), m_aKey.size());
}

PDFBytes PDFStandardSecurityHandler::GetFileIdentifier()
{
    const wchar_t* method = L"GetFileIdentifier";
    const PDFDictEntries& trailer = m_pDoc->GetXRefTable()->FindLastTrailerContent(-1);
    auto found = trailer.find(L"ID");
    PDFArray* id = found != trailer.end() ? ResolvePDFObj<PDFArray>(found->second, m_pDoc, 0, false) : nullptr;
    // Logs the error and then throws in every case, so the code after each check may use the
    // pointer it tested.
    const auto failLogged = [method](const wchar_t* text) {
        PDFException e(text, 2, kClass, method);
        e.LogError();
        throw PDFException(e);
    };
    if (id == nullptr)
        failLogged(L"Trailer does not contain File Identifier (ID entry)");
    if (id->GetSize() != 2)
        failLogged(L"Incorrect size of the File Identifier array");
    // Only the first of the two identifiers enters the hashes.
    auto* first = dynamic_cast<PDFString*>(id->GetValue()[0]);
    if (first == nullptr)
        failLogged(L"Incorrect type of entry in the File Identifier array");
    return first->GetByteString();
}

// Hashes the padded password, O, P and the file identifier, in that order, into the file key. The
// order is part of the algorithm: swapping two updates gives another key and the password no
// longer matches.
void PDFStandardSecurityHandler::ComputeEncryptionKey(const PDFBytes& password)
{
    PDFDictionary& dict = Dictionary();
    CryptHash md5(CryptHash::MD5);
    md5.Update(Padded(password));
    md5.Update(StringEntry(dict, L"O", L"O entry not present", L"GetOValue"));
    auto* p = ResolvePDFObj<PDFInteger>(dict.GetEntry(L"P"), m_pDoc, 0, false);
    if (p == nullptr)
        throw PDFException(L"P entry not present", PDFErr::Wrapped, L"PDFStandardEncryptionDictionary", L"GetPValue");
    const auto permissions = static_cast<uint32_t>(p->GetValue());
    // P goes in low byte first whatever the host byte order; a P of -4 becomes FC FF FF FF.
    const unsigned char pBytes[4] = {static_cast<unsigned char>(permissions), static_cast<unsigned char>(permissions >> 8),
                                     static_cast<unsigned char>(permissions >> 16),
                                     static_cast<unsigned char>(permissions >> 24)};
    md5.Update(pBytes, 4);
    md5.Update(GetFileIdentifier());
    auto* metadata = ResolvePDFObj<PDFBoolean>(dict.GetEntry(L"EncryptMetadata"), m_pDoc, 0, false);
    // The four extra bytes are added only from revision 4 on and only when EncryptMetadata is
    // present and false; an absent entry counts as true.
    if (m_nRevision >= 4 && metadata != nullptr && !metadata->GetValue()) {
        const unsigned char all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.Update(all, 4);
    }
    PDFBytes digest;
    md5.Finish(digest);
    // Key length in bytes. Revision 2 always has 5. Otherwise a Length of 128 gives 16, a missing
    // one 40 / 8 = 5, and 256 is capped at 16, the size of an MD5 digest.
    const size_t n = m_nRevision == 2 ? 5 : std::min<size_t>(static_cast<size_t>(std::max(IntegerEntry(dict, L"Length", 40), 40)) / 8, 16);
    // Fifty more rounds, each hashing just the first n bytes of the previous digest.
    if (m_nRevision >= 3)
        for (int i = 0; i < 50; ++i) {
            md5.Reset();
            md5.Update(digest.data(), n);
            md5.Finish(digest);
        }
    // The previous key is wiped first, because assign may move to new memory or write fewer bytes
    // than the old key had.
    OPENSSL_cleanse(m_aKey.data(), m_aKey.size());
    m_aKey.assign(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(n));
    OPENSSL_cleanse(digest.data(), digest.size());
}

// Returns the U value this password should produce. As a side effect m_aKey now holds the key for
// the password.
PDFBytes PDFStandardSecurityHandler::ComputeUValue(const PDFBytes& password)
{
    ComputeEncryptionKey(password);
    if (m_nRevision == 2)
        return RC4(m_aKey).Encrypt(kPadding, 32);
    CryptHash md5(CryptHash::MD5);
    md5.Update(kPadding, 32);
    md5.Update(GetFileIdentifier());
    PDFBytes value;
    md5.Finish(value);
    value = RC4(m_aKey).Encrypt(value);
    // Twenty RC4 passes in total: one above with the key itself, then 19 with every key byte XORed
    // with 1, 2 and so on up to 19, each working on the output of the one before.
    for (unsigned char i = 1; i <= 19; ++i) {
        PDFBytes key = m_aKey;
        for (unsigned char& b : key)
            b ^= i;
        value = RC4(key).Encrypt(value);
        OPENSSL_cleanse(key.data(), key.size());
    }
    // The MD5 result and the passes over it are 16 bytes long; zeros fill the value to 32.
    value.resize(32, 0);
    return value;
}

bool PDFStandardSecurityHandler::AuthenticateUserPassword(const PDFBytes& password)
{
    const PDFBytes computed = ComputeUValue(password);
    const PDFBytes stored = StringEntry(Dictionary(), L"U", L"U entry not present", L"GetUValue");
    // From revision 3 on only the first 16 bytes are computed from the password, so the filler
    // behind them must not take part. Revision 2 compares all 32. A shorter stored value fails
    // without being read past its end.
    const size_t compared = m_nRevision == 2 ? 32 : 16;
    return stored.size() >= compared && std::equal(computed.begin(), computed.begin() + compared, stored.begin());
}

PDFBytes PDFStandardSecurityHandler::DecryptString(PDFString* string)
{
    if (InCrossReferenceStream(string))
        return string->GetByteString();
    return ProcessObject(string, string->GetByteString(), true);
}

PDFBytes PDFStandardSecurityHandler::DecryptStream(PDFStreamContent* stream)
{
    if (InCrossReferenceStream(stream))
        return stream->GetData();
    return ProcessObject(stream, stream->GetData(), true);
}

// The owner is needed for its object number and, from revision 4, for its type, which chooses
// between the stream and the string filter.
PDFBytes PDFStandardSecurityHandler::EncryptData(const PDFBytes& data, PDFObj* owner)
{
    return ProcessObject(owner, data, false);
}

PDFBytes PDFStandardSecurityHandler::ProcessObject(PDFObj* obj, const PDFBytes& data, bool decrypt)
{
    PDFDictionary& dict = Dictionary();
    // An absent V reads as 0 and is refused like a stored 0.
    const int32_t v = IntegerEntry(dict, L"V", 0);
    if (v == 0 || v == 3)
        Fail(L"An undocumented or unpublished algorithm specified in the encryption dictionary");
    bool aes = false;
    if (m_nRevision >= 4) {
        std::wstring filter;
        // Revision 4 names separate crypt filters for streams and strings, so one document can use
        // AES for one kind and RC4 for the other.
        if (dynamic_cast<PDFStreamContent*>(obj) != nullptr)
            filter = NameEntry(dict, L"StmF");
        else if (dynamic_cast<PDFString*>(obj) != nullptr)
            filter = NameEntry(dict, L"StrF");
        else
            Fail(L"Invalid object type", L"GetCryptFilter", 23);
        // Returns before CF is looked up, so Identity needs no filter dictionary there.
        if (filter == L"Identity")
            return data;
        auto* cf = ResolvePDFObj<PDFDictionary>(dict.GetEntry(L"CF"), m_pDoc, 0, false);
        auto* filterDict = cf != nullptr ? ResolvePDFObj<PDFDictionary>(cf->GetEntry(filter), m_pDoc, 0, false) : nullptr;
        if (filterDict == nullptr)
            Fail(L"Crypt Filter dictionary not found");
        auto* cfm = ResolvePDFObj<PDFName>(filterDict->GetEntry(L"CFM"), m_pDoc, 0, false);
        if (cfm != nullptr && cfm->GetValue() == L"AESV2")
            aes = true;
        else if (cfm == nullptr || cfm->GetValue() != L"V2")
            Fail(L"Unsupported encryption/decryption method specified in crypt filter dictionary",
                 L"GetEncryptionMethodFromCFM");
    }
    // Direct objects have no number of their own. A string in a dictionary therefore uses the
    // number and generation of the indirect object around it.
    PDFObj* holder = obj;
    while (holder != nullptr && holder->IsDirect())
        holder = holder->GetParent();
    if (holder == nullptr)
        Fail(L"Parent object was not found", L"ProcessObject", 57);
    const uint32_t number = holder->GetObjectNumber();
    const uint32_t generation = holder->GetGenerationNumber();
    CryptHash md5(CryptHash::MD5);
    md5.Update(m_aKey);
    // The low three bytes of the number and two of the generation, low byte first: object 300,
    // generation 0 gives 2C 01 00 00 00.
    const unsigned char id[5] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                 static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(generation),
                                 static_cast<unsigned char>(generation >> 8)};
    md5.Update(id, 5);
    // The extra bytes make the AES key of an object differ from its RC4 key; encryption and
    // decryption both pass here and so agree.
    if (aes) {
        const unsigned char salt[4] = {0x73, 0x41, 0x6C, 0x54};
        md5.Update(salt, 4);
    }
    PDFBytes digest;
    md5.Finish(digest);
    // The object key is five bytes longer than n but at most 16: a Length of 40 gives 10 bytes,
    // and 128 gives 21, cut to 16.
    const size_t n = v >= 2 ? static_cast<size_t>(std::max(IntegerEntry(dict, L"Length", 40), 0)) / 8 : 5;
    PDFBytes key(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(n + 5, 16)));
    OPENSSL_cleanse(digest.data(), digest.size());
    PDFBytes result;
    // Ciphers and Fail can throw, and the catch block wipes the object key before passing the
    // exception on.
    try {
        if (!aes) {
            // RC4 is its own inverse, so Encrypt serves both directions.
            result = RC4(key).Encrypt(data);
        } else if (decrypt) {
            // The first 16 bytes are the initialisation vector, not data: of 48 bytes, 32 go to
            // the cipher.
            if (data.size() < 16)
                Fail(L"Encrypted string is too short");
            const PDFBytes iv(data.begin(), data.begin() + 16);
            result = AES(static_cast<int>(key.size() * 8), 0, key, iv).Decrypt(data.data() + 16, data.size() - 16);
        } else {
            // A fresh random vector goes in front of the ciphertext, where the decrypting branch
            // expects it.
            PDFBytes iv;
            CryptRandom().GetBytes(iv, 16);
            result = iv;
            const PDFBytes cipher = AES(static_cast<int>(key.size() * 8), 0, key, iv).Encrypt(data);
            result.insert(result.end(), cipher.begin(), cipher.end());
        }
    } catch (...) {
        OPENSSL_cleanse(key.data(), key.size());
        throw;
    }
    OPENSSL_cleanse(key.data(), key.size());
    return result;
}

PDFStandardSecurityHandlerRev5::PDFStandardSecurityHandlerRev5(PDFStandardEncryptionDictionary* dictionary, PDFDoc* doc)
    : PDFStandardSecurityHandler(5, dictionary, doc)
{
}

void PDFStandardSecurityHandlerRev5::ComputeEncryptionKey(const PDFBytes&) {}

bool PDFStandardSecurityHandlerRev5::AuthenticateUserPassword(const PDFBytes& password)
{
    const PDFBytes stored = StringEntry(Dictionary(), L"U", L"U entry not present", L"GetUValue");
    // The hash fills bytes 0 to 31 of U and its salt bytes 32 to 39, so the check must come before
    // both are read.
    if (stored.size() < 48)
        throw PDFException(L"Incorrect size of the U entry or O entry in the encryption dictionary", 2,
                           L"PDFStandardSecurityHandlerRev5", L"GetValidationSalt");
    CryptHash sha(CryptHash::SHA256);
    sha.Update(password);
    sha.Update(stored.data() + 32, 8);
    PDFBytes digest;
    sha.Finish(digest);
    // The digest is 32 bytes, so just the hash part of U is compared.
    return std::equal(digest.begin(), digest.end(), stored.begin());
}

} // namespace QelPDFCoreLib
