// The COM class Signer: one engine per object, the interface ISigner
// reached through IDispatch (late bound only) and IOleObject, and the
// argument and error rules every ISigner member follows.
#pragma once

#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "signer/TSigner.h"

extern const qelcom::CLSID CLSID_Signer;
extern const qelcom::IID IID_ISigner;
extern const qelcom::GUID LIBID_QELSIGNERLib;

class ISigner : public qelcom::IDispatch {
protected:
    ~ISigner() = default;
};

class CSigner final : public ISigner, public qelcom::IOleObject, public qelcom::ComObjectRoot {
public:
    explicit CSigner(qelcom::IUnknown* outer);
    ~CSigner() override;

    static qelcom::HRESULT Create(qelcom::IUnknown* outer, qelcom::REFIID iid, void** object);

    qelcom::HRESULT QueryInterface(qelcom::REFIID iid, void** object) override {
        return ExternalQueryInterface(iid, object);
    }
    qelcom::ULONG AddRef() override { return ExternalAddRef(); }
    qelcom::ULONG Release() override { return ExternalRelease(); }

    // IDispatch: one type information, ISigner's.
    qelcom::HRESULT GetTypeInfoCount(unsigned* count) override;
    qelcom::HRESULT GetTypeInfo(unsigned index, uint32_t locale, qelcom::ITypeInfo** info) override;
    // ISigner's members by name and number, their arguments read and
    // checked before the engine is called.
    qelcom::HRESULT GetIDsOfNames(qelcom::REFIID iid, const char16_t* const* names, unsigned count, uint32_t locale,
                                  qelcom::DISPID* ids) override;
    qelcom::HRESULT Invoke(qelcom::DISPID id, qelcom::REFIID iid, uint32_t locale, uint16_t flags,
                           qelcom::DISPPARAMS* params, qelcom::VARIANT* result, qelcom::EXCEPINFO* exception,
                           unsigned* argumentError) override;

    // IOleObject
    qelcom::HRESULT SetClientSite(qelcom::IOleClientSite* site) override;
    qelcom::HRESULT GetClientSite(qelcom::IOleClientSite** site) override;
    qelcom::HRESULT SetHostNames(const char16_t*, const char16_t*) override { return qelcom::E_NOTIMPL; }
    qelcom::HRESULT Close(uint32_t) override { return qelcom::E_NOTIMPL; }
    qelcom::HRESULT DoVerb(int32_t) override { return qelcom::E_NOTIMPL; }
    qelcom::HRESULT GetUserClassID(qelcom::CLSID*) override { return qelcom::E_NOTIMPL; }
    qelcom::HRESULT GetMiscStatus(uint32_t, uint32_t*) override { return qelcom::E_NOTIMPL; }

    TSigner& Engine() { return engine_; }

    // The HRESULT of a failed engine call from the thread's last error.
    static qelcom::HRESULT ErrorResult();
    // S_OK, or ErrorResult() when the engine call failed.
    static qelcom::HRESULT Result(bool succeeded) { return succeeded ? qelcom::S_OK : ErrorResult(); }
    // An input BSTR as engine text: up to its first zero character.
    static std::u16string StringIn(qelcom::BSTR text);
    // The whole BSTR by its byte length, zero characters included.
    static std::string BytesIn(qelcom::BSTR text);
    // An engine text as a new BSTR of the same bytes; empty gives null.
    // False when out of memory.
    static bool StringOut(const std::u16string& text, qelcom::BSTR* out);

    // The frame of a member with a text result: E_POINTER before any engine
    // call when `out` is null; `out` written only on success.
    template <class EngineCall>
    static qelcom::HRESULT TextMember(qelcom::BSTR* out, EngineCall call) {
        if (out == nullptr)
            return qelcom::E_POINTER;
        std::u16string result;
        if (!call(result))
            return ErrorResult();
        return StringOut(result, out) ? qelcom::S_OK : qelcom::E_OUTOFMEMORY;
    }
    // The same for a number result.
    template <class T, class EngineCall>
    static qelcom::HRESULT ValueMember(T* out, EngineCall call) {
        if (out == nullptr)
            return qelcom::E_POINTER;
        T result{};
        if (!call(result))
            return ErrorResult();
        *out = result;
        return qelcom::S_OK;
    }

protected:
    qelcom::IUnknown* FindInterface(qelcom::REFIID iid) override;

private:
    TSigner engine_;
    qelcom::IOleClientSite* clientSite_ = nullptr;
};
