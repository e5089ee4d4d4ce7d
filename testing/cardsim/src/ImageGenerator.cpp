/*
 * Builds the files, PINs, keys and metadata records of a simulated card from ImageOptions and
 * returns them as a CardState. Small helpers put file control parameters together as bytes and
 * have CardFile parse them, and Personaliser fills the resulting tree. Its steps depend on their
 * order: the metadata files must exist before object and slot records are appended, slot keys are
 * drawn before their records are written, and the counters come last because they store the next
 * free ids. Bad options end in an exception, not in a partial image.
 */
#include "cardsim/ImageGenerator.h"

#include "cardsim/CardKey.h"
#include "cardsim/SmSession.h"
#include "cardsim/Tlv.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <stdexcept>

namespace CardSim {

namespace {

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Fid(uint16_t fid)
{
    return ToBigEndian(fid, 2);
}

// A negative rule leaves the security attribute out altogether. Rule 2 gives A1 03 8B 01 02, which
// refers to record 2 of an access rule file, so the numbers passed here must follow the order of
// the records written to the 0030 files.
Bytes Security(int rule)
{
    return rule < 0 ? Bytes{} : Bytes{0xA1, 0x03, 0x8B, 0x01, static_cast<uint8_t>(rule)};
}

// The input comes from the helpers below and not from the user, so a parse failure means a mistake
// in this generator and is thrown as logic_error.
std::unique_ptr<CardFile> Make(const Bytes& fcpBody)
{
    std::string error;
    auto file = CardFile::FromFcp(EncodeTlv(0x62, fcpBody), error);
    if (!file)
        throw std::logic_error("generator FCP: " + error);
    return file;
}

std::unique_ptr<CardFile> Df(uint16_t fid, int rule = -1)
{
    return Make(Concat({{0x82, 0x01, 0x38, 0x83, 0x02}, Fid(fid), {0x84, 0x02}, Fid(fid), {0x8A, 0x01, 0x05}, Security(rule)}));
}

// The count takes one byte and the budget two, which bounds both. Records are later pushed
// straight onto the file's list, so the generator itself must keep to the sizes given here.
std::unique_ptr<CardFile> RecordEf(uint16_t fid, size_t maxRecord, size_t count, size_t budget, int rule = -1)
{
    return Make(Concat({{0x82, 0x05, 0x04, 0x41}, ToBigEndian(static_cast<uint32_t>(maxRecord), 2), {static_cast<uint8_t>(count)},
                        {0x83, 0x02}, Fid(fid), {0x85, 0x02}, ToBigEndian(static_cast<uint32_t>(budget), 2),
                        {0x8A, 0x01, 0x05}, Security(rule)}));
}

// An sfi of 0 leaves tag 88 out, so the file gets no short identifier from here. The size takes
// two bytes.
std::unique_ptr<CardFile> BinaryEf(uint16_t fid, size_t size, int rule = -1, uint8_t fdb = 0x01, uint8_t sfi = 0)
{
    Bytes sfiTag = sfi ? Bytes{0x88, 0x01, sfi} : Bytes{};
    return Make(Concat({{0x80, 0x02}, ToBigEndian(static_cast<uint32_t>(size), 2), {0x82, 0x01, fdb, 0x83, 0x02}, Fid(fid),
                        sfiTag, {0x8A, 0x01, 0x05}, Security(rule)}));
}

// The parent takes ownership. The returned pointer does not own the child and only serves to fill
// it.
CardFile* Add(CardFile* parent, std::unique_ptr<CardFile> child)
{
    return parent->AddChild(std::move(child));
}

Bytes Tlv1(uint8_t tag, const Bytes& value)
{
    return EncodeTlv(tag, value);
}

// "01 L content": a used record of a metadata file.
Bytes Used(const Bytes& content)
{
    // The length is a single byte, so the content must not exceed 255 bytes.
    return Concat({{0x01, static_cast<uint8_t>(content.size())}, content});
}

// The values common to the metadata records. HeaderTlvs writes them as tags 01, 02, 03, 05 and 06,
// and a container's own record leaves containerId at 0.
struct Header {
    std::string label;
    uint32_t objectId = 0;
    uint32_t flags = 0;
    uint8_t accessClass = 1;
    uint32_t containerId = 0;
};

Bytes Der(X509* cert)
{
    // The first call only measures. The second writes and moves its pointer past the end, which is
    // why it gets the copy p.
    int size = i2d_X509(cert, nullptr);
    Bytes out(static_cast<size_t>(size > 0 ? size : 0));
    unsigned char* p = out.data();
    i2d_X509(cert, &p);
    return out;
}

// A self-signed certificate over the key, for the card's certificate files.
Bytes SelfSigned(const std::string& pem, const std::string& commonName, bool ca)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509* cert = X509_new();
    if (!key || !cert)
        throw std::runtime_error("certificate");
    // Versions count from 0, so 2 means X.509 v3, which the extension below needs.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ca ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Using the subject as issuer is what makes the certificate self-issued. The key put in next
    // is also the one that signs.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    if (ca) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers all the fields above, so nothing may be changed after this call.
    X509_sign(cert, key, EVP_sha256());
    Bytes der = Der(cert);
    X509_free(cert);
    EVP_PKEY_free(key);
    return der;
}

// An encrypted PEM gets an empty passphrase and fails to load, where OpenSSL's default callback
// would prompt on the terminal and block the run.
int NoPassphrase(char*, int, int, void*)
{
    return 0;
}

// The caller's key pair for the card's container, checked to be what the
// container's files are laid out for.
std::string UserKey(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr) : nullptr;
    BIO_free(bio);
    // The outcome is kept in a flag so that the key can be freed before the throw. The size is
    // fixed because Objects writes a key length of 01 00, or 256 bytes, into the records.
    const bool fits = key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) == 2048;
    EVP_PKEY_free(key);
    if (!fits)
        throw std::invalid_argument("the card's key pair must be a 2048-bit RSA private key in PEM");
    return pem;
}

