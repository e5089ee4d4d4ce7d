/*
 * Decodes the qualified-certificate statements of an X.509 extension into QcStatement values.
 * ParseExtension unpacks the outer sequence with the ASN.1 templates defined here and builds one
 * QcStatement per entry; its constructor picks the info object by the statement's OID. Content
 * that does not decode gives an empty list or a type without value, whereas an OID that cannot be
 * turned into text throws.
 */
#include "crypt2/QcStatement.h"

#include "OidText.h"
#include "crypt2/CryptException.h"

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/objects.h>

namespace {

struct Crypt2QcStatement {
    ASN1_OBJECT* statementId;
    ASN1_TYPE* statementInfo;
};

struct Crypt2QcType {
    ASN1_OBJECT* qcType;
};

} // namespace

// The ASN.1 item macros build identifiers from the type name, so the stack needs a typedef with a
// plain name.
DEFINE_STACK_OF(Crypt2QcStatement)
typedef STACK_OF(Crypt2QcStatement) Crypt2QcStatements;
DECLARE_ASN1_ITEM(Crypt2QcStatement)
DECLARE_ASN1_ITEM(Crypt2QcStatements)
DECLARE_ASN1_ITEM(Crypt2QcType)

ASN1_SEQUENCE(Crypt2QcStatement) = {
    ASN1_SIMPLE(Crypt2QcStatement, statementId, ASN1_OBJECT),
    ASN1_OPT(Crypt2QcStatement, statementInfo, ASN1_ANY),
} ASN1_SEQUENCE_END(Crypt2QcStatement)

ASN1_ITEM_TEMPLATE(Crypt2QcStatements) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, Crypt2QcStatements, Crypt2QcStatement)
ASN1_ITEM_TEMPLATE_END(Crypt2QcStatements)

// QcType ::= SEQUENCE OF OBJECT IDENTIFIER; the first one is the type.
ASN1_SEQUENCE(Crypt2QcType) = {
    ASN1_SIMPLE(Crypt2QcType, qcType, ASN1_OBJECT),
} ASN1_SEQUENCE_END(Crypt2QcType)


namespace QelCrypt2Lib {

namespace {

const char kQcTypeOid[] = "0.4.0.1862.1.6";

// Returns a new object that the caller owns. Missing info, info that is no SEQUENCE and info that
// fails to decode all give a QcType with the value None instead of an exception.
QcType* DecodeQcType(const ASN1_TYPE* info)
{
    if (!info || info->type != V_ASN1_SEQUENCE)
        return new QcType();
    Crypt2QcType* decoded = reinterpret_cast<Crypt2QcType*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(Crypt2QcType), info));
    if (!decoded) {
        // The failure is absorbed, so its entries must not stay in OpenSSL's error queue and be
        // taken for those of a later call.
        ERR_clear_error();
        return new QcType();
    }
    QcType* type = nullptr;
    try {
        const ASN1_OBJECT* obj = decoded->qcType;
        type = new QcType(&obj);
    } catch (...) {
        // decoded is a raw pointer and the QcType constructor can throw 109, so it has to be freed
        // on this path too.
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(decoded), ASN1_ITEM_rptr(Crypt2QcType));
        throw;
    }
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(decoded), ASN1_ITEM_rptr(Crypt2QcType));
    return type;
}

} // namespace

QcStatement::QcStatement(const char* oid) : m_oid(oid ? oid : "") {}

QcStatement::QcStatement(const ASN1_OBJECT* statementId, const ASN1_TYPE* statementInfo)
{
    if (!statementId)
        ThrowCryptException(102, L"pQcStatement=NULL");
    m_oid = OidText(statementId);
    if (m_oid.empty())
        ThrowCryptException(109, L"");
    // A statement with the OID "0.4.0.1862.1.6" has its info decoded; one with "0.4.0.1862.1.1"
    // becomes a QcUnknown that keeps the OID and drops the info.
    if (m_oid == kQcTypeOid)
        m_info.reset(DecodeQcType(statementInfo));
    else
        m_info.reset(new QcUnknown(m_oid.c_str()));
}

QcStatement::QcStatement(const QcStatement& other)
    : m_oid(other.m_oid), m_info(other.m_info ? other.m_info->Clone() : nullptr)
{
}

QcStatement& QcStatement::operator=(const QcStatement& other)
{
    if (this != &other) {
        m_oid = other.m_oid;
        // Clone keeps the concrete type, and each statement owns its own info object.
        m_info.reset(other.m_info ? other.m_info->Clone() : nullptr);
    }
    return *this;
}

QcStatement::~QcStatement() = default;

std::vector<QcStatement> QcStatement::ParseExtension(const X509_EXTENSION* ext)
{
    std::vector<QcStatement> result;
    if (!ext)
        return result;
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
    if (!data)
        return result;
    // d2i moves the pointer it is given, so it works on this local one.
    const unsigned char* p = ASN1_STRING_get0_data(data);
    auto* statements = reinterpret_cast<Crypt2QcStatements*>(
        ASN1_item_d2i(nullptr, &p, ASN1_STRING_length(data), ASN1_ITEM_rptr(Crypt2QcStatements)));
    if (!statements) {
        ERR_clear_error();
        return result;
    }
    try {
        for (int i = 0; i < sk_Crypt2QcStatement_num(statements); ++i) {
            const Crypt2QcStatement* s = sk_Crypt2QcStatement_value(statements, i);
            // The pointers still belong to the decoded stack. The statement keeps strings and
            // values taken from them, which is why the stack can be freed after the loop.
            result.emplace_back(s->statementId, s->statementInfo);
        }
    } catch (...) {
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(statements), ASN1_ITEM_rptr(Crypt2QcStatements));
        throw;
    }
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(statements), ASN1_ITEM_rptr(Crypt2QcStatements));
    return result;
}

} // namespace QelCrypt2Lib
