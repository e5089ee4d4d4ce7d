// The signing engine behind every Signer object and the C interface: its
// settings and their defaults, reset, the last error, the log operations and
// the file-operation rule; its cryptographic operations join it later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Variant.h"
#include "signer/TCryptRequest.h"
#include "signer/TSignerAlg.h"
#include "signer/TTimeStampRecord.h"
#include "signer/certificates/TCertManager.h"
#include "signer/cryptoapi/TCSPManager.h"
#include "signer/cryptoapi/TPkcs7.h"
#include "signer/cryptoapi/TSignPolicy.h"
#include "signer/services/TCertEngineServices.h"
#include "signer/services/TCheckSubsequentRequestThread.h"

struct TTimeStampServer;

class TSigner {
public:
    TSigner();
    virtual ~TSigner();
    TSigner(const TSigner&) = delete;
    TSigner& operator=(const TSigner&) = delete;

    // Back to the defaults: the configuration reloaded, every setting at
    // its default, the text code page override dropped, the log records
    // cleared (its mask kept). A partial reset (the destructor's) keeps the
    // per-signature results and the error state.
    bool Reset(bool partial = false);

    // Error state as the properties set it: one field each, nothing logged
    // but the trace.
    void SetLastErrorNumber(uint32_t number);
    void SetLastErrorStr(const std::string& text);

    // The process-wide log.
    uint32_t GetLogLevel();
    void SetLogLevel(uint32_t level);
    void GetLogString(std::string& text);
    bool LogClear();

    // "QelSigner", the module's product version and its build time.
    void About(std::string& text);
    // The product version of the module the engine runs in (its version
    // note): the major number when `major` is non-zero, else the minor
    // number; 0 without a note.
    static uint32_t GetVersionNumber(int32_t major);

    // Settings.
    uint32_t GetCodePage();
    void SetCodePage(uint32_t codePage);
    int32_t GetCfgLanguageNumber();
    bool SetCfgLanguageNumber(int32_t language);
    std::string GetCfgLanguageStr();
    bool SetCfgLanguageStr(const std::string& language);
    uint32_t GetCryptFlags();
    void SetCryptFlags(uint32_t flags);
    uint32_t GetFileFlags();
    void SetFileFlags(uint32_t flags);
    uint32_t GetCertOpenStoreFlags();
    void SetCertOpenStoreFlags(uint32_t flags);
    uint32_t GetCertSelFlags();
    void SetCertSelFlags(uint32_t flags);
    std::string GetCertSelSerialNumbers();
    void SetCertSelSerialNumbers(const std::string& serials);
    uint16_t GetCertDaysToExpireNotice();
    void SetCertDaysToExpireNotice(uint32_t days);
    uint16_t GetCertDaysToExpireWarning();
    void SetCertDaysToExpireWarning(uint32_t days);
    int32_t GetHashAlgorithmType();
    bool SetHashAlgorithmType(int32_t type);
    bool SetHashAlgorithmTypeStr(const std::string& name);
    std::string GetHashAlgorithmTypeStr();
    std::string GetGetCert4CardURL();
    void SetGetCert4CardURL(const std::string& url);
    std::string GetGetCertInfoQCURL();
    void SetGetCertInfoQCURL(const std::string& url);
    std::string GetGetCertInfoSCURL();
    void SetGetCertInfoSCURL(const std::string& url);
    bool SetInternetConnection(int32_t type, const std::string& server, const std::string& user,
                               const std::string& password);
    uint32_t GetAppProfile();
    void SetAppProfile(uint32_t profile);
    uint32_t GetCspLoadCerts();
    void SetCspLoadCerts(uint32_t load);
    // Before a card operation: once per profile setting, the card's PIN
    // cache is cleared under profiles 1 and 2.
    void PrepareProfileCard(const std::string& cardOrReader);

    // The names of the set crypt-flag bits, joined by ",".
    static std::string CryptFlagNames(uint32_t flags);
    const std::vector<TSignerAlg>& Algorithms() const { return algorithms_; }
    // The CryptoAPI layer, the role certificates and the message under work.
    TCSPManager& CryptoApi() { return cryptoApi_; }
    TCertManager& CertManager() { return certManager_; }
    TPkcs7& Pkcs7() { return pkcs7_; }