// The caller's certificate, checked to be one of the card's key.
Bytes UserCertificate(const Bytes& der, const std::string& pem)
{
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr) : nullptr;
    BIO_free(bio);
    // d2i_X509 moves p past what it parsed, so p must end exactly at the end of the input. Bytes
    // after the certificate are refused this way.
    const bool whole = cert && p == der.data() + der.size();
    // The key is compared only once certificate and key have both loaded.
    const bool ofKey = whole && key && X509_check_private_key(cert, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!whole)
        throw std::invalid_argument("the card's certificate is not one DER certificate");
    if (!ofKey)
        throw std::invalid_argument("the card's certificate is not of the card's key pair");
    return der;
}

// Builds one image. Run moves the finished state out, and the id counters and slot keys carry over
// from step to step, so an object of this class serves for a single Run. It holds the options by
// reference, and they must outlive it.
class Personaliser {
public:
    explicit Personaliser(const ImageOptions& o) : o_(o), type_(o.type) {}

    CardState Run();

private:
    // Types 3 and 4 have a signature directory. Run refuses types the profile does not know, so no
    // higher number gets through.
    bool Esign() const { return type_ >= 3; }
    Bytes HeaderTlvs(const Header& h) const;
    Bytes Label(const std::string& text) const;
    Bytes Time() const { return Text("17122026103000"); }
    Bytes Code(const std::string& text) const { return Text(text); }
    void Pins(CardFile* mf, CardFile* app, CardFile* esign, bool inUse);
    void MetaData(CardFile* meta, CardFile* pinDir, CardFile* app);
    void Objects(Card& card, CardFile* meta, CardFile* data, CardFile* storageDir);
    void Slots(Card& card, CardFile* esign, bool generate);
    void SlotRecords(CardFile* meta, CardFile* data, bool certificates);
    // In these states Slots draws a key for each slot. On types 1 and 2 there is no signature
    // directory, so the answer has no effect on them there.
    bool SlotsInUse() const { return o_.state == "esign-full" || o_.state == "esign-issued"; }
    void Counters(CardFile* meta) const;

    // A generated slot key, kept from Slots for SlotRecords, which needs the PEM again to certify
    // it.
    struct SlotKey {
        uint8_t number; // file number in 0604
        int bits;       // 0: P-384
        uint8_t access;
        std::string pem;
    };

    const ImageOptions& o_;
    int type_;
    // The next free object id, shared by containers, keys, certificates and storages. Several ids
    // also name the object's file, so they must stay unique.
    uint32_t nextObject_ = 0x200;
    // The next free key set id. A pair's private, public and certificate records carry the same
    // one, which ties them together.
    uint32_t nextSet_ = 0x200;
    std::vector<SlotKey> slotKeys_;
    // Empty means that Objects draws a key of its own.
    std::string userKeyPem_;
    Bytes userCertificate_;
};

Bytes Personaliser::Label(const std::string& text) const
{
    Bytes label = Text(text);
    // Labels have a fixed width and are padded with spaces. The width counts bytes, and a longer
    // text would be cut.
    label.resize(type_ == 1 ? 40 : 80, ' ');
    return label;
}

Bytes Personaliser::HeaderTlvs(const Header& h) const
{
    // Flags take two bytes on type 4 and one on the others. With its tags and lengths the header
    // comes to 76 bytes on type 1, 151 on types 2 and 3 and 152 on type 4.
    Bytes out = Concat({Tlv1(0x01, Label(h.label)), Tlv1(0x02, ToBigEndian(h.objectId, 4)),
                        Tlv1(0x03, ToBigEndian(h.flags, type_ == 4 ? 2 : 1)), Tlv1(0x04, Time()),
                        Tlv1(0x05, {h.accessClass}), Tlv1(0x06, ToBigEndian(h.containerId, 4))});
    if (type_ != 1) {
        Bytes aux(33, 0x00);
        Append(out, Tlv1(0x07, aux));
    }
    return out;
}

