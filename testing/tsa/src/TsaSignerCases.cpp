/*
 * Lists the time-stamp tokens to test with the verdict expected for each, fetches a token from a
 * local server, and checks one with the openssl program. Fetching and checking each work in a
 * temporary folder of their own, where the commands they run leave their files and a shared log.
 * The folder disappears when the call ends, so results are read into memory first. A failed fetch
 * throws with the log's text, while a failed verification is just a non-zero return value.
 */
#include "tsa/TsaSignerCases.h"

#include "tsa/PeerProcess.h"
#include "testsupport/Hex.h"
#include "testsupport/Spawn.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace QelTesting {

namespace {

// A folder of its own for one exchange, removed with the object.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-tsa-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string must be writable and holds
        // the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, as a destructor must
        // not let an exception out.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object may still be using
    // it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The exit status of the program, its output in the folder's log.
int Run(const WorkFolder& folder, const std::vector<std::string>& args)
{
    TestSupport::SpawnActions actions;
    // O_APPEND lets several commands run in one folder add to the same log, so an error report
    // shows the earlier steps as well.
    actions.Open(1, folder.File("log"), O_WRONLY | O_CREAT | O_APPEND, 0600).Dup(1, 2);
    return TestSupport::WaitExitStatus(TestSupport::Spawn(args, actions));
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> Read(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

const std::vector<TsaSignerCase>& TsaSignerCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<TsaSignerCase> cases = {
        {"the TSA's token", "tsa", TsaSignerVerdict::Sound},
        {"the TSA's token with a version 1 attribute", "v1", TsaSignerVerdict::Sound},
        {"the TSA's TSTInfo signed again by the TSA", "signer/tsa/tsa", TsaSignerVerdict::Sound},
        {"signed by a certificate for e-mail only", "signer/tsa-email/tsa-email", TsaSignerVerdict::NotForTimeStamping},
        {"signed by a certificate whose timeStamping is not critical", "signer/tsa-noncritical/tsa-noncritical",
         TsaSignerVerdict::NotForTimeStamping},
        {"signed by a certificate with a second usage", "signer/tsa-extra/tsa-extra",
         TsaSignerVerdict::NotForTimeStamping},
        {"signing-certificate attribute naming the TSA's twin", "signer/tsa-twin/tsa",
         TsaSignerVerdict::OtherSigningCertificate},
        {"both attributes naming the TSA", "ess/both", TsaSignerVerdict::Sound},
        {"version 1 attribute naming the TSA, version 2 its twin", "ess/twin",
         TsaSignerVerdict::OtherSigningCertificate},
        {"version 2 attribute naming its issuer by a URI", "ess/uri", TsaSignerVerdict::OtherSigningCertificate},
        {"version 2 attribute naming the TSA and then the root", "ess/chain", TsaSignerVerdict::Sound},
        {"version 1 attribute naming the TSA and then the root", "ess/chain-v1", TsaSignerVerdict::Sound},
        {"version 2 attribute naming the TSA and then the root's twin", "ess/root-twin",
         TsaSignerVerdict::OtherPathCertificate},
        {"version 1 attribute naming the TSA and then the root's twin", "ess/root-twin-v1",
         TsaSignerVerdict::OtherPathCertificate},
        {"attribute naming the TSA and then a root of another path", "ess/stranger",
         TsaSignerVerdict::OtherPathCertificate},
        {"attribute naming the TSA twice", "ess/signer-again", TsaSignerVerdict::OtherPathCertificate},
    };
    return cases;
}

std::vector<unsigned char> FetchTimeStampToken(int port, const std::string& path,
                                               const std::vector<unsigned char>& sha256)
{
    WorkFolder folder;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + path;
    // Each command reads the file the one before it wrote: q.tsq is the query, r.tsr the reply and
    // t.der the bare token. The || chain stops at the first failure, so no step works on a missing
    // input. The -cert option asks the server to include its certificate, and --fail makes curl
    // exit non-zero on an HTTP error status instead of saving the error page as a reply.
    if (Run(folder, {"openssl", "ts", "-query", "-digest", TestSupport::ToHex(sha256), "-sha256", "-cert", "-no_nonce", "-out",
                     folder.File("q.tsq")}) != 0 ||
        Run(folder, {"curl", "-sS", "--fail", "--max-time", "60", "-H", "Content-Type: application/timestamp-query",
                     "--data-binary", "@" + folder.File("q.tsq"), "-o", folder.File("r.tsr"), url}) != 0 ||
        Run(folder, {"openssl", "ts", "-reply", "-in", folder.File("r.tsr"), "-token_out", "-out",
                     folder.File("t.der")}) != 0) {
        const std::vector<unsigned char> log = Read(folder.File("log"));
        throw std::runtime_error("no token from " + url + ": " + std::string(log.begin(), log.end()));
    }
    // The vector is filled before the folder's destructor deletes the file.
    return Read(folder.File("t.der"));
}

int OpensslVerifyToken(const std::vector<unsigned char>& token, const std::vector<unsigned char>& sha256)
{
    WorkFolder folder;
    Write(folder.File("t.der"), token);
    // Returns openssl's exit status, 0 when the token verifies for this digest up to root.pem. The
    // -token_in option says that the input is a bare token and not a whole reply.
    return Run(folder, {"openssl", "ts", "-verify", "-token_in", "-in", folder.File("t.der"), "-digest", TestSupport::ToHex(sha256),
                        "-CAfile", TsaPkiDirectory() + "/root.pem"});
}

} // namespace QelTesting
