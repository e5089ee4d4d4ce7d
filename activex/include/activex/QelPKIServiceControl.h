// What a host sees of the ActiveX bridge: the identities of its type
// library, control class, interfaces and module, the control's dual
// interface and its dispatch numbers.
#pragma once

#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"

namespace qelax {

inline const qelcom::GUID LIBID_AxExtensionLib = {
    0xF1C75344, 0x9250, 0x44A8, {0xAD, 0xEA, 0xDB, 0x31, 0xFF, 0x22, 0x1E, 0xEA}};
inline const qelcom::CLSID CLSID_QelPKIServiceControl = {
    0x0F7C9894, 0xB9D8, 0x4C3A, {0x86, 0xE6, 0x42, 0x5F, 0x49, 0xA4, 0xEC, 0x02}};
inline const qelcom::IID IID_IQelPKIServiceControl = {
    0xA7F277FB, 0xD4B6, 0x496B, {0xA1, 0x66, 0x29, 0x55, 0x37, 0x20, 0xD6, 0x91}};
inline const qelcom::IID DIID__IQelPKIServiceControlEvents = {
    0x82803B4C, 0x7A58, 0x4AE3, {0xA3, 0x26, 0x37, 0x84, 0xC4, 0xCA, 0x75, 0x0D}};
inline const qelcom::GUID APPID_QelPKIServiceActiveX = {
    0xFD7E6865, 0x03FE, 0x49FF, {0xB0, 0x43, 0xB7, 0x89, 0x9B, 0x9E, 0x15, 0x19}};

constexpr qelcom::DISPID DISPID_MessageReady = 1;
constexpr qelcom::DISPID DISPID_SendMessage = 2;
constexpr qelcom::DISPID DISPID_GetMessage = 3;
constexpr qelcom::DISPID DISPID_MessageAvailable = 4;

// OLEMISC of the control: recompose on resize, can't link inside, inside-out,
// activate when visible, invisible at run time, set client site first.
constexpr uint32_t kQelPKIServiceControlMiscStatus = 132497;

class IQelPKIServiceControl : public qelcom::IDispatch {
public:
    virtual qelcom::HRESULT SendMessage(qelcom::BSTR msgIn) = 0;
    virtual qelcom::HRESULT GetMessage(qelcom::BSTR* msgOut) = 0;
    virtual qelcom::HRESULT MessageAvailable(uint32_t* n) = 0;

protected:
    ~IQelPKIServiceControl() = default;
};

} // namespace qelax
