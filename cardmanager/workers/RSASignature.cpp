/*
 * Keeps a copy of the signature bytes and checks them against an already computed digest with an
 * RSA public key. The constructor refuses null, empty and over-long data, so Verify has only its
 * two arguments to check. An empty hash or key throws ArgumentException, while a failing OpenSSL
 * step and a signature that does not match both give 0.
 */
#include "workers/RSASignature.h"

#include "workers/Hash.h"
#include "workers/RSAKey.h"

#include "cardmanager/CardManagerException.h"

#include <QCoreApplication>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <climits>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

} // namespace

RSASignature::RSASignature(const void* data, size_t length)
{
    if (!data)
        throw ArgumentException(tr("The argument cannot be NULL"), QStringLiteral("RSASignature::RSASignature()"),
                                QStringLiteral("data"));
    if (length == 0)
        throw ArgumentException(tr("The signature length must not be 0."),
                                QStringLiteral("RSASignature::RSASignature()"), QStringLiteral("len"));
    // The length is narrowed to int for the copy below, so a larger one has to be refused first.
    if (length > static_cast<size_t>(INT_MAX))
        throw ArgumentException(tr("The signature is too long."), QStringLiteral("RSASignature::RSASignature()"),
                                QStringLiteral("len"));
    signature_ = QByteArray(static_cast<const char*>(data), static_cast<int>(length));
}

int RSASignature::Verify(const Hash& hash, const RSAKey& key) const
{
    if (hash.GetValue().isEmpty())
        throw ArgumentException(tr("Hash must not be empty."), QStringLiteral("RSASignature::Verify()"),
                                QStringLiteral("hash"));
    if (!key.Get())
        throw ArgumentException(tr("The argument does not contain a valid OpenSSL key."),
                                QStringLiteral("RSASignature::Verify()"), QStringLiteral("key"));
    // Null when OpenSSL has no digest for the NID; the condition below then leaves the result at
    // 0.
    const EVP_MD* digest = EVP_get_digestbynid(hash.GetNid());
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key.Get(), nullptr);
    int valid = 0;
    // The order matters: padding and digest can be set only on a context already initialised for
    // verifying. Naming the digest makes OpenSSL also check the algorithm identifier inside the
    // PKCS#1 block, not just the hash bytes.
    if (context && digest && EVP_PKEY_verify_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(context, digest) == 1) {
        const QByteArray& value = hash.GetValue();
        // EVP_PKEY_verify can return a negative number on an error, which a caller testing for
        // non-zero would take as valid; only 1 counts. The value is the digest itself and is not
        // hashed again.
        valid = EVP_PKEY_verify(context, reinterpret_cast<const unsigned char*>(signature_.constData()),
                                static_cast<size_t>(signature_.size()),
                                reinterpret_cast<const unsigned char*>(value.constData()),
                                static_cast<size_t>(value.size())) == 1
                    ? 1
                    : 0;
    }
    EVP_PKEY_CTX_free(context);
    return valid;
}
