// The engine's PKCS#7 message under work: loading, saving, its signers and
// their time-stamp tokens.
#include <cstring>

#include "SignerErrors.h"
#include "platform/CryptoApiOid.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "signer/TLog.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/services/TTimeStamp.h"

namespace {

// Returned when a signer's record was read without error but holds no encoded certificate.
constexpr uint32_t kErrorNoCertificate = 51;
// Lines ended by LF only.
constexpr uint32_t kBase64Lf = 1 | 4;
// FILETIME units per day, and the days from 1601-01-01 to the OLE epoch
// 1899-12-30.
constexpr double kUnitsPerDay = 864000000000.0;
// For example, midnight of 1970-01-01 is 134774 days after 1601-01-01, and 134774 - 109205 =
// 25569; noon of that day is 25569.5.
constexpr double kOleEpochDays = 109205.0;

// Shifts to local time first, so the whole part is the local day and the fraction the local time
// of day.
double LocalOleDate(uint64_t utc) {
    return static_cast<double>(qelwin::FileTimeToLocalFileTime(utc)) / kUnitsPerDay - kOleEpochDays;
}

// The name of an identifier in any group.
std::string OidName(const std::string& oid) {
    // A null result or a missing name becomes an empty string. The entry belongs to the lookup
    // function, as with the Windows call, and must not be freed.
    const qelwin::CRYPT_OID_INFO* info = qelwin::CryptFindOIDInfo(qelwin::CRYPT_OID_INFO_OID_KEY, oid.c_str(), 0);
    return info != nullptr && info->pwszName != nullptr ? TUtil::WideToMultiByte(info->pwszName, 0) : std::string();
}

// Goes from identifier to algorithm number to name, within the hash group only, unlike OidName.
std::string HashName(const std::string& oid) {
    return TCryptoapi::AlgIdToName(TCryptoapi::OidToAlgId(oid), qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
}

} // namespace

// Closes the current message before opening the new one, so after a failed open the earlier
// message is gone.
uint32_t TSigner::Pkcs7Open(const std::vector<uint8_t>& der) {
    pkcs7_.Close();
    return static_cast<uint32_t>(pkcs7_.Open(der, 0, false, nullptr));
}

// Decoding comes before Pkcs7Open, so a text that is not Base64 leaves the message already loaded
// untouched.
bool TSigner::Pkcs7SetPem(const std::u16string& text) {
    Trace("Pkcs7SetPem", __LINE__);
    const std::string narrow = TUtil::WideToMultiByte(text, 0);
    TLog::Write(kTrace, "pkcs7: %.32s", narrow.c_str());
    std::vector<uint8_t> der;
    if (!TBase64().Decode(narrow, der) || der.empty())
        return Outcome(kErrorDecode);
    return Outcome(Pkcs7Open(der));
}

bool TSigner::Pkcs7SetDer(const std::vector<uint8_t>& der) {
    Trace("Pkcs7SetDer", __LINE__);
    TLog::Write(kTrace, "pkcs7 size: %ld", static_cast<long>(der.size()));
    return Outcome(Pkcs7Open(der));
}

// kCryptSrcDer decides between binary and Base64; the form is not detected from the content. Read
// and decode errors keep the earlier message.
bool TSigner::Pkcs7SetFromFile(const std::u16string& file) {
    Trace("Pkcs7SetFromFile", __LINE__);
    TLog::WriteStr(kTrace, "fname: " + TUtil::WideToMultiByte(file, 0));
    if (!CheckFileOperation())
        return false;
    if (file.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> bytes;
    if (!TUtilFile::ReadFile(file, bytes))
        return Outcome(kErrorRead);
    if ((cryptFlags_ & kCryptSrcDer) == 0) {
        std::vector<uint8_t> der;
        if (!TBase64().Decode(reinterpret_cast<const char*>(bytes.data()), bytes.size(), der) || der.empty())
            return Outcome(kErrorDecode);
        bytes.swap(der);
    }
    return Outcome(Pkcs7Open(bytes));
}

// Returns the message in its present state, so signers removed by Pkcs7DeleteSigner are no longer
// in the text. out is set only on success.
bool TSigner::Pkcs7Save(std::u16string& out) {
    Trace("Pkcs7Save", __LINE__);
    std::vector<uint8_t> der;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.GetEncoded(der));
    if (code != 0)
        return Outcome(code);
    std::string text;
    if (!TBase64().Encode(der, text, kBase64Lf))
        return Outcome(kErrorEncode);
    out = Widen(text);
    return Outcome(0);
}

bool TSigner::Pkcs7SaveToFile(const std::u16string& file) {
    Trace("Pkcs7SaveToFile", __LINE__);
    const std::string name = TUtil::WideToMultiByte(file, 0);
    TLog::WriteStr(kTrace, "fname: " + name);
    if (!CheckFileOperation())
        return false;
    if (file.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> der;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.GetEncoded(der));
    if (code != 0)
        return Outcome(code);
    // kCryptDstDer selects binary output; otherwise the same LF-ended Base64 as in Pkcs7Save is
    // written. No test for an existing file is made here, and kFileOverwrite plays no part.
    const bool asDer = (cryptFlags_ & kCryptDstDer) != 0;
    std::string text;
    if (!asDer && !TBase64().Encode(der, text, kBase64Lf))
        return Outcome(kErrorEncode);
    const bool written = asDer ? TUtilFile::WriteFile(file, der.data(), der.size(), false)
                               : TUtilFile::WriteFileFromString(file, text, false);
    if (!written) {
        TLog::Write(1, "Pkcs7SaveToFile(%s): writing file failed %s, %s", asDer ? "der" : "b64", name.c_str(),
                    TUtil::GetLastErrorText().c_str());
        return Outcome(kErrorWrite);
    }
    return Outcome(0);
}

bool TSigner::Pkcs7Clear() {
    Trace("Pkcs7Clear", __LINE__);
    pkcs7_.Close();
    return Outcome(0);
}

// Works through a local value, so detached keeps the caller's value when the call fails.
// Pkcs7GetSignerCount does the same with count.
bool TSigner::Pkcs7IsDetached(bool& detached) {
    Trace("Pkcs7IsDetached", __LINE__);
    bool value = false;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.IsDetached(value));
    if (code == 0)
        detached = value;
    return Outcome(code);
}

