/*
 * Computes a message digest by wrapping an OpenSSL digest context. The constructor picks the
 * digest through GetHashEVP and starts it, Update may then be called repeatedly, and Finish stores
 * the result for GetValue. The calls must come in that order, and one object serves one message.
 * Failures are logged and thrown as exceptions.
 */
#include "workers/Hash.h"

#include "cardmanager/CardManagerException.h"
#include "common/QelLog.h"

#include <QCoreApplication>

#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace {

// Looks the text up at run time; QT_TRANSLATE_NOOP below merely marks the literals so that they
// can be extracted under the same "QObject" context.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

const EVP_MD* requireDigest(const char* name, const char* message)
{
    const EVP_MD* digest = EVP_get_digestbyname(name);
    if (!digest) {
        QelLog::LogError() << "Hash::GetHashEVP: " << name << " not supported by this version of OpenSSL";
        throw AlgorithmNotSupportedException(tr(message));
    }
    // The digest belongs to OpenSSL and must not be freed by the caller.
    return digest;
}

} // namespace

Hash::Hash(int algorithm) : context_(EVP_MD_CTX_new()), digest_(nullptr), algorithm_(algorithm)
{
    try {
        digest_ = GetHashEVP(algorithm);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the context allocated in the
        // initializer list has to be released here.
        EVP_MD_CTX_free(context_);
        throw;
    }
    if (!context_)
        throw OpenSSLException(tr("Error while creating message digest context."), QStringLiteral("EVP_MD_CTX_new"));
    EVP_DigestInit(context_, digest_);
}

Hash::~Hash() { EVP_MD_CTX_free(context_); }

const EVP_MD* Hash::GetHashEVP(int algorithm)
{
    switch (algorithm) {
    case SHA1:
        // Bypasses requireDigest, so a missing SHA-1 comes back as null and not as an exception.
        return EVP_get_digestbyname("SHA1");
    case SHA224:
        return requireDigest("SHA224", QT_TRANSLATE_NOOP("QObject", "SHA224 is not supported by this version of OpenSSL."));
    case SHA256:
        return requireDigest("SHA256", QT_TRANSLATE_NOOP("QObject", "SHA256 is not supported by this version of OpenSSL."));
    case SHA384:
        return requireDigest("SHA384", QT_TRANSLATE_NOOP("QObject", "SHA384 is not supported by this version of OpenSSL."));
    case SHA512:
        return requireDigest("SHA512", QT_TRANSLATE_NOOP("QObject", "SHA512 is not supported by this version of OpenSSL."));
    default:
        QelLog::LogError() << "Hash::GetHashEVP: Invalid value of parameter eAlg.";
        throw ArgumentException(tr("The argument does not identify any valid hash algorithm."),
                                QStringLiteral("Hash::GetHashEVP()"), QStringLiteral("eAlg"));
    }
}

void Hash::Update(const QByteArray& data) { Update(data.constData(), static_cast<size_t>(data.size())); }

void Hash::Update(const void* data, size_t length)
{
    // Pieces add up: "ab" followed by "c" gives the digest of "abc".
    if (EVP_DigestUpdate(context_, data, length) == 0) {
        QelLog::LogError() << "Update: Error updating message digest.";
        throw OpenSSLException(tr("Error while updating message digest."), QStringLiteral("EVP_DigestUpdate"));
    }
}

void Hash::Finish()
{
    // Large enough for the longest digest OpenSSL offers; length then tells how much was written,
    // 20 bytes for SHA-1 and 32 for SHA-256.
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal(context_, buffer, &length) == 0) {
        QelLog::LogError() << "Finish: Error finalizing Message Digest";
        throw OpenSSLException(tr("Error while finalizing message digest."), QStringLiteral("EVP_DigestFinal"));
    }
    value_ = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(length));
}

int Hash::GetNid() const
{
    // The class's own numbers 0 to 4 are not NIDs and need this mapping before they reach OpenSSL.
    // The constructor rejects other numbers, so a constructed object matches one of the five
    // cases.
    switch (algorithm_) {
    case SHA1:
        return NID_sha1;
    case SHA224:
        return NID_sha224;
    case SHA256:
        return NID_sha256;
    case SHA384:
        return NID_sha384;
    case SHA512:
        return NID_sha512;
    default:
        return 0;
    }
}
