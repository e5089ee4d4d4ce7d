// One QC statement of a certificate and the decoding of the qcStatements
// extension (1.3.6.1.5.5.7.1.3).
#pragma once

#include "crypt2/QcStatementInfo.h"

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace QelCrypt2Lib {

class QcStatement {
public:
    // A statement known only by its OID, without info: what a lookup in a
    // certificate's statements is made with.
    explicit QcStatement(const char* oid);
    // statementId and the DER of statementInfo (empty when absent).
    QcStatement(const ASN1_OBJECT* statementId, const ASN1_TYPE* statementInfo);
    QcStatement(const QcStatement& other);
    QcStatement& operator=(const QcStatement& other);
    ~QcStatement();

    const std::string& GetOid() const { return m_oid; }
    const QcStatementInfo* GetInfo() const { return m_info.get(); }
    // Two statements match when their OID texts are equal.
    bool operator==(const QcStatement& other) const { return m_oid == other.m_oid; }

    // The statements of a qcStatements extension; empty when it does not decode.
    static std::vector<QcStatement> ParseExtension(const X509_EXTENSION* ext);

private:
    std::string m_oid;
    std::unique_ptr<QcStatementInfo> m_info;
};

} // namespace QelCrypt2Lib
