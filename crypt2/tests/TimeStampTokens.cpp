#include "TimeStampTokens.h"

#include "TestSupport.h"

#include <stdexcept>

namespace Crypt2Test {

std::string MakeTimeStampToken(const std::string& data, const std::string& digest)
{
    TempDir dir;
    WriteFile(dir.File("data"), data);
    WriteFile(dir.File("serial"), "01\n");
    const std::string chain = PkiFile("chain/");
    int status = 0;
    const std::string said = RunCommand(
        "cd " + chain + " && openssl ts -query -data " + dir.File("data") + " -" + digest + " -cert -out " +
            dir.File("q.tsq") + " 2>&1 && TSA_SERIAL=" + dir.File("serial") +
            " openssl ts -reply -config ts.cnf -queryfile " + dir.File("q.tsq") +
            " -signer tsa.pem -inkey tsa.key -chain inter.pem -token_out -out " + dir.File("token.der") + " 2>&1",
        &status);
    if (status != 0)
        throw std::runtime_error("openssl ts failed: " + said);
    return ReadFile(dir.File("token.der"));
}

} // namespace Crypt2Test
