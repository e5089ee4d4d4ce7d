// libQelSigner.so as a host sees it: loaded with dlopen, its class object
// by DllGetClassObject, a Signer's IDispatch reached by names and numbers
// only; the type library the object describes itself with; and the
// QelSign_* functions of its C interface.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/Registry.h"
#include "RememberedSignatureCert.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/Spawn.h"
#include "testsupport/Xvfb.h"

using namespace qelcom;

namespace {

// Every member's name and dispatch number, as the interface publishes them.
const std::vector<std::pair<std::u16string, DISPID>> kMembers = {
    {u"Reset", 0x1},
    {u"LogLevel", 0x2},
    {u"LogString", 0x3},
    {u"LogClear", 0x4},
    {u"LastErrorNumber", 0x5},
    {u"LastErrorStr", 0x6},
    {u"About", 0x7},
    {u"CfgLanguageStr", 0x8},
    {u"CfgLanguageNumber", 0x9},
    {u"CreateGuid", 0xA},
    {u"GetHash", 0xB},
    {u"GetHashEncoded", 0xC},
    {u"CryptographicServiceProvider", 0xD},
    {u"SelectCryptographicServiceProvider", 0xE},
    {u"SetPresentCardCSP", 0xF},
    {u"SetAuthenticationCert", 0x10},
    {u"SignAuthenticationString", 0x11},
    {u"SetDefaultCertSenderAuthentication", 0x12},
    {u"ShowDefaultCertSenderAuthentication", 0x13},
    {u"ShowDefaultCertSenderSignature", 0x14},
    {u"SetDefaultCertSenderSignature", 0x15},
    {u"EncodeBase64", 0x16},
    {u"DecodeBase64", 0x17},
    {u"Sign", 0x18},
    {u"SetSignCert", 0x19},
    {u"Encrypt", 0x1A},
    {u"SignAndEncrypt", 0x1B},
    {u"SetDefaultCertReceiverKeyExchange", 0x1C},
    {u"ShowDefaultCertReceiverKeyExchange", 0x1D},
    {u"SetDefaultCertSenderKeyExchange", 0x1E},
    {u"ShowDefaultCertSenderKeyExchange", 0x1F},
    {u"CfgContentEncryptionAlgorithmStr", 0x20},
    {u"CfgContentEncryptionAlgorithmNumber", 0x21},
    {u"CfgRc2KeyBitLen", 0x22},
    {u"Decrypt", 0x23},
    {u"LastMessage", 0x24},
    {u"LastMessageEncoded", 0x25},
    {u"Verify", 0x26},
    {u"ReleaseLastMessage", 0x27},
    {u"DecryptAndVerify", 0x28},
    {u"VersionMajor", 0x29},
    {u"VersionMinor", 0x2A},
    {u"Unregister", 0x2B},
    {u"TrustedIssuer", 0x2C},
    {u"DeleteCerts", 0x2D},
    {u"SignFile", 0x2E},
    {u"SignDetached", 0x2F},
    {u"SignAddSigner", 0x30},
    {u"VerifyFlags", 0x31},
    {u"CertSelectionFlags", 0x32},
    {u"CryptFlags", 0x33},
    {u"EncodeBase64FileToFile", 0x34},
    {u"DecodeBase64FileToFile", 0x35},
    {u"EncodeBase64File", 0x36},
    {u"DecodeBase64File", 0x37},
    {u"FileFlags", 0x38},
    {u"SignFileToFile", 0x39},
    {u"VerifyFileToFile", 0x3A},
    {u"SignEncryptFileToFile", 0x3B},
    {u"DecryptVerifyFileToFile", 0x3C},
    {u"EncryptFileToFile", 0x3D},
    {u"DecryptFileToFile", 0x3E},
    {u"TrustedCertStoreFlags", 0x3F},
    {u"AppTrustedCertManager", 0x40},
    {u"DecodeBase64FileToVariant", 0x41},
    {u"DecodeBase64ToVariant", 0x42},
    {u"Pkcs7Set", 0x43},
    {u"Pkcs7Clear", 0x44},
    {u"Pkcs7GetSignerCount", 0x45},
    {u"Pkcs7GetSignerCert", 0x46},
    {u"Pkcs7SetFromFile", 0x47},
    {u"VerifyFileDetached", 0x48},
    {u"HashAlgorithmType", 0x49},
    {u"ApplicationProfile", 0x4A},
    {u"CspLoadCerts", 0x4B},
    {u"VerifyTime", 0x4C},
    {u"Pkcs7GetSignerSigningTime", 0x4D},
    {u"SignFlags", 0x4E},
    {u"TimeStampFlags", 0x4F},
    {u"TimeStamp", 0x50},
    {u"TimeStampFile", 0x51},
    {u"TimeStampFileToFile", 0x52},
    {u"SetTimeStampServer", 0x53},
    {u"SetInternetConnection", 0x54},
    {u"SetSignPolicyFile", 0x55},
    {u"Pkcs7GetSignerTimeStampTimeLocal", 0x56},
    {u"Pkcs7GetSignerTimeStampVersion", 0x57},
    {u"Pkcs7GetSignerTimeStampPolicy", 0x58},
    {u"Pkcs7GetSignerTimeStampSN", 0x59},
    {u"Pkcs7GetSignerTimeStampTSA", 0x5A},
    {u"ShowCert", 0x5B},
    {u"GetCertValue", 0x5C},
    {u"CertOpenStoreFlags", 0x5D},
    {u"SignAddSignerFileToFile", 0x5E},
    {u"SignAddSignerFileToFileDetached", 0x5F},
    {u"SetTsaAuthenticationCert", 0x60},
    {u"ShowTsaAuthenticationCert", 0x61},
    {u"SignatureCount", 0x62},
    {u"SignatureIndex", 0x63},
    {u"LastErrorSignatureNumber", 0x64},
    {u"LastErrorSignatureStr", 0x65},
    {u"Pkcs7IsDetached", 0x66},
    {u"Pkcs7DeleteSigner", 0x67},
    {u"GetSignCertValue", 0x68},
    {u"GetHashFile", 0x69},
    {u"GetHashEncodedFile", 0x6A},
    {u"HashAlgorithmTypeStr", 0x6B},
    {u"CheckSignCert", 0x6C},
    {u"Pkcs7GetSignerHashAlgorithmStr", 0x6D},
    {u"Pkcs7GetSignerAlgorithmStr", 0x6E},
    {u"GetSignPolicyValue", 0x6F},
    {u"ChooseFile", 0x70},
    {u"GetProviderInfo", 0x71},
    {u"Pkcs7GetSignerTimeStampValue", 0x72},
    {u"ShowCertManager", 0x73},
    {u"Pkcs7SaveToFile", 0x74},
    {u"Pkcs7Save", 0x75},
    {u"GetCert4CardURL", 0x76},
    {u"MessagePreviewRTF", 0x77},
    {u"CodePage", 0x78},
    {u"SetSignCertPEM", 0x79},
    {u"SetTsaAuthenticationCertPEM", 0x7A},
    {u"CertDaysToExpireNotice", 0x7B},
    {u"CertDaysToExpireWarning", 0x7C},
    {u"GetCertInfoQCURL", 0x7D},
    {u"GetCertInfoSCURL", 0x7E},
    {u"CertSelectionSerialNumbers", 0x7F},
    {u"SetIdpDefaultCertSenderAuthentication", 0x80},
    {u"SignIdpAuthenticationString", 0x81},
    {u"ShowIdpDefaultCertSenderAuthentication", 0x82},
};

// The class asked of DllGetClassObject in SetUp. The two ids after it are compared in
// TypeLibraryDescribesEveryMember with the GUIDs the library and the interface report about
// themselves.
const CLSID kClsidSigner = {0x1AE23F24, 0xD3E4, 0x4C57, {0x84, 0x68, 0x66, 0x18, 0xB9, 0xB8, 0xB7, 0x0F}};
const GUID kLibid = {0xC9CA7820, 0x9929, 0x4997, {0xA1, 0xBC, 0xB7, 0xD5, 0x05, 0x71, 0x40, 0xA0}};
const IID kIidSigner = {0xDC6928F9, 0x6913, 0x49F6, {0xB4, 0x42, 0x50, 0x5D, 0x0B, 0x96, 0x38, 0xA6}};

// Cuts each UTF-16 unit to one char with no conversion, so it is exact for ASCII alone. That
// suffices for base64 and member names; a unit above 0xFF would lose its high byte.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A signer certificate under a test root, its key a software container and
// its certificate in "MY" with the key's link and remembered for the
// signature role; the module loaded after that.
class SignerHost : public ::testing::Test {
protected:
    // Runs once for each suite, and again for SignerCInterface, which inherits it. The second run
    // makes a new directory and points the variables there, while dlopen hands back the module
    // already loaded.
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        // The variables come first, before a store is opened, the registry is written or the
        // module is loaded. The key file further down goes to data/qel-keys, under the directory
        // XDG_DATA_HOME names here.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The root needs CA:TRUE and keyCertSign, or openssl would not accept it as the issuer
        // when the tests verify with -CAfile root.pem. The key is written without a passphrase, so
        // that no command prompts for one.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                                               "-out", "root.pem", "-subj", "/CN=Host root", "-days", "30", "-addext",
                                               "basicConstraints=critical,CA:TRUE", "-addext",
                                               "keyUsage=critical,keyCertSign,cRLSign"}));
        // Issued by the root through -CA and -CAkey, not self-signed. The issuer is therefore
        // "CN=Host root", the name SignerRecordsOfTwoSigners looks for in its first signer's
        // record.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key",
                                               "-out", "signer.pem", "-subj", "/CN=Host signer", "-days", "30", "-CA",
                                               "root.pem", "-CAkey", "root.key"}));
        // CertContext::FromDer takes the DER copies; the PEM files stay in use for openssl, for
        // the registry value and for the test that passes both forms.
        for (const char* name : {"root", "signer"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", std::string(name) + ".pem", "-outform", "DER",
                                                   "-out", std::string(name) + ".der"}));
        // copy_file does not make missing directories, so the directory is created first. The
        // file's name, "signer", is also the container name given to SetKeyProvInfo below; the two
        // must stay equal for the certificate to lead to its key.
        std::filesystem::create_directories(dir / "data/qel-keys");
        std::filesystem::copy_file(dir / "signer.key", dir / "data/qel-keys/signer");
        auto root = qelwin::CertStore::OpenSystem(L"Root", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(root);
        const auto rootDer = TestSupport::ReadFileBytes(dir / "root.der");
        auto rootContext = qelwin::CertContext::FromDer(qelwin::CertBytes(rootDer.begin(), rootDer.end()));
        // The pointer is tested before it is dereferenced: a certificate that does not parse fails
        // the assertion and never reaches Add.
        ASSERT_TRUE(rootContext && root->Add(*rootContext, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        const auto signerDer = TestSupport::ReadFileBytes(dir / "signer.der");
        auto signer = qelwin::CertContext::FromDer(qelwin::CertBytes(signerDer.begin(), signerDer.end()));
        ASSERT_TRUE(signer);
        // Set on the context before Add, so that the certificate goes into the store with its link
        // to the key.
        signer->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"signer", L"Microsoft Enhanced RSA and AES Cryptographic Provider",
                                                        24, 0, qelwin::AT_SIGNATURE});
        ASSERT_TRUE(my->Add(*signer, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        // The signature role's remembered certificate.
        const auto pem = TestSupport::ReadFileBytes(dir / "signer.pem");
        // Writes ncerts = 1 and the PEM text as the value named 0. The text's size is passed as
        // pem.size() + 1, which counts the terminating zero that a REG_SZ value carries.
        RememberSignatureCert(std::string(pem.begin(), pem.end()));

        // RTLD_NOW resolves the functions at load, so a missing symbol fails here and not in the
        // middle of a test. RTLD_LOCAL keeps the module's symbols out of the global lookup; the
        // tests reach them through dlsym with this handle.
        s_module = dlopen(QEL_SIGNER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        // The module stays loaded: its objects are gone, its code may still
        // run in the log's writer.
        delete s_dir;
        s_dir = nullptr;
    }
    // Gives every test a Signer of its own by the path a COM host takes: the exported function,
    // the class object, then CreateInstance. What one test sets on its object does not carry over
    // to the next through that object.
    void SetUp() override {
        // With a null handle dlsym would search the process's global symbols in place of the
        // module's, so the set-up ends here instead.
        ASSERT_NE(s_module, nullptr);
        auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(s_module, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        void* factory = nullptr;
        ASSERT_EQ(getClassObject(kClsidSigner, IID_IClassFactory, &factory), S_OK);
        void* object = nullptr;
        ASSERT_EQ(static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_IDispatch, &object), S_OK);
        // The class object is needed for the one CreateInstance and is released at once. The new
        // object keeps its own reference, which TearDown gives back.
        static_cast<IClassFactory*>(factory)->Release();
        // Assigned before the two puts, because Put goes through Call, which uses this pointer.
        signer = static_cast<IDispatch*>(object);
        Put(u"CfgLanguageNumber", Long(2));
        Put(u"CryptFlags", Long(0x18)); // signing time, no dialog
    }
    void TearDown() override {
        // gtest calls TearDown even after SetUp stopped at a fatal assertion, and the pointer is
        // then still null.
        if (signer != nullptr)
            signer->Release();
    }

    // Starts from DISPID_UNKNOWN, so a lookup that writes nothing does not come back as a real
    // number. The check is an EXPECT because a fatal assertion cannot stand in a function that
    // returns a value.
    DISPID Id(const std::u16string& name) {
        const char16_t* names[] = {name.c_str()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(signer->GetIDsOfNames(GUID{}, names, 1, 0x409, &id), S_OK) << Narrow(name);
        return id;
    }
    // The length is passed explicitly, so zeros inside the text survive. An empty text gives an
    // allocated BSTR of length 0, not a null one. The variant owns the BSTR until Call or
    // VariantClear frees it.
    static VARIANT Text(const std::u16string& text) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        return value;
    }
    static VARIANT Long(int32_t number) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = number;
        return value;
    }
    // A call with its arguments first to last; the arguments are freed.
    HRESULT Call(const std::u16string& name, std::vector<VARIANT> args, VARIANT* result,
                 uint16_t flags = DISPATCH_METHOD) {
        // DISPPARAMS wants the last argument first: Sign(text, 1, "") becomes "" at 0, 1 at 1 and
        // text at 2. The copies share their BSTRs with args, so the loop below clears this vector
        // alone and each text is freed once.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
        // A property put must name its new value with DISPID_PROPERTYPUT. The variable is declared
        // outside the if because params keeps its address until Invoke has run.
        DISPID put = DISPID_PROPERTYPUT;
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        // Initialized, not cleared: whatever the variant held before is forgotten. A caller that
        // uses one VARIANT for several results must first empty it, as Taken does.
        if (result != nullptr)
            VariantInit(result);
        unsigned argumentError = 0;
        // No EXCEPINFO is passed, so a failure shows in the HRESULT and, where the engine refused,
        // in LastErrorNumber. The arguments are freed after either outcome and cannot be used for
        // a second call.
        const HRESULT hr = signer->Invoke(Id(name), GUID{}, 0x409, flags, &params, result, nullptr, &argumentError);
        for (VARIANT& value : reversed)
            VariantClear(&value);
        return hr;
    }
    // The assertion is fatal to this function alone: after a failed put the test is marked failed,
    // but the caller's next line still runs.
    void Put(const std::u16string& name, VARIANT value) {
        ASSERT_EQ(Call(name, {value}, nullptr, DISPATCH_PROPERTYPUT), S_OK) << Narrow(name);
    }
    // Reads lVal without looking at the type, so it suits properties that answer with a 32-bit
    // number. CertDaysToExpireNotice, which answers VT_UI2, is read through Call instead.
    int32_t GetLong(const std::u16string& name) {
        VARIANT result;
        EXPECT_EQ(Call(name, {}, &result, DISPATCH_PROPERTYGET), S_OK) << Narrow(name);
        return result.lVal;
    }
    // Moves the text out and leaves the variant empty, ready for the next call. The length comes
    // from the BSTR, which keeps inner zeros; a null BSTR, or a value of another type, gives an
    // empty string.
    static std::u16string Taken(VARIANT& value) {
        std::u16string text;
        if (value.vt == VT_BSTR && value.bstrVal != nullptr)
            text.assign(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        return text;
    }

    // The directory and the module's handle are shared by the tests of a suite, while the signer
    // below belongs to one test. Tests that write files here therefore use different names, such
    // as host.b64 and byref.b64.
    static TestSupport::TempDir* s_dir;
    static void* s_module;
    IDispatch* signer = nullptr;
};

TestSupport::TempDir* SignerHost::s_dir = nullptr;
void* SignerHost::s_module = nullptr;

} // namespace

TEST_F(SignerHost, EveryMemberNameGivesItsNumber) {
    // A row lost from the table would otherwise go unnoticed, since the loop checks just the rows
    // that exist. 130 is 0x82, the last number in it.
    ASSERT_EQ(kMembers.size(), 130u);
    for (const auto& [name, id] : kMembers)
        EXPECT_EQ(Id(name), id) << Narrow(name);
    // Names are found in any case; arguments by their names.
    const char16_t* names[] = {u"sign", u"BSTRISSUERDN", u"bstrMsg", u"addCerts"};
    // The first name is the member and the rest are its arguments, answered by their position from
    // 0 in the member's own order and not in the order asked: bstrMsg 0, addCerts 1, bstrIssuerDN
    // 2.
    DISPID ids[4] = {};
    EXPECT_EQ(signer->GetIDsOfNames(GUID{}, names, 4, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 0x18);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], 1);
    const char16_t* unknown[] = {u"NoSuchMember"};
    EXPECT_EQ(signer->GetIDsOfNames(GUID{}, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
    // The entry still held 0x18 from the call before, so this shows that the failing lookup
    // overwrites it.
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(SignerHost, SignThenVerifyRoundTripsAndOpensslAgrees) {
    VARIANT signedText;
    // The arguments are the message, addCerts and an empty issuer name. The streamed
    // LastErrorNumber is evaluated only if the assertion fails, so the good path makes no extra
    // call on the object.
    ASSERT_EQ(Call(u"Sign", {Text(u"Text signed by a host."), Long(1), Text(u"")}, &signedText), S_OK)
        << GetLong(u"LastErrorNumber");
    ASSERT_EQ(signedText.vt, VT_BSTR);
    const std::u16string base64 = Taken(signedText);
    VARIANT content;
    ASSERT_EQ(Call(u"Verify", {Text(base64)}, &content), S_OK) << GetLong(u"LastErrorNumber");
    EXPECT_EQ(Taken(content), u"Text signed by a host.");

    TestSupport::WriteText(*s_dir / "host.b64", Narrow(base64));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"base64", "-d", "-in", "host.b64", "-out", "host.p7s"}));
    // openssl is given the root and no signer certificate, so it has to find that one inside the
    // message. This is why the signature above was made with addCerts 1.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-inform", "DER", "-in", "host.p7s", "-CAfile",
                                              "root.pem", "-out", "host.txt"}));
    const auto verified = TestSupport::ReadFileBytes(*s_dir / "host.txt");
    EXPECT_EQ(std::string(verified.begin(), verified.end()), "Text signed by a host.");
}