    // The last outcome, each read traced with its value.
    uint32_t GetLastErrorNumber() const;
    const std::string& GetLastErrorStr() const;
    // Records the outcome: 0 with the success text, else the number with
    // its error text in the current language. A text with a placeholder
    // takes `argument`, the operation's own: the provider name (5000, 5005,
    // 5008), the language (7001, 7002), the file name (7104, 7105), the
    // library's error text (706, 709 to 712, 751); empty when there is none.
    // Writes the record "error N: text" (level 8 for 0, else 1) and, after a
    // failure, the system's last error, which it leaves as it was.
    void SetLastError(uint32_t number, const std::string& argument = std::string());

    // Utilities. Texts are the COM interface's; each operation records
    // its outcome and is true exactly on success.
    // A new random UUID, 36 characters without braces; format 1 upper case.
    bool CreateGuid(int32_t format, std::u16string& out);
    // The open or save dialog; `filter` holds description and pattern
    // pairs separated by "|". 7106 when no file is chosen.
    bool ChooseFile(const std::u16string& title, const std::u16string& filter, uint32_t filterIndex,
                    const std::u16string& defaultExtension, const std::u16string& initialFolder, bool open,
                    std::u16string& out);
    // Message text and its bytes under the current code page: UTF-16 code
    // units (little-endian) for 1200 and 1201, else the narrowed text.
    std::vector<uint8_t> TextToBytes(const std::u16string& text) const;
    std::u16string BytesToText(const std::vector<uint8_t>& bytes) const;
    // The COM interface's decodings: the bytes as text, as a byte array.
    bool DecodeBase64Text(const std::u16string& text, std::u16string& out);
    bool DecodeBase64ToVariant(const std::u16string& text, qelcom::VARIANT* out);

