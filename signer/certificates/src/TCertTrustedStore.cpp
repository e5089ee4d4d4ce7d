#include "signer/certificates/TCertTrustedStore.h"

TCertTrustedStore& TCertTrustedStore::GetInstance() {
    // Never destroyed: engines of other threads may still read it at exit.
    static TCertTrustedStore* const store = new TCertTrustedStore();
    return *store;
}