bool TSigner::Pkcs7GetSignerCount(uint32_t& count) {
    Trace("Pkcs7GetSignerCount", __LINE__);
    uint32_t value = 0;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.GetSignerCount(value));
    if (code == 0)
        count = value;
    return Outcome(code);
}

// Changes only the message in memory; a save must follow to keep it. Signers are addressed by
// position, so read the count again before using further indexes.
bool TSigner::Pkcs7DeleteSigner(int32_t index) {
    Trace("Pkcs7DeleteSigner", __LINE__);
    TLog::Write(kTrace, "index: %d", index);
    return Outcome(static_cast<uint32_t>(pkcs7_.RemoveSigner(static_cast<uint32_t>(index))));
}

// Returns the certificate of the signer at a zero-based index, as bare Base64 or with PEM lines
// around it.
bool TSigner::Pkcs7GetSignerCert(int32_t index, bool pem, std::u16string& out) {
    Trace("Pkcs7GetSignerCert", __LINE__);
    TLog::Write(kTrace, "index: %d", index);
    uint32_t count = 0;
    uint32_t code = static_cast<uint32_t>(pkcs7_.GetSignerCount(count));
    if (code != 0)
        return Outcome(code);
    // The sign is tested first, so the cast never sees a negative number. With a count of 2, the
    // indexes 0 and 1 pass while -1 and 2 give 1023.
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        return Outcome(1023);
    // A temporary store made of the provider certificates, handed to GetSignerRecord along with
    // the message.
    qelwin::HCERTSTORE store = cryptoApi_.CreateMemoryStore(cryptoApi_.GetProviderCertificates());
    TCertInfo record;
    code = static_cast<uint32_t>(pkcs7_.GetSignerRecord(cryptoApi_, static_cast<uint32_t>(index), record, store));
    // Closed before the code is examined, so the failing path releases the store as well.
    if (store != nullptr)
        qelwin::CertCloseStore(store, 0);
    if (code != 0)
        return Outcome(code);
    if (record.base64.empty())
        return Outcome(kErrorNoCertificate);
    out = Widen(pem ? TBase64::CertificatePEM(record.base64) : record.base64);
    return Outcome(0);
}

