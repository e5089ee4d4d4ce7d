// The engine's signatures of files and its co-signatures: one file with
// its own certificate and a result log, lists of files through the file
// core (shared with the encryption of files), further signers of a
// message given as text or in a file.
#include <algorithm>

#include "SignerErrors.h"
#include "platform/CryptoApiCertChecks.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

// SignFileCertificate returns this when the given certificate is found nowhere together with key
// provider information.
constexpr uint32_t kErrorNoKey = 501;
// Returned when the given certificate fails the time-validity test, before any search for its key.
constexpr uint32_t kErrorNotValid = 1002;
// Returned when no signature certificate can be obtained for the role, both here and when a signer
// is added.
constexpr uint32_t kErrorNoSignatureCert = 3024;

// An empty file and a text that decodes to nothing both count as failures, so callers never go on
// with an empty message.
bool DecodeText(const std::vector<uint8_t>& text, std::vector<uint8_t>& der) {
    der.clear();
    return TBase64().Decode(reinterpret_cast<const char*>(text.data()), text.size(), der) && !der.empty();
}

// Replaces the binary bytes by their Base64 text in place. If encoding fails the bytes stay
// untouched, and a second call would encode twice, so it must be the last step before output.
uint32_t ToBase64(std::vector<uint8_t>& bytes) {
    std::string text;
    if (!TBase64().Encode(bytes, text, kBase64CrLf))
        return kErrorEncode;
    bytes.assign(text.begin(), text.end());
    return 0;
}

// The added signer's time stamp: the stamped message replaces the result.
uint32_t StampSignature(TSigner& engine, const std::vector<uint8_t>& signature, std::vector<uint8_t>& result) {
    // Collected in a separate vector, so result still holds the unstamped message when the time
    // stamp fails.
    std::vector<uint8_t> stamped;
    const uint32_t code = engine.TimeStampSignature(signature, result, stamped);
    if (code == 0)
        result = std::move(stamped);
    return code;
}

} // namespace

// Reads every file, asks for confirmation once for the whole list, then processes the items in
// order. outputs matches names by position; after an error it may hold the results of earlier
// files, which the caller must not use.
uint32_t TSigner::SignEncryptFileData(uint32_t operation, const std::vector<std::u16string>& names,
                                      std::vector<std::vector<uint8_t>>& outputs, uint32_t inclusion) {
    if (!CheckFileOperation())
        return kErrorFileNotPermitted;
    if (names.empty())
        return kErrorEmpty;
    TCryptRequest request;
    request.operation = operation;
    request.certificateInclusion = inclusion;
    request.cryptOptions = cryptFlags_;
    request.signOptions = signFlags_;
    // Marks the request as one built from files, whose items carry a name as well as their data.
    request.fileList = 1;
    for (const std::u16string& name : names) {
        TCryptItem item;
        item.fileName = name;
        // All files are read before ConfirmCrypt, so an unreadable one ends the call before the
        // user is asked and before anything is signed or encrypted.
        if (!TUtilFile::ReadFile(name, item.data)) {
            TLog::Write(1, "SignEncryptFile(): reading file failed %s, %s", InTextCodePage(name).c_str(),
                        TUtil::GetLastErrorText().c_str());
            return kErrorRead;
        }
        request.items.push_back(std::move(item));
    }
    // A refusal comes back as a nonzero code and is passed on unchanged; CryptData has not run for
    // any item by then.
    if (const uint32_t code = ConfirmCrypt(request); code != 0)
        return code;
    for (const TCryptItem& item : request.items) {
        std::vector<uint8_t> result;
        if (const uint32_t code = CryptData(request, item.data, result); code != 0) {
            TLog::Write(1, "SignEncryptFile(): crypt failed %s", InTextCodePage(item.fileName).c_str());
            return code;
        }
        outputs.push_back(std::move(result));
    }
    return 0;
}

