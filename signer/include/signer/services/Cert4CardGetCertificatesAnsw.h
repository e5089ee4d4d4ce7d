// The "getcert4card" answer: the certificates of the card's keys and the CA
// certificates, handed back as texts.
#pragma once

#include "signer/services/TXmlQelAnsw.h"

#include <istream>
#include <string>
#include <vector>

class TXmlGetCert4CardAnsw : public TXmlQelAnsw {
public:
    TXmlGetCert4CardAnsw() : TXmlQelAnsw("", "getcert4card", "") {}
};

class Cert4CardGetCertificatesAnsw : public TXmlGetCert4CardAnsw {
public:
    // Appends to the caller's lists; after a failure they may hold a part.
    virtual int ProcessAnswer(const std::vector<uint8_t>& body, std::vector<std::string>& certificates,
                              std::vector<std::string>& caCertificates);
    // One entry per armoured block: its lines up to the one holding "-----END".
    static void SplitCaBundle(std::istream& text, std::vector<std::string>& caCertificates);
};
