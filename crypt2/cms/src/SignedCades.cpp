// The signed CAdES message: its CAdES signer views, decoding and the
// encoding that keeps each signer's unsigned attributes in their order.
#include "cms/SignedCades.h"

#include "CadesOrder.h"
#include "SignerViews.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"

namespace QelCrypt2Lib {

SignedCades::SignedCades() : m_pCadesLogger(new Logger(CryptLogDomain(), L"SignedCades")) {}

SignedCades::SignedCades(const ByteArray& content)
    : SignedCms(content), m_pCadesLogger(new Logger(CryptLogDomain(), L"SignedCades"))
{
}

SignedCades::~SignedCades()
{
    m_pvCadesSigners.reset();
}

void SignedCades::Decode(const unsigned char* data, size_t size)
{
    // The message's size is an int for OpenSSL.
    if (size > 0x7FFFFFFF) {
        m_pCadesLogger->Error(L"Decode: Invalid nSize");
        ThrowCryptException(102, L"SignedCades - message too large.");
    }
    SignedCms::Decode(data, static_cast<int>(size));
}

ByteArray SignedCades::Encode() const
{
    const ByteArray der = SignedCms::Encode();
    if (der.empty())
        return der;
    // OpenSSL writes unsigned attributes as a sorted SET OF; the message's
    // own items write them in the order the signers hold them.
    std::vector<SignerAttributeOrder> order;
    STACK_OF(CMS_SignerInfo)* held = CMS_get0_SignerInfos(GetCms());
    for (int i = 0; i < sk_CMS_SignerInfo_num(held); ++i) {
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(held, i);
        const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
        SignerAttributeOrder entry;
        if (signature)
            entry.signature.assign(ASN1_STRING_get0_data(signature),
                                   ASN1_STRING_get0_data(signature) + ASN1_STRING_length(signature));
        for (int k = 0; k < CMS_unsigned_get_attr_count(signer); ++k)
            entry.attributes.push_back(CMS_unsigned_get_attr(signer, k));
        order.push_back(std::move(entry));
    }
    const ByteArray result = EncodeInAttributeOrder(der, order);
    if (result.empty()) {
        m_pCadesLogger->ErrorWithOpenSslErrors("Encode: i2d_CADES_ContentInfo() failed.");
        ThrowCryptException(108, L"");
    }
    return result;
}

unsigned SignedCades::GetSignerCount() const
{
    return m_pvCadesSigners ? static_cast<unsigned>(m_pvCadesSigners->size()) : 0u;
}

SignedCades::SignerInfo* SignedCades::GetSigner(unsigned index)
{
    return SignerAt(m_pvCadesSigners, index);
}

const SignedCades::SignerInfo* SignedCades::GetSigner(unsigned index) const
{
    return SignerAt(m_pvCadesSigners, index);
}

SignedCadesSignerInfo* SignedCades::GetSignerInfo(size_t index)
{
    return SignerAt(m_pvCadesSigners, index);
}

SignedCades::SignerInfo& SignedCades::UpdateSignerCades(const SignerInfo& signer)
{
    if (!m_pvCadesSigners || m_pvCadesSigners->empty()) {
        m_pCadesLogger->Error(L"UpdateSignerCades: Signer is not present.");
        ThrowCryptException(101, L"SignedCades - m_pvSigners=NULL");
    }
    if (SignerInfo* target = AssignSignerView(m_pvCadesSigners, signer))
        return *target;
    m_pCadesLogger->Error(L"UpdateSignerCades: Bad parameter - signer not found");
    ThrowCryptException(102, L"SignedCades - signer not found");
}

void SignedCades::Clear(bool clearContent)
{
    m_pvCadesSigners.reset();
    SignedCms::Clear(clearContent);
}

void SignedCades::ParseCms(CMS_ContentInfo* cms)
{
    SignedCms::ParseCms(cms);
    if (!CMS_get0_SignerInfos(cms))
        return;
    // The new views replace the old ones only once all are built.
    m_pvCadesSigners = MakeSignerViews<SignerInfo>(this, GetCmsSigners());
}

} // namespace QelCrypt2Lib
