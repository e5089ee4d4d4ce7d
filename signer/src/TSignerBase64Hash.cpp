// The engine's base64 encoding and decoding of texts, buffers and files,
// and the digests of texts and files as hexadecimal or base64 text.
#include "SignerErrors.h"
#include "signer/TLog.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"

namespace {

constexpr uint32_t kDebug = 16;
constexpr uint32_t kErrorHexText = 7;

bool Encode(const std::vector<uint8_t>& bytes, std::string& text) {
    return TBase64().Encode(bytes, text, kBase64CrLf);
}

// A file's base64 text decoded to at least one byte.
bool DecodeAll(const std::vector<uint8_t>& text, std::vector<uint8_t>& bytes) {
    return TBase64().Decode(reinterpret_cast<const char*>(text.data()), text.size(), bytes) && !bytes.empty();
}

} // namespace

uint32_t TSigner::ReadNamedFile(const std::u16string& file, std::vector<uint8_t>& bytes) {
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(file));
    if (!CheckFileOperation())
        return kErrorFileNotPermitted;
    if (file.empty())
        return kErrorEmpty;
    return TUtilFile::ReadFile(file, bytes) ? 0 : kErrorRead;
}

uint32_t TSigner::ReadForFileToFile(const std::u16string& source, const std::u16string& destination,
                                    std::vector<uint8_t>& bytes) {
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(source));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(destination));
    if (!CheckFileOperation())
        return kErrorFileNotPermitted;
    if (source.empty() || destination.empty())
        return kErrorEmpty;
    if ((fileFlags_ & kFileOverwrite) == 0 && TUtilFile::FileExists(destination))
        return kErrorExists;
    return TUtilFile::ReadFile(source, bytes) ? 0 : kErrorRead;
}

bool TSigner::EncodeBase64(const std::u16string& text, std::u16string& out) {
    Trace("EncodeBase64", __LINE__);
    TLog::Write(kTrace, "msg: %.32s", Narrow(text).c_str());
    if (text.empty())
        return Outcome(kErrorEmpty);
    std::string encoded;
    if (!Encode(TextToBytes(text), encoded))
        return Outcome(kErrorEncode);
    out = Widen(encoded);
    return Outcome(0);
}

bool TSigner::EncodeBase64(const std::vector<uint8_t>& bytes, std::string& out) {
    Trace("EncodeBase64", __LINE__);
    TLog::Write(kTrace, "msg_len: %d", static_cast<int>(bytes.size()));
    if (bytes.empty())
        return Outcome(kErrorEmpty);
    std::string encoded;
    if (!Encode(bytes, encoded))
        return Outcome(kErrorEncode);
    out = encoded;
    return Outcome(0);
}

bool TSigner::DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    Trace("DecodeBase64", __LINE__);
    TLog::Write(kTrace, "msg: %.32s", text.c_str());
    if (text.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> bytes;
    if (!TBase64().Decode(text, bytes) || bytes.empty())
        return Outcome(kErrorDecode);
    out = bytes;
    return Outcome(0);
}

bool TSigner::EncodeBase64File(const std::u16string& file, std::u16string& out) {
    Trace("EncodeBase64File", __LINE__);
    std::vector<uint8_t> bytes;
    uint32_t code = ReadNamedFile(file, bytes);
    std::string encoded;
    if (code == 0 && !Encode(bytes, encoded))
        code = kErrorEncode;
    if (code == 0)
        out = Widen(encoded);
    return Outcome(code);
}

bool TSigner::EncodeBase64FileToFile(const std::u16string& source, const std::u16string& destination) {
    Trace("EncodeBase64FileToFile", __LINE__);
    std::vector<uint8_t> bytes;
    uint32_t code = ReadForFileToFile(source, destination, bytes);
    std::string encoded;
    if (code == 0 && !Encode(bytes, encoded))
        code = kErrorEncode;
    if (code == 0 && !TUtilFile::WriteFileFromString(destination, encoded, false))
        code = kErrorWrite;
    return Outcome(code);
}

bool TSigner::DecodeBase64File(const std::u16string& file, std::u16string& out) {
    Trace("DecodeBase64File", __LINE__);
    std::vector<uint8_t> bytes;
    uint32_t code = ReadNamedFile(file, bytes);
    std::vector<uint8_t> decoded;
    if (code == 0 && !DecodeAll(bytes, decoded))
        code = kErrorDecode;
    if (code == 0)
        out = BytesToText(decoded);
    return Outcome(code);
}