    // Base64 (lines of 72 characters, each ended by CR LF) and digests, as
    // upper-case hexadecimal in groups of two bytes or as base64, of texts
    // and files. `hashId` is the engine id (0x8000 + hash type).
    bool EncodeBase64(const std::u16string& text, std::u16string& out);
    bool EncodeBase64(const std::vector<uint8_t>& bytes, std::string& out);
    bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);
    bool EncodeBase64File(const std::u16string& file, std::u16string& out);
    bool EncodeBase64FileToFile(const std::u16string& source, const std::u16string& destination);
    bool DecodeBase64File(const std::u16string& file, std::u16string& out);
    bool DecodeBase64FileToFile(const std::u16string& source, const std::u16string& destination);
    bool DecodeBase64FileToVariant(const std::u16string& file, qelcom::VARIANT* out);
    bool GetHash(const std::u16string& text, int32_t hashId, std::u16string& out);
    bool GetHashEncoded(const std::u16string& text, int32_t hashId, std::u16string& out);
    bool GetHashFile(const std::u16string& file, int32_t hashId, std::u16string& out);
    bool GetHashEncodedFile(const std::u16string& file, int32_t hashId, std::u16string& out);
    // The digest text of bytes (an engine code, 0 on success): by
    // CryptoAPI algorithm, by engine id, of a text's bytes (30 when empty).
    uint32_t ComputeHash(const std::vector<uint8_t>& bytes, uint32_t algId, std::string& out, bool hex);
    uint32_t HashBytes(const std::vector<uint8_t>& bytes, int32_t hashId, std::string& out, bool hex);
    uint32_t HashText(const std::u16string& text, int32_t hashId, std::string& out, bool hex);

    // The signature policy signatures are made under: loaded from a DER
    // file (crypt flag SrcDer) or a PEM or base64 one, read back by value
    // kind (0 to 23).
    bool SetSignPolicyFile(const std::u16string& file);
    bool GetSignPolicyValue(int32_t kind, std::u16string& out);
    static uint32_t FormatSignPolicyValue(const TSignPolicy& policy, int32_t kind, std::string& out);
    const TSignPolicy& SignPolicy() const { return signPolicy_; }
    // The rich-text preview of the confirmation dialog: only an RTF
    // document is kept, anything else clears it.
    void GetMessagePreviewRTF(std::u16string& out);
    void SetMessagePreviewRTF(const std::u16string& text);
    static bool IsRichText(const std::u16string& text);
    // The last decrypted message and its base64 form.
    void GetLastMessage(std::u16string& out);
    void GetLastMessageBase64(std::u16string& out);
    void ResetLastMessage();
    // A certificate's successor for the renewal trace, and its day counts
    // (local time, truncated toward zero).
    static std::string RenewalStatusText(const TNextCertState& successor);
    static int64_t DaysToCertExpiry(const TNextCertState& successor);
    static int64_t DaysToRequestExpiry(const TNextCertState& successor);

    // The PKCS#7 message under work: loaded from base64 (PEM armour
    // allowed), DER or a file, saved as base64 (LF lines) or to a file, and
    // its signers. A signer index is 0-based; times are OLE dates in local
    // time.
    bool Pkcs7SetPem(const std::u16string& text);
    bool Pkcs7SetDer(const std::vector<uint8_t>& der);
    bool Pkcs7SetFromFile(const std::u16string& file);
    bool Pkcs7Save(std::u16string& out);
    bool Pkcs7SaveToFile(const std::u16string& file);
    bool Pkcs7Clear();
    bool Pkcs7IsDetached(bool& detached);
    bool Pkcs7GetSignerCount(uint32_t& count);
    bool Pkcs7DeleteSigner(int32_t index);
    bool Pkcs7GetSignerCert(int32_t index, bool pem, std::u16string& out);
    bool Pkcs7GetSignerHashAlgorithmStr(int32_t index, std::u16string& out);
    bool Pkcs7GetSignerAlgorithmStr(int32_t index, std::u16string& out);
    bool Pkcs7GetSignerSigningTime(int32_t index, double& date);
    bool Pkcs7GetSignerTimeStampTimeLocal(int32_t index, double& date);
    bool Pkcs7GetSignerTimeStampVersion(int32_t index, uint32_t& version);
    bool Pkcs7GetSignerTimeStampPolicy(int32_t index, std::u16string& out);
    bool Pkcs7GetSignerTimeStampSN(int32_t index, std::u16string& out);
    bool Pkcs7GetSignerTimeStampTSA(int32_t index, std::u16string& out);
    bool Pkcs7GetSignerTimeStampValue(int32_t index, int32_t kind, std::u16string& out);
    // The values of the signer's time-stamp token (an engine code).
    uint32_t ReadTimeStampRecord(int32_t index, TTimeStampRecord& record);

    // Verification of a base64 message (its content as text) and of a
    // file, attached or detached (the content written when an output is
    // named); file verification rebuilds the per-signature results.
    bool VerifyMessage(const std::u16string& message, std::u16string& content);
    bool VerifyFileToFile(const std::u16string& input, const std::u16string& contentFile,
                          const std::u16string& output, bool detached);
    uint32_t GetVerifyFlags();
    void SetVerifyFlags(uint32_t flags);
    // OLE dates in local time; 0 for none (now).
    bool SetVerifyTime(double date);
    double GetVerifyTime();
    // The per-signature results. An index outside the list reads as an
    // empty list (1023) and its setters change nothing.
    uint32_t GetSignatureCount();
    void SetSignatureCount(int32_t count);
    int32_t GetSignatureIndex();
    bool SetSignatureIndex(int32_t index);
    uint32_t GetLastErrorSignatureNumber();
    std::string GetLastErrorSignatureStr();
    void SetLastErrorSignatureNumber(uint32_t number);
    void SetLastErrorSignatureStr(const std::string& text);

    // The current provider by name, and the version (kinds 0, 1), type (2)
    // of a provider or the maker's card software's version (3) and name (4).
    void GetCurrentCSP(std::string& name);
    bool SetCurrentCSP(const std::string& name);
    bool GetProviderInfo(int32_t kind, const std::string& name, uint32_t type, std::u16string& out);
    // Makes the provider current for the reader (empty: none); an engine code.
    uint32_t SetCSP(const std::string& name, const std::string& reader);
    // The watcher of follow-up requests of the maker's card's certificates
    // that will soon expire, run when the maker's provider is set; the
    // renewal state asks it about a certificate without states of its own.
    TCheckSubsequentRequestThread& SubsequentRequests() { return subsequentRequests_; }
    // Asks the authority for the certificates of the provider's card keys
    // and imports them into the card; the number imported (0 when no
    // address is configured or the worker did not finish).
    int32_t DoGetCert4Card(const std::string& name);
    // What the certificates-for-card worker works on: by default a
    // CryptoAPI layer of its own, made for each run.
    void SetCardServices(std::shared_ptr<TCertEngineServices> services) { cardServices_ = std::move(services); }

    // Signatures of texts as base64 SignedData with the signing time: with
    // the signature certificate (role 1; chosen by its decimal serial number
    // when one is given), and the authentication signatures of the text
    // "VelmarAuthenticationString:\r\n" and the message (roles 0 and 5).
    bool SignString(const std::u16string& message, int32_t inclusion, bool detached, const std::u16string& serial,
                    const std::u16string& issuerDn, std::u16string& out);
    bool SignAuthenticationString(const std::u16string& message, const std::u16string& issuerDn, std::u16string& out);
    bool SignIdpAuthenticationString(const std::u16string& message, const std::u16string& issuerDn,
                                     std::u16string& out);
    // The signature certificate chosen without signing anything.
    bool CheckSignCert(const std::u16string& issuerDn);
    uint32_t GetSignFlags();
    bool SetSignFlags(uint32_t flags);
    // The role's certificate by decimal serial number: 0, 3031 none, 6 a
    // role without a store.
    uint32_t SetCertBySerialNumber(uint32_t role, const std::string& serial);

    // Signatures of files: one file with the certificate given (PEM or
    // base64; else the signature role's), DER streamed or PEM, a line per
    // call in the result log when one is named; lists of files ("|"
    // separated, the n-th output to the n-th destination) signed,
    // encrypted or both. Co-signatures of a message given as text or in a
    // file, attached or detached.
    bool SignFile(const std::u16string& source, const std::u16string& destination, const std::u16string& certificate,
                  int32_t internal, int32_t addCertificate, int32_t pem, const std::u16string& logFile);
    bool SignFileToFile(const std::u16string& sources, const std::u16string& destinations, int32_t inclusion);
    bool EncryptFileToFile(const std::u16string& sources, const std::u16string& destinations);
    bool SignEncryptFileToFile(const std::u16string& sources, const std::u16string& destinations, int32_t inclusion);
    bool AddSigner(const std::u16string& pkcs7, int32_t inclusion, const std::u16string& serial,
                   const std::u16string& issuerDn, std::u16string& out);
    bool AddSignerFileToFile(const std::u16string& input, const std::u16string& output,
                             const std::u16string& contentFile, int32_t inclusion, bool detached,
                             const std::u16string& serial, const std::u16string& issuerDn);
    // The file core: codes, not recorded.
    uint32_t SignEncryptFile(uint32_t operation, const std::u16string& sources, const std::u16string& destinations,
                             uint32_t inclusion);
    uint32_t SignEncryptFileData(uint32_t operation, const std::vector<std::u16string>& names,
                                 std::vector<std::vector<uint8_t>>& outputs, uint32_t inclusion);
    // "date;time;source;destination;code;errors and warnings;" and LF.
    void WriteSignFileLog(const std::u16string& logFile, const std::u16string& source,
                          const std::u16string& destination, uint32_t code);

    // Enveloped messages for the receiver key-exchange certificate (role 3),
    // as base64 text; signed first with the signature certificate by
    // SignAndEncrypt. Decryption looks for the key among the provider's
    // certificates, then in the personal store; files hold base64 unless
    // the crypt flag SrcDer says DER.
    bool EncryptMessage(const std::u16string& message, std::u16string& out);
    bool SignAndEncrypt(const std::u16string& message, int32_t addCertificates, const std::u16string& issuerDn,
                        std::u16string& out);
    bool DecryptMessage(const std::u16string& message, std::u16string& out);
    bool DecryptAndVerify(const std::u16string& message, std::u16string& out);
    bool DecryptFileToFile(const std::u16string& input, const std::u16string& output);
    bool DecryptVerifyFileToFile(const std::u16string& input, const std::u16string& output);
    // The content-encryption algorithm by engine id (0x6000 + cipher type)
    // or row name, and the RC2 key length.
    int32_t GetCfgContentEncryptionAlgorithmNumber();
    bool SetCfgContentEncryptionAlgorithmNumber(int32_t id);
    std::string GetCfgContentEncryptionAlgorithmStr();
    bool SetCfgContentEncryptionAlgorithmStr(const std::string& name);
    uint32_t GetCfgRc2KeyBitLen();
    void SetCfgRc2KeyBitLen(uint32_t bits);

    // The core of every signature and encryption of a text and of files:
    // engine codes, each recorded as the last error.
    uint32_t CryptMessage(uint32_t operation, uint32_t inclusion, bool detached, const std::u16string& issuerDn,
                          const std::u16string& message, std::u16string& out);
    uint32_t CryptData(TCryptRequest& request, const std::vector<uint8_t>& data, std::vector<uint8_t>& out);
    // The role certificates of the operation chosen and the request
    // confirmed by the user (codes, not recorded).
    uint32_t ConfirmCrypt(TCryptRequest& request);
    uint32_t PrepareRoleCerts(uint32_t operation, const std::u16string& issuerDn, bool renewalSearch);
    // Whether a certificate about to expire may still sign (a renewal
    // notice or warning shown as the crypt flags ask).
    bool CheckCertRenewal(bool authentication, const TCertInfo& certificate);
    // Certificate roles: 0 authentication, 1 signature, 2 sender key
    // exchange, 3 receiver key exchange, 4 time-stamp authority
    // authentication, 5 identity-provider authentication. The setters choose
    // in the selection dialog (always shown); the show operations open the
    // certificate view.
    bool SetCertAuthentication(const std::string& issuerDn);
    bool SetCertSign(const std::string& issuerDn, TCertInfo& record);
    bool SetCertSenderKeyExchange(const std::string& issuerDn);
    bool SetCertReceiverKeyExchange();
    bool SetIdpCertAuthentication(const std::string& issuerDn);
    bool SetSignCertPEM(const std::string& pem);
    bool ShowCertAuthentication();
    bool ShowCertSign();
    bool ShowCertSenderKeyExchange();
    bool ShowCertReceiverKeyExchange();
    bool ShowIdpCertAuthentication();
    bool ShowCert(const std::string& text);
    bool FindCertificateBySnIssuer(bool myStore, const std::string& serial, const std::vector<uint8_t>& issuerCert,
                                   std::vector<uint8_t>& out);
    // Value kinds 0 to 21 of a certificate text and of the signing role's
    // certificate.
    bool GetCertValue(const std::string& text, int32_t kind, std::u16string& out);
    bool GetSignCertValue(int32_t kind, std::u16string& out);
    // Role steps (engine codes, nothing recorded): the dialog choice of a
    // role's certificate; its current certificate, after a search for a
    // renewed one when asked, put first in its list when remembered; its
    // value; its certificate from PEM text (empty: forgotten).
    uint32_t SelectRoleCert(uint32_t role, const std::string& issuerDn, TCertInfo& record, bool alwaysShow);
    bool GetRoleCert(uint32_t role, TCertInfo& record, bool renewalSearch, bool remember);
    uint32_t GetRoleCertValue(uint32_t role, int32_t kind, std::string& out);
    uint32_t SetRoleCertPem(uint32_t role, const std::string& pem);
    static uint32_t GetCertInfoValue(const TCertInfo& record, int32_t kind, std::string& out);
    // Whether the certificate's renewal is to be announced (notice) or
    // enforced (warning) under the notice and warning days.
    bool IsRenewalRequired(const TCertInfo& record, int32_t& days, int32_t& renewalDays, bool& notice,
                           bool& warning);
    // The renewal text of kind 0 (none), 1 or 3 (notice), 2, 4 or 5
    // (warning) under an application profile.
    static std::u16string RenewalMessage(const TCertInfo& record, uint32_t profile, bool withName, int kind,
                                         uint32_t warningDays);

    // Time stamps from the time-stamp authority: of a text, of files (of
    // their first signer's signature with time-stamp flag 1, the token then
    // added to it), the authority's address, policy and authentication
    // certificate (role 4).
    bool TimeStampString(const std::u16string& message, std::u16string& out);
    bool TimeStampFile(const std::u16string& file, std::u16string& out);
    bool TimeStampFileToFile(const std::u16string& sources, const std::u16string& tokenFiles);
    bool SetTimeStampServer(const std::string& url, const std::string& policy);
    bool SetTsaCertAuthentication(const std::string& issuerDn);
    bool SetTsaAuthenticationCertPEM(const std::string& pem);
    bool ShowTsaCertAuthentication();
    uint32_t GetTimeStampFlags();
    bool SetTimeStampFlags(uint32_t flags);
    // The authority's address and policy and the connection settings, as a
    // request is sent with them (no client certificate).
    TTimeStampServer TimeStampServer() const;
    // Engine codes: the token of a digest of `data`; a PKCS#7 with the token
    // of signer `index`, or of the signer with that signature value, added.
    uint32_t TimeStampData(const std::string& hashOid, const std::vector<uint8_t>& data, std::vector<uint8_t>& token);
    uint32_t TimeStampSigner(uint32_t index, const std::vector<uint8_t>& pkcs7, std::vector<uint8_t>& out);
    uint32_t TimeStampSignature(const std::vector<uint8_t>& signature, const std::vector<uint8_t>& pkcs7,
                                std::vector<uint8_t>& out);
    uint32_t TimeStampFileData(const std::vector<std::u16string>& files, std::vector<std::vector<uint8_t>>& outputs);

    // The provider chosen in the provider dialog.
    bool SelectCurrentCSP(std::string& name);
    // The provider of a card present in a reader (the maker's cards first).
    bool SetPresentCardCSP(std::string& name);
    // Clears the certificates of the maker's provider's containers whose
    // names begin with `container` ("*": all); `count` how many.
    bool DeleteCerts(const std::string& provider, const std::string& container, uint32_t& count);
    // The dialog of the trusted certificates; 10 when it cannot be shown.
    bool AppTrustedCertManager();
    // The system certificate manager (not available here: 9).
    bool ShowCertManager();

    // Called before any file is touched by name: false with error 7121 once
    // a container has hosted a Signer object in this process.
    bool CheckFileOperation();

    // The process-wide hosting flag: set once, never cleared.
    static void SetHosted();
    static bool IsHosted();

    static constexpr uint32_t kErrorFileNotPermitted = 7121;
    static constexpr uint32_t kErrorHashNotSupported = 50;
    static constexpr uint32_t kErrorLanguageText = 7001;
    static constexpr uint32_t kErrorLanguageNumber = 7002;
    static constexpr int32_t kNoHash = -1;
    static constexpr char kRegistryKey[] = "Software\\Qel\\qelsign";

