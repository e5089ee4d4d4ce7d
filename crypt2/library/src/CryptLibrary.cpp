#include "library/CryptLibrary.h"

#include "library/CryptEngines.h"
#include "library/Pkcs11Manager.h"

#include <crypt2/CryptLogging.h>
#include <crypt2/CryptText.h>
#include <crypt2/QelLoggerImplCrypt.h>
#include <http/HttpClient.h>
#include <ocsp/OcspLogging.h>
#include <tsp/TspLibrary.h>

#include <common/QelLog.h>
#include <common/QelOpenSslThreads.h>
#include <common/QelX509Ext.h>

#ifndef QEL_CRYPT2_REVISION
#define QEL_CRYPT2_REVISION "unknown"
#endif

namespace QelCrypt2Lib {
namespace {

const char kLibraryVersion[] = "v2.39.3.0";

uint8_t QelLogLevelOf(const Logger& logger)
{
    if (logger.IsDebugEnabled())
        return QelLog::LevelDebug;
    if (logger.IsInfoEnabled())
        return QelLog::LevelInfo;
    if (logger.IsWarningEnabled())
        return QelLog::LevelWarning;
    if (logger.IsErrorEnabled())
        return QelLog::LevelError;
    if (logger.IsFatalEnabled())
        return QelLog::LevelFatal;
    return QelLog::LevelNone;
}

struct ExtensionRegistration {
    const wchar_t* name;
    int (*add)(void);
};

const ExtensionRegistration kExtensionRegistrations[] = {
    {L"QEL_X509Ext_CommonPkiCertHash_Add", QEL_X509Ext_CommonPkiCertHash_Add},
    {L"QEL_X509Ext_ExpiredCertsOnCRL_Add", QEL_X509Ext_ExpiredCertsOnCRL_Add},
    {L"QEL_X509Ext_QelCertInterconnection_Add", QEL_X509Ext_QelCertInterconnection_Add},
    {L"QEL_X509Ext_QelStatements_Add", QEL_X509Ext_QelStatements_Add},
    {L"QEL_X509Ext_QelMobileSignature_Add", QEL_X509Ext_QelMobileSignature_Add},
    {L"QEL_X509Ext_QelDuoraId_Add", QEL_X509Ext_QelDuoraId_Add},
    {L"QEL_X509Ext_QcStatements_BadPDS_Add", QEL_X509Ext_QcStatements_BadPDS_Add},
    {L"QEL_X509Ext_SubjectAltName_Add", QEL_X509Ext_SubjectAltName_Add},
};

bool Refuse(const wchar_t* step)
{
    const Logger& logger = LibraryLogger();
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"InitializeLibrary: %ls failed", step);
    return false;
}

} // namespace

bool GetVersionInfo(std::wstring& text)
{
    text = L"Version:" + ConvertToWide(kLibraryVersion, "char") + L",Revision:" +
           ConvertToWide(QEL_CRYPT2_REVISION, "char") + L",Build date:" + ConvertToWide(__DATE__, "char") +
           L",Build time:" + ConvertToWide(__TIME__, "char");
    return !text.empty();
}

bool StartLogging(const LogCallbacks* table, bool alsoClientLibraries)
{
    InitializeLogging(table);
    const Logger& root = LibraryLogger();
    std::wstring version;
    if (GetVersionInfo(version) && root.IsDebugEnabled())
        root.Debug(version.c_str());
    if (!QelLog::GetLogger()) {
        QelLog::SetLogger(new QelLoggerImplCrypt(L"QelCrypt2QelLog"));
        QelLog::SetLogLevel(QelLogLevelOf(root));
    }
    if (!alsoClientLibraries)
        return true;
    const bool ocsp = QelOcsp2Lib::InitializeLogging(table);
    const bool tsp = QelTsp2Lib::InitializeLogging(table);
    const bool http = QelHttpClientLib::InitializeLogging(table);
    return ocsp && tsp && http;
}

bool InitializeLibrary(unsigned flags)
{
    QEL_OpenSSL_Crypto_Startup();
    if (!LoadDynamicEngineSupport()) {
        QEL_OpenSSL_Crypto_Cleanup();
        return Refuse(L"ENGINE_load_dynamic");
    }
    if (!SetupEngines()) {
        ReleaseEngines();
        QEL_OpenSSL_Crypto_Cleanup();
        return Refuse(L"SetupEngines");
    }
    for (const ExtensionRegistration& registration : kExtensionRegistrations) {
        if (registration.add() != 0) {
            ReleaseEngines();
            QEL_OpenSSL_Crypto_Cleanup();
            return Refuse(registration.name);
        }
    }
    if (!QelTsp2Lib::Initialize(flags)) {
        ReleaseEngines();
        return Refuse(L"QEL_OpenSSL_Thread_Startup");
    }
    return true;
}

bool FinalizeLibrary()
{
    ReleaseEngines();
    CleanupEngines();
    QEL_OpenSSL_Crypto_Cleanup();
    return QelTsp2Lib::Finalize();
}

bool InitializePkcs11(const wchar_t* modulePath, const wchar_t* enginePath)
{
    return Pkcs11Manager::GetInstance().Initialize(modulePath, enginePath);
}

bool FinalizePkcs11()
{
    return Pkcs11Manager::GetInstance().Finalize();
}

} // namespace QelCrypt2Lib
