// Steps on the card of the minidriver tests that a unit without the
// card-data table's header takes (it does not share one with the CNG
// headers).
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The minidriver's own PIN dialog answered once with the user PIN and
// "remember": later logins of the minidriver take the remembered PIN.
void RememberCardPin();

// A DER root certificate put on the card through the library's minidriver
// line (logged in with the remembered PIN).
void PutRootOnCard(const std::vector<uint8_t>& der);

// The modulus (most significant byte first) of the key of the container
// named so, as the minidriver gives it; empty when there is none (a record
// of the map without its valid flag names none).
std::vector<uint8_t> ContainerKeyModulus(const std::u16string& container);

// The certificate request the minidriver keeps for the container named so
// (its DER bytes); empty when there is none.
std::vector<uint8_t> StoredRequest(const std::wstring& container);

// Removes the container named so from the card with its key, and its
// record from the container map, as a provider deletes a key.
void RemoveContainer(const std::u16string& container);

// A card context of the minidriver's, acquired as a host keeps one open
// (it holds the minidriver's view of the card): deleted when the value goes.
std::shared_ptr<void> HoldCardContext();

// How many times the minidriver has asked for the PIN at its own dialog in
// this process (each request is in its log before the dialog shows).
size_t MinidriverPinRequests();

// How many lines of the minidriver's log in this process hold the text.
size_t MinidriverLogCount(const std::string& text);

namespace MinidriverTest {

// The harness's reader as the smart-card providers name it.
inline std::string Reader()
{
    const char* reader = std::getenv("CARDSIM_READER_1");
    return std::string(reader != nullptr ? reader : "") + " 00 00";
}

// The RSA modulus of a key (most significant byte first), which it frees.
inline std::vector<uint8_t> ModulusOf(EVP_PKEY* key)
{
    BIGNUM* n = nullptr;
    std::vector<uint8_t> bytes;
    if (key != nullptr && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1) {
        bytes.resize(static_cast<size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, bytes.data());
    }
    BN_free(n);
    EVP_PKEY_free(key);
    return bytes;
}

} // namespace MinidriverTest
