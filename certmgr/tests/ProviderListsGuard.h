// The process-wide extension provider lists as a test found them, put back
// when the test ends: a test that runs the start-up registration leaves no
// providers behind for the tests after it in the same program.
#pragma once

#include <tuple>
#include <vector>

#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/ContainerUtils.h"
#include "certmgr/extensions/ExtensionProviders.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/ReaderInfo.h"
#include "certmgr/extensions/starcos/TarnelModule.h"

template <class... Interfaces>
class ProviderListsGuardOf {
public:
    ProviderListsGuardOf() : saved_(QelCertMgrc::Extensions::ExtensionProviders<Interfaces>()...) {}
    ~ProviderListsGuardOf()
    {
        std::apply([](auto&... lists) { (Restore(lists), ...); }, saved_);
    }
    ProviderListsGuardOf(const ProviderListsGuardOf&) = delete;
    ProviderListsGuardOf& operator=(const ProviderListsGuardOf&) = delete;

private:
    template <class I>
    static void Restore(std::vector<QelCertMgrc::Extensions::ExtensionProvider<I>>& saved)
    {
        QelCertMgrc::Extensions::ExtensionProviders<I>() = saved;
    }

    std::tuple<std::vector<QelCertMgrc::Extensions::ExtensionProvider<Interfaces>>...> saved_;
};

// Every interface the start-up registration (InitMgrcExt) fills.
using ProviderListsGuard =
    ProviderListsGuardOf<QelCertMgrc::Extensions::Starcos::TarnelModule, QelCertMgrc::Extensions::PINUtils,
                         QelCertMgrc::Extensions::ReaderInfo, QelCertMgrc::Extensions::ContainerUtils,
                         QelCertMgrc::Extensions::CertReqStorage>;