// Signs or encrypts the whole list in memory and writes only at the end, so an error in the third
// of three files means that none of the three targets is written.
uint32_t TSigner::SignEncryptFile(uint32_t operation, const std::u16string& sources, const std::u16string& destinations,
                                  uint32_t inclusion) {
    const std::vector<std::u16string> names = TUtil::SplitNames(sources);
    const std::vector<std::u16string> targets = TUtil::SplitNames(destinations);
    // Each target is tested before the sources are even read; a single existing one stops the
    // whole list.
    if ((fileFlags_ & kFileOverwrite) == 0) {
        for (const std::u16string& target : targets) {
            if (TUtilFile::FileExists(target))
                return kErrorExists;
        }
    }
    std::vector<std::vector<uint8_t>> outputs;
    if (const uint32_t code = SignEncryptFileData(operation, names, outputs, inclusion); code != 0)
        return code;
    // Targets are paired with outputs by position, so the counts must agree. Three sources with
    // two targets end here with kErrorInternal and no file written.
    if (targets.size() != outputs.size())
        return kErrorInternal;
    if (!TUtilFile::WriteContents(targets, outputs)) {
        TLog::Write(1, "SignEncryptFile(): writing file failed %s, %s", InTextCodePage(destinations).c_str(),
                    TUtil::GetLastErrorText().c_str());
        return kErrorWrite;
    }
    return 0;
}

// This method and the two after it differ only in the operation bits and the inclusion;
// SignEncryptFile does the work and Outcome turns its code into the result.
bool TSigner::SignFileToFile(const std::u16string& sources, const std::u16string& destinations, int32_t inclusion) {
    Trace("SignFileToFile()   ", __LINE__);
    TLog::Write(kTrace, "addCerts     : %d", static_cast<int>(inclusion));
    return Outcome(SignEncryptFile(TCryptRequest::kSignSignature, sources, destinations,
                                   static_cast<uint32_t>(inclusion)));
}

bool TSigner::EncryptFileToFile(const std::u16string& sources, const std::u16string& destinations) {
    Trace("EncryptFileToFile", __LINE__);
    // Encryption alone adds no signer certificates, hence the inclusion 0.
    return Outcome(SignEncryptFile(TCryptRequest::kEncrypt, sources, destinations, 0));
}

bool TSigner::SignEncryptFileToFile(const std::u16string& sources, const std::u16string& destinations,
                                    int32_t inclusion) {
    Trace("SignEncryptFileToFile", __LINE__);
    TLog::Write(kTrace, "addCerts     : %d", static_cast<int>(inclusion));
    return Outcome(SignEncryptFile(TCryptRequest::kSignSignature | TCryptRequest::kEncrypt, sources, destinations,
                                   static_cast<uint32_t>(inclusion)));
}

// Finds the signing certificate in one of two ways: without a given certificate the engine's
// signature role supplies it, otherwise the Base64 certificate is matched to a record that also
// has key provider information.
uint32_t TSigner::SignFileCertificate(const std::u16string& certificate, TCertInfo& signer) {
    if (certificate.empty()) {
        if (const uint32_t code = PrepareRoleCerts(TCryptRequest::kSignSignature, std::u16string(), true); code != 0)
            return code;
        return GetRoleCert(1, signer, false, false) ? 0 : kErrorNoSignatureCert;
    }
    std::vector<uint8_t> der;
    if (!TBase64().Decode(Narrow(certificate), der) || der.empty())
        return kErrorDecode;
    TCertInfo record;
    if (!cryptoApi_.RecordFromEncoded(der, record))
        return kErrorCertificate;
    // Checked before the key search, so an expired certificate is reported as not valid even when
    // its key is absent.
    if (!cryptoApi_.IsTimeValidEncoded(der, std::vector<uint8_t>(), qelwin::CERT_STORE_TIME_VALIDITY_FLAG))
        return kErrorNotValid;
    // The given certificate carries no link to a key. The provider certificates are searched
    // first, then the system store "MY"; a match without key provider information does not count,
    // and the search goes on.
    if (cryptoApi_.RecordFromRecords(cryptoApi_.GetProviderCertificates(), record, signer) &&
        signer.HasKeyProvInfo())
        return 0;
    if (cryptoApi_.RecordFromSystemStore(u"MY", record, signer) && signer.HasKeyProvInfo())
        return 0;
    return kErrorNoKey;
}

