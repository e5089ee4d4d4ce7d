/*
 * Defines the dispatch interface of the signer as data: one table of members, each a description
 * paired with a function, and one table of the enumerations that the descriptions refer to.
 * CSigner::Invoke looks a member up by number and kind and calls its function with the engine, the
 * unpacked arguments and the result slot. The functions convert texts and algorithm numbers, call
 * the engine, and hand the outcome to a few shared helpers that fill the result or report the last
 * error. Both tables are built on first use and stay unchanged afterwards.
 */
#include "signer/SignerMembers.h"

#include "SignerErrors.h"

#include <algorithm>

#include "signer/CSigner.h"
#include "signer/SignerModule.h"
#include "signer/TResource.h"
#include "signer/TUtil.h"
#include "signer/certificates/TCertTrustedStore.h"

using namespace qelcom;

namespace {

// Each number is the position of an enumeration in the list that SignerEnumerations builds:
// kHashAlgTypes is 10, and sgHashAlgTypes is the entry at index 10. A new enumeration must go in
// at the same place in both, or parameters would be described with the wrong type.
enum Enumeration : uint32_t {
    kAddCert,
    kFileFlags,
    kCryptFlags,
    kSignFlags,
    kVerifyFlags,
    kCertSelectionFlags,
    kTimeStampFlags,
    kInternetConnFlags,
    kAppProfiles,
    kEncAlgTypes,
    kHashAlgTypes,
    kCertValTypes,
    kSignPolicyValTypes,
    kGetProviderInfo,
    kTimeStampValTypes,
};


// An input of a plain automation type. The overloads are picked by the type of the second
// argument, so the tables below read alike for plain and enumerated parameters.
ParamDescription In(const char16_t* name, VARTYPE type) { return {name, type, PARAMFLAG_FIN}; }
// An input of one of the enumerations: the type is given as VT_USERDEFINED and the last field says
// which one. The false before it is the field that Pkcs7Set alone sets to true.
ParamDescription In(const char16_t* name, Enumeration type) {
    return {name, VT_USERDEFINED, PARAMFLAG_FIN, false, type};
}
// The return value of a member. It is written to the result slot and not read from the arguments,
// and it stands last in each parameter list, so the index passed to c.args counts the inputs from
// 0 without a gap.
ParamDescription Out(const char16_t* name, VARTYPE type) { return {name, type, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}; }
ParamDescription Out(const char16_t* name, Enumeration type) {
    return {name, VT_USERDEFINED, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, false, type};
}

using Call = HRESULT (*)(SignerCall&);

// The function is a plain pointer, so the lambdas in the table can't capture anything; all they
// need comes in through SignerCall.
SignerMember Method(const char16_t* name, DISPID id, std::vector<ParamDescription> params, Call call) {
    return {{name, id, INVOKE_FUNC, std::move(params)}, call};
}
// A property's get and put share one number and differ in their invoke kind, which is why
// CSigner::Invoke compares both. A get has no inputs, only the returned value.
SignerMember Get(const char16_t* name, DISPID id, VARTYPE type, Call call) {
    return {{name, id, INVOKE_PROPERTYGET, {Out(u"pVal", type)}}, call};
}
SignerMember Get(const char16_t* name, DISPID id, Enumeration type, Call call) {
    return {{name, id, INVOKE_PROPERTYGET, {Out(u"pVal", type)}}, call};
}
// The new value is the single input, so the put functions read it as argument 0.
SignerMember Put(const char16_t* name, DISPID id, VARTYPE type, Call call) {
    return {{name, id, INVOKE_PROPERTYPUT, {In(u"", type)}}, call};
}
SignerMember Put(const char16_t* name, DISPID id, Enumeration type, Call call) {
    return {{name, id, INVOKE_PROPERTYPUT, {In(u"", type)}}, call};
}


// For members that return nothing but success or failure.
HRESULT Mapped(bool succeeded) { return CSigner::Result(succeeded); }
// On failure the result slot stays untouched and the code comes from the last error. Nothing that
// might change the last error should therefore run between the engine call and this one. The same
// holds for LongOut and DateOut.
HRESULT TextOut(SignerCall& c, bool succeeded, const std::u16string& text) {
    return succeeded ? ResultText(c.result, text) : CSigner::ErrorResult();
}
// The value is ignored when succeeded is false, so callers may pass whatever their variable holds
// after a failed engine call. Getters that can't fail pass true.
HRESULT LongOut(SignerCall& c, bool succeeded, int32_t value) {
    if (!succeeded)
        return CSigner::ErrorResult();
    ResultLong(c.result, value);
    return S_OK;
}
// The double is an automation date: whole days since 30 December 1899, with the time of day as the
// fraction, so 1.5 is noon on 31 December 1899.
HRESULT DateOut(SignerCall& c, bool succeeded, double value) {
    if (!succeeded)
        return CSigner::ErrorResult();
    ResultDate(c.result, value);
    return S_OK;
}

// A text of the engine's text-out form: the engine's text, or its failure.
template <class F>
HRESULT TextCall(SignerCall& c, F f) {
    // f receives this string by reference and tells whether it filled it. Engine getters without a
    // success value are wrapped in a lambda that returns true, so they can take the same path.
    std::u16string out;
    const bool ok = f(out);
    return TextOut(c, ok, out);
}

// The numbers run from 0x1 to 0x82 without a gap. Clients may have bound to them, so a number must
// keep its member and a new member needs a new number. Narrow engine texts pass through
// InTextCodePage and FromTextCodePage, which use the code page TResource has at the time of the
// call; wide ones pass as they are.
std::vector<SignerMember> BuildMembers() {
    std::vector<SignerMember> m = {
        Method(u"Reset", 0x1, {}, [](SignerCall& c) { return Mapped(c.engine.Reset()); }),
        Get(u"LogLevel", 0x2, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetLogLevel())); }),
        Put(u"LogLevel", 0x2, VT_I4, [](SignerCall& c) { c.engine.SetLogLevel(c.args.ULong(0)); return S_OK; }),
        Get(u"LogString", 0x3, VT_BSTR, [](SignerCall& c) {
            // The engine writes the log into a narrow string, which is widened only on the way
            // out. Reading it can't fail as far as the caller sees.
            std::string text;
            c.engine.GetLogString(text);
            return TextOut(c, true, FromTextCodePage(text));
        }),
        Method(u"LogClear", 0x4, {}, [](SignerCall& c) { c.engine.LogClear(); return S_OK; }),
        Get(u"LastErrorNumber", 0x5, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetLastErrorNumber())); }),
        Put(u"LastErrorNumber", 0x5, VT_I4, [](SignerCall& c) { c.engine.SetLastErrorNumber(c.args.ULong(0)); return S_OK; }),
        Get(u"LastErrorStr", 0x6, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetLastErrorStr())); }),
        Put(u"LastErrorStr", 0x6, VT_BSTR, [](SignerCall& c) { c.engine.SetLastErrorStr(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Method(u"About", 0x7, {Out(u"aboutStr", VT_BSTR)}, [](SignerCall& c) {
            std::string text;
            c.engine.About(text);
            return TextOut(c, true, FromTextCodePage(text));
        }),
        Get(u"CfgLanguageStr", 0x8, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetCfgLanguageStr())); }),
        Put(u"CfgLanguageStr", 0x8, VT_BSTR, [](SignerCall& c) { return Mapped(c.engine.SetCfgLanguageStr(InTextCodePage(c.args.Text(0)))); }),
        Get(u"CfgLanguageNumber", 0x9, VT_I4, [](SignerCall& c) { return LongOut(c, true, c.engine.GetCfgLanguageNumber()); }),
        Put(u"CfgLanguageNumber", 0x9, VT_I4, [](SignerCall& c) { return Mapped(c.engine.SetCfgLanguageNumber(c.args.Long(0))); }),
        Method(u"CreateGuid", 0xA, {In(u"lForm", VT_I4), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // lForm goes to the engine unchecked, so the engine alone decides which forms it
            // accepts.
            return TextCall(c, [&](std::u16string& out) { return c.engine.CreateGuid(c.args.Long(0), out); });
        }),
        Method(u"GetHash", 0xB, {In(u"message", VT_BSTR), In(u"algID", VT_I4), Out(u"hash", VT_BSTR)}, [](SignerCall& c) {
            // The caller passes the short algorithm number and the engine wants the full id: 4
            // (sgHashAlgSHA1) becomes 0x8004. Because the bits are joined with OR and not added, a
            // caller that already passes 0x8004 gets the same id.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetHash(c.args.Text(0), c.args.Long(1) | kHashCodes, out); });
        }),
        Method(u"GetHashEncoded", 0xC, {In(u"message", VT_BSTR), In(u"algID", VT_I4), Out(u"hash", VT_BSTR)}, [](SignerCall& c) {
            // Takes the same short or full algorithm numbers as GetHash; the two must map them
            // alike, or one number would mean different hashes.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetHashEncoded(c.args.Text(0), c.args.Long(1) | kHashCodes, out); });
        }),
        Get(u"CryptographicServiceProvider", 0xD, VT_BSTR, [](SignerCall& c) {
            // The engine hands the provider name out through the parameter, with no failure to
            // report, so the property read succeeds even if the name is empty.
            std::string name;
            c.engine.GetCurrentCSP(name);
            return TextOut(c, true, FromTextCodePage(name));
        }),
        Put(u"CryptographicServiceProvider", 0xD, VT_BSTR, [](SignerCall& c) { return Mapped(c.engine.SetCurrentCSP(InTextCodePage(c.args.Text(0)))); }),
        Method(u"SelectCryptographicServiceProvider", 0xE, {}, [](SignerCall& c) {
            // The engine also reports the chosen name, but this member has no return value, so the
            // name is dropped and the caller learns only whether the choice succeeded. The
            // provider in use can be read from the CryptographicServiceProvider property.
            std::string name;
            return Mapped(c.engine.SelectCurrentCSP(name));
        }),
        Method(u"SetPresentCardCSP", 0xF, {}, [](SignerCall& c) {
            // As with the selection above, the name is needed only to satisfy the engine's
            // signature.
            std::string name;
            return Mapped(c.engine.SetPresentCardCSP(name));
        }),
        Method(u"SetAuthenticationCert", 0x10, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetCertAuthentication(InTextCodePage(c.args.Text(0)))); }),
        Method(u"SignAuthenticationString", 0x11, {In(u"bstrMsg", VT_BSTR), In(u"bstrIssuerDN", VT_BSTR), Out(u"msg_signed", VT_BSTR)}, [](SignerCall& c) {
            // The issuer goes in as wide text here, whereas SetAuthenticationCert and
            // SetDefaultCertSenderAuthentication, two members with one and the same engine call,
            // convert it to the text code page first.
            return TextCall(c, [&](std::u16string& out) { return c.engine.SignAuthenticationString(c.args.Text(0), c.args.Text(1), out); });
        }),
        Method(u"SetDefaultCertSenderAuthentication", 0x12, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetCertAuthentication(InTextCodePage(c.args.Text(0)))); }),
        Method(u"ShowDefaultCertSenderAuthentication", 0x13, {}, [](SignerCall& c) { return Mapped(c.engine.ShowCertAuthentication()); }),
        Method(u"ShowDefaultCertSenderSignature", 0x14, {}, [](SignerCall& c) { return Mapped(c.engine.ShowCertSign()); }),
        Method(u"SetDefaultCertSenderSignature", 0x15, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) {
            // The engine fills a certificate record that the interface has no way to return, so it
            // lives only for this call. SetSignCert makes the identical call under another number;
            // a change to one belongs in the other too.
            TCertInfo record;
            return Mapped(c.engine.SetCertSign(InTextCodePage(c.args.Text(0)), record));
        }),
        Method(u"EncodeBase64", 0x16, {In(u"bstrMsg", VT_BSTR), Out(u"bstrEncodedMsg", VT_BSTR)}, [](SignerCall& c) {
            // The text is passed wide, without a code page conversion here; which bytes get
            // encoded is therefore the engine's decision.
            return TextCall(c, [&](std::u16string& out) { return c.engine.EncodeBase64(c.args.Text(0), out); });
        }),
        Method(u"DecodeBase64", 0x17, {In(u"bstrEncodedMsg", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            // Returns the decoded data as text. DecodeBase64ToVariant takes the same input and
            // returns a VARIANT instead.
            return TextCall(c, [&](std::u16string& out) { return c.engine.DecodeBase64Text(c.args.Text(0), out); });
        }),
        Method(u"Sign", 0x18, {In(u"bstrMsg", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR), Out(u"bstrSigned", VT_BSTR)}, [](SignerCall& c) {
            // The false asks for a signature that contains the message; SignDetached makes the
            // same call with true. The issuer is argument 2 of the member but the fifth one of the
            // engine, so the order needs care when either side changes.
            return TextCall(c, [&](std::u16string& out) { return c.engine.SignString(c.args.Text(0), c.args.Long(1), false, u"", c.args.Text(2), out); });
        }),
        Method(u"SetSignCert", 0x19, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) {
            TCertInfo record;
            return Mapped(c.engine.SetCertSign(InTextCodePage(c.args.Text(0)), record));
        }),
        Method(u"Encrypt", 0x1A, {In(u"bstrMsg", VT_BSTR), Out(u"bstrEncryptedMsg", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.EncryptMessage(c.args.Text(0), out); });
        }),
        Method(u"SignAndEncrypt", 0x1B, {In(u"bstrMsg", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR), Out(u"bstrSigned", VT_BSTR)}, [](SignerCall& c) {
            // Unlike SignString, this engine call has no detached flag, and the arguments keep the
            // member's own order.
            return TextCall(c, [&](std::u16string& out) { return c.engine.SignAndEncrypt(c.args.Text(0), c.args.Long(1), c.args.Text(2), out); });
        }),
        Method(u"SetDefaultCertReceiverKeyExchange", 0x1C, {}, [](SignerCall& c) { return Mapped(c.engine.SetCertReceiverKeyExchange()); }),
        Method(u"ShowDefaultCertReceiverKeyExchange", 0x1D, {}, [](SignerCall& c) { return Mapped(c.engine.ShowCertReceiverKeyExchange()); }),
        Method(u"SetDefaultCertSenderKeyExchange", 0x1E, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetCertSenderKeyExchange(InTextCodePage(c.args.Text(0)))); }),
        Method(u"ShowDefaultCertSenderKeyExchange", 0x1F, {}, [](SignerCall& c) { return Mapped(c.engine.ShowCertSenderKeyExchange()); }),
        Get(u"CfgContentEncryptionAlgorithmStr", 0x20, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetCfgContentEncryptionAlgorithmStr())); }),
        Put(u"CfgContentEncryptionAlgorithmStr", 0x20, VT_BSTR, [](SignerCall& c) { return Mapped(c.engine.SetCfgContentEncryptionAlgorithmStr(InTextCodePage(c.args.Text(0)))); }),
        Get(u"CfgContentEncryptionAlgorithmNumber", 0x21, VT_I4, [](SignerCall& c) { return LongOut(c, true, c.engine.GetCfgContentEncryptionAlgorithmNumber() & kValueBits); }),
        Put(u"CfgContentEncryptionAlgorithmNumber", 0x21, VT_I4, [](SignerCall& c) { return Mapped(c.engine.SetCfgContentEncryptionAlgorithmNumber(c.args.Long(0) | kCipherCodes)); }),
        Get(u"CfgRc2KeyBitLen", 0x22, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetCfgRc2KeyBitLen())); }),
        Put(u"CfgRc2KeyBitLen", 0x22, VT_I4, [](SignerCall& c) { c.engine.SetCfgRc2KeyBitLen(c.args.ULong(0)); return S_OK; }),
        Method(u"Decrypt", 0x23, {In(u"bstrEncrypted", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.DecryptMessage(c.args.Text(0), out); });
        }),
        Get(u"LastMessage", 0x24, VT_BSTR, [](SignerCall& c) { return TextCall(c, [&](std::u16string& out) { c.engine.GetLastMessage(out); return true; }); }),
        Get(u"LastMessageEncoded", 0x25, VT_BSTR, [](SignerCall& c) { return TextCall(c, [&](std::u16string& out) { c.engine.GetLastMessageBase64(out); return true; }); }),
        Method(u"Verify", 0x26, {In(u"bstrSignedMsg", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            // The text returned on success is the message out of the signed input; on failure the
            // caller gets the error code and no text.
            return TextCall(c, [&](std::u16string& out) { return c.engine.VerifyMessage(c.args.Text(0), out); });
        }),
        Method(u"ReleaseLastMessage", 0x27, {}, [](SignerCall& c) { c.engine.ResetLastMessage(); return S_OK; }),
        Method(u"DecryptAndVerify", 0x28, {In(u"bstrSignedEncryptedMsg", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.DecryptAndVerify(c.args.Text(0), out); });
        }),
        Get(u"VersionMajor", 0x29, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(TSigner::GetVersionNumber(1))); }),
        Get(u"VersionMinor", 0x2A, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(TSigner::GetVersionNumber(0))); }),
        Method(u"Unregister", 0x2B, {}, [](SignerCall&) { return SignerModule::UnregisterServer(); }),
        Get(u"TrustedIssuer", 0x2C, VT_I4, [](SignerCall& c) { return LongOut(c, true, 0); }),
        Put(u"TrustedIssuer", 0x2C, VT_I4, [](SignerCall&) { return S_OK; }),
        Method(u"DeleteCerts", 0x2D, {In(u"bstrCSP", VT_BSTR), In(u"bstrContainerStr", VT_BSTR), Out(u"pNcerts", VT_I4)}, [](SignerCall& c) {
            // Starts at zero because the count is returned whatever the outcome; it must hold a
            // defined number even if the engine fails before it sets one.
            uint32_t count = 0;
            const bool ok = c.engine.DeleteCerts(InTextCodePage(c.args.Text(0)), InTextCodePage(c.args.Text(1)), count);
            // The count goes out also after a failure.
            ResultLong(c.result, static_cast<int32_t>(count));
            // The outcome was saved before the count went out, so a failed call still returns its
            // error although the result slot is filled.
            return Mapped(ok);
        }),
        Method(u"SignFile", 0x2E, {In(u"bstrFNameSrc", VT_BSTR), In(u"bstrFNameDst", VT_BSTR), In(u"bstrCert", VT_BSTR), In(u"boolInternal", VT_I4), In(u"boolAddCert", VT_I4), In(u"boolPEM", VT_I4), In(u"bstrFNameLog", VT_BSTR)}, [](SignerCall& c) {
            // The last three numbers, for internal, added certificates and PEM, are passed as they
            // came and not reduced to true or false, so the engine sees the caller's exact values.
            return Mapped(c.engine.SignFile(c.args.Text(0), c.args.Text(1), c.args.Text(2), c.args.Long(3), c.args.Long(4), c.args.Long(5), c.args.Text(6)));
        }),
        Method(u"SignDetached", 0x2F, {In(u"bstrMsg", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR), Out(u"bstrSigned", VT_BSTR)}, [](SignerCall& c) {
            // The counterpart of Sign: true asks for the signature without the message inside, and
            // all other arguments stay the same.
            return TextCall(c, [&](std::u16string& out) { return c.engine.SignString(c.args.Text(0), c.args.Long(1), true, u"", c.args.Text(2), out); });
        }),
        Method(u"SignAddSigner", 0x30, {In(u"bstrPkcs7", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR), Out(u"bstrSigned", VT_BSTR)}, [](SignerCall& c) {
            // Argument 0 is an existing signed message and not plain text. There is no detached
            // flag here, in contrast to the file variants further down, which come in both forms.
            return TextCall(c, [&](std::u16string& out) { return c.engine.AddSigner(c.args.Text(0), c.args.Long(1), u"", c.args.Text(2), out); });
        }),
        Get(u"VerifyFlags", 0x31, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetVerifyFlags())); }),
        Put(u"VerifyFlags", 0x31, VT_I4, [](SignerCall& c) { c.engine.SetVerifyFlags(c.args.ULong(0)); return S_OK; }),
        Get(u"CertSelectionFlags", 0x32, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetCertSelFlags())); }),
        Put(u"CertSelectionFlags", 0x32, VT_I4, [](SignerCall& c) { c.engine.SetCertSelFlags(c.args.ULong(0)); return S_OK; }),
        Get(u"CryptFlags", 0x33, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetCryptFlags())); }),
        Put(u"CryptFlags", 0x33, VT_I4, [](SignerCall& c) { c.engine.SetCryptFlags(c.args.ULong(0)); return S_OK; }),
        Method(u"EncodeBase64FileToFile", 0x34, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            // Both file arguments go to the engine as given, and nothing is returned but success.
            // EncodeBase64File is the variant that returns the text instead of writing it.
            return Mapped(c.engine.EncodeBase64FileToFile(c.args.Text(0), c.args.Text(1)));
        }),
        Method(u"DecodeBase64FileToFile", 0x35, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            return Mapped(c.engine.DecodeBase64FileToFile(c.args.Text(0), c.args.Text(1)));
        }),
        Method(u"EncodeBase64File", 0x36, {In(u"bstrFNameSrc", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.EncodeBase64File(c.args.Text(0), out); });
        }),
        Method(u"DecodeBase64File", 0x37, {In(u"bstrFNameSrc", VT_BSTR), Out(u"bstrMsg", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.DecodeBase64File(c.args.Text(0), out); });
        }),
        Get(u"FileFlags", 0x38, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetFileFlags())); }),
        Put(u"FileFlags", 0x38, VT_I4, [](SignerCall& c) { c.engine.SetFileFlags(c.args.ULong(0)); return S_OK; }),
        Method(u"SignFileToFile", 0x39, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR), {u"addCerts", VT_I4, PARAMFLAG_NONE}}, [](SignerCall& c) {
            // The table gives addCerts no direction flag, yet it is an input like the others and
            // is read as argument 2.
            return Mapped(c.engine.SignFileToFile(c.args.Text(0), c.args.Text(1), c.args.Long(2)));
        }),
        Method(u"VerifyFileToFile", 0x3A, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            // The engine takes source, message file, destination and a detached flag. Here the
            // signature contains its message, so no message file is named and the flag is false;
            // VerifyFileDetached is the opposite case.
            return Mapped(c.engine.VerifyFileToFile(c.args.Text(0), u"", c.args.Text(1), false));
        }),
        Method(u"SignEncryptFileToFile", 0x3B, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR), {u"addCerts", VT_I4, PARAMFLAG_NONE}}, [](SignerCall& c) {
            // Here too addCerts is described without a direction flag but read as the third input.
            return Mapped(c.engine.SignEncryptFileToFile(c.args.Text(0), c.args.Text(1), c.args.Long(2)));
        }),
        Method(u"DecryptVerifyFileToFile", 0x3C, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            return Mapped(c.engine.DecryptVerifyFileToFile(c.args.Text(0), c.args.Text(1)));
        }),
        Method(u"EncryptFileToFile", 0x3D, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            return Mapped(c.engine.EncryptFileToFile(c.args.Text(0), c.args.Text(1)));
        }),
        Method(u"DecryptFileToFile", 0x3E, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR)}, [](SignerCall& c) {
            return Mapped(c.engine.DecryptFileToFile(c.args.Text(0), c.args.Text(1)));
        }),
        Get(u"TrustedCertStoreFlags", 0x3F, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(TCertTrustedStore::GetInstance().GetFlags())); }),
        Put(u"TrustedCertStoreFlags", 0x3F, VT_I4, [](SignerCall& c) { TCertTrustedStore::GetInstance().SetFlags(c.args.ULong(0)); return S_OK; }),
        Method(u"AppTrustedCertManager", 0x40, {}, [](SignerCall& c) { return Mapped(c.engine.AppTrustedCertManager()); }),
        Method(u"DecodeBase64FileToVariant", 0x41, {In(u"bstrFNameSrc", VT_BSTR), Out(u"varVal", VT_VARIANT)}, [](SignerCall& c) {
            VARIANT value;
            // VariantInit gives the local a valid empty state, which the engine needs before
            // filling it and VariantClear needs before releasing it.
            VariantInit(&value);
            if (!c.engine.DecodeBase64FileToVariant(c.args.Text(0), &value))
                return CSigner::ErrorResult();
            // The assignment copies the structure only, so ownership of whatever it points to
            // moves to the caller. The local must not be cleared after that. Without a result slot
            // nobody takes the content over, and it is released here.
            if (c.result != nullptr)
                *c.result = value;
            else
                VariantClear(&value);
            return S_OK;
        }),
        Method(u"DecodeBase64ToVariant", 0x42, {In(u"bstrEncodedMsg", VT_BSTR), Out(u"varVal", VT_VARIANT)}, [](SignerCall& c) {
            VARIANT value;
            VariantInit(&value);
            if (!c.engine.DecodeBase64ToVariant(c.args.Text(0), &value))
                return CSigner::ErrorResult();
            // The same handover as in DecodeBase64FileToVariant: either the caller owns the
            // content or it is cleared, never both.
            if (c.result != nullptr)
                *c.result = value;
            else
                VariantClear(&value);
            return S_OK;
        }),
        Method(u"Pkcs7Set", 0x43, {{u"bstrPkcs7", VT_BSTR, PARAMFLAG_FIN, true}}, [](SignerCall& c) {
            // The whole text by its length, zero characters included.
            const BSTR text = c.args.Bstr(0);
            // SysStringLen counts characters and not bytes, which fits the two-argument string
            // constructor. A null BSTR is a legal empty string, but a string can't be built from a
            // null pointer and no length, hence the separate case.
            return Mapped(c.engine.Pkcs7SetPem(text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text))));
        }),
        Method(u"Pkcs7Clear", 0x44, {}, [](SignerCall& c) { return Mapped(c.engine.Pkcs7Clear()); }),
        Method(u"Pkcs7GetSignerCount", 0x45, {Out(u"pSignerCount", VT_I4)}, [](SignerCall& c) {
            // The engine counts unsigned while automation clients get a signed VT_I4, so the count
            // is converted on its way out.
            uint32_t count = 0;
            const bool ok = c.engine.Pkcs7GetSignerCount(count);
            return LongOut(c, ok, static_cast<int32_t>(count));
        }),
        Method(u"Pkcs7GetSignerCert", 0x46, {In(u"index", VT_I4), In(u"boolPEM", VT_I4), Out(u"bstrCertPem", VT_BSTR)}, [](SignerCall& c) {
            // Comparing with 0 makes both 1 and -1, the automation value for true, ask for PEM.
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerCert(c.args.Long(0), c.args.Long(1) != 0, out); });
        }),
        Method(u"Pkcs7SetFromFile", 0x47, {In(u"bstrFNamesPkcs7", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.Pkcs7SetFromFile(c.args.Text(0))); }),
        Method(u"VerifyFileDetached", 0x48, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesMsg", VT_BSTR)}, [](SignerCall& c) {
            // The second file holds the message that the signature was made over. No destination
            // is named, since with a detached signature there is no contained message to write
            // out.
            return Mapped(c.engine.VerifyFileToFile(c.args.Text(0), c.args.Text(1), u"", true));
        }),
        Get(u"HashAlgorithmType", 0x49, kHashAlgTypes, [](SignerCall& c) { return LongOut(c, true, c.engine.GetHashAlgorithmType() & kValueBits); }),
        Put(u"HashAlgorithmType", 0x49, kHashAlgTypes, [](SignerCall& c) {
            const int32_t value = c.args.Long(0);
            // The value that stands for no hash must reach the engine unchanged; the others get
            // the bits of a full id, so 4 becomes 0x8004. The getter masks with 0x1FF and turns
            // 0x8004 back into 4.
            c.engine.SetHashAlgorithmType(value == TSigner::kNoHash ? value : value | kHashCodes);
            return S_OK;
        }),
        Get(u"ApplicationProfile", 0x4A, kAppProfiles, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetAppProfile())); }),
        Put(u"ApplicationProfile", 0x4A, kAppProfiles, [](SignerCall& c) { c.engine.SetAppProfile(c.args.ULong(0)); return S_OK; }),
        Get(u"CspLoadCerts", 0x4B, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetCspLoadCerts())); }),
        Put(u"CspLoadCerts", 0x4B, VT_I4, [](SignerCall& c) { c.engine.SetCspLoadCerts(c.args.ULong(0)); return S_OK; }),
        Get(u"VerifyTime", 0x4C, VT_DATE, [](SignerCall& c) { return DateOut(c, true, c.engine.GetVerifyTime()); }),
        Put(u"VerifyTime", 0x4C, VT_DATE, [](SignerCall& c) { c.engine.SetVerifyTime(c.args.Date(0)); return S_OK; }),
        Method(u"Pkcs7GetSignerSigningTime", 0x4D, {In(u"index", VT_I4), Out(u"pdtSigningTime", VT_DATE)}, [](SignerCall& c) {
            // Preset so that the variable is defined when the engine fails; DateOut then ignores
            // it and returns the error instead.
            double date = 0;
            const bool ok = c.engine.Pkcs7GetSignerSigningTime(c.args.Long(0), date);
            return DateOut(c, ok, date);
        }),
        Get(u"SignFlags", 0x4E, kSignFlags, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetSignFlags())); }),
        Put(u"SignFlags", 0x4E, kSignFlags, [](SignerCall& c) { c.engine.SetSignFlags(c.args.ULong(0)); return S_OK; }),
        Get(u"TimeStampFlags", 0x4F, kTimeStampFlags, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetTimeStampFlags())); }),
        Put(u"TimeStampFlags", 0x4F, kTimeStampFlags, [](SignerCall& c) { c.engine.SetTimeStampFlags(c.args.ULong(0)); return S_OK; }),
        Method(u"TimeStamp", 0x50, {In(u"bstrMsg", VT_BSTR), Out(u"bstrToken", VT_BSTR)}, [](SignerCall& c) {
            // The returned text is the token and not a stamped copy of the message. TimeStampFile
            // does the same for the content of a file.
            return TextCall(c, [&](std::u16string& out) { return c.engine.TimeStampString(c.args.Text(0), out); });
        }),
        Method(u"TimeStampFile", 0x51, {In(u"bstrFNameSrc", VT_BSTR), Out(u"bstrToken", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.TimeStampFile(c.args.Text(0), out); });
        }),
        Method(u"TimeStampFileToFile", 0x52, {In(u"bstrFNamesSrc", VT_BSTR), In(u"strFNamesToken", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.TimeStampFileToFile(c.args.Text(0), c.args.Text(1))); }),
        Method(u"SetTimeStampServer", 0x53, {In(u"bstrServer", VT_BSTR), In(u"bstrPolicy", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetTimeStampServer(InTextCodePage(c.args.Text(0)), InTextCodePage(c.args.Text(1)))); }),
        Method(u"SetInternetConnection", 0x54, {In(u"sgFlag", kInternetConnFlags), In(u"bstrProxyServer", VT_BSTR), In(u"bstrProxyUsername", VT_BSTR), In(u"bstrProxyPassword", VT_BSTR)}, [](SignerCall& c) {
            // The first argument chooses between the default (0), a direct connection (1) and a
            // proxy (2). The proxy's address, user and password are passed on in each case, even
            // if the mode has no use for them.
            return Mapped(c.engine.SetInternetConnection(c.args.Long(0), InTextCodePage(c.args.Text(1)), InTextCodePage(c.args.Text(2)), InTextCodePage(c.args.Text(3))));
        }),
        Method(u"SetSignPolicyFile", 0x55, {In(u"bstrFNameSrc", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetSignPolicyFile(c.args.Text(0))); }),
        Method(u"Pkcs7GetSignerTimeStampTimeLocal", 0x56, {In(u"index", VT_I4), Out(u"pdtLocalTime", VT_DATE)}, [](SignerCall& c) {
            // A local time, as the member's name says and the engine call repeats.
            // Pkcs7GetSignerTimeStampValue offers further forms of the time as text.
            double date = 0;
            const bool ok = c.engine.Pkcs7GetSignerTimeStampTimeLocal(c.args.Long(0), date);
            return DateOut(c, ok, date);
        }),
        Method(u"Pkcs7GetSignerTimeStampVersion", 0x57, {In(u"index", VT_I4), Out(u"pVersion", VT_I4)}, [](SignerCall& c) {
            // The version goes out as a number here, while Pkcs7GetSignerTimeStampValue with
            // sgTimeStampVersion (8) returns it as text.
            uint32_t version = 0;
            const bool ok = c.engine.Pkcs7GetSignerTimeStampVersion(c.args.Long(0), version);
            return LongOut(c, ok, static_cast<int32_t>(version));
        }),
        Method(u"Pkcs7GetSignerTimeStampPolicy", 0x58, {In(u"index", VT_I4), Out(u"bstrPolicyOID", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerTimeStampPolicy(c.args.Long(0), out); });
        }),
        Method(u"Pkcs7GetSignerTimeStampSN", 0x59, {In(u"index", VT_I4), Out(u"bstrSerialNumber", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerTimeStampSN(c.args.Long(0), out); });
        }),
        Method(u"Pkcs7GetSignerTimeStampTSA", 0x5A, {In(u"index", VT_I4), Out(u"bstrTSA", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerTimeStampTSA(c.args.Long(0), out); });
        }),
        Method(u"ShowCert", 0x5B, {In(u"bstrCertPem", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.ShowCert(InTextCodePage(c.args.Text(0)))); }),
        Method(u"GetCertValue", 0x5C, {In(u"bstrCertPem", VT_BSTR), In(u"sgValType", kCertValTypes), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // The second argument is a position in sgCertValTypes: 0 asks for the decimal serial
            // number, 1 for the hexadecimal one, 14 for the key length. Whatever is asked for
            // comes back as text.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetCertValue(InTextCodePage(c.args.Text(0)), c.args.Long(1), out); });
        }),
        Get(u"CertOpenStoreFlags", 0x5D, VT_UI4, [](SignerCall& c) { ResultULong(c.result, c.engine.GetCertOpenStoreFlags()); return S_OK; }),
        Put(u"CertOpenStoreFlags", 0x5D, VT_UI4, [](SignerCall& c) { c.engine.SetCertOpenStoreFlags(c.args.ULong(0)); return S_OK; }),
        Method(u"SignAddSignerFileToFile", 0x5E, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) {
            // The engine takes source, destination, message file, added certificates, the detached
            // flag, one more text and the issuer. This variant names no message file and passes
            // false; the issuer, argument 3 of the member, is the last one of the engine.
            return Mapped(c.engine.AddSignerFileToFile(c.args.Text(0), c.args.Text(1), u"", c.args.Long(2), false, u"", c.args.Text(3)));
        }),
        Method(u"SignAddSignerFileToFileDetached", 0x5F, {In(u"bstrFNamesSrc", VT_BSTR), In(u"bstrFNamesDst", VT_BSTR), In(u"bstrFNamesMsg", VT_BSTR), In(u"addCerts", VT_I4), In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) {
            // The detached variant adds the message file as argument 2, which moves the two
            // arguments after it up by one compared with the variant above, and passes true.
            return Mapped(c.engine.AddSignerFileToFile(c.args.Text(0), c.args.Text(1), c.args.Text(2), c.args.Long(3), true, u"", c.args.Text(4)));
        }),
        Method(u"SetTsaAuthenticationCert", 0x60, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetTsaCertAuthentication(InTextCodePage(c.args.Text(0)))); }),
        Method(u"ShowTsaAuthenticationCert", 0x61, {}, [](SignerCall& c) { return Mapped(c.engine.ShowTsaCertAuthentication()); }),
        Get(u"SignatureCount", 0x62, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetSignatureCount())); }),
        Put(u"SignatureCount", 0x62, VT_I4, [](SignerCall& c) { c.engine.SetSignatureCount(c.args.Long(0)); return S_OK; }),
        Get(u"SignatureIndex", 0x63, VT_I4, [](SignerCall& c) { return LongOut(c, true, c.engine.GetSignatureIndex()); }),
        Put(u"SignatureIndex", 0x63, VT_I4, [](SignerCall& c) { return Mapped(c.engine.SetSignatureIndex(c.args.Long(0))); }),
        Get(u"LastErrorSignatureNumber", 0x64, VT_I4, [](SignerCall& c) { return LongOut(c, true, static_cast<int32_t>(c.engine.GetLastErrorSignatureNumber())); }),
        Put(u"LastErrorSignatureNumber", 0x64, VT_I4, [](SignerCall& c) { c.engine.SetLastErrorSignatureNumber(c.args.ULong(0)); return S_OK; }),
        Get(u"LastErrorSignatureStr", 0x65, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetLastErrorSignatureStr())); }),
        Put(u"LastErrorSignatureStr", 0x65, VT_BSTR, [](SignerCall& c) { c.engine.SetLastErrorSignatureStr(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Method(u"Pkcs7IsDetached", 0x66, {Out(u"boolDetached", VT_I4)}, [](SignerCall& c) {
            bool detached = false;
            const bool ok = c.engine.Pkcs7IsDetached(detached);
            // The answer is 1 or 0 as a VT_I4, not the -1 of an automation boolean, so clients
            // should test for nonzero.
            return LongOut(c, ok, detached ? 1 : 0);
        }),
        Method(u"Pkcs7DeleteSigner", 0x67, {In(u"index", VT_I4)}, [](SignerCall& c) { return Mapped(c.engine.Pkcs7DeleteSigner(c.args.Long(0))); }),
        Method(u"GetSignCertValue", 0x68, {In(u"sgValType", kCertValTypes), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // Takes the same value types as GetCertValue, but no certificate: the engine uses the
            // signing certificate it has.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetSignCertValue(c.args.Long(0), out); });
        }),
        Method(u"GetHashFile", 0x69, {In(u"bstrFNameSrc", VT_BSTR), In(u"algID", kHashAlgTypes), Out(u"bstrHash", VT_BSTR)}, [](SignerCall& c) {
            // Describes algID as an enumeration where GetHash describes a plain number. The
            // mapping is the same: 4 becomes 0x8004.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetHashFile(c.args.Text(0), c.args.Long(1) | kHashCodes, out); });
        }),
        Method(u"GetHashEncodedFile", 0x6A, {In(u"bstrFNameSrc", VT_BSTR), In(u"algID", kHashAlgTypes), Out(u"bstrHash", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetHashEncodedFile(c.args.Text(0), c.args.Long(1) | kHashCodes, out); });
        }),
        Get(u"HashAlgorithmTypeStr", 0x6B, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetHashAlgorithmTypeStr())); }),
        Put(u"HashAlgorithmTypeStr", 0x6B, VT_BSTR, [](SignerCall& c) { c.engine.SetHashAlgorithmTypeStr(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Method(u"CheckSignCert", 0x6C, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.CheckSignCert(c.args.Text(0))); }),
        Method(u"Pkcs7GetSignerHashAlgorithmStr", 0x6D, {In(u"index", VT_I4), Out(u"bstrHash", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerHashAlgorithmStr(c.args.Long(0), out); });
        }),
        Method(u"Pkcs7GetSignerAlgorithmStr", 0x6E, {In(u"index", VT_I4), Out(u"bstrHashEnc", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerAlgorithmStr(c.args.Long(0), out); });
        }),
        Method(u"GetSignPolicyValue", 0x6F, {In(u"sgValType", kSignPolicyValTypes), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // The argument is a position in sgSignPolicyValTypes: 0 is the policy's OID, 7 the
            // start of its validity, 21 its URI.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetSignPolicyValue(c.args.Long(0), out); });
        }),
        Method(u"ChooseFile", 0x70, {In(u"bstrTitle", VT_BSTR), In(u"bstrFilter", VT_BSTR), In(u"lFilterIdx", VT_I4), In(u"bstrDefExt", VT_BSTR), In(u"bstrInitDir", VT_BSTR), In(u"bOpen", VT_I4), Out(u"bstrFName", VT_BSTR)}, [](SignerCall& c) {
            return TextCall(c, [&](std::u16string& out) {
                // The filter index is read as unsigned, and a nonzero bOpen becomes true. A failed
                // call returns the last error and no name, so a script has to handle an error here
                // and not just an empty text.
                return c.engine.ChooseFile(c.args.Text(0), c.args.Text(1), c.args.ULong(2), c.args.Text(3), c.args.Text(4), c.args.Long(5) != 0, out);
            });
        }),
        Method(u"GetProviderInfo", 0x71, {In(u"sgInfo", kGetProviderInfo), In(u"bstrProviderName", VT_BSTR), In(u"lProviderType", VT_I4), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // The value type comes first and is a position in sgGetProviderInfo; provider name and
            // type follow. Even numeric facts such as sgProvType (2) are returned as text.
            return TextCall(c, [&](std::u16string& out) { return c.engine.GetProviderInfo(c.args.Long(0), InTextCodePage(c.args.Text(1)), c.args.ULong(2), out); });
        }),
        Method(u"Pkcs7GetSignerTimeStampValue", 0x72, {In(u"lIndex", VT_I4), In(u"lValType", kTimeStampValTypes), Out(u"pVal", VT_BSTR)}, [](SignerCall& c) {
            // Argument 0 picks the signer and argument 1 the value, as a position in
            // sgTimeStampValTypes: 2 is the time, 9 the policy, 14 the hash. Both are plain
            // numbers, so swapping them would go unnoticed by the compiler.
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7GetSignerTimeStampValue(c.args.Long(0), c.args.Long(1), out); });
        }),
        Method(u"ShowCertManager", 0x73, {}, [](SignerCall& c) { return Mapped(c.engine.ShowCertManager()); }),
        Method(u"Pkcs7SaveToFile", 0x74, {In(u"bstrFName", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.Pkcs7SaveToFile(c.args.Text(0))); }),
        Method(u"Pkcs7Save", 0x75, {Out(u"bstrPkcs7", VT_BSTR)}, [](SignerCall& c) {
            // Returns as text the message that Pkcs7SaveToFile writes to a file; both work on the
            // message the engine holds, not on an argument.
            return TextCall(c, [&](std::u16string& out) { return c.engine.Pkcs7Save(out); });
        }),
        Get(u"GetCert4CardURL", 0x76, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetGetCert4CardURL())); }),
        Put(u"GetCert4CardURL", 0x76, VT_BSTR, [](SignerCall& c) { c.engine.SetGetCert4CardURL(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Get(u"MessagePreviewRTF", 0x77, VT_BSTR, [](SignerCall& c) { return TextCall(c, [&](std::u16string& out) { c.engine.GetMessagePreviewRTF(out); return true; }); }),
        Put(u"MessagePreviewRTF", 0x77, VT_BSTR, [](SignerCall& c) { c.engine.SetMessagePreviewRTF(c.args.Text(0)); return S_OK; }),
        Get(u"CodePage", 0x78, VT_UI4, [](SignerCall& c) { ResultULong(c.result, c.engine.GetCodePage()); return S_OK; }),
        Put(u"CodePage", 0x78, VT_UI4, [](SignerCall& c) { c.engine.SetCodePage(c.args.ULong(0)); return S_OK; }),
        Method(u"SetSignCertPEM", 0x79, {In(u"bstrCertPem", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetSignCertPEM(InTextCodePage(c.args.Text(0)))); }),
        Method(u"SetTsaAuthenticationCertPEM", 0x7A, {In(u"bstrCertPem", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetTsaAuthenticationCertPEM(InTextCodePage(c.args.Text(0)))); }),
        Get(u"CertDaysToExpireNotice", 0x7B, VT_UI2, [](SignerCall& c) { ResultUShort(c.result, c.engine.GetCertDaysToExpireNotice()); return S_OK; }),
        Put(u"CertDaysToExpireNotice", 0x7B, VT_UI2, [](SignerCall& c) { c.engine.SetCertDaysToExpireNotice(c.args.ULong(0)); return S_OK; }),
        Get(u"CertDaysToExpireWarning", 0x7C, VT_UI2, [](SignerCall& c) { ResultUShort(c.result, c.engine.GetCertDaysToExpireWarning()); return S_OK; }),
        Put(u"CertDaysToExpireWarning", 0x7C, VT_UI2, [](SignerCall& c) { c.engine.SetCertDaysToExpireWarning(c.args.ULong(0)); return S_OK; }),
        Get(u"GetCertInfoQCURL", 0x7D, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetGetCertInfoQCURL())); }),
        Put(u"GetCertInfoQCURL", 0x7D, VT_BSTR, [](SignerCall& c) { c.engine.SetGetCertInfoQCURL(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Get(u"GetCertInfoSCURL", 0x7E, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetGetCertInfoSCURL())); }),
        Put(u"GetCertInfoSCURL", 0x7E, VT_BSTR, [](SignerCall& c) { c.engine.SetGetCertInfoSCURL(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Get(u"CertSelectionSerialNumbers", 0x7F, VT_BSTR, [](SignerCall& c) { return TextOut(c, true, FromTextCodePage(c.engine.GetCertSelSerialNumbers())); }),
        Put(u"CertSelectionSerialNumbers", 0x7F, VT_BSTR, [](SignerCall& c) { c.engine.SetCertSelSerialNumbers(InTextCodePage(c.args.Text(0))); return S_OK; }),
        Method(u"SetIdpDefaultCertSenderAuthentication", 0x80, {In(u"bstrIssuerDN", VT_BSTR)}, [](SignerCall& c) { return Mapped(c.engine.SetIdpCertAuthentication(InTextCodePage(c.args.Text(0)))); }),
        Method(u"SignIdpAuthenticationString", 0x81, {In(u"bstrMsg", VT_BSTR), In(u"bstrIssuerDN", VT_BSTR), Out(u"msg_signed", VT_BSTR)}, [](SignerCall& c) {
            // The same shape as SignAuthenticationString, with message and issuer both wide, but
            // it goes to the engine's separate Idp call.
            return TextCall(c, [&](std::u16string& out) { return c.engine.SignIdpAuthenticationString(c.args.Text(0), c.args.Text(1), out); });
        }),
        Method(u"ShowIdpDefaultCertSenderAuthentication", 0x82, {}, [](SignerCall& c) { return Mapped(c.engine.ShowIdpCertAuthentication()); }),
    };
    // By number, a property's get before its put.
    std::stable_sort(m.begin(), m.end(),
                     [](const SignerMember& a, const SignerMember& b) { return a.description.id < b.description.id; });
    // The sort is stable, so members with equal numbers stay in the order they were listed. A new
    // property must therefore list its get before its put.
    return m;
}

// Numbers the names from 0 in the order given. A name inserted in the middle would shift those
// after it and change what existing clients ask for, so new names belong at the end. Lists with
// gaps, flags or negative values are written out with their numbers instead.
std::vector<ConstantDescription> Numbered(std::initializer_list<const char16_t*> names) {
    std::vector<ConstantDescription> constants;
    int32_t value = 0;
    for (const char16_t* name : names)
        constants.push_back({name, value++});
    return constants;
}

} // namespace