bool TSigner::DecodeBase64FileToFile(const std::u16string& source, const std::u16string& destination) {
    Trace("DecodeBase64FileToFile", __LINE__);
    std::vector<uint8_t> bytes;
    uint32_t code = ReadForFileToFile(source, destination, bytes);
    std::vector<uint8_t> decoded;
    if (code == 0 && !DecodeAll(bytes, decoded))
        code = kErrorDecode;
    if (code == 0 && !TUtilFile::WriteFile(destination, decoded.data(), decoded.size(), false))
        code = kErrorWrite;
    return Outcome(code);
}

bool TSigner::DecodeBase64FileToVariant(const std::u16string& file, qelcom::VARIANT* out) {
    Trace("DecodeBase64FileToVariant", __LINE__);
    std::vector<uint8_t> bytes;
    uint32_t code = ReadNamedFile(file, bytes);
    std::vector<uint8_t> decoded;
    if (code == 0 && !DecodeAll(bytes, decoded))
        code = kErrorDecode;
    qelcom::VARIANT value;
    if (code == 0 && (out == nullptr || !TUtil::BytesToVariant(decoded, &value)))
        code = kErrorInternal;
    if (code == 0)
        *out = value;
    return Outcome(code);
}

uint32_t TSigner::ComputeHash(const std::vector<uint8_t>& bytes, uint32_t algId, std::string& out, bool hex) {
    std::vector<uint8_t> digest;
    if (!cryptoApi_.HashData(bytes, algId, digest) || digest.empty())
        return kErrorNoHash;
    std::string text;
    if (hex) {
        text = TUtil::ToUpper(TUtil::BinToHex(digest.data(), digest.size(), 2, " "));
        if (text.empty())
            return kErrorHexText;
    } else if (!Encode(digest, text)) {
        return kErrorEncode;
    }
    TLog::Write(kDebug, "ComputeHash(): hash '%s'", text.c_str());
    out = text;
    return 0;
}

uint32_t TSigner::HashBytes(const std::vector<uint8_t>& bytes, int32_t hashId, std::string& out, bool hex) {
    const TSignerAlg* row = FindHashAlgorithm(hashId);
    if (row == nullptr)
        return kErrorHashNotSupported;
    return ComputeHash(bytes, row->algId, out, hex);
}

uint32_t TSigner::HashText(const std::u16string& text, int32_t hashId, std::string& out, bool hex) {
    if (text.empty())
        return kErrorEmpty;
    return HashBytes(TextToBytes(text), hashId, out, hex);
}

namespace {

// The four digest operations share their frame: the digest text goes out
// only on success.
bool HashOut(uint32_t code, const std::string& digest, std::u16string& out) {
    if (code == 0)
        out = Widen(digest);
    return code == 0;
}

} // namespace

bool TSigner::GetHash(const std::u16string& text, int32_t hashId, std::u16string& out) {
    Trace("GetHash", __LINE__);
    TLog::Write(kTrace, "msg    : %.32s", Narrow(text).c_str());
    TLog::Write(kTrace, "alg_idx: %ld", static_cast<long>(hashId));
    std::string digest;
    const uint32_t code = HashText(text, hashId, digest, true);
    HashOut(code, digest, out);
    return Outcome(code);
}

bool TSigner::GetHashEncoded(const std::u16string& text, int32_t hashId, std::u16string& out) {
    Trace("GetHashEncoded", __LINE__);
    TLog::Write(kTrace, "msg    : %.32s", Narrow(text).c_str());
    TLog::Write(kTrace, "alg_idx: %ld", static_cast<long>(hashId));
    std::string digest;
    const uint32_t code = HashText(text, hashId, digest, false);
    HashOut(code, digest, out);
    return Outcome(code);
}

bool TSigner::GetHashFile(const std::u16string& file, int32_t hashId, std::u16string& out) {
    Trace("GetHashFile", __LINE__);
    TLog::Write(kTrace, "alg_idx: %ld", static_cast<long>(hashId));
    std::vector<uint8_t> bytes;
    std::string digest;
    uint32_t code = ReadNamedFile(file, bytes);
    if (code == 0)
        code = HashBytes(bytes, hashId, digest, true);
    HashOut(code, digest, out);
    return Outcome(code);
}

bool TSigner::GetHashEncodedFile(const std::u16string& file, int32_t hashId, std::u16string& out) {
    Trace("GetHashEncodedFile", __LINE__);
    TLog::Write(kTrace, "alg_idx: %ld", static_cast<long>(hashId));
    std::vector<uint8_t> bytes;
    std::string digest;
    uint32_t code = ReadNamedFile(file, bytes);
    if (code == 0)
        code = HashBytes(bytes, hashId, digest, false);
    HashOut(code, digest, out);
    return Outcome(code);
}