// Wraps SignFileCode so that every exit of it, early errors included, passes through Outcome and,
// if a log name is given, leaves one line in the log.
bool TSigner::SignFile(const std::u16string& source, const std::u16string& destination,
                       const std::u16string& certificate, int32_t internal, int32_t addCertificate, int32_t pem,
                       const std::u16string& logFile) {
    Trace("SignFile()   ", __LINE__);
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(source));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(destination));
    TLog::Write(kTrace, "type         : %d", static_cast<int>(internal));
    TLog::Write(kTrace, "add_cert     : %d", static_cast<int>(addCertificate));
    TLog::WriteStr(kTrace, "fname_log    : " + Narrow(logFile));
    const uint32_t code = SignFileCode(source, destination, certificate, internal, addCertificate, pem);
    // The result is fixed before the log is written, so trouble with the log file does not change
    // what the caller gets.
    const bool result = Outcome(code);
    if (!logFile.empty())
        WriteSignFileLog(logFile, source, destination, code);
    return result;
}

// Has two routes: with pem 0 cryptoApi_ signs from file to file; otherwise the content is read,
// signed in memory and written as PEM text. Signer, hash and renewal checks are common to both.
uint32_t TSigner::SignFileCode(const std::u16string& source, const std::u16string& destination,
                               const std::u16string& certificate, int32_t internal, int32_t addCertificate,
                               int32_t pem) {
    if (!CheckFileOperation())
        return kErrorFileNotPermitted;
    if (source.empty() || destination.empty())
        return kErrorEmpty;
    TCertInfo signer;
    if (const uint32_t code = SignFileCertificate(certificate, signer); code != 0)
        return code;
    std::vector<uint8_t> content;
    // Only the PEM route needs the content in memory; on the other route cryptoApi_.SignFile gets
    // the file name instead.
    if (pem != 0 && !TUtilFile::ReadFile(source, content))
        return kErrorRead;
    std::vector<TCertInfo> certificates;
    if (addCertificate != 0)
        certificates.push_back(signer);
    std::string hashOid;
    // The hash is derived from the signer, so the certificate must be settled first. Whatever code
    // the lookup gives, the caller sees kErrorHash.
    if (SigningHashOid(signer, hashOid) != 0)
        return kErrorHash;
    PrepareProfileCard(std::string());
    // Must pass before either signing call; a refusal ends the method with no signature made and
    // no output file.
    if (!CheckCertRenewal(false, signer))
        return kErrorRenewalRefused;
    // Bit 0x01 is set for internal 0 and clear for any other value; both routes use the same
    // options.
    const uint32_t options = internal == 0 ? 0x01 : 0;
    if (pem == 0)
        return static_cast<uint32_t>(cryptoApi_.SignFile(signer, certificates, hashOid, options, source, destination));
    std::vector<uint8_t> message;
    if (const int code = cryptoApi_.SignBuffer(signer, certificates, hashOid, options, content, message, nullptr);
        code != 0)
        return static_cast<uint32_t>(code);
    std::string base64;
    if (!TBase64().Encode(message, base64))
        return kErrorEncode;
    // Wraps the Base64 text as PEM, so the destination is a text file on this route whatever
    // cryptFlags_ says.
    const std::string armoured = TBase64::PKCS7PEM(base64);
    return TUtilFile::WriteContent(destination, std::vector<uint8_t>(armoured.begin(), armoured.end())) ? 0
                                                                                                         : kErrorWrite;
}