// The table is built on the first call, which C++ makes safe between threads, and the reference
// stays valid until the program's static objects are destroyed. Callers may keep pointers to its
// entries, because the vector is const and never grows.
const std::vector<SignerMember>& SignerMembers() {
    static const std::vector<SignerMember> members = BuildMembers();
    return members;
}

// The order must match the Enumeration numbers above. The crypt, sign and file flag values equal
// the bits in SignerErrors.h and have to change together with them. Some values combine bits:
// sgVerifyChainCrl is 6, that is 4 plus the 2 of sgVerifyChain, so asking for the revocation lists
// includes the chain; sgCertChainCrlValid is built the same way.
const std::vector<SignerEnumeration>& SignerEnumerations() {
    static const std::vector<SignerEnumeration> enumerations = {
        {u"sgAddCert", {{u"sgAddNothing", 0}, {u"sgAddSign", 1}, {u"sgAddSignAndEnc", 2}, {u"sgAddSignAndChain", 3}, {u"sgAddSignAndEncAndChain", 4}}},
        {u"sgFileFlags", {{u"sgFileOverwrite", 1}}},
        {u"sgCryptFlags", {{u"sgCryptDefault", 0x0}, {u"sgCryptSrcDer", 0x1}, {u"sgCryptDstDer", 0x2}, {u"sgCryptDetached", 0x4},
                           {u"sgCryptSigningTime", 0x8}, {u"sgCryptNoGui", 0x10}, {u"sgCryptSigningCertificate", 0x20},
                           {u"sgCryptGuiViewFormated", 0x40}, {u"sgCryptAuthCertRenewalNotice", 0x80},
                           {u"sgCryptAuthCertRenewalWarning", 0x100}, {u"sgCryptSignCertRenewalNotice", 0x200},
                           {u"sgCryptSignCertRenewalRefuse", 0x400}}},
        {u"sgSignFlags", {{u"sgSignDefault", 0}, {u"sgSignWithPolicy", 1}, {u"sgSignWithTimeStamp", 2}, {u"sgSignWithCertValues", 4}}},
        {u"sgVerifyFlags", {{u"sgVerifyDefault", 0}, {u"sgVerify", 1}, {u"sgVerifyChain", 2}, {u"sgVerifyChainCrl", 6}, {u"sgVerifyShowResult", 8}}},
        {u"sgCertSelectionFlags", {{u"sgCertDefault", 0}, {u"sgCertValid", 1}, {u"sgCertChainValid", 2}, {u"sgCertChainCrlValid", 6}, {u"sgCertQualifiedOnly", 8}}},
        {u"sgTimeStampFlags", {{u"sgTimeStampDefault", 0}, {u"sgTimeStampAddToSignature", 1}}},
        {u"sgInternetConnFlags", {{u"sgInternetConnDefault", 0}, {u"sgInternetConnDirect", 1}, {u"sgInternetConnViaProxy", 2}}},
        {u"sgAppProfiles", {{u"sgAppProfileNone", 0}, {u"sgAppProfileZobrelIvra", 1}, {u"sgAppProfileZobrelOskel", 2}}},
        {u"sgEncAlgTypes", {{u"sgEncAlgDES", 1}, {u"sgEncAlg3DES", 2}, {u"sgEncAlgRC2", 3}, {u"sgEncAlgRC4", 4}, {u"sgEncAlgNone", -1}}},
        {u"sgHashAlgTypes", {{u"sgHashAlgMD2", 0}, {u"sgHashAlgMD4", 1}, {u"sgHashAlgMD5", 2}, {u"sgHashAlgSHA", 3}, {u"sgHashAlgSHA1", 4},
                             {u"sgHashAlgMAC", 5}, {u"sgHashAlgSHA256", 6}, {u"sgHashAlgSHA384", 7}, {u"sgHashAlgSHA512", 8}, {u"sgHashAlgNone", -1}}},
        {u"sgCertValTypes", Numbered({u"sgCertSNDec", u"sgCertSNHex", u"sgCertNotBefore", u"sgCertNotBeforeShort", u"sgCertNotBeforeLong",
                                      u"sgCertNotBeforeLocal", u"sgCertNotBeforeLocalShort", u"sgCertNotBeforeLocalLong", u"sgCertNotAfter",
                                      u"sgCertNotAfterShort", u"sgCertNotAfterLong", u"sgCertNotAfterLocal", u"sgCertNotAfterLocalShort",
                                      u"sgCertNotAfterLocalLong", u"sgCertKeyLength", u"sgCertDuoraReqNum", u"sgCertSubjectKeyID",
                                      u"sgCertIssuerKeyID", u"sgCertSubjectStrX500", u"sgCertIssuerStrX500", u"sgCertHashAlgorithmStr",
                                      u"sgCertHashAlgorithmOID"})},
        {u"sgSignPolicyValTypes", Numbered({u"sgSignPolicyOID", u"sgSignPolicyIssue", u"sgSignPolicyIssueShort", u"sgSignPolicyIssueLong",
                                            u"sgSignPolicyIssueLocal", u"sgSignPolicyIssueLocalShort", u"sgSignPolicyIssueLocalLong",
                                            u"sgSignPolicyNotBefore", u"sgSignPolicyNotBeforeShort", u"sgSignPolicyNotBeforeLong",
                                            u"sgSignPolicyNotBeforeLocal", u"sgSignPolicyNotBeforeLocalShort", u"sgSignPolicyNotBeforeLocalLong",
                                            u"sgSignPolicyNotAfter", u"sgSignPolicyNotAfterShort", u"sgSignPolicyNotAfterLong",
                                            u"sgSignPolicyNotAfterLocal", u"sgSignPolicyNotAfterLocalShort", u"sgSignPolicyNotAfterLocalLong",
                                            u"sgSignPolicyIssuerStrX500", u"sgSignPolicyFieldOfApp", u"sgSignPolicyURI",
                                            u"sgSignPolicyHashAlgorithmStr", u"sgSignPolicyHashAlgorithmOID"})},
        {u"sgGetProviderInfo", Numbered({u"sgProvVersionHex", u"sgProvVersion", u"sgProvType", u"sgProvTarnelProductVerString", u"sgProvTarnelProductName"})},
        {u"sgTimeStampValTypes", Numbered({u"sgTimeStampSNDec", u"sgTimeStampSNHex", u"sgTimeStampTime", u"sgTimeStampTimeShort",
                                           u"sgTimeStampTimeLong", u"sgTimeStampTimeLocal", u"sgTimeStampTimeLocalShort",
                                           u"sgTimeStampTimeLocalLong", u"sgTimeStampVersion", u"sgTimeStampPolicyOID", u"sgTimeStampNonce",
                                           u"sgTimeStampTsaStrX500", u"sgTimeStampHashAlgorithmStr", u"sgTimeStampHashAlgorithmOID",
                                           u"sgTimeStampHash", u"sgTimeStampSignatureHashAlgorithmStr",
                                           u"sgTimeStampSignatureHashAlgorithmOID", u"sgTimeStampSignatureHash"})},
    };
    return enumerations;
}
