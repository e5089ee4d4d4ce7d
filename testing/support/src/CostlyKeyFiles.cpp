#include "testsupport/CostlyKeyFiles.h"

#include "testsupport/Pkcs12Crafting.h"

#include "common/KeyDerivationWork.h"
#include "common/QelX509Ext.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>

namespace TestSupport {

namespace {

constexpr int64_t kLargestCount = 0x7FFFFFFF;

using Algorithm = std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)>;

// The largest value in [1, hi] that holds (1 must); `holds` is true up to
// some value and false after it.
int64_t Largest(const std::function<bool(int64_t)>& holds, int64_t hi)
{
    int64_t lo = 1;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo + 1) / 2;
        if (holds(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The largest value in [1, hi] whose work is within the bound; 0 when even
// 1 is refused (a digest of unknown cost). `work` grows with its value.
int64_t LargestWithin(const std::function<long long(int64_t)>& work, int64_t hi)
{
    auto within = [&](int64_t value) {
        const long long amount = work(value);
        return amount >= 0 && amount <= qelstd::kMaxKeyDerivationWork;
    };
    return within(1) ? Largest(within, hi) : 0;
}

long long Pbkdf2Work(int64_t iterations, int prf)
{
    const Algorithm algorithm(Pbkdf2Algorithm(static_cast<long>(iterations), prf), X509_ALGOR_free);
    return algorithm ? qelstd::PbeAlgorithmWork(algorithm.get()) : qelstd::kRefusedWork;
}

Algorithm ScryptAlgorithm(int64_t n, int64_t r, int64_t p)
{
    Algorithm algorithm(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, 1024, 8, 1), X509_ALGOR_free);
    if (algorithm && !SetScrypt(algorithm.get(), n, r, p))
        algorithm.reset();
    return algorithm;
}

long long ScryptWork(int64_t n, int64_t r, int64_t p)
{
    const Algorithm algorithm = ScryptAlgorithm(n, r, p);
    return algorithm ? qelstd::PbeAlgorithmWork(algorithm.get()) : qelstd::kRefusedWork;
}

long long MacWork(int nid, int64_t iterations)
{
    Algorithm digest(X509_ALGOR_new(), X509_ALGOR_free);
    std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> count(ASN1_INTEGER_new(), ASN1_INTEGER_free);
    if (!digest || !count || X509_ALGOR_set0(digest.get(), OBJ_nid2obj(nid), V_ASN1_NULL, nullptr) != 1 ||
        ASN1_INTEGER_set_int64(count.get(), iterations) != 1)
        return qelstd::kRefusedWork;
    return qelstd::Pkcs12MacWork(digest.get(), count.get());
}

// Whether OpenSSL derives with these scrypt parameters at all.
bool OpenSslTakesScrypt(uint64_t n, uint64_t r, uint64_t p)
{
    const bool taken = EVP_PBE_scrypt(nullptr, 0, nullptr, 0, n, r, p, 0, nullptr, 0) == 1;
    ERR_clear_error();
    return taken;
}

// The largest value OpenSSL takes for one scrypt parameter, the others as
// given (the largest power of two for N).
int64_t LargestScrypt(const std::function<bool(int64_t)>& takes, bool powerOfTwo)
{
    if (powerOfTwo) {
        int64_t n = 2;
        while (n < (int64_t(1) << 40) && takes(n * 2))
            n *= 2;
        return n;
    }
    return Largest(takes, int64_t(1) << 32);
}

std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> ReadPkcs8(const std::string& path)
{
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> none(nullptr, X509_SIG_free);
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return none;
    X509_SIG* read = PEM_read_PKCS8(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return {read, X509_SIG_free};
}

// `base` with its algorithm replaced by `algorithm`, written to `path`.
bool WritePkcs8(const X509_SIG* base, Algorithm algorithm, const std::string& path)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509_SIG(base, &der);
    const unsigned char* cursor = der;
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> raised(
        length > 0 ? d2i_X509_SIG(nullptr, &cursor, length) : nullptr, X509_SIG_free);
    OPENSSL_free(der);
    X509_ALGOR* made = nullptr;
    if (!raised || !algorithm)
        return false;
    X509_SIG_getm(raised.get(), &made, nullptr);
    if (!Raise(made, algorithm.release()))
        return false;
    FILE* file = std::fopen(path.c_str(), "w");
    const bool written = file && PEM_write_PKCS8(file, raised.get()) == 1;
    if (file)
        std::fclose(file);
    return written;
}

bool WriteDer(const std::string& path, PKCS12* file)
{
    unsigned char* der = nullptr;
    const int length = file ? i2d_PKCS12(file, &der) : 0;
    if (length <= 0)
        return false;
    WriteFile(path, Bytes(der, der + length));
    OPENSSL_free(der);
    return true;
}

class Maker {
public:
    Maker(const TempDir& dir, const std::string& holder, const std::string& password)
        : m_dir(dir), m_holder(holder), m_password(password)
    {
    }

    bool Make()
    {
        // Whirlpool, MD4 and the other old digests too, as the readers of
        // PKCS#12 files load them.
        EXPECT_EQ(QEL_OpenSSL_LegacyProvider_Load(), 0);
        return LoadHolder() && MakePkcs8() && MakePfx();
    }

    std::vector<CostlyKeyFile> files;

private:
    bool LoadHolder()
    {
        FILE* key = std::fopen((m_dir / (m_holder + ".pem")).c_str(), "r");
        FILE* certificate = std::fopen((m_dir / (m_holder + ".crt")).c_str(), "r");
        if (key)
            m_key.reset(PEM_read_PrivateKey(key, nullptr, nullptr, nullptr));
        if (certificate)
            m_certificate.reset(PEM_read_X509(certificate, nullptr, nullptr, nullptr));
        if (key)
            std::fclose(key);
        if (certificate)
            std::fclose(certificate);
        EXPECT_TRUE(m_key && m_certificate) << "no " << m_holder << ".pem and .crt";
        return m_key && m_certificate;
    }

    std::string Next(const char* extension) { return m_dir / ("costly-" + std::to_string(files.size()) + extension); }

    bool Pkcs8(const X509_SIG* base, const std::string& name, Algorithm algorithm, bool refused)
    {
        const std::string path = Next(".pem");
        files.push_back({name, path, false, refused, false});
        const bool written = WritePkcs8(base, std::move(algorithm), path);
        EXPECT_TRUE(written) << name << " not made";
        return written;
    }

    bool MakePkcs8()
    {
        const std::string pass = "pass:" + m_password;
        const std::string in = m_holder + ".pem";
        if (!OpenSsl(m_dir, {"pkcs8", "-topk8", "-in", in, "-v2", "aes-256-cbc", "-iter", "1", "-passout", pass,
                             "-out", "base-pbkdf2.pem"}) ||
            !OpenSsl(m_dir, {"pkcs8", "-topk8", "-in", in, "-scrypt", "-passout", pass, "-out", "base-scrypt.pem"}) ||
            !OpenSsl(m_dir, {"pkcs8", "-topk8", "-in", in, "-v1", "PBE-SHA1-3DES", "-iter", "1", "-passout", pass,
                             "-out", "base-pbes1.pem"}) ||
            !OpenSsl(m_dir, {"rsa", "-in", in, "-aes256", "-traditional", "-passout", pass, "-out", "legacy.pem"}))
            return false;
        files.push_back({"PEM, older encryption (Proc-Type, DEK-Info)", m_dir / "legacy.pem", false, false, true});
        files.push_back({"PKCS#8, scrypt as openssl makes it", m_dir / "base-scrypt.pem", false, false, true});
        const auto pbkdf2 = ReadPkcs8(m_dir / "base-pbkdf2.pem");
        const auto pbes1 = ReadPkcs8(m_dir / "base-pbes1.pem");
        EXPECT_TRUE(pbkdf2 && pbes1) << "the openssl files do not read";
        if (!pbkdf2 || !pbes1)
            return false;

        bool made = Pkcs8(pbkdf2.get(), "PKCS#8, PBKDF2 at 0x7FFFFFFF",
                          Algorithm(Pbkdf2Algorithm(kLargestCount, NID_hmacWithSHA256), X509_ALGOR_free), true);
        // Each PRF OpenSSL knows, once per digest.
        std::set<int> digests;
        for (int prf = 1; prf < 2000; ++prf) {
            int digest = NID_undef;
            if (!EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, &digest, nullptr) || !digests.insert(digest).second)
                continue;
            const std::string name = std::string("PKCS#8, PBKDF2 with ") + OBJ_nid2sn(prf);
            const int64_t bound = LargestWithin([prf](int64_t n) { return Pbkdf2Work(n, prf); }, kLargestCount);
            if (bound == 0) {
                made = made && Pkcs8(pbkdf2.get(), name + " (cost unknown)",
                                     Algorithm(Pbkdf2Algorithm(2048, prf), X509_ALGOR_free), true);
                continue;
            }
            made = made &&
                   Pkcs8(pbkdf2.get(), name + " at the bound",
                         Algorithm(Pbkdf2Algorithm(static_cast<long>(bound), prf), X509_ALGOR_free), false) &&
                   Pkcs8(pbkdf2.get(), name + " past the bound",
                         Algorithm(Pbkdf2Algorithm(static_cast<long>(bound + 1), prf), X509_ALGOR_free), true);
        }
        // The PKCS#12 encryption with SHA-1, as Windows exports keys.
        auto pbes1Work = [](int64_t n) {
            const Algorithm algorithm(PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, static_cast<int>(n),
                                                    nullptr, 0),
                                      X509_ALGOR_free);
            return algorithm ? qelstd::PbeAlgorithmWork(algorithm.get()) : qelstd::kRefusedWork;
        };
        const int64_t pbes1Bound = LargestWithin(pbes1Work, kLargestCount);
        for (const int64_t count : {pbes1Bound, pbes1Bound + 1, kLargestCount})
            made = made && Pkcs8(pbes1.get(), "PKCS#8, pbeWithSHAAnd3-KeyTripleDES-CBC at " + std::to_string(count),
                                 Algorithm(PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                                         static_cast<int>(count), nullptr, 0),
                                           X509_ALGOR_free),
                                 count != pbes1Bound);