// Puts each PIN in the directory it belongs to. On types 1 and 2 all three sit in the root, while
// on types 3 and 4 the PIN and PUK are there, the second PIN is in the application and the
// signature PIN in its own directory.
void Personaliser::Pins(CardFile* mf, CardFile* app, CardFile* esign, bool inUse)
{
    Bytes transport = Code(o_.transportCode);
    auto pin = [&](uint8_t ref, const std::string& value, int max, uint8_t puk) {
        PinObject p;
        p.ref = ref;
        // Until the card is in use every PIN has the transport code as its value. The reset code
        // is the transport code in both cases.
        p.value = inUse ? Code(value) : transport;
        p.maxTries = p.triesLeft = max;
        p.pukRef = puk;
        p.resetCode = transport;
        return p;
    };
    if (!Esign()) {
        mf->pins = {pin(0x01, o_.pin, 3, 0x02), pin(0x02, o_.puk, 5, 0), pin(0x03, o_.pin2, 3, 0x02)};
        return;
    }
    PinObject puk = pin(0x07, o_.puk, type_ == 4 ? 3 : 5, 0);
    // This is the record of the root's 0013 file that Run writes for the PUK, so the two numbers
    // must change together.
    puk.mirrorRecord = type_ == 4 ? 2 : 18;
    mf->pins = {pin(0x06, o_.pin, 3, 0x07), puk};
    app->pins = {pin(0x83, o_.pin2, 3, 0x07)};
    // Without a signature PIN of its own the card uses the ordinary PIN for signing.
    const std::string& esignPin = o_.esignPin.empty() ? o_.pin : o_.esignPin;
    esign->pins = {pin(0x81, esignPin, 3, 0x07)};
    // The profile of type 3 lists 0x81 and 0x86 as signature PINs, so both must exist.
    if (type_ == 3)
        esign->pins.push_back(pin(0x86, esignPin, 3, 0x07));
}

// Creates the metadata files and their first records. Later steps look these files up by id and
// append to them, so this must run before Slots, Objects and SlotRecords get there. Run passes the
// application directory as pinDir as well.
void Personaliser::MetaData(CardFile* meta, CardFile* pinDir, CardFile* app)
{
    bool inUse = o_.state != "fresh";
    uint8_t minor = type_ == 1 ? 0 : type_ == 2 ? 5 : type_ == 3 ? 6 : 7;
    CardFile* fs = Add(meta, RecordEf(0x5600, 64, 7, 256));
    fs->records = {{0x01, 0x01, 0x01}, {0x02, 0x01, minor}, {0x03, 0x01, 0x00},
                   Concat({{0x04, static_cast<uint8_t>(o_.cardNumber.size())}, Text(o_.cardNumber)}),
                   Concat({{0x05, 0x03}, Text("QEL")}), Concat({{0x06, 0x03}, Text("SIM")}),
                   Concat({{0x07, 0x07}, Text("CARDSIM")})};
    CardFile* client = Add(meta, RecordEf(0x5610, 64, 3, 192));
    Bytes first = type_ == 1 ? FromHex("50F8ED6C699A209E6C759D6F75E86BFD") : Text("P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBE\x6Cu\xC5\xA5ou\xC4\x8Dk\xC3\xBD");
    client->records = {Tlv1(0x01, first), Tlv1(0x02, Text("Cardsim client")), Tlv1(0x03, Text("Test"))};

    // PIN information: initialised flags, blocked flags, tries.
    CardFile* pinInfo = Add(pinDir, RecordEf(0x5620, 16, 9, 144));
    bool blocked = o_.state == "pin-blocked";
    if (!Esign()) {
        // The nine records come in threes for PIN, PUK and second PIN. For a blocked PIN record 4
        // becomes 1 and record 7 becomes 0, and record 8 holds the five tries of the PUK. These
        // must agree with what Pins and the end of Run set on the PIN objects.
        for (uint8_t i = 1; i <= 3; ++i)
            pinInfo->records.push_back({i, 0x01, static_cast<uint8_t>(inUse ? 1 : 0)});
        for (uint8_t i = 4; i <= 6; ++i)
            pinInfo->records.push_back({i, 0x01, static_cast<uint8_t>(blocked && i == 4 ? 1 : 0)});
        for (uint8_t i = 7; i <= 9; ++i)
            pinInfo->records.push_back({i, 0x01, static_cast<uint8_t>(blocked && i == 7 ? 0 : (i == 8 ? 5 : 3))});
    } else {
        for (uint8_t i = 1; i <= 4; ++i)
            pinInfo->records.push_back({i, 0x01, static_cast<uint8_t>(inUse ? 1 : 0)});
        if (type_ == 4)
            pinInfo->records.push_back(Concat({{0x05, 0x07}, FromHex("17122026103000")}));
        CardFile* status = Add(pinDir, RecordEf(0x56A0, 16, 3, 48));
        for (uint8_t i = 1; i <= 3; ++i)
            status->records.push_back({i, 0x01, 0x00});
        // On type 3 the policy file goes into 3F20, so Run has to create that directory before it
        // calls this method.
        CardFile* policyDir = type_ == 4 ? pinDir : app->Child(0x3F20);
        CardFile* policy = Add(policyDir, RecordEf(0x56B0, 16, 4, 64));
        if (type_ == 4)
            policy->records = {FromHex("0108060C000000000000"), FromHex("0208080C000000000000")};
        else
            policy->records = {{0x01, 0x01, 0x06}, {0x02, 0x01, 0x00}};
        if (type_ == 4) {
            CardFile* history = Add(pinDir, RecordEf(0x56C0, 32, 20, 640));
            // In use, the PINs no longer have the transport code, and its 20-byte SHA-1 is the
            // first entry of the history.
            if (inUse)
                history->records.push_back(Concat({{0x01, 0x14}, SmCrypto::Sha1(Code(o_.transportCode))}));
        }
    }
    // Both counters start at 0x0200, the first value of nextObject_ and nextSet_. A fresh card
    // keeps these records, and Counters overwrites them otherwise.
    CardFile* counters = Add(meta, RecordEf(0x5640, 16, 2, 32));
    counters->records = {{0x01, 0x02, 0x02, 0x00}, {0x02, 0x04, 0x00, 0x00, 0x02, 0x00}};
    if (o_.oldSetCounter)
        counters->records[1] = {0x02, 0x02, 0x02, 0x00};
    // Type 1 has shorter labels and no tag 07, so its records fit in 128 bytes: a certificate
    // record takes 99. On type 4 a file storage record already takes 208.
    size_t maxRecord = type_ == 1 ? 128 : 255;
    // A 3.7 card whose eSign slots are all in use holds a container and two
    // key records per slot: its record files were made with room for them.
    bool slotRecords = type_ == 4 && SlotsInUse();
    for (uint16_t fid : {0x5630, 0x5650, 0x5660, 0x5670, 0x5680, 0x5690}) {
        // Type 4 has no 5660 file, which is why Objects looks before it adds a hash there.
        if (fid == 0x5660 && type_ == 4)
            continue;
        bool keyOrContainer = fid == 0x5650 || fid == 0x5680 || fid == 0x5690;
        Add(meta, RecordEf(fid, maxRecord, 64, slotRecords && keyOrContainer ? 4096 : 2048));
    }
    if (type_ == 4) {
        CardFile* audit = Add(meta, RecordEf(0x56D0, 13, 0xFE, 1300));
        // Each entry fills the 13-byte record exactly. The damaged state overwrites the second
        // one, so at least two must be here on a card in use.
        if (inUse) {
            audit->records.push_back(FromHex("130B0201020017122026103000"));
            audit->records.push_back(FromHex("50071712202610300000000000"));
            audit->records.push_back(FromHex("50071712202610310000000000"));
        }
    }
}

