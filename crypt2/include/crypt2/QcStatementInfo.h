// Details of one qualified-certificate statement: QcType for the QC type
// statement (0.4.0.1862.1.6), QcUnknown for every other statement.
#pragma once

#include <openssl/asn1.h>

#include <cstdint>
#include <string>

namespace QelCrypt2Lib {

class QcStatementInfo {
public:
    virtual ~QcStatementInfo();
    virtual std::string GetStatementOid() const = 0;
    virtual QcStatementInfo* Clone() const = 0;
};

class QcType : public QcStatementInfo {
public:
    enum Value : int32_t { None = 0, ElectronicSignature = 1, ElectronicSeal = 2, WebsiteAuthentication = 3 };

    QcType();
    explicit QcType(int32_t value);
    // From the QC type OID; a null object leaves None.
    explicit QcType(const ASN1_OBJECT* const* qcType);
    ~QcType() override;

    std::string GetStatementOid() const override;
    QcStatementInfo* Clone() const override;
    int32_t GetValue() const { return m_value; }

private:
    int32_t m_value;
};

class QcUnknown : public QcStatementInfo {
public:
    explicit QcUnknown(const char* oid);
    ~QcUnknown() override;

    std::string GetStatementOid() const override;
    QcStatementInfo* Clone() const override;

private:
    std::string m_oid;
};

} // namespace QelCrypt2Lib
