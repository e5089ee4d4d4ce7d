// Test support: a PC/SC interface that hands every call to another one (the
// process's real one, say), for a test that watches or changes a few calls
// by overriding them.
#pragma once

#include "platform/IWinSCard.h"

namespace TestSupport {

// Passes arguments, output pointers and return codes through unchanged and keeps no state besides
// the reference to the inner interface. Contexts and card handles are therefore the inner
// interface's own and work on either object. A derived class overrides the calls it cares about
// and reaches the real one through the base version, since inner_ is private.
class ForwardingSCard : public Tarnel::Core::IWinSCard {
public:
    // Holds a reference without owning it: the inner interface must outlive this object.
    explicit ForwardingSCard(Tarnel::Core::IWinSCard& inner) : inner_(inner) {}

    qelwin::LONG SCardEstablishContext(qelwin::DWORD s, const void* a, const void* b, qelwin::SCARDCONTEXT* c) override
    {
        return inner_.SCardEstablishContext(s, a, b, c);
    }
    qelwin::LONG SCardReleaseContext(qelwin::SCARDCONTEXT c) override { return inner_.SCardReleaseContext(c); }
    qelwin::LONG SCardListReaders(qelwin::SCARDCONTEXT c, const char* g, char* r, qelwin::DWORD* l) override
    {
        return inner_.SCardListReaders(c, g, r, l);
    }
    qelwin::LONG SCardGetAttrib(qelwin::SCARDHANDLE h, qelwin::DWORD id, qelwin::BYTE* a, qelwin::DWORD* l) override
    {
        return inner_.SCardGetAttrib(h, id, a, l);
    }
    // Memory that the inner interface allocated for a caller has to go back to that same
    // interface, so an override that hands out its own buffers must also handle their release
    // here.
    qelwin::LONG SCardFreeMemory(qelwin::SCARDCONTEXT c, const void* m) override
    {
        return inner_.SCardFreeMemory(c, m);
    }
    qelwin::LONG SCardBeginTransaction(qelwin::SCARDHANDLE h) override { return inner_.SCardBeginTransaction(h); }
    qelwin::LONG SCardEndTransaction(qelwin::SCARDHANDLE h, qelwin::DWORD d) override
    {
        return inner_.SCardEndTransaction(h, d);
    }
    // The wait, if there is one, happens inside the inner call on the caller's thread; no lock is
    // held here meanwhile, so another thread can still get through to SCardCancel.
    qelwin::LONG SCardGetStatusChange(qelwin::SCARDCONTEXT c, qelwin::DWORD t, qelwin::SCARD_READERSTATEA* s,
                                      qelwin::DWORD n) override
    {
        return inner_.SCardGetStatusChange(c, t, s, n);
    }
    // Must reach the interface on which the wait was started, or a thread blocked in
    // SCardGetStatusChange would not be woken.
    qelwin::LONG SCardCancel(qelwin::SCARDCONTEXT c) override { return inner_.SCardCancel(c); }
    qelwin::LONG SCardConnect(qelwin::SCARDCONTEXT c, const char* r, qelwin::DWORD s, qelwin::DWORD p,
                              qelwin::SCARDHANDLE* h, qelwin::DWORD* a) override
    {
        return inner_.SCardConnect(c, r, s, p, h, a);
    }
    qelwin::LONG SCardReconnect(qelwin::SCARDHANDLE h, qelwin::DWORD s, qelwin::DWORD p, qelwin::DWORD i,
                                qelwin::DWORD* a) override
    {
        return inner_.SCardReconnect(h, s, p, i, a);
    }
    qelwin::LONG SCardDisconnect(qelwin::SCARDHANDLE h, qelwin::DWORD d) override
    {
        return inner_.SCardDisconnect(h, d);
    }
    // The response buffer and its length are filled by the inner call, so an override that
    // inspects or alters the answer has to forward first, while one that changes the command does
    // so before forwarding.
    qelwin::LONG SCardTransmit(qelwin::SCARDHANDLE h, const qelwin::SCARD_IO_REQUEST* s, const qelwin::BYTE* b,
                               qelwin::DWORD l, qelwin::SCARD_IO_REQUEST* r, qelwin::BYTE* rb,
                               qelwin::DWORD* rl) override
    {
        return inner_.SCardTransmit(h, s, b, l, r, rb, rl);
    }
    qelwin::LONG SCardStatus(qelwin::SCARDHANDLE h, char* n, qelwin::DWORD* nl, qelwin::DWORD* s, qelwin::DWORD* p,
                             qelwin::BYTE* a, qelwin::DWORD* al) override
    {
        return inner_.SCardStatus(h, n, nl, s, p, a, al);
    }
    qelwin::LONG SCardControl(qelwin::SCARDHANDLE h, qelwin::DWORD c, const void* i, qelwin::DWORD is, void* o,
                              qelwin::DWORD os, qelwin::DWORD* r) override
    {
        return inner_.SCardControl(h, c, i, is, o, os, r);
    }

private:
    Tarnel::Core::IWinSCard& inner_;
};

} // namespace TestSupport