// Writes the built-in root, one key pair with its certificate, and two file storages. Ids are
// drawn in a fixed order: container 0x200, private key 0x201, public key 0x202, certificate 0x203,
// storages 0x204 and 0x205. Moving a draw changes file names and record contents alike.
void Personaliser::Objects(Card& card, CardFile* meta, CardFile* data, CardFile* storageDir)
{
    // Types 1 and 2 keep storages beside the certificates in 3F20, and the others keep them
    // directly in the application. This must match the storageDir that Run passes, because the
    // paths below follow from it.
    bool fileInData = !Esign();
    // Reserved containers 0x100-0x102; the first holds the built-in root.
    CardFile* containers = meta->Child(0x5650);
    for (uint32_t id = 0x100; id <= 0x102; ++id)
        containers->records.push_back(Used(Concat({HeaderTlvs({"Reserved", id, 0, 1, 0}), Tlv1(0x10, {0x03})})));
    Bytes root = SelfSigned(CardKey::GenerateRsa(2048), "Cardsim Root", true);
    // Used both as object id and as file id. It lies below 0x200, so the counter never reaches it.
    uint32_t rootId = 0x180;
    CardFile* rootFile = Add(data, BinaryEf(static_cast<uint16_t>(rootId), root.size(), 2));
    rootFile->data = root;
    CardFile* certs = meta->Child(0x5630);
    certs->records.push_back(Used(Concat({HeaderTlvs({"Cardsim Root", rootId, 0x08, 1, 0x100}),
                                          Tlv1(0x10, Concat({{0x3F, 0x20}, ToBigEndian(rootId, 2)})), Tlv1(0x11, {0x00}),
                                          Tlv1(0x12, ToBigEndian(static_cast<uint32_t>(root.size()), 4)), Tlv1(0x13, ToBigEndian(0, 4))})));
    // Where the hash file exists it gets the certificate's SHA-1, whose 20 bytes give the length
    // 0x14.
    if (CardFile* hashes = meta->Child(0x5660))
        hashes->records.push_back(Concat({{0x01, 0x14}, SmCrypto::Sha1(root)}));

    // One container with a 2048-bit key pair and its certificate.
    uint32_t container = nextObject_++;
    containers->records.push_back(Used(Concat({HeaderTlvs({"Object", container, 0x04, 1, 0}), Tlv1(0x10, {0x01})})));
    uint32_t privId = nextObject_++;
    uint32_t pubId = nextObject_++;
    uint32_t setId = nextSet_++;
    // The private key's id also names the directory of the pair, and both records point to it.
    uint16_t dir = static_cast<uint16_t>(privId);
    uint32_t keyFlags = 0x20 | 0x08 | (type_ >= 3 ? 0x100 : 0);
    std::string pem = userKeyPem_.empty() ? CardKey::GenerateRsa(2048) : userKeyPem_;
    CardFile* keyDf = Add(data, Df(dir, 1));
    uint8_t pinRef = Esign() ? 0x06 : 0x01;
    CardFile* rules = Add(keyDf, RecordEf(0x0030, 0x3E, 5, 0x60));
    // The files below refer to these records by number: the directory to 1, the public key to 3
    // and the private key to 4. In record 2 each A4 07 counts the PIN number as its last byte, so
    // pinRef has to complete every fragment.
    rules->records = {FromHex("8001439000"),
                      Concat({FromHex("870346000090008703 2A8086A407950108830200"), {pinRef}, FromHex("87032A8680900087032A9E9AA407950108830200"), {pinRef},
                              FromHex("86028800A407950108830200"), {pinRef}, FromHex("87032A00A89000")}),
                      FromHex("8001419000"), FromHex("8001409000")};
    Add(keyDf, RecordEf(0x0013, 0xA3, 2, 0x150));
    size_t pubSize = type_ == 3 ? 256 + 3 + 292 : 256 + 3 + 9;
    CardFile* pubFile = Add(keyDf, BinaryEf(0x0E01, pubSize, 3));
    Bytes content = card.PublicKeyContent(CardKey::PublicOf(pem));
    // std::copy does not grow the file, so pubSize must be at least the length of the content.
    // That is 551 bytes on type 3 and 268 on the others.
    std::copy(content.begin(), content.end(), pubFile->data.begin());
    // 0x85 is 133, half of the 256-byte modulus plus 5, the same sum Slots makes for its keys. The
    // size is then 5 * 133 + 6 = 671.
    CardFile* privFile = Add(keyDf, Make(Concat({{0x82, 0x05, 0x24, 0x41, 0x00, 0x85, 0x06, 0x83, 0x02, 0x0F, 0x01, 0x85, 0x02},
                                                ToBigEndian(5 * 0x85 + 6, 2), {0x8A, 0x01, 0x05}, Security(4)})));
    privFile->keyPem = pem;
    std::string pairLabel = type_ == 1 ? "Key pair" : "Key pair #1";
    // Flag 0x02 goes only into the private record. Label, container and set id are the same in
    // both, and their length 01 00 stands for 256 bytes.
    meta->Child(0x5690)->records.push_back(Used(Concat({HeaderTlvs({pairLabel, privId, keyFlags | 0x02, 1, container}),
                                                        Tlv1(0x10, Concat({{0x3F, 0x20}, ToBigEndian(dir, 2)})),
                                                        Tlv1(0x11, ToBigEndian(setId, 4)), Tlv1(0x12, {0x01, 0x00})})));
    meta->Child(0x5680)->records.push_back(Used(Concat({HeaderTlvs({pairLabel, pubId, keyFlags, 1, container}),
                                                        Tlv1(0x10, Concat({{0x3F, 0x20}, ToBigEndian(dir, 2), ToBigEndian(pubId, 2)})),
                                                        Tlv1(0x11, ToBigEndian(setId, 4)), Tlv1(0x13, {0x01, 0x00}), Tlv1(0x14, {0x03})})));
    uint32_t certId = nextObject_++;
    // The caller's certificate has already been matched to the key in Run. Without one, the pair
    // signs its own.
    Bytes cert = userCertificate_.empty() ? SelfSigned(pem, "Cardsim User", false) : userCertificate_;
    CardFile* certFile = Add(data, BinaryEf(static_cast<uint16_t>(certId), cert.size(), 2));
    certFile->data = cert;
    certs->records.push_back(Used(Concat({HeaderTlvs({"Certificate", certId, 0x40, 1, container}),
                                          Tlv1(0x10, Concat({{0x3F, 0x20}, ToBigEndian(certId, 2)})), Tlv1(0x11, {0x00}),
                                          Tlv1(0x12, ToBigEndian(static_cast<uint32_t>(cert.size()), 4)), Tlv1(0x13, ToBigEndian(setId, 4))})));

    // A public and a PIN-protected file storage.
    for (int i = 0; i < 2; ++i) {
        uint32_t id = nextObject_++;
        bool priv = i == 1;
        Bytes content = Text(priv ? "private storage content" : "public storage content");
        CardFile* file = Add(storageDir, BinaryEf(static_cast<uint16_t>(id), content.size(), priv ? 3 : 2));
        file->data = content;
        // For file 0x204 the path is 3F 20 02 04 on types 1 and 2, and 02 04 00 00 on types 3 and
        // 4.
        Bytes path = fileInData ? Concat({{0x3F, 0x20}, ToBigEndian(id, 2)}) : Concat({ToBigEndian(id, 2), {0x00, 0x00}});
        Bytes record = Concat({HeaderTlvs({priv ? "Private file" : "File", id, 0, static_cast<uint8_t>(priv ? 3 : 0), container}),
                               Tlv1(0x10, path), Tlv1(0x11, ToBigEndian(static_cast<uint32_t>(content.size()), 4))});
        // Type 1 records have no description. On the others it is padded to 40 bytes like a label.
        if (type_ != 1) {
            Bytes description = Text(priv ? "PIN protected" : "Public");
            description.resize(40, ' ');
            Append(record, Tlv1(0x15, description));
        }
        meta->Child(0x5670)->records.push_back(Used(record));
    }
}