// The stored identifier passes through CheckHashOid before it is turned into a name.
bool TSigner::Pkcs7GetSignerHashAlgorithmStr(int32_t index, std::u16string& out) {
    Trace("Pkcs7GetSignerHashAlgorithmStr", __LINE__);
    TLog::Write(kTrace, "index: %d", index);
    std::string oid;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.GetSignerHashAlgorithmOid(static_cast<uint32_t>(index), oid));
    if (code == 0)
        out = Widen(HashName(TCryptoapi::CheckHashOid(oid, false)));
    return Outcome(code);
}

// Joins the hash name and the signature algorithm's name without a separator, so "sha256" and
// "RSA" would give "sha256RSA". An identifier without a known name adds nothing on the signature
// side.
bool TSigner::Pkcs7GetSignerAlgorithmStr(int32_t index, std::u16string& out) {
    Trace("Pkcs7GetSignerAlgorithmStr", __LINE__);
    TLog::Write(kTrace, "index: %d", index);
    std::string hashOid, signatureOid;
    uint32_t code = static_cast<uint32_t>(pkcs7_.GetSignerHashAlgorithmOid(static_cast<uint32_t>(index), hashOid));
    if (code == 0)
        code = static_cast<uint32_t>(
            pkcs7_.GetSignerSignatureAlgorithmOid(static_cast<uint32_t>(index), signatureOid));
    if (code == 0)
        out = Widen(HashName(TCryptoapi::CheckHashOid(hashOid, false)) +
                    OidName(signatureOid));
    return Outcome(code);
}

// pkcs7_ supplies the time in UTC; the caller gets a local OLE date, and date is unchanged on
// failure.
bool TSigner::Pkcs7GetSignerSigningTime(int32_t index, double& date) {
    Trace("Pkcs7GetSignerSigningTime", __LINE__);
    TLog::Write(kTrace, "index: %d", index);
    uint64_t utc = 0;
    const uint32_t code = static_cast<uint32_t>(pkcs7_.GetSigningTime(static_cast<uint32_t>(index), utc));
    if (code == 0)
        date = LocalOleDate(utc);
    return Outcome(code);
}

// Reads the signer's token, parses its TSTInfo and adds the digest details of the token's own
// signer. Every getter below comes through here, and the token is parsed anew on each call.
uint32_t TSigner::ReadTimeStampRecord(int32_t index, TTimeStampRecord& record) {
    std::vector<uint8_t> token;
    uint32_t code = static_cast<uint32_t>(pkcs7_.GetTimeStampToken(static_cast<uint32_t>(index), token));
    if (code != 0)
        return code;
    TTimeStamp library;
    TtiTstInfo info;
    // Shifts the library's errors into the engine's range by subtraction: a library error of -5
    // would be reported as 705.
    if (!library.GetTSTInfo(token, info))
        return static_cast<uint32_t>(700 - library.GetLastError());
    TTimeStampRecord read;
    code = TTimeStampRecord::FromInfo(info, read);
    if (code != 0)
        return code;
    // The token's own signer: its digest algorithm and the digest of the
    // TSTInfo; a token that does not open leaves both empty.
    TPkcs7 opened;
    std::string oid;
    std::vector<uint8_t> content;
    // The tests run left to right and depend on that order, as nothing can be read before Open
    // succeeds. Index 0 takes the token's first signer.
    if (opened.Open(token, 0, false, nullptr) == 0 && opened.GetSignerHashAlgorithmOid(0, oid) == 0 &&
        opened.GetContent(content) == 0) {
        std::string digest;
        const auto algorithm = TCryptoapi::OidToAlgId(TCryptoapi::CheckHashOid(oid, false));
        // Set before the digest is computed, so if ComputeHash fails the algorithm is still
        // reported with an empty digest, and the method succeeds all the same.
        read.signatureHashAlgorithm = oid;
        if (ComputeHash(content, algorithm, digest, true) == 0)
            read.signatureHash = digest;
    }
    // Assigned as a whole at the end, so an earlier error leaves the caller's record untouched.
    record = read;
    return 0;
}