// Builds one line with fields separated by semicolons: date, time, source, destination, code and
// messages. A success without messages ends in ";0;;" before the line feed.
void TSigner::WriteSignFileLog(const std::u16string& logFile, const std::u16string& source,
                               const std::u16string& destination, uint32_t code) {
    std::string date;
    std::string time;
    TUtil::LocalNowDateAndTime24(date, time);
    std::vector<std::string> records;
    // Takes only records of the levels 1 and 2; the read and write errors in these methods are
    // logged at level 1.
    TLog::GetInstance()->GetRecords(1 | 2, records);
    std::string messages;
    bool first = true;
    for (std::string record : records) {
        // Drops the prefix up to and including the first "> ", so "E> reading failed" becomes
        // "reading failed". A record without the mark is kept whole.
        const size_t mark = record.find("> ");
        if (mark != std::string::npos)
            record.erase(0, mark + 2);
        // Line breaks inside a record would split the log entry, so they are removed before the
        // records are joined by commas.
        record.erase(std::remove_if(record.begin(), record.end(), [](char c) { return c == '\n' || c == '\r'; }),
                     record.end());
        if (!record.empty()) {
            if (!first)
                messages += ",";
            messages += record;
        }
        first = false;
    }
    const std::string line = date + ";" + time + ";" + Narrow(source) + ";" + Narrow(destination) + ";" +
                             std::to_string(code) + ";" + messages + ";\n";
    TUtilFile::WriteFileFromString(logFile, line, true);
}

// Common end of all co-signature methods: settles the signer, shows the dialog unless it is
// switched off, maps the request to option bits and calls the attached or detached variant. pkcs7
// is binary here; signature may be null when the caller needs no time stamp.
uint32_t TSigner::AddSignerToPkcs7(TCryptRequest& request, const std::vector<uint8_t>& pkcs7,
                                   const std::vector<uint8_t>& content, const std::string& serial,
                                   std::vector<uint8_t>& result, std::vector<uint8_t>* signature) {
    if (pkcs7.empty() && !content.empty())
        return kErrorEmpty;
    // Tested before kCryptNoGui is looked at, so it also ends a run without a dialog.
    if (!richTextAvailable_)
        return kErrorShow;
    // The certificate must be set by its serial number before the role certificates are prepared;
    // the flag passed to PrepareRoleCerts is then false.
    if (!serial.empty()) {
        if (const uint32_t code = SetCertBySerialNumber(1, serial); code != 0)
            return code;
    }
    if (const uint32_t code = PrepareRoleCerts(TCryptRequest::kSignSignature, request.issuerDN, serial.empty());
        code != 0)
        return code;
    TCryptItem item;
    item.data = content;
    // Replaces any earlier items, so the dialog gets exactly this one content. Without a dialog
    // the item has no further use here.
    request.items.assign(1, item);
    if ((request.cryptOptions & kCryptNoGui) == 0) {
        // The bits add up: an inclusion other than 0 together with a serial number gives 0x02 |
        // 0x08 | 0x40 = 0x4A, and formatted viewing raises it to 0x24A.
        uint32_t flags = 0x02;
        if (request.certificateInclusion != 0)
            flags |= 0x08;
        if (!serial.empty())
            flags |= 0x40;
        if ((request.cryptOptions & kCryptGuiViewFormated) != 0)
            flags |= 0x200;
        // Only the answer 6 leads on to signing. 7 and 2 return separate codes, 11 and 12, so
        // callers can tell them apart, and any other value counts as a dialog that did not appear.
        switch (ShowSignEncDialog(flags, request)) {
        case 6: break;
        case 7: return 11;
        case 2: return 12;
        default: return kErrorNoDialog;
        }
    }
    TCertInfo signer;
    // Read after the dialog, so the signer is the one held by the role at the moment of signing.
    if (!GetRoleCert(1, signer, false, false))
        return kErrorNoSignatureCert;
    std::string hashOid;
    if (SigningHashOid(signer, hashOid) != 0)
        return kErrorHash;
    // The reader name is preferred; the card name serves only when no reader name is known.
    PrepareProfileCard(!signer.readerName.empty() ? signer.readerName : signer.cardName);
    if (!CheckCertRenewal(false, signer))
        return kErrorRenewalRefused;
    // Translates the request's flags into the option bits of cryptoApi_. Signing time, signing
    // certificate and policy together give 0x02 | 0x04 | 0x08 = 0x0E.
    uint32_t options = 0;
    if ((request.cryptOptions & kCryptSigningTime) != 0)
        options |= 0x02;
    if ((request.cryptOptions & kCryptSigningCertificate) != 0)
        options |= 0x04;
    if ((request.signOptions & kSignWithCertValues) != 0)
        options |= 0x10;
    // Stays null unless the policy bit is set, so the pointer and option 0x08 always go together.
    // It refers to the engine's own signPolicy_, not to a copy.
    const TSignPolicy* policy = nullptr;
    if ((request.signOptions & kSignWithPolicy) != 0) {
        options |= 0x08;
        policy = &signPolicy_;
    }
    const bool addCertificate = request.certificateInclusion != 0;
    // A detached message does not contain its content, so only this variant is given the content
    // next to the message.
    if ((request.cryptOptions & kCryptDetached) != 0)
        return static_cast<uint32_t>(cryptoApi_.AddSignerToDetachedMessage(signer, hashOid, pkcs7, content, result,
                                                                           options, addCertificate, policy, signature));
    return static_cast<uint32_t>(
        cryptoApi_.AddSignerToMessage(signer, hashOid, pkcs7, result, options, addCertificate, policy, signature));
}

