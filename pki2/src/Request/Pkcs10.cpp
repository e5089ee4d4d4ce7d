/*
 * Collects the contents of a PKCS#10 certificate request and turns them into signed DER with
 * OpenSSL. The Add and Set methods mostly just store what they are given, so a bad value usually
 * surfaces as a result code from Create. Create builds the subject, the extensions and the
 * attributes in that order, lets an optional hook replace the unsigned part, then signs and
 * encodes. It is const and builds a fresh request on each call, so one filled object can serve
 * several keys. Failures are reported as result codes, and the helpers hand OpenSSL objects around
 * under its set0 and add1 ownership rules.
 */
#include "pki2/Pkcs10.h"

#include "Request/SanAddress.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Holders.h"

#include <common/QelX509Req.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qelCertReqPKCS10 {
namespace {

// Ties an OpenSSL type to its free function, so that early returns release what was built so far.
// get() lends the pointer, while release() gives up ownership and belongs right where an OpenSSL
// call has taken the object over.
template <typename T, void (*Free)(T*)>
using Owned = QelPKI2Lib::OpenSslHolder<T, Free>;

using Request = Owned<X509_REQ, X509_REQ_free>;
using Name = Owned<X509_NAME, X509_NAME_free>;
using Names = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using GeneralName = Owned<GENERAL_NAME, GENERAL_NAME_free>;
using Object = Owned<ASN1_OBJECT, ASN1_OBJECT_free>;
using Type = Owned<ASN1_TYPE, ASN1_TYPE_free>;
using Bio = Owned<BIO, BIO_free_all>;
using MdContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;

// The holder needs a free function that takes one pointer, while sk_X509_EXTENSION_pop_free also
// wants the function for the elements. Freeing just the stack would leak the extensions in it.
void FreeExtensions(STACK_OF(X509_EXTENSION)* extensions)
{
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
}
using Extensions = Owned<STACK_OF(X509_EXTENSION), FreeExtensions>;

// The nine usages: the value SetKeyUsage takes and the RFC bit number.
constexpr struct {
    int value;
    int bit;
} kUsages[] = {{0x80, 0}, {0x40, 1}, {0x20, 2}, {0x10, 3}, {0x08, 4}, {0x04, 5}, {0x02, 6}, {0x01, 7}, {0x8000, 8}};

// Gives -1 for anything that is not exactly one table value. A combination such as 0xC0 therefore
// fails, although both of its bits are known. AddKeyUsage uses this as its validity test.
int BitOf(int usage)
{
    for (const auto& u : kUsages)
        if (u.value == usage)
            return u.bit;
    return -1;
}

bool AddEntry(X509_NAME* name, const std::string& oid, const std::string& value, int type)
{
    // Position -1 appends and set 0 opens a new relative name, so entries keep the order in which
    // they were added and none become multi-valued. The length is passed explicitly, so the value
    // is not cut at a zero byte.
    return X509_NAME_add_entry_by_txt(name, oid.c_str(), type, reinterpret_cast<const unsigned char*>(value.data()),
                                      static_cast<int>(value.size()), -1, 0) == 1;
}

// An ASN.1 value of a string type holding the bytes.
ASN1_TYPE* StringValue(int type, const std::string& value)
{
    Type result(ASN1_TYPE_new());
    if (!result.get())
        return nullptr;
    // These three types are not held as an ASN1_STRING inside an ASN1_TYPE, so storing a string
    // under them would make OpenSSL misread the pointer.
    if (type == V_ASN1_NULL || type == V_ASN1_BOOLEAN || type == V_ASN1_OBJECT)
        return nullptr;
    ASN1_STRING* string = ASN1_STRING_type_new(type);
    if (string == nullptr || ASN1_STRING_set(string, value.data(), static_cast<int>(value.size())) != 1) {
        ASN1_STRING_free(string);
        return nullptr;
    }
    // ASN1_TYPE_set takes the string over, so from here it is freed together with the result.
    ASN1_TYPE_set(result.get(), type, string);
    return result.release();
}

// An otherName of a dotted OID and a value it takes over; null when either
// is missing.
GENERAL_NAME* OtherName(const std::string& oidText, ASN1_TYPE* taken)
{
    // Ownership of the value is taken first, so it is freed on each failing path and the caller
    // has nothing to clean up, even when the OID is bad.
    Type value(taken);
    Object oid(OBJ_txt2obj(oidText.c_str(), 1));
    GeneralName name(GENERAL_NAME_new());
    if (!oid.get() || !value.get() || !name.get() ||
        GENERAL_NAME_set0_othername(name.get(), oid.get(), value.get()) != 1)
        return nullptr;
    // The name owns both parts after the successful set0 call. Without these releases they would
    // be freed twice.
    oid.release();
    value.release();
    return name.release();
}

// Serves e-mail, DNS and URI names, which GENERAL_NAME holds as an IA5String in each case. The
// text is copied in and then handed to the name, so the explicit free is needed just on the
// failing path.
GENERAL_NAME* Ia5Name(int type, const std::string& value)
{
    GeneralName name(GENERAL_NAME_new());
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    if (!name.get() || text == nullptr || ASN1_STRING_set(text, value.data(), static_cast<int>(value.size())) != 1) {
        ASN1_IA5STRING_free(text);
        return nullptr;
    }
    GENERAL_NAME_set0_value(name.get(), type, text);
    return name.release();
}

// One alternative name of the list, directory names aside.
int MakeName(const Pkcs10::AlternativeName& entry, GENERAL_NAME*& made)
{
    // Cleared first so that the caller sees null with each result other than Ok. On Ok the caller
    // owns the name and has to push or free it.
    made = nullptr;
    switch (entry.type) {
    case GEN_OTHERNAME:
        made = OtherName(entry.oid, StringValue(entry.stringType, entry.value));
        return made ? Pkcs10::Ok : Pkcs10::BadSan;
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI:
        made = Ia5Name(static_cast<int>(entry.type), entry.value);
        return made ? Pkcs10::Ok : Pkcs10::BadSan;
    case GEN_IPADD: {
        // The address arrives as text and is stored as raw bytes in an OCTET STRING. Text that
        // does not parse has its own code, BadSanIp, so that it can be told from other bad names.
        qelstd::QelArray<unsigned char> address;
        if (!QelPKI2Lib::ParseSanAddress(entry.value, address))
            return Pkcs10::BadSanIp;
        GeneralName name(GENERAL_NAME_new());
        ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
        if (!name.get() || octets == nullptr ||
            ASN1_OCTET_STRING_set(octets, address.data(), static_cast<int>(address.size())) != 1) {
            ASN1_OCTET_STRING_free(octets);
            return Pkcs10::BadSanIp;
        }
        GENERAL_NAME_set0_value(name.get(), GEN_IPADD, octets);
        made = name.release();
        return Pkcs10::Ok;
    }
    case GEN_RID: {
        // The 1 restricts the text to dotted numbers, so a short or long object name is refused
        // here.
        Object oid(OBJ_txt2obj(entry.value.c_str(), 1));
        GeneralName name(GENERAL_NAME_new());
        if (!oid.get() || !name.get())
            return Pkcs10::BadSan;
        GENERAL_NAME_set0_value(name.get(), GEN_RID, oid.release());
        made = name.release();
        return Pkcs10::Ok;
    }
    // Types 3 and 5 end up here: AddAlternativeName accepts them because they are not above 8, but
    // no encoding exists for them, so Create fails with BadSan. Type 4 does not reach this switch,
    // since Create handles it itself.
    default:
        return Pkcs10::BadSan;
    }
}

// Encodes the value into a new extension and appends it. The value is just read, so the caller
// still owns it; the void pointer must match the structure OpenSSL expects for the nid, which the
// compiler cannot check.
bool Push(STACK_OF(X509_EXTENSION)* extensions, int nid, bool critical, void* value)
{
    X509_EXTENSION* extension = X509V3_EXT_i2d(nid, critical ? 1 : 0, value);
    if (extension == nullptr)
        return false;
    // The stack takes the extension over only if the push succeeds, so a failed push has to free
    // it here.
    if (sk_X509_EXTENSION_push(extensions, extension) <= 0) {
        X509_EXTENSION_free(extension);
        return false;
    }
    return true;
}

// The digest of a digest or signature algorithm name, short, long or
// dotted.
const EVP_MD* DigestOf(const std::string& name)
{
    const int nid = OBJ_txt2nid(name.c_str());
    if (nid == NID_undef)
        return nullptr;
    // A plain digest name is found directly. Some signature names are not, such as
    // ecdsa-with-SHA256; for these the table of signature algorithms below supplies the digest
    // part, here SHA-256. A signature algorithm with no separate digest yields null, which Create
    // reports as BadHashAlgorithm.
    if (const EVP_MD* md = EVP_get_digestbyname(OBJ_nid2sn(nid)))
        return md;
    int digestNid = NID_undef;
    int keyNid = NID_undef;
    if (OBJ_find_sigid_algs(nid, &digestNid, &keyNid) == 1 && digestNid != NID_undef)
        return EVP_get_digestbynid(digestNid);
    return nullptr;
}

// Translates the newest entry of the OpenSSL error queue into a result code. It must run straight
// after the failed signing call, because another OpenSSL call could add or clear entries. An error
// that is not listed counts as NoPrivateKey.
int FailedSignature()
{
    // Read before the queue is emptied, since clearing would lose the code the switch depends on.
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    switch (error) {
    case 0x80005006UL:
    case 0x80005050UL:
    case 0x26096080UL:
        return Pkcs10::UserCancelled;
    case 0x800050A0UL:
        return Pkcs10::WrongPin;
    case 0x800050A4UL:
        return Pkcs10::PinBlocked;
    default:
        return Pkcs10::NoPrivateKey;
    }
}

// Shows the hook the DER of the unsigned request info and, if the hook changed it, copies version,
// subject, public key and attributes from the replacement into the request. It must run before
// signing, because the signature covers exactly these parts.
int RunHook(X509_REQ* request, Pkcs10::RequestInfoHook hook, void* userData)
{
    namespace Log = QelPKI2Lib::Log;
    Log::Info() << "OnBeforeReguestSignCallback callback function is set.";
    unsigned char* der = nullptr;
    const int length = i2d_re_X509_REQ_tbs(request, &der);
    if (length <= 0) {
        OPENSSL_free(der);
        Log::Error() << "OnBeforeReguestSignCallback:i2d_X509_REQ_INFO failed.";
        return Pkcs10::RequestInfoHookFailed;
    }
    // Copied so that the OpenSSL buffer can be freed at once, before the hook has a chance to
    // fail.
    const Pkcs10::Bytes info(der, static_cast<size_t>(length));
    OPENSSL_free(der);
    Pkcs10::Bytes replacement;
    bool modified = false;
    if (!hook(info, replacement, modified, userData)) {
        Log::Error() << "OnBeforeReguestSignCallback call failed.";
        return Pkcs10::RequestInfoHookFailed;
    }
    // The flag alone decides: with modified left false, whatever the hook wrote to replacement is
    // ignored and the request stays as it was.
    if (!modified) {
        Log::Info() << "OnBeforeReguestSignCallback successfully called. X509 request is not modified.";
        return Pkcs10::Ok;
    }
    if (replacement.empty()) {
        Log::Error() << "OnBeforeReguestSignCallback CertificateRequestInfo is empty.";
        return Pkcs10::RequestInfoHookFailed;
    }
    // The replacement info in a request of its own, whose parts take the
    // places of this request's.
    Pkcs10::Bytes wrapped;
    // Writes a DER SEQUENCE tag and length. Sizes below 0x80 take one byte. Larger ones take a
    // count byte and then the size, highest byte first: a 300-byte replacement plus the 8 filler
    // bytes is 308, or 0x134, and gives 30 82 01 34.
    const auto header = [&wrapped](size_t size) {
        wrapped.push_back(0x30);
        if (size < 0x80) {
            wrapped.push_back(static_cast<unsigned char>(size));
        } else {
            int bytes = 0;
            for (size_t s = size; s != 0; s >>= 8)
                ++bytes;
            wrapped.push_back(static_cast<unsigned char>(0x80 | bytes));
            for (int i = bytes - 1; i >= 0; --i)
                wrapped.push_back(static_cast<unsigned char>(size >> (8 * i)));
        }
    };
    static const unsigned char kNoSignature[] = {0x30, 0x03, 0x06, 0x01, 0x00, 0x03, 0x01, 0x00};
    // The length has to cover the info and the filler after it. d2i_X509_REQ reads a whole
    // request, so the info alone would not parse; the filler is dropped with the parsed object and
    // the signature comes from Create.
    header(replacement.size() + sizeof kNoSignature);
    wrapped.insert(wrapped.end(), replacement.begin(), replacement.end());
    wrapped.insert(wrapped.end(), kNoSignature, kNoSignature + sizeof kNoSignature);
    const unsigned char* cursor = wrapped.data();
    Request parsed(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(wrapped.size())));
    // The setters copy what they are given, so parsed can be freed on return while the request
    // keeps its own subject.
    if (!parsed.get() || X509_REQ_set_subject_name(request, X509_REQ_get_subject_name(parsed.get())) != 1 ||
        X509_REQ_set_version(request, X509_REQ_get_version(parsed.get())) != 1) {
        Log::Error() << "OnBeforeReguestSignCallback:d2i_X509_REQ_INFO failed.";
        return Pkcs10::RequestInfoHookFailed;
    }
    EVP_PKEY* key = X509_REQ_get0_pubkey(parsed.get());
    if (key == nullptr || X509_REQ_set_pubkey(request, key) != 1) {
        Log::Error() << "OnBeforeReguestSignCallback:d2i_X509_REQ_INFO failed.";
        return Pkcs10::RequestInfoHookFailed;
    }
    // Deleting index 0 shifts the rest down, so the loop ends when none are left. The delete call
    // just detaches the attribute, hence the explicit free. The old attributes have to go first,
    // or the replacement's would be added beside them; the extensions are among them.
    while (X509_REQ_get_attr_count(request) > 0)
        X509_ATTRIBUTE_free(X509_REQ_delete_attr(request, 0));
    for (int i = 0; i < X509_REQ_get_attr_count(parsed.get()); ++i) {
        if (X509_REQ_add1_attr(request, X509_REQ_get_attr(parsed.get(), i)) != 1) {
            Log::Error() << "OnBeforeReguestSignCallback:d2i_X509_REQ_INFO failed.";
            return Pkcs10::RequestInfoHookFailed;
        }
    }
    Log::Info() << "OnBeforeReguestSignCallback successfully called. X509 request is modified.";
    return Pkcs10::Ok;
}

} // namespace

