#include "common/X509CertificateView.h"

namespace qelstd {

X509CertificateView::~X509CertificateView()
{
    X509_free(m_pX509);
}

int X509CertificateView::Adopt(X509* cert)
{
    ResetView();
    m_pX509 = cert;
    const int code = m_fields.Read(m_pX509);
    if (code)
        ResetView();
    return code;
}

void X509CertificateView::ResetView()
{
    X509_free(m_pX509);
    m_pX509 = nullptr;
    m_fields.Reset();
}

} // namespace qelstd
