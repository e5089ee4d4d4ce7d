// cardsim-image: makes, compares and inspects card images.
#include "cardsim/CardImage.h"
#include "cardsim/ImageGenerator.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage:\n"
                 "  cardsim-image generate --profile 3.0|3.5|3.5esign|3.7 --state fresh|in-use|esign-full|esign-issued|pin-blocked|damaged-record\n"
                 "                --out FILE [--transport-code C] [--pin C] [--puk C] [--pin2 C] [--esign-pin C]\n"
                 "                [--sm-mac-key HEX] [--sm-enc-key HEX] [--sn-ifd HEX] [--chip-serial HEX] [--protocol T0|T1]\n"
                 "                [--ingenico-polls N] [--atr HEX] [--card-number TEXT] [--old-set-counter yes]\n"
                 "                [--user-key PEM-FILE [--user-cert PEM-OR-DER-FILE]]   (the in-use key pair, 2048-bit RSA)\n"
                 "                [--profile-set NAME=JSON]...   (any profile field of the image, e.g. wrongLe6C=true)\n"
                 "  cardsim-image compare A B          exit 0 when equal, 1 (and the first difference) otherwise\n"
                 "  cardsim-image atr FILE             the ATR in hex\n"
                 "  cardsim-image show FILE PATH [N]   hex content of a file (PATH like 3F00/3F10/5600), or record N\n";
    return 2;
}

const CardSim::CardFile* Find(const CardSim::CardState& state, const std::string& path)
{
    std::stringstream in(path);
    std::string part;
    const CardSim::CardFile* file = nullptr;
    while (std::getline(in, part, '/')) {
        CardSim::Bytes fid = CardSim::FromHex(part);
        if (fid.size() != 2)
            return nullptr;
        uint16_t id = static_cast<uint16_t>(fid[0] << 8 | fid[1]);
        file = file ? file->Child(id) : (id == 0x3F00 ? state.mf.get() : nullptr);
        if (!file)
            return nullptr;
    }
    return file;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A certificate file in PEM or DER, as DER.
CardSim::Bytes CertificateDer(const std::string& path)
{
    std::string content = ReadFile(path);
    if (content.find("-----BEGIN") == std::string::npos)
        return CardSim::Bytes(content.begin(), content.end());
    BIO* bio = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    int size = cert ? i2d_X509(cert, nullptr) : -1;
    if (size <= 0) {
        X509_free(cert);
        throw std::runtime_error("no certificate in " + path);
    }
    CardSim::Bytes der(static_cast<size_t>(size));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    X509_free(cert);
    return der;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    try {
        if (command == "generate") {
            CardSim::ImageOptions options;
            std::string out, protocol, atr;
            std::vector<std::string> profileSets;
            long polls = -2;
            for (int i = 2; i < argc; ++i) {
                std::string arg = argv[i];
                if (i + 1 >= argc)
                    return Usage();
                std::string value = argv[++i];
                if (arg == "--profile") options.type = CardSim::CardProfile::TypeFromName(value);
                else if (arg == "--state") options.state = value;
                else if (arg == "--out") out = value;
                else if (arg == "--transport-code") options.transportCode = value;
                else if (arg == "--pin") options.pin = value;
                else if (arg == "--puk") options.puk = value;
                else if (arg == "--pin2") options.pin2 = value;
                else if (arg == "--esign-pin") options.esignPin = value;
                else if (arg == "--sm-mac-key") options.smMacKey = CardSim::FromHex(value);
                else if (arg == "--sm-enc-key") options.smEncKey = CardSim::FromHex(value);
                else if (arg == "--sn-ifd") options.snIfd = CardSim::FromHex(value);
                else if (arg == "--chip-serial") options.chipSerial = CardSim::FromHex(value);
                else if (arg == "--protocol") protocol = value;
                else if (arg == "--ingenico-polls") polls = std::stol(value);
                else if (arg == "--atr") atr = value;
                else if (arg == "--card-number") options.cardNumber = value;
                else if (arg == "--old-set-counter") options.oldSetCounter = value == "yes";
                else if (arg == "--user-key") options.userKeyPem = ReadFile(value);
                else if (arg == "--user-cert") options.userCertificate = CertificateDer(value);
                else if (arg == "--profile-set") profileSets.push_back(value);
                else return Usage();
            }
            if (out.empty() || options.type == 0)
                return Usage();
            CardSim::CardState state = CardSim::GenerateImage(options);
            if (protocol == "T0")
                state.profile.protocol = CardSim::Protocol::T0;
            else if (protocol == "T1")
                state.profile.protocol = CardSim::Protocol::T1;
            if (polls > -2)
                state.profile.ingenicoPolls = static_cast<int>(polls);
            if (!atr.empty())
                state.profile.atr = CardSim::FromHex(atr);
            if (!profileSets.empty()) {
                nlohmann::json document = CardSim::CardImage::ToJson(state);
                for (const auto& set : profileSets) {
                    size_t eq = set.find('=');
                    if (eq == std::string::npos)
                        return Usage();
                    document["profile"][set.substr(0, eq)] = nlohmann::json::parse(set.substr(eq + 1));
                }
                state = CardSim::CardImage::FromJson(document);
            }
            CardSim::CardImage::Save(state, out);
            return 0;
        }
        if (command == "compare" && argc == 4) {
            std::string difference;
            if (CardSim::CardImage::Same(CardSim::CardImage::Load(argv[2]), CardSim::CardImage::Load(argv[3]), &difference))
                return 0;
            std::cout << "differs at " << difference << "\n";
            return 1;
        }
        if (command == "atr" && argc == 3) {
            std::cout << CardSim::ToHex(CardSim::CardImage::Load(argv[2]).profile.atr) << "\n";
            return 0;
        }
        if (command == "show" && (argc == 4 || argc == 5)) {
            CardSim::CardState state = CardSim::CardImage::Load(argv[2]);
            const CardSim::CardFile* file = Find(state, argv[3]);
            if (!file) {
                std::cerr << "cardsim-image: no file " << argv[3] << "\n";
                return 1;
            }
            if (argc == 5) {
                size_t n = std::stoul(argv[4]);
                if (n == 0 || n > file->records.size()) {
                    std::cerr << "cardsim-image: no record " << n << "\n";
                    return 1;
                }
                std::cout << CardSim::ToHex(file->records[n - 1]) << "\n";
            } else {
                std::cout << CardSim::ToHex(file->data) << "\n";
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "cardsim-image: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
