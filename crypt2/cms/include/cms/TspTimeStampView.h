// A token of the time-stamp library as the verifiers read it.
#pragma once

#include "cms/SignedCades.h"

#include <tsp/TspTimeStamp.h>

namespace QelCrypt2Lib {

// Adapts a token of the time-stamp library to the interface the verifiers use, forwarding each
// call to the token and turning its std::vector results into ByteArray copies. Nothing is cached:
// the view holds only a reference, so the token must outlive the view, and later changes to the
// token show through it.
class TspTimeStampView : public VerifiableTimeStamp {
public:
    // The token is not owned.
    explicit TspTimeStampView(const QelTsp2Lib::TspTimeStamp& timeStamp) : m_timeStamp(timeStamp) {}
    CryptTime GetGenTime() const override { return m_timeStamp.GetGenTime(); }
    int GetImprintHashType() const override { return m_timeStamp.GetMessageImprint().first; }
    ByteArray GetImprint() const override
    {
        const std::vector<unsigned char>& imprint = m_timeStamp.GetMessageImprint().second;
        return ByteArray(imprint.begin(), imprint.end());
    }
    ByteArray Export(bool withoutAttributeCertificates) const override
    {
        const std::vector<unsigned char> der = m_timeStamp.Export(withoutAttributeCertificates);
        return ByteArray(der.begin(), der.end());
    }

private:
    const QelTsp2Lib::TspTimeStamp& m_timeStamp;
};

} // namespace QelCrypt2Lib