// Takes the content out of the message itself, so that the dialog can show what is being signed. A
// message whose content cannot be read ends here, before any signer is chosen.
uint32_t TSigner::AddSignerAttached(TCryptRequest& request, const std::vector<uint8_t>& pkcs7,
                                    const std::string& serial, std::vector<uint8_t>& result,
                                    std::vector<uint8_t>* signature) {
    std::vector<uint8_t> content;
    if (const int code = cryptoApi_.GetMessageContent(pkcs7, content); code != 0)
        return static_cast<uint32_t>(code);
    return AddSignerToPkcs7(request, pkcs7, content, serial, result, signature);
}

TCryptRequest TSigner::AddSignerRequest(int32_t inclusion, const std::u16string& issuerDn) const {
    TCryptRequest request;
    request.operation = TCryptRequest::kSignSignature;
    request.certificateInclusion = static_cast<uint32_t>(inclusion);
    // Lets only these four settings through. kCryptDetached is masked out, so a caller must add it
    // itself, and the DER flags are read from cryptFlags_ instead.
    request.cryptOptions =
        cryptFlags_ & (kCryptSigningTime | kCryptSigningCertificate | kCryptNoGui | kCryptGuiViewFormated);
    request.signOptions = signFlags_ & (kSignWithCertValues | kSignWithPolicy);
    request.issuerDN = issuerDn;
    return request;
}

// Handles attached messages only, as its request never carries kCryptDetached. out is assigned
// only when signing, stamping and encoding have all succeeded.
bool TSigner::AddSigner(const std::u16string& pkcs7, int32_t inclusion, const std::u16string& serial,
                        const std::u16string& issuerDn, std::u16string& out) {
    Trace("AddSigner", __LINE__);
    TLog::Write(kTrace, "issuer_dn: %s, add_cert: %i", Narrow(issuerDn).c_str(), static_cast<int>(inclusion));
    TLog::WriteStr(kTrace, "sn       : " + Narrow(serial));
    TCryptRequest request = AddSignerRequest(inclusion, issuerDn);
    std::vector<uint8_t> der;
    if (!TBase64().Decode(Narrow(pkcs7), der) || der.empty())
        return Outcome(kErrorDecode);
    const bool stamp = (signFlags_ & kSignWithTimeStamp) != 0;
    std::vector<uint8_t> result;
    std::vector<uint8_t> signature;
    // The signature value is asked for only when a time stamp will follow; the null pointer tells
    // the lower methods that it is not needed.
    uint32_t code = AddSignerAttached(request, der, Narrow(serial), result, stamp ? &signature : nullptr);
    if (code == 0 && stamp)
        code = StampSignature(*this, signature, result);
    // Encoding comes after stamping, because the time stamp is added to the binary message.
    if (code == 0)
        code = ToBase64(result);
    if (code == 0)
        out = TUtil::MultiByteToWide(std::string(result.begin(), result.end()), 0);
    return Outcome(code);
}

