// Signs the bytes of a prepared signature outside the engine: a fresh
// self-signed RSA key and certificate, and a detached CMS made by openssl.
#pragma once

#include "PDFTestFile.h"

#include <string>

namespace QelPDFCoreLib::test {

class OutsideSigner {
public:
    // Makes the key and certificate in the folder; see Creation for the result.
    explicit OutsideSigner(const ScratchDir& dir);

    // The openssl run that made the key and certificate.
    const ToolRun& Creation() const { return m_creation; }
    // The DER of a detached CMS signature of the data; empty when openssl fails.
    std::string Sign(const std::string& data) const;

private:
    const ScratchDir& m_dir;
    ToolRun m_creation;
};

} // namespace QelPDFCoreLib::test