// Stores the next free ids, so it must follow the last draw. A plain card in use ends at object
// 0x206 and set 0x201, which makes the first record 01 02 02 06.
void Personaliser::Counters(CardFile* meta) const
{
    CardFile* counters = meta->Child(0x5640);
    counters->records[0] = Concat({{0x01, 0x02}, ToBigEndian(nextObject_, 2)});
    counters->records[1] = o_.oldSetCounter ? Concat({{0x02, 0x02}, ToBigEndian(nextSet_, 2)}) : Concat({{0x02, 0x04}, ToBigEndian(nextSet_, 4)});
}

// 3.7: a slot is in use while an eSign key pair's records carry its ids
// (private key 0F<n>, public key 0E<n> of 0604), so every generated slot
// key gets a container of its own with the pair's two records, as the
// card core writes them when it generates into a slot. An issued card
// (either eSign profile) has them too, with a certificate of each key.
void Personaliser::SlotRecords(CardFile* meta, CardFile* data, bool certificates)
{
    CardFile* containers = meta->Child(0x5650);
    CardFile* privateKeys = meta->Child(0x5690);
    CardFile* publicKeys = meta->Child(0x5680);
    int n = 0;
    // The order follows slotKeys_, and with no generated keys the loop does nothing.
    for (const SlotKey& slot : slotKeys_) {
        uint32_t container = nextObject_++;
        uint32_t setId = nextSet_++;
        // These ids come from the slot's file number and not from the counter: slot 0x11 gives
        // 0x0F11 and 0x0E11. Only the container and certificate draw new object ids.
        uint32_t privId = 0x0F00u | slot.number;
        uint32_t pubId = 0x0E00u | slot.number;
        containers->records.push_back(
            Used(Concat({HeaderTlvs({"Qualified key " + std::to_string(++n), container, 0, 1, 0}), Tlv1(0x10, {0x01})})));
        // The flags come to 0xB0 for 2048 bits, 0x490 for 4096 and 0x290 for P-384.
        uint32_t flags = 0x80 | 0x10 | (slot.bits == 0 ? 0x200 : slot.bits == 4096 ? 0x400 : 0x20);
        // RSA gives the modulus length, 256 or 512 bytes. P-384 gives 96, twice its 48-byte field
        // size.
        uint16_t keyLength = static_cast<uint16_t>(slot.bits == 0 ? 96 : slot.bits / 8);
        Bytes length = ToBigEndian(keyLength, 2);
        Bytes setBytes = ToBigEndian(setId, 4);
        // Counts the records already present, so after the pair from Objects the first slot key is
        // "Key pair #2" although its container is "Qualified key 1". Both labels have to be built
        // before the records are pushed.
        std::string privLabel = "Key pair #" + std::to_string(privateKeys->records.size() + 1);
        std::string pubLabel = "Key pair #" + std::to_string(publicKeys->records.size() + 1);
        // The length tag depends on the key kind: 12 or 13 for a private key and 13 or 15 for a
        // public one, RSA first.
        Bytes privTail = slot.bits == 0 ? Concat({Tlv1(0x13, length), Tlv1(0x14, {0x01})}) : Tlv1(0x12, length);
        Bytes pubTail = slot.bits == 0 ? Concat({Tlv1(0x15, length), Tlv1(0x16, {0x01})})
                                       : Concat({Tlv1(0x13, length), Tlv1(0x14, {0x03})});
        privateKeys->records.push_back(Used(Concat({HeaderTlvs({privLabel, privId, flags | 0x02, slot.access, container}),
                                                    Tlv1(0x10, Concat({{0x06, 0x04}, ToBigEndian(privId, 2)})),
                                                    Tlv1(0x11, setBytes), privTail})));
        publicKeys->records.push_back(Used(Concat({HeaderTlvs({pubLabel, pubId, flags, slot.access, container}),
                                                   Tlv1(0x10, Concat({{0x06, 0x04}, ToBigEndian(pubId, 2), {0x00, 0x00}})),
                                                   Tlv1(0x11, setBytes), pubTail})));
        // A card that is full but not issued stops here, and its slots draw no certificate ids.
        if (!certificates)
            continue;
        uint32_t certId = nextObject_++;
        Bytes cert = SelfSigned(slot.pem, "Cardsim qualified holder " + std::to_string(n), false);
        CardFile* certFile = Add(data, BinaryEf(static_cast<uint16_t>(certId), cert.size(), 2));
        certFile->data = cert;
        meta->Child(0x5630)->records.push_back(
            Used(Concat({HeaderTlvs({"Qualified certificate " + std::to_string(n), certId, 0x40, 1, container}),
                         Tlv1(0x10, Concat({{0x3F, 0x20}, ToBigEndian(certId, 2)})), Tlv1(0x11, {0x00}),
                         Tlv1(0x12, ToBigEndian(static_cast<uint32_t>(cert.size()), 4)), Tlv1(0x13, setBytes)})));
    }
}