// Frame shared by the time-stamp getters: it traces under the getter's own name and line, reads
// the record and runs field only if that succeeded. The lambdas capture by reference, which holds
// because field is called before the return. The template is defined in this source file, so a
// caller elsewhere would not see its body.
template <class Field>
bool TSigner::TimeStampField(const char* method, int line, int32_t index, Field field) {
    Trace(method, line);
    TLog::Write(kTrace, "index: %d", index);
    TTimeStampRecord record;
    uint32_t code = ReadTimeStampRecord(index, record);
    if (code == 0)
        code = field(record);
    return Outcome(code);
}

// The generation time is converted like the signing time, so both dates can be compared directly.
bool TSigner::Pkcs7GetSignerTimeStampTimeLocal(int32_t index, double& date) {
    return TimeStampField("Pkcs7GetSignerTimeStampTimeLocal", __LINE__, index, [&](const TTimeStampRecord& r) {
        date = LocalOleDate(r.generationTime);
        // The frame expects a code from each lambda; a plain copy cannot fail, so it reports 0.
        return 0u;
    });
}

bool TSigner::Pkcs7GetSignerTimeStampVersion(int32_t index, uint32_t& version) {
    return TimeStampField("Pkcs7GetSignerTimeStampVersion", __LINE__, index, [&](const TTimeStampRecord& r) {
        version = r.version;
        return 0u;
    });
}

bool TSigner::Pkcs7GetSignerTimeStampPolicy(int32_t index, std::u16string& out) {
    return TimeStampField("Pkcs7GetSignerTimeStampPolicy", __LINE__, index, [&](const TTimeStampRecord& r) {
        out = Widen(r.policy);
        return 0u;
    });
}

bool TSigner::Pkcs7GetSignerTimeStampSN(int32_t index, std::u16string& out) {
    return TimeStampField("Pkcs7GetSignerTimeStampSN", __LINE__, index, [&](const TTimeStampRecord& r) {
        out = Widen(r.serialNumber);
        return 0u;
    });
}

bool TSigner::Pkcs7GetSignerTimeStampTSA(int32_t index, std::u16string& out) {
    return TimeStampField("Pkcs7GetSignerTimeStampTSA", __LINE__, index, [&](const TTimeStampRecord& r) {
        out = Widen(r.tsaName);
        return 0u;
    });
}

// The one getter whose own step can fail: Value checks the kind and its code is passed on, with
// out set only for 0. The kind is traced here, ahead of the frame's trace lines, because the frame
// knows only the index.
bool TSigner::Pkcs7GetSignerTimeStampValue(int32_t index, int32_t kind, std::u16string& out) {
    TLog::Write(kTrace, "val_type : %d", kind);
    return TimeStampField("Pkcs7GetSignerTimeStampValue", __LINE__, index, [&](const TTimeStampRecord& r) {
        std::string value;
        const uint32_t code = r.Value(kind, value);
        if (code == 0)
            out = Widen(value);
        return code;
    });
}