Pkcs10::Pkcs10() = default;

Pkcs10::~Pkcs10()
{
    Reset();
}

void Pkcs10::Reset()
{
    basicConstraintsUnset_ = true;
    ca_ = false;
    pathLength_ = 0;
    basicConstraintsCritical_ = false;
    keyUsages_.clear();
    extendedKeyUsages_.clear();
    subject_.clear();
    alternativeNames_.clear();
    attributes_.clear();
}

void Pkcs10::AddSubjectAttribute(const std::string& oid, const std::string& value, int type)
{
    subject_.push_back({oid, value, type});
}

void Pkcs10::RemoveSubjectAttribute(const std::string& oid)
{
    subject_.erase(std::remove_if(subject_.begin(), subject_.end(),
                                  [&oid](const SubjectAttribute& a) { return a.oid == oid; }),
                   subject_.end());
}

int Pkcs10::AddAlternativeName(unsigned type, const std::string& oid, const std::string& value, bool critical,
                               int stringType)
{
    // The type is unsigned, so a negative number cast by a caller becomes a huge value and is
    // refused as well.
    if (type > 8)
        return BadParameter;
    alternativeNames_.push_back({type, oid, value, critical, stringType});
    return Ok;
}

void Pkcs10::AddEncodedOtherName(const std::string& oid, const Bytes& der, bool critical)
{
    // Kept as DER and decoded in Create, where an entry that does not decode is left out instead
    // of failing the request.
    encodedOtherNames_.push_back({oid, der, critical});
}