// Creates the key files of every slot and its description record. Without generate the files stay
// empty of keys and the descriptions keep their initial state, so fresh cards have the same slots
// as full ones.
void Personaliser::Slots(Card& card, CardFile* esign, bool generate)
{
    struct Slot {
        uint8_t key;
        int bits; // 0: P-384
        uint8_t access;
    };
    std::vector<Slot> slots;
    // Each key listed here needs an entry in the profile's slotRecords, because at() below throws
    // on a missing one.
    if (type_ == 3) {
        slots = {{0x04, 2048, 4}, {0x05, 2048, 5}};
    } else {
        for (uint8_t k = 0x11; k <= 0x14; ++k)
            slots.push_back({k, 2048, 4});
        slots.push_back({0x15, 4096, 4});
        slots.push_back({0x16, 4096, 4});
        for (uint8_t k = 0x21; k <= 0x24; ++k)
            slots.push_back({k, 0, 4});
    }
    CardFile* descriptions = Add(esign, RecordEf(0x0013, 32, type_ == 3 ? 4 : 20, type_ == 3 ? 64 : 320));
    size_t count = type_ == 3 ? 4 : 20;
    // All records are filled first so that a slot can replace its own by index. Those no slot
    // claims keep key number 0.
    for (size_t i = 1; i <= count; ++i)
        descriptions->records.push_back(FromHex("830100C001008A010C"));
    const auto& profile = card.State().profile;
    for (const Slot& slot : slots) {
        auto mapped = profile.keyFileMap.find(slot.key);
        // Type 3 maps its keys to other file numbers, so key 0x05 uses files 0F02 and 0E02. Type 4
        // has no map and key 0x11 uses 0F11 and 0E11.
        uint8_t number = mapped == profile.keyFileMap.end() ? slot.key : mapped->second;
        uint8_t rec = profile.slotRecords.at(slot.key);
        // Records count from 1 and the list from 0: key 0x05 of type 3 has record 4 and lands at
        // index 3.
        descriptions->records[rec - 1] = Concat({{0x83, 0x01, slot.key, 0xC0, 0x01, slot.access}, {0x8A, 0x01, 0x0C}});
        size_t modulus = slot.bits / 8;
        // This is 133 for 2048 bits, 261 for 4096 and 53 for P-384. The file size below follows as
        // 5 * rr + 6, for example 1311 bytes for 4096 bits.
        size_t rr = slot.bits ? modulus / 2 + 5 : 48 + 5;
        CardFile* priv = Add(esign, Make(Concat({{0x82, 0x05, 0x24, 0x41}, ToBigEndian(static_cast<uint32_t>(rr), 2), {0x06, 0x83, 0x02, 0x0F, number, 0x85, 0x02},
                                                 ToBigEndian(static_cast<uint32_t>(5 * rr + 6), 2), {0x8A, 0x01, 0x05}})));
        // An RSA public key file takes 551 bytes on type 3, and 268 or 524 on type 4. The content
        // copied in below must fit.
        size_t pubSize = !slot.bits ? 105 : type_ == 3 ? modulus + 3 + 292 : modulus + 12;
        CardFile* pub = Add(esign, BinaryEf(static_cast<uint16_t>(0x0E00 | number), pubSize, -1, slot.bits ? 0x01 : 0x21));
        if (!generate)
            continue;
        std::string pem = slot.bits ? CardKey::GenerateRsa(slot.bits) : CardKey::GenerateEcP384();
        priv->keyPem = pem;
        Bytes content = card.PublicKeyContent(CardKey::PublicOf(pem));
        std::copy(content.begin(), content.end(), pub->data.begin());
        // The last byte is the value of tag 8A, which turns from 0C to 05 once the slot holds a
        // key.
        descriptions->records[rec - 1].back() = 0x05;
        slotKeys_.push_back({number, slot.bits, slot.access, pem});
    }
}