// Reads the message, brings it to binary form and picks the variant. content matters only for a
// detached message; otherwise it is ignored and taken from the message.
uint32_t TSigner::AddSignerToPkcs7File(TCryptRequest& request, const std::u16string& input,
                                       const std::vector<uint8_t>& content, const std::string& serial,
                                       std::vector<uint8_t>& result, std::vector<uint8_t>* signature) {
    if (input.empty())
        return kErrorEmpty;
    if (!richTextAvailable_)
        return kErrorShow;
    std::vector<uint8_t> bytes;
    if (!TUtilFile::ReadFile(input, bytes)) {
        TLog::Write(1, "AddSigner2Pkcs7File: reading file failed %s, %s", Narrow(input).c_str(),
                    TUtil::GetLastErrorText().c_str());
        return kErrorRead;
    }
    if ((cryptFlags_ & kCryptSrcDer) == 0) {
        std::vector<uint8_t> der;
        if (!DecodeText(bytes, der))
            return kErrorDecode;
        bytes.swap(der);
    }
    if ((request.cryptOptions & kCryptDetached) != 0)
        return AddSignerToPkcs7(request, bytes, content, serial, result, signature);
    return AddSignerAttached(request, bytes, serial, result, signature);
}

// For a detached message the signed content comes from contentFile, which is read as it is,
// without Base64 decoding. The output is written once, after all other steps.
bool TSigner::AddSignerFileToFile(const std::u16string& input, const std::u16string& output,
                                  const std::u16string& contentFile, int32_t inclusion, bool detached,
                                  const std::u16string& serial, const std::u16string& issuerDn) {
    Trace("AddSignerFileToFile()   ", __LINE__);
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(input));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(output));
    if (detached)
        TLog::WriteStr(kTrace, "fname_msg " + Narrow(contentFile));
    TLog::Write(kTrace, "issuer_dn: %s, add_cert: %i", Narrow(issuerDn).c_str(), static_cast<int>(inclusion));
    TLog::WriteStr(kTrace, "sn       : " + Narrow(serial));
    TCryptRequest request = AddSignerRequest(inclusion, issuerDn);
    // Set here, since AddSignerRequest masks the bit out. It later selects the detached variant in
    // both AddSignerToPkcs7File and AddSignerToPkcs7.
    if (detached)
        request.cryptOptions |= kCryptDetached;
    if (!CheckFileOperation())
        return false;
    if (input.empty() || output.empty() || (detached && contentFile.empty()))
        return Outcome(kErrorEmpty);
    // Refuses an existing output before any file is read or the dialog appears.
    if ((fileFlags_ & kFileOverwrite) == 0 && TUtilFile::FileExists(output))
        return Outcome(kErrorExists);
    std::vector<uint8_t> content;
    if (detached && !TUtilFile::ReadFile(contentFile, content)) {
        TLog::Write(1, "AddSigner2Pkcs7FileDetached: reading file failed %s, %s", Narrow(contentFile).c_str(),
                    TUtil::GetLastErrorText().c_str());
        return Outcome(kErrorRead);
    }
    const bool stamp = (signFlags_ & kSignWithTimeStamp) != 0;
    std::vector<uint8_t> result;
    std::vector<uint8_t> signature;
    uint32_t code = AddSignerToPkcs7File(request, input, content, Narrow(serial), result, stamp ? &signature : nullptr);
    if (code == 0 && stamp)
        code = StampSignature(*this, signature, result);
    // Output form and input form have separate flags: with kCryptSrcDer clear and kCryptDstDer
    // set, a Base64 message is read and a binary one written.
    if (code == 0 && (cryptFlags_ & kCryptDstDer) == 0)
        code = ToBase64(result);
    if (code == 0 && !TUtilFile::WriteContent(output, result)) {
        TLog::Write(1, "AddSignerFileToFile(): writing file failed %s, %s", Narrow(output).c_str(),
                    TUtil::GetLastErrorText().c_str());
        code = kErrorWrite;
    }
    return Outcome(code);
}