private:
    // Records the outcome of an operation: true exactly for 0.
    bool Outcome(uint32_t code);
    // Reads a named file for the file forms: 7121, 30, 7101.
    uint32_t ReadNamedFile(const std::u16string& file, std::vector<uint8_t>& bytes);
    // Both names given (30), the destination new unless overwriting (7103),
    // the source read (7101).
    uint32_t ReadForFileToFile(const std::u16string& source, const std::u16string& destination,
                               std::vector<uint8_t>& bytes);
    // Opens the bytes as the message under work.
    uint32_t Pkcs7Open(const std::vector<uint8_t>& der);
    // One field of the signer's time-stamp record.
    template <class Field>
    bool TimeStampField(const char* method, int line, int32_t index, Field field);
    // The message verified with the provider's certificates as the last
    // place for signer certificates; the content of an attached message.
    uint32_t VerifyBytes(const std::vector<uint8_t>& message, const std::vector<uint8_t>* detachedContent,
                         std::vector<uint8_t>* content);
    // A selected record of the results, or null.
    std::pair<uint32_t, std::string>* SelectedResult();
    void StoreLastError(uint32_t number, const std::string& argument);

    uint32_t CryptDataCode(TCryptRequest& request, const std::vector<uint8_t>& data, std::vector<uint8_t>& out);
    uint32_t SigningHashOid(const TCertInfo& signer, std::string& oid) const;
    // The sign/encrypt confirmation: IDYES, IDNO, IDCANCEL or -1.
    int ShowSignEncDialog(uint32_t contentFlags, TCryptRequest& request);
    // Decryption with the given provider certificates, else the personal
    // store.
    uint32_t DecryptBytes(const std::vector<TCertInfo>& providerCertificates, const std::vector<uint8_t>& message,
                          std::vector<uint8_t>& content);
    // A file decrypted (and its inner signature verified): the content.
    uint32_t DecryptVerifyFile(const std::u16string& input, bool verify, std::vector<uint8_t>& content);
    void RebuildSignatureResults();
    uint32_t SignFileCode(const std::u16string& source, const std::u16string& destination,
                          const std::u16string& certificate, int32_t internal, int32_t addCertificate, int32_t pem);
    uint32_t SignFileCertificate(const std::u16string& certificate, TCertInfo& signer);
    TCryptRequest AddSignerRequest(int32_t inclusion, const std::u16string& issuerDn) const;
    uint32_t AddSignerToPkcs7(TCryptRequest& request, const std::vector<uint8_t>& pkcs7,
                              const std::vector<uint8_t>& content, const std::string& serial,
                              std::vector<uint8_t>& result, std::vector<uint8_t>* signature);
    uint32_t AddSignerAttached(TCryptRequest& request, const std::vector<uint8_t>& pkcs7, const std::string& serial,
                               std::vector<uint8_t>& result, std::vector<uint8_t>* signature);
    uint32_t AddSignerToPkcs7File(TCryptRequest& request, const std::u16string& input,
                                  const std::vector<uint8_t>& content, const std::string& serial,
                                  std::vector<uint8_t>& result, std::vector<uint8_t>* signature);
    const TSignerAlg* FindCipherAlgorithm(int32_t engineId) const;
    // The role's store: the provider's card certificates or a
    // system store; a record found again there, a renewed one.
    bool RoleUsesCardList(uint32_t role) const;
    bool FindInRoleStore(uint32_t role, const TCertInfo& record, TCertInfo& out);
    bool FindRenewedInRoleStore(uint32_t role, const TCertInfo& record, TCertInfo& out);
    bool ShowRole(const char* method, int line, uint32_t role);
    bool SetRole(const char* method, int line, uint32_t role, const std::string& issuerDn, TCertInfo* record);

    // The OID of the engine's hash for data, SHA-1 when none is set.
    std::string DataHashOid() const;
    uint32_t AddTimeStamp(uint32_t index, bool byIndex, const std::vector<uint8_t>& signature,
                          const std::vector<uint8_t>& pkcs7, std::vector<uint8_t>& out);

    // The code of a provider that cannot be set, by its name.
    static uint32_t ProviderFailureCode(const std::string& name);
    // The maker's card provider, or the smart-card base provider with a card
    // of the maker's types in the reader.
    static bool IsMakersProvider(const std::string& name, const std::string& reader);
    // Asks the authority about follow-up requests of the maker's card's
    // certificates that come close to their end.
    void DoCheckSubsequentRequest(const std::string& name);

    // A hash row only: the cipher rows are no hash algorithm.
    const TSignerAlg* FindHashAlgorithm(int32_t engineId) const;
    // The entry record "Name(): TSigner:line" and the suffix; a method whose
    // record pads the colon passes its head whole ("SignFile()   ").
    void Trace(const char* method, int line, const std::string& suffix = std::string()) const;

    uint32_t lastErrorNumber_ = 0;
    std::string lastErrorText_;
    TSignPolicy signPolicy_;
    std::string lastMessage_;
    std::string lastMessageBase64_;
    std::string messagePreviewRtf_;
    uint32_t cspLoadCerts_ = 1;
    uint64_t verifyTime_ = 0;
    int32_t hashAlgorithm_ = kNoHash;
    uint32_t contentEncryptionAlgorithm_ = 0x6002;
    std::vector<TSignerAlg> algorithms_;
    // Whether the confirmation dialog can show a rich-text preview; the
    // signing operations give 9 without it.
    bool richTextAvailable_ = false;
    uint32_t certSelectionFlags_ = 1;
    std::string certSelectionSerialNumbers_;
    uint32_t verifyFlags_ = 1;
    uint32_t fileFlags_ = 0;
    uint32_t cryptFlags_ = 8;
    uint16_t certDaysToExpireNotice_ = 21;
    uint16_t certDaysToExpireWarning_ = 7;
    uint32_t applicationProfile_ = 1;
    uint32_t signFlags_ = 0;
    uint32_t timeStampFlags_ = 0;
    std::string tsaUrl_;
    std::string tsaPolicy_;
    uint32_t proxyType_ = 0;
    std::string proxyServer_;
    std::string proxyUser_;
    std::string proxyPassword_;
    int32_t signatureIndex_ = 0;
    std::vector<std::pair<uint32_t, std::string>> signatureResults_;
    uint32_t profileCheckDone_ = 0;
    TCSPManager cryptoApi_;
    TCertManager certManager_;
    TPkcs7 pkcs7_;
    TCheckSubsequentRequestThread subsequentRequests_;
    std::shared_ptr<TCertEngineServices> cardServices_;
};