// Checks the options, builds the directories and runs the steps in order. The checks come first
// because key generation is slow and a refusal should cost nothing.
CardState Personaliser::Run()
{
    if (o_.cardNumber.size() > 32 || o_.transportCode.empty() || o_.chipSerial.empty() || o_.chipSerial.size() > 32)
        throw std::invalid_argument("card number of at most 32 characters, a transport code and a chip serial of 1 to 32 bytes needed");
    static const char* states[] = {"fresh", "in-use", "esign-full", "esign-issued", "pin-blocked", "damaged-record"};
    if (std::find(std::begin(states), std::end(states), o_.state) == std::end(states))
        throw std::invalid_argument("unknown card state: " + o_.state);
    if (o_.state == "esign-issued" && !Esign())
        throw std::invalid_argument("an issued eSign card needs an eSign profile");
    if (o_.state == "fresh" && (!o_.userKeyPem.empty() || !o_.userCertificate.empty()))
        throw std::invalid_argument("a fresh card holds no key pair");
    if (o_.userKeyPem.empty() && !o_.userCertificate.empty())
        throw std::invalid_argument("a certificate for the card needs its key pair");
    // Checked before any key is drawn.
    if (!o_.userKeyPem.empty())
        userKeyPem_ = UserKey(o_.userKeyPem);
    // Needs userKeyPem_ from the step above, and the earlier test makes sure that a certificate
    // comes with a key.
    if (!o_.userCertificate.empty())
        userCertificate_ = UserCertificate(o_.userCertificate, userKeyPem_);
    CardState state;
    state.profile = CardProfile::ForType(type_);
    // ForType answers an unknown number with type 0 and does not throw, so it has to be tested
    // here.
    if (state.profile.type == 0)
        throw std::invalid_argument("unknown card type");
    if (Esign()) {
        state.profile.smMacKey = o_.smMacKey;
        state.profile.smEncKey = o_.smEncKey;
        state.profile.snIfd = o_.snIfd;
    }
    state.mf = Make(FromHex("82013883023F008A0105"));
    // The card key goes in before the state moves into the Card, ahead of any call for public key
    // content.
    if (type_ == 3)
        state.cardKeys[state.profile.exportKey] = CardKey::GenerateRsa(2048);
    // The local state is spent after this, and the steps below reach it through card.State().
    Card card(std::move(state));
    CardFile* mf = card.State().mf.get();
    bool inUse = o_.state != "fresh";

    CardFile* sn = Add(mf, BinaryEf(0xD003, o_.chipSerial.size(), -1, 0x01, 0x02));
    sn->data = o_.chipSerial;
    // Types 1 and 2 have no application directory, so their data sits directly under the root. A
    // null esign later skips the slots.
    CardFile* app = mf;
    CardFile* esign = nullptr;
    if (Esign()) {
        CardFile* keyDescriptions = Add(mf, RecordEf(0x0013, 32, 30, 640));
        size_t pukRecord = type_ == 4 ? 2 : 18;
        // Filler records bring the PUK's description to the number its mirrorRecord names, 2 on
        // type 4 and 18 on type 3.
        for (size_t i = 1; i <= pukRecord; ++i)
            keyDescriptions->records.push_back(Concat({{0x83, 0x01, static_cast<uint8_t>(i)}, {0x8A, 0x01, 0x05}}));
        keyDescriptions->records[pukRecord - 1] = FromHex(type_ == 4 ? "8301079602030391020001" : "8301079602050591020001");
        esign = Add(mf, Df(0x0604));
        app = Add(mf, Df(0x3F50));
    }
    CardFile* meta = Add(app, Df(0x3F10));
    CardFile* data = Add(app, Df(0x3F20));
    uint8_t pinRef = Esign() ? 0x06 : 0x01;
    Bytes pinCondition = FromHex("A406830100950108"); // user authentication with the PIN
    // Index 4 is the value byte after 83 01, so on types 3 and 4 the condition reads A4 06 83 01
    // 06 95 01 08.
    pinCondition[4] = pinRef;
    // Types 3 and 4 keep storages directly in the application, so the rules those files refer to
    // are needed there as well as in 3F20.
    for (CardFile* dir : Esign() ? std::vector<CardFile*>{data, app} : std::vector<CardFile*>{data}) {
        CardFile* rules = Add(dir, RecordEf(0x0030, 64, 8, 256));
        rules->records = {FromHex("8001FF9000"), FromHex("8001479000"), Concat({{0x80, 0x01, 0x01}, pinCondition, FromHex("8001469000")})};
    }
    MetaData(meta, app, app);
    Pins(mf, app, esign, inUse);
    // Runs for a fresh card too, where it lays out the slots without keys. It comes before
    // SlotRecords, which reads the keys it leaves behind.
    if (esign)
        Slots(card, esign, SlotsInUse());
    if (inUse)
        Objects(card, meta, data, Esign() ? app : data);
    // On a type 4 card without generated slot keys this adds nothing. Type 3 gets slot records
    // only when issued.
    if (type_ == 4 || o_.state == "esign-issued")
        SlotRecords(meta, data, o_.state == "esign-issued");
    if (inUse)
        Counters(meta);
    if (o_.state == "pin-blocked") {
        // Pins has put this reference in the root for every type. On types 1 and 2 MetaData has
        // already written matching values into the PIN information.
        PinObject* pin = mf->Pin(pinRef);
        pin->triesLeft = 0;
    }
    if (o_.state == "damaged-record") {
        // The state counts as in use, so both the audit entries and the root's certificate record
        // exist by now.
        if (type_ == 4) {
            CardFile* audit = meta->Child(0x56D0);
            audit->records[1] = FromHex("FF0BFFFFFFFFFFFFFFFFFFFFFF");
        } else {
            // A certificate record whose length byte runs past its end.
            Bytes& record = meta->Child(0x5630)->records[0];
            // Record 0 is the built-in root. On type 1 its length byte goes from 97 to 137 while
            // the record stays 99 bytes long.
            record[1] = static_cast<uint8_t>(record[1] + 40);
        }
    }
    // Hands over the whole file tree, after which the card must not be used.
    return std::move(card.State());
}

} // namespace

// The options only need to last for this call. Invalid ones raise std::invalid_argument.
CardState GenerateImage(const ImageOptions& options)
{
    return Personaliser(options).Run();
}

} // namespace CardSim