// A script host passes its variables by reference: VT_BYREF | VT_VARIANT to
// the variable, or a typed reference; a text's length is its BSTR's.
TEST_F(SignerHost, ScriptHostCallWithVariablesByReference) {
    // Seven units with a zero in the middle. Without the count the constructor would stop at the
    // zero and the message would be just "abc".
    const std::u16string message(u"abc\0def", 7);
    VARIANT messageVariable = Text(message);
    VARIANT inclusion = Long(1);
    // A null BSTR given by reference; the call must treat it as the empty issuer name that the
    // other tests pass.
    BSTR issuer = nullptr;
    VARIANT args[3];
    for (VARIANT& arg : args)
        VariantInit(&arg);
    // Last argument first.
    args[0].vt = VT_BYREF | VT_BSTR;
    // Points at the variable holding the BSTR, not at its characters. Reference variants own
    // nothing, so args needs no clearing; of the inputs only messageVariable has a text to free.
    args[0].pbstrVal = &issuer;
    args[1].vt = VT_BYREF | VT_VARIANT;
    args[1].pvarVal = &inclusion;
    args[2].vt = VT_BYREF | VT_VARIANT;
    args[2].pvarVal = &messageVariable;
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    unsigned argumentError = 0;
    // Invoke is used directly because Call would build its own argument list and clear it; here
    // the array is already in last-first order and the variables behind it are looked at
    // afterwards.
    ASSERT_EQ(signer->Invoke(Id(u"Sign"), GUID{}, 0x409, DISPATCH_METHOD, &params, &result, nullptr, &argumentError),
              S_OK)
        << GetLong(u"LastErrorNumber");
    // The variables are the caller's, unchanged.
    EXPECT_EQ(messageVariable.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(messageVariable.bstrVal, SysStringLen(messageVariable.bstrVal)), message);
    VariantClear(&messageVariable);
    ASSERT_EQ(result.vt, VT_BSTR);
    const std::u16string base64 = Taken(result);
    TestSupport::WriteText(*s_dir / "byref.b64", Narrow(base64));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"base64", "-d", "-in", "byref.b64", "-out", "byref.p7s"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-inform", "DER", "-in", "byref.p7s", "-CAfile",
                                              "root.pem", "-out", "byref.txt"}));
    const auto verified = TestSupport::ReadFileBytes(*s_dir / "byref.txt");
    // Both strings are built with a length, so all seven bytes are compared. A comparison as C
    // strings would end at the zero and miss a message cut to "abc".
    EXPECT_EQ(std::string(verified.begin(), verified.end()), std::string("abc\0def", 7));

    // A reference to a reference is no value.
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    // args[1] is itself a reference to inclusion, so one step from outer leads to another
    // reference and not to a number.
    outer.pvarVal = &args[1];
    VARIANT nested[3] = {args[0], outer, args[2]};
    VARIANT plainText = Text(u"x");
    // The copied args[2] still points at messageVariable, whose text was freed above. It is turned
    // to a fresh text, which leaves the middle argument as the one wrong thing in the call.
    nested[2].pvarVal = &plainText;
    DISPPARAMS bad{nested, nullptr, 3, 0};
    EXPECT_EQ(signer->Invoke(Id(u"Sign"), GUID{}, 0x409, DISPATCH_METHOD, &bad, &result, nullptr, &argumentError),
              DISP_E_TYPEMISMATCH);
    // The index counts in the array as passed, from the last argument. With three arguments the
    // middle one is 1 from either end.
    EXPECT_EQ(argumentError, 1u);
    VariantClear(&plainText);
}