void Pkcs10::AddExtendedKeyUsage(const std::string& oid, bool critical)
{
    extendedKeyUsages_.push_back({oid, critical});
}

// Takes a single usage per call and adds it to those already stored. SetKeyUsageAll is the one
// that takes a mask.
int Pkcs10::AddKeyUsage(int usage, bool critical)
{
    if (BitOf(usage) < 0)
        return GeneralError;
    keyUsages_.push_back({usage, critical});
    return Ok;
}

// Splits a mask into one entry per known usage: 0xA0 stores 0x80 and 0x20. Bits outside the table
// are ignored, and earlier entries stay. A usage stored twice does no harm, because Create sets
// the same bit again.
void Pkcs10::SetKeyUsageAll(int usages, bool critical)
{
    for (const auto& u : kUsages)
        if (usages & u.value)
            keyUsages_.push_back({u.value, critical});
}

// Changes just the usages stored so far; one added later brings its own flag.
void Pkcs10::SetKeyUsageCritical(bool critical)
{
    for (KeyUsage& usage : keyUsages_)
        usage.critical = critical;
}

int Pkcs10::GetKeyUsage() const
{
    int bits = 0;
    // The result is numbered by bit position, not by the values SetKeyUsageAll takes: stored
    // usages 0x80 and 0x20 are bits 0 and 2 and give 1 + 4 = 5. The shift is never negative,
    // because the methods above store only values from the table.
    for (const KeyUsage& usage : keyUsages_)
        bits |= 1 << BitOf(usage.usage);
    return bits;
}

