// Personalises card images of the four profiles in the states tests need.
#pragma once
#include "cardsim/Card.h"

#include <string>

namespace CardSim {

struct ImageOptions {
    int type = 2;                       // 1: 3.0, 2: 3.5, 3: 3.5 eSign, 4: 3.7
    // "fresh", "in-use", "esign-full", "esign-issued" (eSign profiles: every
    // slot's key with its records and a certificate, as issued),
    // "pin-blocked", "damaged-record"
    std::string state = "fresh";
    std::string transportCode = "70590362";
    // Codes set on an in-use card.
    std::string pin = "123456";
    std::string puk = "12345678";
    std::string pin2 = "654321";
    // References 81 and 86 of the eSign DF. The eSign PIN is one value under
    // all its references (06 included), as the card core sets it up: empty
    // means the PIN; another value makes a card whose references are out of step.
    std::string esignPin;
    Bytes smMacKey;                     // the profile's static keys (eSign, 3.7)
    Bytes smEncKey;
    Bytes snIfd;
    Bytes chipSerial = FromHex("0102030405060708090A0B0C");
    std::string cardNumber = "12345678901234567890123456789012";
    bool oldSetCounter = false;         // 3.0: set-id counter in the old form 02 02 02 00
    // The key pair of a card in use and its certificate: a 2048-bit RSA
    // private key (PEM) and a certificate of that key (DER), e.g. issued by a
    // test CA. Empty: a key drawn for the card with a self-signed certificate
    // (a key without a certificate gets the self-signed one).
    std::string userKeyPem;
    Bytes userCertificate;
};

// Throws std::invalid_argument for an unknown type or state, and for a key
// pair or certificate of the caller's that does not fit (see above).
CardState GenerateImage(const ImageOptions& options);

} // namespace CardSim
