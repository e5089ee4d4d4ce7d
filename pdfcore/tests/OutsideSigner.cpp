/*
 * Runs openssl once for a key and certificate, then once per signature, exchanging data through
 * fixed file names in the caller's folder, which must outlive the signer.
 */
#include "OutsideSigner.h"

namespace QelPDFCoreLib::test {

OutsideSigner::OutsideSigner(const ScratchDir& dir) : m_dir(dir)
{
    m_creation = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Signer", "-days",
                          "2", "-keyout", m_dir.File("key.pem"), "-out", m_dir.File("cert.pem")});
}

std::string OutsideSigner::Sign(const std::string& data) const
{
    WriteBytes(m_dir.File("data"), data);
    ToolRun cms = RunTool({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", m_dir.File("data"),
                           "-signer", m_dir.File("cert.pem"), "-inkey", m_dir.File("key.pem"), "-out",
                           m_dir.File("sig.der")});
    // Checking the status keeps a sig.der left by an earlier call from being returned.
    return cms.status == 0 ? ReadBytes(m_dir.File("sig.der")) : std::string();
}

} // namespace QelPDFCoreLib::test