        // scrypt: p at the bound and past it at openssl's N and r; N, r
        // and p each at the largest OpenSSL derives with, the others at
        // their least; N at 2^40.
        const int64_t p = LargestWithin([](int64_t v) { return ScryptWork(16384, 8, v); }, kLargestCount);
        const int64_t largestN = LargestScrypt([](int64_t v) { return OpenSslTakesScrypt(v, 1, 1); }, true);
        const int64_t largestR = LargestScrypt([](int64_t v) { return OpenSslTakesScrypt(2, v, 1); }, false);
        const int64_t largestP = LargestScrypt([](int64_t v) { return OpenSslTakesScrypt(2, 1, v); }, false);
        const int64_t largestP8 = LargestScrypt([](int64_t v) { return OpenSslTakesScrypt(16384, 8, v); }, false);
        const struct {
            int64_t n, r, p;
        } scrypts[] = {{16384, 8, p},        {16384, 8, p + 1},        {largestN, 1, 1},
                       {2, largestR, 1},     {2, 1, largestP},         {16384, 8, largestP8},
                       {int64_t(1) << 40, 8, 1}, {2, int64_t(1) << 32, int64_t(1) << 32}};
        for (const auto& s : scrypts) {
            const std::string name = "PKCS#8, scrypt N=" + std::to_string(s.n) + " r=" + std::to_string(s.r) +
                                     " p=" + std::to_string(s.p);
            made = made && Pkcs8(pbkdf2.get(), name, ScryptAlgorithm(s.n, s.r, s.p), ScryptWork(s.n, s.r, s.p) < 0);
        }
        return made;
    }

    // A PKCS#12 file whose parts are plain and whose MAC uses `md` at
    // `iterations`; false when OpenSSL makes no MAC with that digest.
    bool PfxWithMac(const EVP_MD* md, int64_t iterations, const std::string& path)
    {
        std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(
            PKCS12_create(m_password.c_str(), "holder", m_key.get(), m_certificate.get(), nullptr, -1, -1, 0, -1, 0),
            PKCS12_free);
        if (!file || PKCS12_set_mac(file.get(), m_password.c_str(), -1, nullptr, 0, 2, md) != 1) {
            ERR_clear_error();
            return false;
        }
        const ASN1_INTEGER* count = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, file.get());
        return count && ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(count), iterations) == 1 &&
               WriteDer(path, file.get());
    }

    bool Pfx(const std::string& name, const EVP_MD* md, int64_t iterations, bool refused)
    {
        const std::string path = Next(".p12");
        if (!PfxWithMac(md, iterations, path)) {
            ADD_FAILURE() << name << " not made";
            return false;
        }
        files.push_back({name, path, true, refused, false});
        return true;
    }

    bool MakePfx()
    {
        bool made = Pfx("PKCS#12, MAC with SHA-256 at 0x7FFFFFFF", EVP_sha256(), kLargestCount, true);
        // Each digest OpenSSL offers that it makes a MAC with.
        std::vector<EVP_MD*> offered;
        EVP_MD_do_all_provided(
            nullptr,
            [](EVP_MD* md, void* list) {
                if (EVP_MD_up_ref(md) == 1)
                    static_cast<std::vector<EVP_MD*>*>(list)->push_back(md);
            },
            &offered);
        std::set<int> seen;
        for (EVP_MD* md : offered) {
            const int nid = EVP_MD_get_type(md);
            // One OpenSSL makes no MAC with (an XOF, say) is left out.
            if (nid != NID_undef && seen.insert(nid).second && PfxWithMac(md, 1, m_dir / "probe.p12")) {
                const std::string name = std::string("PKCS#12, MAC with ") + EVP_MD_get0_name(md);
                const int64_t bound = LargestWithin([nid](int64_t n) { return MacWork(nid, n); }, kLargestCount);
                if (bound == 0)
                    made = made && Pfx(name + " (cost unknown)", md, 2048, true);
                else
                    made = made && Pfx(name + " at the bound", md, bound, false) &&
                           Pfx(name + " past the bound", md, bound + 1, true);
            }
            EVP_MD_free(md);
        }
        // Keys asking for too much in a file of otherwise cheap parts.
        Pkcs12Claims pbkdf2;
        pbkdf2.keyIterations = static_cast<long>(kLargestCount);
        Pkcs12Claims scrypt;
        scrypt.scryptN = 16384;
        scrypt.scryptP = 16000;
        for (const auto& [name, claims] :
             {std::pair<const char*, Pkcs12Claims>{"PKCS#12, key with PBKDF2 at 0x7FFFFFFF", pbkdf2},
              {"PKCS#12, key with scrypt p=16000", scrypt}}) {
            const Bytes crafted = CraftPkcs12(m_key.get(), m_certificate.get(), m_password, claims);
            const std::string path = Next(".p12");
            WriteFile(path, crafted);
            files.push_back({name, path, true, true, false});
            EXPECT_FALSE(crafted.empty()) << name << " not made";
            made = made && !crafted.empty();
        }
        return made;
    }

    const TempDir& m_dir;
    std::string m_holder;
    std::string m_password;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> m_certificate{nullptr, X509_free};
};

} // namespace

std::string RaisedPkcs8(const std::string& from, int64_t iterations)
{
    const auto base = ReadPkcs8(from);
    const std::string to = from + ".raised";
    if (!base ||
        !WritePkcs8(base.get(), Algorithm(Pbkdf2Algorithm(static_cast<long>(iterations), NID_hmacWithSHA256), X509_ALGOR_free), to))
        return std::string();
    const Bytes text = ReadFileBytes(to);
    return std::string(text.begin(), text.end());
}

std::vector<CostlyKeyFile> MakeCostlyKeyFiles(const TempDir& dir, const std::string& holder,
                                              const std::string& password)
{
    Maker maker(dir, holder, password);
    const bool made = maker.Make();
    EXPECT_TRUE(made) << "the costly key files could not all be made";
    return made ? maker.files : std::vector<CostlyKeyFile>();
}

} // namespace TestSupport