int Pkcs10::SetBasicConstraints(bool ca, int pathLength, bool critical)
{
    // -1 means no path length limit, while 0 is a real limit that gets encoded. Any call that
    // passes this test replaces the earlier settings and makes Create write the extension.
    if (pathLength < -1)
        return BadParameter;
    basicConstraintsUnset_ = false;
    ca_ = ca;
    pathLength_ = pathLength;
    basicConstraintsCritical_ = critical;
    return Ok;
}

void Pkcs10::AddAttribute(const std::string& oid, const Bytes& der)
{
    attributes_.push_back({oid, der});
}

// Keeps one hook; a later call replaces it, and a null hook turns the step off. userData is passed
// through untouched and has to stay valid for as long as Create may call the hook.
void Pkcs10::SetRequestInfoHook(RequestInfoHook hook, void* userData)
{
    hook_ = hook;
    hookUserData_ = userData;
}

int Pkcs10::Create(EVP_PKEY* key, const std::string& signatureAlgorithm, Bytes& out, std::string& skid, int padding,
                   int saltLength) const
{
    // Both outputs are emptied first and filled at the very end, so a failing result never comes
    // with a partial request or an old identifier.
    out.clear();
    skid.clear();
    if (key == nullptr)
        return BadParameter;
    Request request(X509_REQ_new());
    Name subject(X509_NAME_new());
    Extensions extensions(sk_X509_EXTENSION_new_null());
    if (!request.get() || !subject.get() || !extensions.get() || X509_REQ_set_version(request.get(), 0) != 1)
        return GeneralError;
    for (const SubjectAttribute& attribute : subject_)
        if (!AddEntry(subject.get(), attribute.oid, attribute.value, attribute.type))
            return BadSubject;

    // Alternative names: the directory-name entries make one name, last.
    bool sanCritical = false;
    Names names(GENERAL_NAMES_new());
    Name directory(X509_NAME_new());
    if (!names.get() || !directory.get())
        return GeneralError;
    for (const AlternativeName& entry : alternativeNames_) {
        // The extension has a single critical flag for the whole list, so one critical entry makes
        // it critical.
        sanCritical = sanCritical || entry.critical;
        if (entry.type == GEN_DIRNAME) {
            // Each entry becomes one attribute of the shared directory name, so several calls
            // describe a single name.
            if (!AddEntry(directory.get(), entry.oid, entry.value, entry.stringType))
                return BadSanDirName;
            continue;
        }
        GENERAL_NAME* made = nullptr;
        const int result = MakeName(entry, made);
        if (result != Ok)
            return result;
        if (sk_GENERAL_NAME_push(names.get(), made) <= 0) {
            GENERAL_NAME_free(made);
            return GeneralError;
        }
    }
    for (const EncodedOtherName& entry : encodedOtherNames_) {
        const unsigned char* cursor = entry.value.data();
        GeneralName name(OtherName(entry.oid, d2i_ASN1_TYPE(nullptr, &cursor, static_cast<long>(entry.value.size()))));
        // A value that does not decode, or a bad OID, skips the entry, and its critical flag then
        // does not count either.
        if (!name.get())
            continue;
        if (sk_GENERAL_NAME_push(names.get(), name.get()) <= 0)
            return GeneralError;
        // Released only after the push succeeded: until then the holder must free the name, and
        // afterwards the stack does.
        name.release();
        sanCritical = sanCritical || entry.critical;
    }
    // Without directory entries nothing is added, as an empty directory name would otherwise end
    // up in the list.
    if (X509_NAME_entry_count(directory.get()) > 0) {
        GeneralName name(GENERAL_NAME_new());
        if (!name.get())
            return GeneralError;
        GENERAL_NAME_set0_value(name.get(), GEN_DIRNAME, directory.release());
        if (sk_GENERAL_NAME_push(names.get(), name.get()) <= 0)
            return GeneralError;
        name.release();
    }
    if (sk_GENERAL_NAME_num(names.get()) > 0 && !Push(extensions.get(), NID_subject_alt_name, sanCritical, names.get()))
        return BadSan;

    if (!basicConstraintsUnset_) {
        Owned<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free> constraints(BASIC_CONSTRAINTS_new());
        if (!constraints.get())
            return GeneralError;
        // 0xFF is the DER encoding of true.
        constraints.get()->ca = ca_ ? 0xFF : 0;
        if (pathLength_ >= 0) {
            // Stored in the structure straight away, so the holder frees the integer too if
            // setting it fails.
            constraints.get()->pathlen = ASN1_INTEGER_new();
            if (constraints.get()->pathlen == nullptr || ASN1_INTEGER_set(constraints.get()->pathlen, pathLength_) != 1)
                return GeneralError;
        }
        if (!Push(extensions.get(), NID_basic_constraints, basicConstraintsCritical_, constraints.get()))
            return GeneralError;
    }

    if (!keyUsages_.empty()) {
        Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> bits(ASN1_BIT_STRING_new());
        bool critical = false;
        if (!bits.get())
            return GeneralError;
        for (const KeyUsage& usage : keyUsages_) {
            critical = critical || usage.critical;
            // Bits count from the most significant end, as the standard numbers them: usages 0x80
            // and 0x20 set bits 0 and 2, which makes the first byte 0xA0.
            if (ASN1_BIT_STRING_set_bit(bits.get(), BitOf(usage.usage), 1) != 1)
                return GeneralError;
        }
        if (!Push(extensions.get(), NID_key_usage, critical, bits.get()))
            return GeneralError;
    }

    if (!extendedKeyUsages_.empty()) {
        Owned<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> usages(EXTENDED_KEY_USAGE_new());
        bool critical = false;
        if (!usages.get())
            return GeneralError;
        for (const ExtendedKeyUsage& usage : extendedKeyUsages_) {
            critical = critical || usage.critical;
            // A text that names no object is left out.
            ASN1_OBJECT* oid = OBJ_txt2obj(usage.oid.c_str(), 0);
            if (oid != nullptr && sk_ASN1_OBJECT_push(usages.get(), oid) <= 0) {
                ASN1_OBJECT_free(oid);
                return GeneralError;
            }
        }
        if (!Push(extensions.get(), NID_ext_key_usage, critical, usages.get()))
            return GeneralError;
    }

    if (X509_REQ_set_subject_name(request.get(), subject.get()) != 1 || X509_REQ_set_pubkey(request.get(), key) != 1)
        return GeneralError;
    // The extensions travel inside one request attribute. With an empty stack the call is skipped,
    // so the request carries no such attribute.
    if (sk_X509_EXTENSION_num(extensions.get()) > 0 && X509_REQ_add_extensions(request.get(), extensions.get()) != 1)
        return GeneralError;

    for (const RequestAttribute& attribute : attributes_) {
        Bio scratch(BIO_new(BIO_s_mem()));
        // ASN1_parse serves purely as a check that the bytes are well-formed DER; its printed
        // output goes to the scratch BIO and is discarded. V_ASN1_SEQUENCE makes OpenSSL keep the
        // bytes as a finished encoding, so the value must include its own tag and length.
        if (attribute.value.empty() || !scratch.get() ||
            ASN1_parse(scratch.get(), attribute.value.data(), static_cast<long>(attribute.value.size()), 0) != 1 ||
            X509_REQ_add1_attr_by_txt(request.get(), attribute.oid.c_str(), V_ASN1_SEQUENCE, attribute.value.data(),
                                      static_cast<int>(attribute.value.size())) != 1) {
            ERR_clear_error();
            return BadRequestAttribute;
        }
    }

    // Looked up before the hook runs, so an unknown algorithm fails without calling it.
    const EVP_MD* digest = DigestOf(signatureAlgorithm);
    if (digest == nullptr)
        return BadHashAlgorithm;

    if (hook_ != nullptr) {
        const int result = RunHook(request.get(), hook_, hookUserData_);
        if (result != Ok)
            return result;
    }

    // -1 leaves the padding to the default and 1 is RSA PKCS#1 v1.5, which is that default for
    // ordinary RSA keys, so neither needs a signing context of its own.
    if (padding == -1 || padding == 1) {
        if (X509_REQ_sign(request.get(), key, digest) <= 0)
            return FailedSignature();
    } else {
        MdContext context(EVP_MD_CTX_new());
        EVP_PKEY_CTX* keyContext = nullptr;
        int defaultNid = NID_undef;
        const EVP_MD* md = digest;
        // A return of 2 means the default digest is mandatory, and NID_undef then means that the
        // key takes no separate digest. Passing one would make the setup below fail.
        if (EVP_PKEY_get_default_digest_nid(key, &defaultNid) == 2 && defaultNid == NID_undef)
            md = nullptr;
        // keyContext belongs to the digest context and must not be freed here. The controls are
        // tested with <= 0 because an unsupported one returns a negative value. The salt length is
        // used just for PSS.
        if (!context.get() || EVP_DigestSignInit(context.get(), &keyContext, md, nullptr, key) != 1 ||
            EVP_PKEY_CTX_ctrl(keyContext, -1, -1, EVP_PKEY_CTRL_RSA_PADDING, padding, nullptr) <= 0 ||
            (padding == RSA_PKCS1_PSS_PADDING &&
             EVP_PKEY_CTX_ctrl(keyContext, -1, -1, EVP_PKEY_CTRL_RSA_PSS_SALTLEN, saltLength, nullptr) <= 0)) {
            ERR_clear_error();
            return SigningContextFailed;
        }
        if (X509_REQ_sign_ctx(request.get(), context.get()) <= 0)
            return FailedSignature();
    }

    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio.get() || i2d_X509_REQ_bio(bio.get(), request.get()) != 1)
        return GeneralError;
    char* data = nullptr;
    // The pointer refers to memory inside the BIO, so the bytes are copied into out while bio
    // still exists.
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0)
        return GeneralError;
    char* hex = nullptr;
    // Taken from the finished request, so it reflects a public key that the hook may have
    // replaced.
    if (QEL_X509Req_GetSKID(request.get(), &hex) != 0)
        return GeneralError;
    skid = hex;
    std::free(hex);
    out = Bytes(reinterpret_cast<unsigned char*>(data), static_cast<size_t>(length));
    return Ok;
}

} // namespace qelCertReqPKCS10
