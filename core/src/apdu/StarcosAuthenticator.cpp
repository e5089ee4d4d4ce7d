/*
 * Proves to the card that the terminal knows the static keys, checks the same of the card, and
 * derives fresh session keys. Authenticate() drives it: it reads the chip serial number unless an
 * earlier call has stored it, fetches a challenge, sends an encrypted block with its MAC, and
 * compares each field of the decrypted reply with what was sent. Both sides' key halves are then
 * mixed into one encryption key and one MAC key. Card errors and failed checks leave as WscError.
 * The two derived classes differ in the static keys they pass.
 */
#include "core/StarcosAuthenticator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "core/SecureMessagingKeys.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;

// Wipes secret bytes when they go out of scope.
struct Secret {
    Bytes bytes;
    explicit Secret(size_t size = 0) : bytes(size) {}
    ~Secret()
    {
        // An empty vector has nothing to wipe, and its data() may be null.
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

// Logs the detailed text and throws the short one. It does not return, so the checks that call it
// need no return of their own.
[[noreturn]] void Fail(const char* logText, const char* message, int32_t result)
{
    CoreLogError(GetCoreLogTarget(), "StarcosAuthenticator::%s", logText);
    throw WscError(message, result);
}

// A command of the authentication: expected status 9000, 264-byte answer.
Bytes Send(Wsc* channel, const Bytes& command, const char* logText, const char* message)
{
    Bytes response(264);
    uint32_t length = static_cast<uint32_t>(response.size());
    // Goes in as the status word to expect and comes back as the one the card sent. With any other
    // word SendApdu() returns ERROR_BAD_COMMAND.
    uint32_t sw = 0x9000;
    const int32_t result =
        channel->SendApdu(command.data(), static_cast<uint32_t>(command.size()), response.data(), &length, &sw);
    if (result != 0) {
        CoreLogError(GetCoreLogTarget(), "StarcosAuthenticator::%s", logText);
        // Just this result means that the card answered with a different status; for a transport
        // error sw has no word worth logging.
        if (result == ERROR_BAD_COMMAND)
            CoreLogError(GetCoreLogTarget(), "Wsc::SendApdu() => SW=0x%04lX", static_cast<unsigned long>(sw));
        throw WscError(message, result);
    }
    // SendApdu() has already taken off the status word, so the size checks of the callers count
    // data bytes alone.
    response.resize(length);
    return response;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    // There is no range check here: the caller must have made sure that from + count lies within
    // the bytes.
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

void Append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Hashes the secret followed by the counter as four big-endian bytes and keeps the first 16 of the
// 20 SHA-1 bytes. A 32-byte secret makes a 36-byte input. Different counters give independent keys
// from one secret.
Bytes DeriveKey(const Bytes& sharedSecret, uint8_t counter)
{
    Secret input;
    input.bytes = sharedSecret;
    Append(input.bytes, Bytes{0x00, 0x00, 0x00, counter});
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input.bytes.data(), input.bytes.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1 ||
        digestLength < 16)
        throw TarnelCoreException(TarnelCoreException::InternalError, L"SHA-1 failed");
    Bytes key(digest, digest + 16);
    // The stack buffer still holds the key and four unused digest bytes.
    OPENSSL_cleanse(digest, sizeof(digest));
    return key;
}

} // namespace

// Takes its own copies of both keys, which the destructor wipes. The channel is only borrowed and
// must outlive this object.
StarcosAuthenticator::StarcosAuthenticator(Wsc* channel, const std::vector<uint8_t>& staticMacKey,
                                           const std::vector<uint8_t>& staticEncKey)
    : staticMacKey_(staticMacKey), staticEncKey_(staticEncKey), channel_(channel)
{
}

StarcosAuthenticator::~StarcosAuthenticator()
{
    if (!staticMacKey_.empty())
        OPENSSL_cleanse(staticMacKey_.data(), staticMacKey_.size());
    if (!staticEncKey_.empty())
        OPENSSL_cleanse(staticEncKey_.data(), staticEncKey_.size());
}

// The master file is selected first because P1 82 has its high bit set and so names the file by
// short identifier 2 within the current directory. The card is left with the master file selected.
void StarcosAuthenticator::Read_EF_SN_ICC()
{
    Send(channel_, Bytes{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}, "Read_EF_SN_ICC() : Select MF failed.",
         "Select MF failed");
    chipSerialNumber_ = Send(channel_, Bytes{0x00, 0xB0, 0x82, 0x00, 0x00},
                             "Read_EF_SN_ICC() : Read Binary EF.SN.ICC failed.", "Read Binary EF.SN.ICC failed");
}

// Gives the result code of a WscError instead of throwing. After a success the serial number is
// stored, so Authenticate() does not read it again.
int32_t StarcosAuthenticator::TryRead_EF_SN_ICC()
{
    try {
        Read_EF_SN_ICC();
    } catch (const WscError& e) {
        return e.Result();
    }
    return 0;
}

AuthenticationResult StarcosAuthenticator::Authenticate()
{
    // Without its keys and the terminal serial number the authentication
    // cannot succeed: nothing is sent to the card.
    auto aesKey = [](const Bytes& key) { return key.size() == 16 || key.size() == 24 || key.size() == 32; };
    // The serial number has to be 8 bytes because the block built below counts on that length.
    if (!aesKey(staticMacKey_) || !aesKey(staticEncKey_) || GetSecureMessagingKeys().TerminalSerialNumber().size() != 8)
        Fail("Authenticate() : Secure messaging keys are not configured.", "Secure messaging keys are not configured",
             SCARD_W_SECURITY_VIOLATION);
    if (chipSerialNumber_.empty())
        Read_EF_SN_ICC();
    if (chipSerialNumber_.size() < 8)
        Fail("Authenticate() : Insufficient length of SN.ICC.", "Insufficient length of SN.ICC",
             SCARD_W_SECURITY_VIOLATION);
    // The last 8 bytes are the ones used: of a 12-byte file, bytes 4 to 11.
    const Bytes snIcc = Slice(chipSerialNumber_, chipSerialNumber_.size() - 8, 8);
    const Bytes snIfd = GetSecureMessagingKeys().TerminalSerialNumber();

    const Bytes rndIcc = Send(channel_, Bytes{0x00, 0x84, 0x00, 0x00, 0x10},
                              "Authenticate() : Command GET CHALLENGE failed.", "Command GET CHALLENGE failed");
    if (rndIcc.size() != 16)
        Fail("Authenticate() : Incorrect length of RND.ICC.", "Incorrect length of RND.ICC",
             SCARD_W_SECURITY_VIOLATION);

    Secret rndIfd(16);
    Secret kIfd(32);
    if (RAND_bytes(rndIfd.bytes.data(), 16) != 1 || RAND_bytes(kIfd.bytes.data(), 32) != 1)
        Fail("Authenticate() : Generation of random numbers RND_IFD and KEY_IFD failed.",
             "Generation of random numbers RND_IFD and KEY_IFD failed", SCARD_F_INTERNAL_ERROR);

    // The order and lengths are fixed: 16 bytes RND.IFD, 8 SN.IFD, 16 RND.ICC, 8 SN.ICC and 32
    // K.IFD make 80. That is five AES blocks, so encryption can run without padding.
    Secret s;
    Append(s.bytes, rndIfd.bytes);
    Append(s.bytes, snIfd);
    Append(s.bytes, rndIcc);
    Append(s.bytes, snIcc);
    Append(s.bytes, kIfd.bytes);

    Send(channel_, Bytes{0x00, 0x22, 0x81, 0xA4, 0x07, 0x83, 0x01, 0x21, 0x89, 0x02, 0x32, 0x12},
         "Authenticate() : Command MSE SET failed.", "Command MSE SET failed");

    AES staticCipher(AES::ModeCBC, staticEncKey_);
    staticCipher.SetPaddingOff(1);
    AES staticMacCipher(AES::ModeCBC, staticMacKey_);
    CMAC staticMac(staticMacCipher);
    const Bytes eIfd = staticCipher.Encrypt(s.bytes);
    // The MAC covers the ciphertext, not the plain block.
    const Bytes mIfd = staticMac.Compute(eIfd);

    // Lc 0x60 is 96: 80 bytes of ciphertext and 16 of MAC. It must change if the block above does.
    Bytes mutualAuthenticate{0x00, 0x82, 0x00, 0x00, 0x60};
    Append(mutualAuthenticate, eIfd);
    Append(mutualAuthenticate, mIfd);
    mutualAuthenticate.push_back(0x00);
    const Bytes answer = Send(channel_, mutualAuthenticate, "Authenticate() : Command MUTUAL AUTHENTICATE failed.",
                              "Command MUTUAL AUTHENTICATE failed");
    if (answer.size() != 96)
        Fail("Authenticate() : MUTUAL AUTHENTICATE: Wrong length of response APDU.",
             "MUTUAL AUTHENTICATE: Wrong length of response APDU", SCARD_W_SECURITY_VIOLATION);
    const Bytes eIcc = Slice(answer, 0, 80);
    // The MAC is checked before anything is decrypted, so an altered answer is refused first.
    if (staticMac.Compute(eIcc) != Slice(answer, 80, 16))
        Fail("Authenticate() : MUTUAL AUTHENTICATE: MAC value contained in response APDU is incorrect.",
             "MAC value contained in response APDU is incorrect", SCARD_W_SECURITY_VIOLATION);

    Secret r;
    r.bytes = staticCipher.Decrypt(eIcc);
    // The card swaps the roles: RND.ICC at 0, SN.ICC at 16, RND.IFD at 24, SN.IFD at 40 and its
    // key half at 48 to 79.
    if (r.bytes.size() != 80 || Slice(r.bytes, 0, 16) != rndIcc)
        Fail("Authenticate() : MUTUAL AUTHENTICATE: RND.ICC in card's response is incorrect.",
             "RND.ICC in card's response is incorrect", SCARD_W_SECURITY_VIOLATION);
    if (Slice(r.bytes, 16, 8) != snIcc)
        Fail("Authenticate() : MUTUAL AUTHENTICATE: SN.ICC in card's response is incorrect.",
             "MUTUAL AUTHENTICATE: SN.ICC in card's response is incorrect", SCARD_W_SECURITY_VIOLATION);
    // The terminal's own fresh number coming back shows that the reply belongs to this run and not
    // to an earlier one.
    if (Slice(r.bytes, 24, 16) != rndIfd.bytes)
        Fail("Authenticate() : MUTUAL AUTHENTICATE: RND.IFD in card's response is incorrect.",
             "MUTUAL AUTHENTICATE: RND.IFD in card's response is incorrect", SCARD_W_SECURITY_VIOLATION);
    if (Slice(r.bytes, 40, 8) != snIfd)
        Fail("Authenticate() : MUTUAL AUTHENTICATE: SN.IFD in card's response is incorrect.",
             "SN.IFD in card's response is incorrect", SCARD_W_SECURITY_VIOLATION);

    // XOR of both halves, so neither side settles the session secret alone.
    Secret k(32);
    for (size_t i = 0; i < 32; ++i)
        k.bytes[i] = kIfd.bytes[i] ^ r.bytes[48 + i];
    Secret kEnc;
    // Counter 1 yields the encryption key and counter 2 the MAC key; swapping them would break
    // every wrapped command.
    kEnc.bytes = DeriveKey(k.bytes, 1);
    Secret kMac;
    kMac.bytes = DeriveKey(k.bytes, 2);

    AuthenticationResult result;
    result.cipher = std::make_unique<AES>(AES::ModeCBC, kEnc.bytes);
    result.cipher->SetPaddingOff(1);
    AES macCipher(AES::ModeCBC, kMac.bytes);
    result.mac = std::make_unique<CMAC>(macCipher);
    // The 16-byte start counter is the second half of RND.ICC followed by the second half of
    // RND.IFD, in this order.
    result.ssc = Slice(rndIcc, 8, 8);
    Append(result.ssc, Slice(rndIfd.bytes, 8, 8));
    return result;
}

Starcos35eSignAuthenticator::Starcos35eSignAuthenticator(Wsc* channel)
    : StarcosAuthenticator(channel, GetSecureMessagingKeys().Esign35MacKey(), GetSecureMessagingKeys().Esign35EncKey())
{
}

Starcos37Authenticator::Starcos37Authenticator(Wsc* channel)
    : StarcosAuthenticator(channel, GetSecureMessagingKeys().Starcos37MacKey(),
                           GetSecureMessagingKeys().Starcos37EncKey())
{
}

} // namespace Core
} // namespace Tarnel