// A host that returns from main without QelSign_UnInitialize: the engine of
// the C interface goes with the module, whatever was destroyed before it.
TEST_F(SignerHost, HostsEndingWithoutUnInitializeExitCleanly) {
    // Each way runs in a process of its own, because what is tested is the process's end: a crash
    // while the module is torn down must not take the test program with it.
    for (const char* way : {"initialize", "sign", "unload"}) {
        const std::string log = *s_dir / (std::string("exit-") + way + ".log");
        TestSupport::SpawnActions actions;
        // Descriptor 2 is the host's stderr. It goes to a file per way, such as exit-sign.log,
        // which is read back to explain a bad status.
        actions.Open(2, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int status = TestSupport::WaitExitStatus(TestSupport::Spawn({QEL_SIGNER_C_HOST, QEL_SIGNER_MODULE, way}, actions));
        const auto output = TestSupport::ReadFileBytes(log);
        EXPECT_EQ(status, 0) << way << ": " << std::string(output.begin(), output.end());
    }
}

// A C host's signature confirmed in the module's own dialog on a private X
// server, answered through xdotool: Yes signs, No gives 11, Cancel 12.
TEST_F(SignerHost, CHostAnswersTheConfirmation) {
    TestSupport::XvfbDisplay display;
    // With no display there is nothing to answer the dialog on, so the test ends before a host is
    // started.
    ASSERT_FALSE(display.Name().empty());
    struct Case {
        const char* keys;
        int code;
    };
    // A new host is spawned for each key, since one confirmation ends it with one exit code. The
    // log is truncated at each start, so a failure prints the output of its own case.
    for (const Case& c : {Case{"Return", 0}, Case{"alt+n", 11}, Case{"Escape", 12}}) {
        const std::string log = *s_dir / "confirm.log";
        TestSupport::SpawnActions actions;
        actions.Open(2, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t host = TestSupport::Spawn({QEL_SIGNER_C_HOST, QEL_SIGNER_MODULE, "confirm"}, actions);
        ASSERT_GT(host, 0);
        const std::string window =
            TestSupport::WaitForDrawnWindow("^QelSign - confirmation$", *s_dir / "confirm.png", 20);
        // Not fatal on purpose of the lines below: even when no window appeared, the host still
        // has to be waited for and, if need be, killed.
        EXPECT_FALSE(window.empty()) << c.keys;
        if (!window.empty()) {
            // The focus must have arrived before the key is sent, which --sync waits for;
            // otherwise the key could go to no window or to another one.
            TestSupport::CaptureCommand("xdotool windowfocus --sync " + window + " 2>&1");
            TestSupport::CaptureCommand(std::string("xdotool key --delay 100 ") + c.keys + " 2>&1");
        }
        // The host ends by its own deadline, answered or not.
        int status = -1;
        // Polls up to 200 times with 100 ms between, about 20 seconds. A status of -1 means the
        // host has not ended yet; 256 marks an end by a signal and lies outside the exit codes 0
        // to 255, so it matches no case.
        for (int i = 0; i < 200 && status == -1; ++i) {
            int raw = 0;
            if (waitpid(host, &raw, WNOHANG) == host)
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 256;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The host outlived the polling. It is killed and then reaped with a blocking wait, so
        // that no process or dialog is left for the next case. The status stays -1 and the check
        // below fails.
        if (status == -1) {
            kill(host, SIGKILL);
            waitpid(host, nullptr, 0);
        }
        const auto output = TestSupport::ReadFileBytes(log);
        EXPECT_EQ(status, c.code) << c.keys << ": " << std::string(output.begin(), output.end());
    }
}

// The number 77 is a marker: a refusal that reached the engine would replace it with the engine's
// own code. Reading 77 at the end shows that the refusals in between were made while the call was
// being unpacked.
TEST_F(SignerHost, WrongArgumentsAreRefusedBeforeTheEngine) {
    Put(u"LastErrorNumber", Long(77));
    VARIANT result;
    EXPECT_EQ(Call(u"Sign", {Text(u"text"), Long(1)}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(u"Verify", {}, &result), DISP_E_BADPARAMCOUNT);
    // The text "1" is not converted to a number for addCerts, although it looks like one. Call
    // frees the texts here too, after the refusal.
    EXPECT_EQ(Call(u"Sign", {Text(u"text"), Text(u"1"), Text(u"")}, &result), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(u"Verify", {Long(3)}, &result), DISP_E_TYPEMISMATCH);
    // The property is 16 bits wide and unsigned, so 70000 is above its limit of 65535 and is
    // refused, not cut to 4464.
    EXPECT_EQ(Call(u"CertDaysToExpireNotice", {Long(70000)}, nullptr, DISPATCH_PROPERTYPUT), DISP_E_TYPEMISMATCH);
    // A get-only property takes no put.
    EXPECT_EQ(Call(u"LogString", {Text(u"x")}, nullptr, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
    // 0x83 is the first number after the last member, 0x82. The argument pointer is null as well,
    // yet the answer is the missing member, so the number is judged before the arguments are asked
    // for.
    EXPECT_EQ(signer->Invoke(0x83, GUID{}, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(GetLong(u"LastErrorNumber"), 77);
}

TEST_F(SignerHost, PropertiesConvertTheirValues) {
    // The number 6 set here is the same setting that HashAlgorithmTypeStr reads back as the name
    // sha256. Reset then puts 511 in its place, so a host must set its algorithm again after a
    // Reset.
    Put(u"HashAlgorithmType", Long(6));
    EXPECT_EQ(GetLong(u"HashAlgorithmType"), 6);
    VARIANT name;
    ASSERT_EQ(Call(u"HashAlgorithmTypeStr", {}, &name, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(Taken(name), u"sha256");
    ASSERT_EQ(Call(u"Reset", {}, nullptr), S_OK);
    EXPECT_EQ(GetLong(u"HashAlgorithmType"), 511);
    // The cipher by its enumeration value; -1 is refused.
    EXPECT_EQ(GetLong(u"CfgContentEncryptionAlgorithmNumber"), 2);
    // A failing HRESULT is a negative number, whatever its exact code. Unlike the mismatches in
    // the test before, this value has the right type and is refused further in, so LastErrorNumber
    // does change, to 3029.
    EXPECT_LT(Call(u"CfgContentEncryptionAlgorithmNumber", {Long(-1)}, nullptr, DISPATCH_PROPERTYPUT), 0);
    EXPECT_EQ(GetLong(u"LastErrorNumber"), 3029);
    Put(u"CfgContentEncryptionAlgorithmNumber", Long(3));
    ASSERT_EQ(Call(u"CfgContentEncryptionAlgorithmStr", {}, &name, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(Taken(name), u"RC2");
    Put(u"TrustedIssuer", Long(5));
    // The put of 5 succeeds and the property still reads 0, so a host cannot take S_OK to mean
    // that the value was kept.
    EXPECT_EQ(GetLong(u"TrustedIssuer"), 0);
    VARIANT days;
    // The highest value the property takes. It must come back as VT_UI2; read as a signed 16-bit
    // number it would be -1.
    Put(u"CertDaysToExpireNotice", Long(65535));
    ASSERT_EQ(Call(u"CertDaysToExpireNotice", {}, &days, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(days.vt, VT_UI2);
    EXPECT_EQ(days.uiVal, 65535);
    // An empty engine text is a null BSTR.
    ASSERT_EQ(Call(u"LastMessage", {}, &name, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(name.vt, VT_BSTR);
    // A reader must allow for the null pointer before it touches the characters, as Taken does.
    // Text(u"") in contrast makes a BSTR that is allocated and empty.
    EXPECT_EQ(name.bstrVal, nullptr);
}

TEST_F(SignerHost, TypeLibraryDescribesEveryMember) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(signer->GetTypeInfo(0, 0x409, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, kIidSigner);
    // There are more descriptors than the 130 member numbers because a property that can be read
    // and written has one for its get and one for its put, both under the same number.
    ASSERT_EQ(attributes->cFuncs, 165);
    info->ReleaseTypeAttr(attributes);
    // Collects the kinds of each number in the order of the descriptors, so the vectors compared
    // below test that order as well as the content.
    std::map<DISPID, std::vector<INVOKEKIND>> kinds;
    for (unsigned i = 0; i < 165; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
        kinds[function->memid].push_back(function->invkind);
        EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
        // The first name is the member's and the parameters' follow. Eight entries leave room for
        // seven parameters. The strings belong to the caller and are freed at the end of the
        // round, while the descriptor goes back through ReleaseFuncDesc.
        BSTR names[8] = {};
        unsigned count = 0;
        ASSERT_EQ(info->GetNames(function->memid, names, 8, &count), S_OK);
        ASSERT_GE(count, 1u);
        BSTR doc = nullptr;
        ASSERT_EQ(info->GetDocumentation(function->memid, nullptr, &doc, nullptr, nullptr), S_OK);
        const std::u16string help(doc);
        // The help text is built from the kind and the name: "method Sign" for a function,
        // "property LogLevel" for both a get and a put.
        EXPECT_EQ(help, (function->invkind == INVOKE_FUNC ? u"method " : u"property ") + std::u16string(names[0]));
        SysFreeString(doc);
        if (std::u16string(names[0]) == u"Sign") {
            // Described with four parameters although hosts pass three: the function itself
            // returns the HRESULT, and the signed text leaves through the fourth, marked as the
            // return value. Its type is a pointer to a BSTR. With the member's own name that makes
            // five names.
            ASSERT_EQ(function->cParams, 4);
            ASSERT_EQ(count, 5u);
            EXPECT_EQ(std::u16string(names[1]), u"bstrMsg");
            EXPECT_EQ(std::u16string(names[4]), u"bstrSigned");
            EXPECT_EQ(function->lprgelemdescParam[3].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
            EXPECT_EQ(function->lprgelemdescParam[3].tdesc.vt, VT_PTR);
            EXPECT_EQ(function->lprgelemdescParam[3].tdesc.lptdesc->vt, VT_BSTR);
            EXPECT_EQ(function->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FIN);
        }
        if (std::u16string(names[0]) == u"SignFileToFile") {
            EXPECT_EQ(function->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_NONE);
        }
        for (unsigned n = 0; n < count; ++n)
            SysFreeString(names[n]);
        info->ReleaseFuncDesc(function);
    }
    // Numbers 1 to 130 without gaps, a get before its put.
    ASSERT_EQ(kinds.size(), 130u);
    // The map's keys are distinct and sorted, so 130 of them with 1 as the lowest and 130 as the
    // highest leave no room for a gap.
    EXPECT_EQ(kinds.begin()->first, 1);
    EXPECT_EQ(kinds.rbegin()->first, 130);
    EXPECT_EQ(kinds[0x2], (std::vector<INVOKEKIND>{INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}));
    EXPECT_EQ(kinds[0x3], (std::vector<INVOKEKIND>{INVOKE_PROPERTYGET}));

    ITypeLib* library = nullptr;
    // Receives the interface's position in its library, which the loop over the types uses to
    // check that this position leads back to the same type info.
    unsigned index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(&library, &index), S_OK);
    TLIBATTR* libraryAttributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&libraryAttributes), S_OK);
    EXPECT_EQ(libraryAttributes->guid, kLibid);
    EXPECT_EQ(libraryAttributes->wMajorVerNum, 1);
    EXPECT_EQ(libraryAttributes->wMinorVerNum, 92);
    EXPECT_EQ(libraryAttributes->lcid, 0x409u);
    library->ReleaseTLibAttr(libraryAttributes);
    BSTR help = nullptr;
    // The number -1 asks for the text of the library itself and not of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(help), u"QelSign 1.92");
    SysFreeString(help);
    // The enumerations, then ISigner and the class.
    std::map<std::u16string, std::map<std::u16string, int32_t>> enumerations;
    for (unsigned i = 0; i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo* type = nullptr;
        ASSERT_EQ(library->GetTypeInfo(i, &type), S_OK);
        TYPEATTR* typeAttributes = nullptr;
        ASSERT_EQ(type->GetTypeAttr(&typeAttributes), S_OK);
        BSTR typeName = nullptr;
        ASSERT_EQ(type->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
        if (typeAttributes->typekind == TKIND_ENUM) {
            for (unsigned v = 0; v < typeAttributes->cVars; ++v) {
                VARDESC* constant = nullptr;
                ASSERT_EQ(type->GetVarDesc(v, &constant), S_OK);
                BSTR constantName = nullptr;
                unsigned one = 0;
                ASSERT_EQ(type->GetNames(constant->memid, &constantName, 1, &one), S_OK);
                // The value is read before ReleaseVarDesc, because the variant it sits in belongs
                // to the descriptor.
                enumerations[typeName][constantName] = constant->lpvarValue->lVal;
                SysFreeString(constantName);
                type->ReleaseVarDesc(constant);
            }
        }
        if (i == index) {
            // The pointers themselves are compared: the library must hand out the very object that
            // the Signer gave, not an equal description.
            EXPECT_EQ(type, info);
        }
        SysFreeString(typeName);
        type->ReleaseTypeAttr(typeAttributes);
    }
    // Counted before the lookups, since operator[] adds a name that is not there. A missing
    // constant would read as 0, which differs from each value expected below.
    EXPECT_EQ(enumerations.size(), 15u);
    EXPECT_EQ(enumerations[u"sgEncAlgTypes"][u"sgEncAlgNone"], -1);
    EXPECT_EQ(enumerations[u"sgHashAlgTypes"][u"sgHashAlgNone"], -1);
    EXPECT_EQ(enumerations[u"sgCryptFlags"][u"sgCryptSignCertRenewalRefuse"], 0x400);
    EXPECT_EQ(enumerations[u"sgTimeStampValTypes"][u"sgTimeStampSignatureHash"], 17);
    EXPECT_EQ(enumerations[u"sgCertValTypes"].size(), 22u);
    info->Release();
}

namespace {

// The C interface's functions as the host declares them.
using NoArguments = int32_t (*)();
using TextOut = int32_t (*)(char*, int32_t*);
using IntOut = int32_t (*)(int32_t*);
using SignFn = int32_t (*)(const char*, int32_t, const char*, const char*, char*, int32_t*);
using VerifyFn = int32_t (*)(const char*, char*, int32_t*);
using SignerInfoFn = int32_t (*)(const char*, void*, int32_t*);
using SetTextFn = int32_t (*)(const char*);
using SetIntFn = int32_t (*)(int32_t);
using CertValueFn = int32_t (*)(const uint8_t*, int32_t, int32_t, char*, int32_t*);
using FindFn = int32_t (*)(const char*, const uint8_t*, int32_t, int32_t, uint8_t*, int32_t*);

// The C functions take no object or handle: they work on one engine kept by the module, which is
// made and destroyed around each test. The inherited Signer object exists beside it.
class SignerCInterface : public SignerHost {
protected:
    template <class F>
    F Fn(const char* name) {
        // dlsym knows names and not types, so F must match the function's real signature; neither
        // the compiler nor the check below would notice a wrong one.
        auto function = reinterpret_cast<F>(dlsym(s_module, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
    void SetUp() override {
        // The base comes first because it checks the module's handle, which Fn needs for its
        // lookups.
        SignerHost::SetUp();
        ASSERT_EQ(Fn<NoArguments>("QelSign_Initialize")(), 0);
        ASSERT_EQ(Fn<SetIntFn>("QelSign_SetCfgLanguageNumber")(2), 0);
    }
    void TearDown() override {
        // Gives 0 even when no engine exists, as the lifecycle test shows, so a test may end with
        // or without one.
        EXPECT_EQ(Fn<NoArguments>("QelSign_UnInitialize")(), 0);
        SignerHost::TearDown();
    }
    int32_t LastError() {
        // Starts at -1, so that a call that writes nothing is not taken for error 0.
        int32_t number = -1;
        EXPECT_EQ(Fn<IntOut>("QelSign_GetLastErrorNum")(&number), 0);
        return number;
    }
};

} // namespace

TEST_F(SignerCInterface, LifecycleAndTheCodesBeforeIt) {
    auto initialize = Fn<NoArguments>("QelSign_Initialize");
    auto uninitialize = Fn<NoArguments>("QelSign_UnInitialize");
    // SetUp has already made an engine, which the first call destroys. The second finds none and
    // still succeeds.
    EXPECT_EQ(uninitialize(), 0);
    EXPECT_EQ(uninitialize(), 0);
    int32_t value = 0;
    // Without an engine the functions do not share one code: the same valid pointer gives 8001
    // here and 30 from QelSign_GetCodePage, and the trusted issuer query gives 8003. A caller
    // cannot test for 8001 alone.
    EXPECT_EQ(Fn<IntOut>("QelSign_GetLastErrorNum")(&value), 8001);
    EXPECT_EQ(Fn<IntOut>("QelSign_GetCodePage")(&value), 30);
    EXPECT_EQ(Fn<IntOut>("QelSign_GetCryptFlags")(&value), 8001);
    EXPECT_EQ(Fn<NoArguments>("QelSign_GetCheckTrustedIssuer")(), 8003);
    EXPECT_EQ(Fn<SetIntFn>("QelSign_SetAPIStringParamCodePage")(0), 0);
    // The strings' code page can be set and read with no engine. The variable starts at 7 so that
    // the 0 found in it must have come from the call.
    uint32_t codePage = 7;
    EXPECT_EQ(reinterpret_cast<int32_t (*)(uint32_t*)>(dlsym(s_module, "QelSign_GetAPIStringParamCodePage"))(&codePage),
              0);
    EXPECT_EQ(codePage, 0u);
    EXPECT_EQ(initialize(), 0);
    EXPECT_EQ(initialize(), 0);
    uint32_t version = 0;
    EXPECT_EQ(reinterpret_cast<int32_t (*)(uint32_t*)>(dlsym(s_module, "QelSign_GetVersion"))(&version), 0);
    EXPECT_EQ(version, 0x00020004u);
    // The code was the same before QelSign_Initialize, but now there is an engine to record it,
    // and LastError can read it back.
    EXPECT_EQ(Fn<IntOut>("QelSign_GetCodePage")(nullptr), 30);
    EXPECT_EQ(LastError(), 30);
}

TEST_F(SignerCInterface, TheBufferProtocol) {
    ASSERT_EQ(Fn<SetTextFn>("QelSign_SetCertSelSerialNumbers")("0123456789"), 0);
    auto get = Fn<TextOut>("QelSign_GetCertSelSerialNumbers");
    char buffer[16];
    // The filler makes writes visible: a refused call must leave it whole, and a good one must not
    // go past the terminating zero.
    std::memset(buffer, 'z', sizeof buffer);
    // The ten digits need 11 bytes with their zero, so 10 is one too few. The call answers 8002,
    // leaves the buffer alone and stores 11 in size, ready for a second try.
    int32_t size = 10;
    EXPECT_EQ(get(buffer, &size), 8002);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(LastError(), 8002);
    size = 11;
    EXPECT_EQ(get(buffer, &size), 0);
    EXPECT_STREQ(buffer, "0123456789");
    // The text and its zero fill 0 to 10; the byte after them keeps its filler.
    EXPECT_EQ(buffer[11], 'z');
    size = 0;
    // A null buffer asks for the size and is no error, unlike a buffer that is too small. A null
    // size pointer is refused, since there would be nowhere to put the answer.
    EXPECT_EQ(get(nullptr, &size), 0);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(get(buffer, nullptr), 30);
    // A required argument missing: nothing else is touched.
    size = 5;
    EXPECT_EQ(Fn<VerifyFn>("QelSign_Verify")(nullptr, buffer, &size), 30);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(Fn<SetIntFn>("QelSign_SetHashAlgorithmType")(6), 0);
    int32_t hash = 0;
    EXPECT_EQ(Fn<IntOut>("QelSign_GetHashAlgorithmType")(&hash), 0);
    EXPECT_EQ(hash, 6);
}

TEST_F(SignerCInterface, SignedTextsVerifyWithOpenssl) {
    ASSERT_EQ(Fn<SetIntFn>("QelSign_SetCryptFlags")(0x18), 0);
    auto sign = Fn<SignFn>("QelSign_Sign");
    int32_t size = 0;
    ASSERT_EQ(sign("Signed through the C interface.", 1, nullptr, nullptr, nullptr, &size), 0) << LastError();
    // The size includes the terminating zero, so more than 74 means at least 74 characters, and
    // the line break looked for at 72 and 73 lies inside the text.
    ASSERT_GT(size, 74);
    std::vector<char> text(static_cast<size_t>(size));
    int32_t small = 10;
    EXPECT_EQ(sign("Signed through the C interface.", 1, nullptr, nullptr, text.data(), &small), 8002);
    // Every signature is new: its size stays the same.
    EXPECT_EQ(small, size);
    ASSERT_EQ(sign("Signed through the C interface.", 1, nullptr, nullptr, text.data(), &size), 0);
    const std::string base64(text.data());
    // Lines hold 72 base64 characters, that is 54 bytes of the message, and end in CR LF. The last
    // line has its break too, which the next check shows.
    EXPECT_EQ(base64.substr(72, 2), "\r\n");
    EXPECT_EQ(base64.substr(base64.size() - 2), "\r\n");
    TestSupport::WriteText(*s_dir / "c.b64", base64);
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"base64", "-d", "-in", "c.b64", "-out", "c.p7s"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-inform", "DER", "-in", "c.p7s", "-CAfile",
                                              "root.pem", "-out", "c.txt"}));
    const auto verified = TestSupport::ReadFileBytes(*s_dir / "c.txt");
    EXPECT_EQ(std::string(verified.begin(), verified.end()), "Signed through the C interface.");
    // Prints the message's structure to find the signing time attribute, which the crypt flags set
    // at the start of the test ask for.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "c.p7s", "-out",
                                              "c.print"}));
    const auto printed = TestSupport::ReadFileBytes(*s_dir / "c.print");
    EXPECT_NE(std::string(printed.begin(), printed.end()).find("signingTime"), std::string::npos);

    char content[64];
    int32_t contentSize = sizeof content;
    ASSERT_EQ(Fn<VerifyFn>("QelSign_Verify")(base64.c_str(), content, &contentSize), 0) << LastError();
    EXPECT_STREQ(content, "Signed through the C interface.");
    // The 31 characters and their zero. The variable went in as the capacity, 64, and comes back
    // as the size used.
    EXPECT_EQ(contentSize, 32);
}

TEST_F(SignerCInterface, SignerRecordsOfTwoSigners) {
    // Self-signed, so its issuer is its own name. The serial is eight bytes long and its two
    // halves differ, so the check below can tell the low half, 0x55667788, from the high one.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "second.key",
                                              "-out", "second.pem", "-subj", "/CN=Second signer", "-days", "30",
                                              "-set_serial", "0x1122334455667788"}));
    TestSupport::WriteText(*s_dir / "two.txt", "Two signers.");
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-sign", "-nodetach", "-in", "two.txt", "-signer", "signer.pem",
                                              "-inkey", "signer.key", "-signer", "second.pem", "-inkey", "second.key",
                                              "-outform", "PEM", "-out", "two.pem"}));
    const auto pem = TestSupport::ReadFileBytes(*s_dir / "two.pem");
    const std::string text(pem.begin(), pem.end());
    auto info = Fn<SignerInfoFn>("QelSign_GetSignerInfo");
    // Two records of 4100 bytes each. One byte less is refused with 8002 and the filler stays, as
    // with the text buffers.
    std::vector<uint8_t> records(8200, 0xEE);
    int32_t size = 8199;
    EXPECT_EQ(info(text.c_str(), records.data(), &size), 8002);
    EXPECT_EQ(size, 8200);
    EXPECT_EQ(records[0], 0xEE);
    size = 0;
    EXPECT_EQ(info(text.c_str(), nullptr, &size), 0);
    EXPECT_EQ(size, 8200);
    ASSERT_EQ(info(text.c_str(), records.data(), &size), 0);
    // The signers in the message's order (a DER set): each record its
    // issuer and the low 32 bits of its serial.
    std::map<std::string, uint32_t> serials;
    // Each record starts with the serial in four bytes, followed by the issuer as zero-terminated
    // text at offset 4. Keyed by the issuer, the result does not depend on which signer comes
    // first.
    for (size_t offset : {size_t{0}, size_t{4100}}) {
        int32_t serial = 0;
        std::memcpy(&serial, records.data() + offset, sizeof serial);
        serials[reinterpret_cast<const char*>(records.data() + offset + 4)] = static_cast<uint32_t>(serial);
    }
    // Fatal, and made before the lookup with operator[], which would add the missing issuer with
    // serial 0.
    ASSERT_EQ(serials.count("CN=Second signer"), 1u);
    EXPECT_EQ(serials["CN=Second signer"], 0x55667788u);
    EXPECT_EQ(serials.count("CN=Host root"), 1u);
    EXPECT_EQ(info("!!!", nullptr, &size), 5);

    // The message under work lists the same.
    auto set = reinterpret_cast<int32_t (*)(const uint8_t*, int32_t)>(dlsym(s_module, "QelSign_Pkcs7Set"));
    // Hands over the same message by its length, without a terminating zero. The function looked
    // up next takes no message argument and reports on this one.
    ASSERT_EQ(set(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())), 0);
    auto underWork = reinterpret_cast<int32_t (*)(void*, int32_t*)>(dlsym(s_module, "QelSign_Pkcs7GetSignerInfo"));
    size = 0;
    EXPECT_EQ(underWork(nullptr, &size), 0);
    EXPECT_EQ(size, 8200);
}

TEST_F(SignerCInterface, DerOrTextArguments) {
    const auto der = TestSupport::ReadFileBytes(*s_dir / "signer.der");
    const auto pem = TestSupport::ReadFileBytes(*s_dir / "signer.pem");
    auto value = Fn<CertValueFn>("QelSign_GetCertValue");
    int32_t size = 0;
    EXPECT_EQ(value(nullptr, 10, 0, nullptr, &size), 30);
    // A pointer that is not null and a length of 3, yet the answer is the same 30 as for no
    // certificate at all.
    const uint8_t zero[] = {0, 1, 2};
    EXPECT_EQ(value(zero, 3, 0, nullptr, &size), 30);
    // The same certificate as DER and as PEM gives the same value.
    std::vector<std::string> subjects;
    // No argument says which form is passed, so the function has to tell DER from PEM by the bytes
    // themselves.
    for (const auto* bytes : {&der, &pem}) {
        char text[512];
        // Set again in each round, because the call before replaced the capacity with the size it
        // used.
        size = sizeof text;
        ASSERT_EQ(value(bytes->data(), static_cast<int32_t>(bytes->size()), 18, text, &size), 0) << LastError();
        subjects.push_back(text);
    }
    EXPECT_EQ(subjects[0], subjects[1]);
    // Equality alone would also hold for two equally wrong or empty answers.
    EXPECT_NE(subjects[0].find("Host signer"), std::string::npos) << subjects[0];
    auto find = Fn<FindFn>("QelSign_FindCertificate");
    const uint8_t garbage[] = {'!', '!', '!'};
    // Bytes that cannot be decoded give 5, as "!!!" did for the signer records; a missing argument
    // gives 30.
    EXPECT_EQ(find("1", garbage, 3, 1, nullptr, &size), 5);
    EXPECT_EQ(find(nullptr, nullptr, 0, 1, nullptr, &size), 30);
}

TEST_F(SignerCInterface, CallsFromTwoThreadsAndUnInitialize) {
    auto initialize = Fn<NoArguments>("QelSign_Initialize");
    auto uninitialize = Fn<NoArguments>("QelSign_UnInitialize");
    auto sign = Fn<SignFn>("QelSign_Sign");
    // Every new engine signs without a dialog: its profile's crypt flags.
    qelwin::HKEY key = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_CURRENT_USER, "Software\\Qel\\qelsign", 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const qelwin::DWORD noDialog = 0x18;
    ASSERT_EQ(qelwin::RegSetValueExA(key, "APP_PROFILE_ZOBRELIVRA_CryptFlags", 0, qelwin::REG_DWORD,
                                     reinterpret_cast<const qelwin::BYTE*>(&noDialog), sizeof noDialog),
              0);
    // The engine that SetUp made is older than the registry value, so it is replaced by one that
    // starts with it.
    ASSERT_EQ(uninitialize(), 0);
    ASSERT_EQ(initialize(), 0);
    std::atomic<bool> done{false};
    std::atomic<int> signatures{0};
    // Signatures while the engine is destroyed and made again: each call
    // runs whole in one engine, and signs, or finds none.
    std::thread worker([&] {
        // Asks for the size with a null buffer, setting it to 0 again each time. Code 0 is counted
        // as a signature and 8001 means that the call fell between two engines; any other code is
        // an error.
        while (!done) {
            int32_t size = 0;
            const int32_t code = sign("text", 1, nullptr, nullptr, nullptr, &size);
            EXPECT_TRUE(code == 0 || code == 8001) << code;
            signatures += code == 0 ? 1 : 0;
            // Room for the other thread at the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Ten rounds with 30 ms between, which gives the worker time to sign in each engine. The
    // checks are not fatal: leaving the function while the thread is still joinable would end the
    // whole program.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(uninitialize(), 0);
        EXPECT_EQ(initialize(), 0);
    }
    // Set before the join, or the worker's loop would not end. The count is read after it, when no
    // more signatures can be added.
    done = true;
    worker.join();
    EXPECT_GT(signatures.load(), 0);
    // The value is removed so that engines made by later tests do not pick it up; the key was kept
    // open for this.
    EXPECT_EQ(qelwin::RegDeleteValueA(key, "APP_PROFILE_ZOBRELIVRA_CryptFlags"), 0);
    qelwin::RegCloseKey(key);
}
