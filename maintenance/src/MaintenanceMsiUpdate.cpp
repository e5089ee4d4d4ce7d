// The update by an installer package: the wait for the host program and
// the package checked for the authorised signer and a trusted chain before
// the run is queued, then the package's copy checked again, and the
// installer program run on that copy.
#include "maintenance/CallerFile.h"
#include "maintenance/File.h"
#include "maintenance/IMException.h"
#include "maintenance/MachineSettings.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MsiSignature.h"
#include "maintenance/WorkFolder.h"

#include <platform/Msi.h>
#include <platform/TextConv.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace QelMaintenance {
namespace {

enum : uint32_t { kMsiTextFailed = 2, kMsiTextFinished = 5, kMsiTextStarting = 13 };

// The package (`signature` false) or its signature as the caller names
// them, bounded; false when there is no signature.
bool OpenPackageFile(CallerFile& file, const std::wstring& package, bool signature, uid_t caller, const Logger& log)
{
    const std::wstring path = signature ? package + L".p7s" : package;
    const int error = file.Open(qelwin::WideToUtf8Lossy(path), caller,
                                signature ? qelwin::kMsiSignatureLimit : WorkFolder::kStagedTotalLimit);
    if (signature && error == ENOENT)
        return false;
    if (error != 0) {
        log.Error(L"DoMsiUpdate: Package file not read. (filename: %ls, errno: %d)", path.c_str(), error);
        ThrowIMException(131);
    }
    return true;
}

} // namespace

void Maintenance::CheckMsiPackage()
{
    try {
        m_log.Debug(L"DoMsiUpdate");
        WaitForHostProcessToClose();
        const CallerFile::TimeLimit limit(std::chrono::steady_clock::now() + CallerFile::kReadTime);
        CallerFile package, signature;
        OpenPackageFile(package, m_msiPath, false, CallerUid(), m_log);
        const bool signatureFound = OpenPackageFile(signature, m_msiPath, true, CallerUid(), m_log);
        // A package that is not the authorised signer's takes no turn; the
        // copy that is run is checked again.
        m_log.Debug(L"DoMsiUpdate Calling MsiValidator");
        if (!VerifyMsiAuthenticodeSignature(m_msiPath, package.Descriptor(),
                                            signatureFound ? signature.Descriptor() : -1)) {
            m_log.Error(L"DoMsiUpdate: Failed to verify Authenticode signature of '%ls'", m_msiPath.c_str());
            ThrowIMException(144);
        }
    } catch (const IMException& e) {
        SendGuiText(kMsiTextFailed);
        m_log.Error(L"DoHostUpdate: Exception occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
        throw;
    }
}

void Maintenance::DoMsiUpdate()
{
    try {
        // Only a copy in root's own folder is checked and run: the package
        // the caller named may change under us.
        MakeStagingFolder();
        // Bounded and read as the caller: the caller names the files.
        const CallerFile::Deadline deadline =
            std::min(std::chrono::steady_clock::now() + CallerFile::kReadTime, WorkFolder::RunDeadline());
        std::optional<CallerFile::TimeLimit> readLimit(std::in_place, deadline);
        File named;
        named.SetFromPath(m_msiPath);
        const std::wstring packagePath = m_stagedFolder.GetFullPath() + named.GetName();
        for (const bool isSignature : {false, true}) {
            CallerFile file;
            if (!OpenPackageFile(file, m_msiPath, isSignature, CallerUid(), m_log))
                continue;
            const int error =
                file.CopyTo(qelwin::WideToUtf8Lossy(isSignature ? packagePath + L".p7s" : packagePath), deadline);
            if (error != 0) {
                m_log.Error(L"DoMsiUpdate: Package file not staged. (filename: %ls, errno: %d)", m_msiPath.c_str(),
                            error);
                ThrowIMException(131);
            }
        }
        readLimit.reset();

        m_log.Debug(L"DoMsiUpdate Calling MsiValidator");
        if (!VerifyMsiAuthenticodeSignature(packagePath)) {
            m_log.Error(L"DoMsiUpdate: Failed to verify Authenticode signature of '%ls'", m_msiPath.c_str());
            SendGuiText(kMsiTextFailed);
            ThrowIMException(144);
        }

        const std::wstring installer = qelwin::Utf8ToWideLossy(MachineSetting("InstallerProgram"));
        if (installer.empty()) {
            m_log.Error(L"DoMsiUpdate: Installer program not set.");
            SendGuiText(kMsiTextFailed);
            ThrowIMException(111);
        }
        std::vector<std::wstring> words = {L"/passive", L"/" + m_msiMethod, packagePath};
        for (const std::wstring& word : SplitParameters(m_msiParameters))
            words.push_back(word);
        const std::wstring arguments = L"/passive /" + m_msiMethod + L" \"" + packagePath + L"\" " + m_msiParameters;
        m_log.Info(L"DoMsiUpdate Starting MSI installer. (msiexec: '%ls', msi: '%ls', method: '%ls', extra arguments: "
                   L"'%ls')",
                   installer.c_str(), packagePath.c_str(), m_msiMethod.c_str(), m_msiParameters.c_str());
        m_log.Debug(L"DoMsiUpdate Starting MSI installer. (all arguments: '%ls') timeout=%d", arguments.c_str(),
                    static_cast<int>(m_msiTimeout));
        SendGuiText(kMsiTextStarting);

        WinProcess process;
        process.Start(installer, words, std::wstring(), false);
        const uint32_t limit = m_msiTimeout < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(m_msiTimeout);
        if (!process.WaitToClose(limit)) {
            m_log.Error(L"DoMsiUpdate: MSI Update ended with timeout. (wrong parameters?) filename: '%ls', arguments "
                        L"'%ls'",
                        installer.c_str(), arguments.c_str());
            // It works on the copy, which goes with this run.
            process.Terminate();
            SendGuiText(kMsiTextFailed);
            ThrowIMException(144);
        }
        const uint32_t exitCode = process.GetExitCode();
        if (exitCode != 0) {
            m_log.Error(L"DoMsiUpdate: Exit code of MSI execution is not 0 (filename: '%ls', exitCode: '%d', "
                        L"arguments '%ls')",
                        installer.c_str(), static_cast<int>(exitCode), arguments.c_str());
            SendGuiText(kMsiTextFailed);
            ThrowIMException(144);
        }
        RemoveStagedPackage();
        SendGuiText(kMsiTextFinished);
        m_log.Info(L"Upgrade successfully finished");
        m_log.Debug(L"DoMsiUpdate finished.");
    } catch (const IMException& e) {
        RemoveStagedPackage();
        m_log.Error(L"DoHostUpdate: Exception occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
        throw;
    }
}

} // namespace QelMaintenance
