/*
 * Loads the settings, sets up the core's log from them and then registers the extension providers.
 * A provider is a function that answers a request for an extension type with the Starcos class
 * created on the given module, reader or card. The settings stay in one file-wide object, from
 * which GetMgrcExtCoreLogLevel answers later; before the load it gives 0.
 */
#include "certmgr/ext/InitMgrcExt.h"

#include "certmgr/Card.h"
#include "certmgr/TextConversions.h"
#include "certmgr/ext/TarnelModuleCore.h"
#include "certmgr/extensions/ExtensionProviders.h"
#include "certmgr/extensions/starcos/CertReqStorageAdapter.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/IngenicoReader.h"
#include "certmgr/extensions/starcos/PINUtils.h"
#include "certmgr/extensions/starcos/ReaderInfo.h"
#include "core/ConfigBase.h"
#include "core/ConfigGlobal.h"
#include "core/CoreLog.h"
#include "core/CoreStartup.h"

namespace QelCertMgrc {
namespace {

// The [Pkcs11] section as the card manager reads it.
class ConfigPkcs11 : public Tarnel::Core::ConfigBase {
public:
    void Load(Tarnel::Core::ModuleHandle module) override
    {
        ConfigBase::Load(module);
        // The fallbacks 0 and "none" repeat the members' initial values, so an absent entry reads
        // the same as a section not yet loaded.
        logLevelCore_ = ReadInt("Pkcs11", "LogLevelCore", 0);
        operatorReaderPIN_ = ReadString("Pkcs11", "OperatorReaderPIN", "none");
    }
    int GetLogLevelCore() const { return logLevelCore_; }
    const std::string& GetOperatorReaderPIN() const { return operatorReaderPIN_; }

private:
    int logLevelCore_ = 0;
    std::string operatorReaderPIN_ = "none";
};

ConfigPkcs11 g_configPkcs11;

} // namespace

int GetMgrcExtCoreLogLevel() { return g_configPkcs11.GetLogLevelCore(); }

void InitMgrcExt()
{
    Tarnel::Core::LoadConfig(nullptr);
    // Has to precede the log level and the PIN setting below, which would otherwise still be 0 and
    // "none".
    g_configPkcs11.Load(nullptr);

    Tarnel::Core::CoreLogTarget& log = Tarnel::Core::GetCoreLogTarget();
    log.SetName("MgrcExt-core");
    log.SetFile(Tarnel::Core::GetConfigGlobal().GetLogFile());
    log.SetLevel(g_configPkcs11.GetLogLevelCore());
    Card::SetOperatorReaderPIN(MultiByte2WideChar(g_configPkcs11.GetOperatorReaderPIN(), "UTF-8"));

    using Extensions::Starcos::TarnelModule;
    using Extensions::Starcos::TarnelModuleCore;
    // Code that asks for the base type TarnelModule gets a TarnelModuleCore, and with it the
    // prompt handling that also reaches the linked-in core.
    Extensions::RegisterExtensionProvider<TarnelModule>(
        [](PKCS11Module* module) -> TarnelModule* { return module->GetOrCreateExtension<TarnelModuleCore>(); });

    // Readers: an Ingenico iHC's own PIN handling before the plain one.
    namespace Starcos = Extensions::Starcos;
    // The return type is spelled out because the two returns have different pointer types, from
    // which a lambda cannot deduce one.
    Extensions::RegisterExtensionProvider<Extensions::PINUtils>([](Reader* reader) -> Extensions::PINUtils* {
        // A null result means the reader does not take this extension, and the plain class is
        // tried next. With the order reversed, an Ingenico reader that the plain class also
        // accepts would never get its own handling.
        if (Starcos::IngenicoReader* ingenico = reader->GetOrCreateExtension<Starcos::IngenicoReader>())
            return ingenico;
        return reader->GetOrCreateExtension<Starcos::PINUtils>();
    });
    Extensions::RegisterExtensionProvider<Extensions::ReaderInfo>(
        [](Reader* reader) -> Extensions::ReaderInfo* { return reader->GetOrCreateExtension<Starcos::ReaderInfo>(); });

    // Cards: the key containers and the certificate requests of the maker's
    // card.
    Extensions::RegisterExtensionProvider<Extensions::ContainerUtils>(
        [](Card* card) -> Extensions::ContainerUtils* { return card->GetOrCreateExtension<Starcos::ContainerUtils>(); });
    // The caller sees only the CertReqStorage interface; the adapter is created on the card at the
    // first request and found there afterwards.
    Extensions::RegisterExtensionProvider<Extensions::CertReqStorage>([](Card* card) -> Extensions::CertReqStorage* {
        return card->GetOrCreateExtension<Starcos::CertReqStorageAdapter>();
    });
}

} // namespace QelCertMgrc
