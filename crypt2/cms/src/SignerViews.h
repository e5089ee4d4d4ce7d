// The signer views a CAdES message keeps over the CMS views of its signers,
// and access to them by index.
#pragma once

#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"

#include <memory>
#include <vector>

namespace QelCrypt2Lib {

// One view per CMS signer, in CMS order, each with the certificate found
// for it; 101 for a missing signer.
template <typename View, typename Owner>
std::unique_ptr<std::vector<View>> MakeSignerViews(Owner* owner, const std::vector<SignedCms::SignerInfo>* views)
{
    if (!views)
        ThrowCryptException(101, L"");
    std::unique_ptr<std::vector<View>> signers(new std::vector<View>());
    signers->reserve(views->size());
    for (const SignedCms::SignerInfo& base : *views) {
        if (!base.GetCmsSigner())
            ThrowCryptException(101, L"");
        const X509Certificate& cert = base.GetSignerCertificate();
        signers->emplace_back(owner, base.GetCmsSigner(), cert.IsEmpty() ? nullptr : cert.GetX509());
    }
    return signers;
}

// Null past the end or without a list.
template <typename View> View* SignerAt(const std::unique_ptr<std::vector<View>>& list, size_t index)
{
    return list && index < list->size() ? &(*list)[index] : nullptr;
}

// The first entry of the same message over the same CMS signer takes the
// state of `signer` (unless it is that very entry); null when none matches.
template <typename View> View* AssignSignerView(const std::unique_ptr<std::vector<View>>& list, const View& signer)
{
    if (!list)
        return nullptr;
    for (View& target : *list) {
        if (target.GetOwner() == signer.GetOwner() && target.GetCmsSigner() == signer.GetCmsSigner()) {
            if (&target != &signer)
                target = signer;
            return &target;
        }
    }
    return nullptr;
}

} // namespace QelCrypt2Lib
