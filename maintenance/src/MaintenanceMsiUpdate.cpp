// The update by an installer package: the wait for the host program, the
// package's copy checked for the authorised signer and a trusted chain, and
// the installer program run on that copy.
#include "maintenance/File.h"
#include "maintenance/IMException.h"
#include "maintenance/MachineSettings.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MsiSignature.h"
#include "maintenance/WorkFolder.h"

#include <platform/TextConv.h>

namespace QelMaintenance {
namespace {

enum : uint32_t { kMsiTextFailed = 2, kMsiTextFinished = 5, kMsiTextStarting = 13 };

} // namespace

void Maintenance::DoMsiUpdate()
{
    // The copy stays only for an installer still running on it.
    bool installerRuns = false;
    try {
        m_log.Debug(L"DoMsiUpdate");
        WaitForHostProcessToClose();
        // Only a copy in root's own folder is checked and run: the package
        // the caller named may change under us.
        MakeStagingFolder();
        File package;
        package.SetFromPath(m_msiPath);
        File signature;
        signature.SetFromPath(m_msiPath + L".p7s");
        // Bounded: the caller names the file root copies.
        const File copy = package.CopyTo(m_stagedFolder.GetFullPath(), std::wstring(), WorkFolder::kStagedTotalLimit);
        if (signature.Exists())
            signature.CopyTo(m_stagedFolder.GetFullPath(), std::wstring(), WorkFolder::kStagedFileLimit);
        const std::wstring packagePath = copy.GetFullPath();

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
            installerRuns = true;
            m_log.Error(L"DoMsiUpdate: MSI Update ended with timeout. (wrong parameters?) filename: '%ls', arguments "
                        L"'%ls'",
                        installer.c_str(), arguments.c_str());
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
        if (!installerRuns)
            RemoveStagedPackage();
        m_log.Error(L"DoHostUpdate: Exception occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
        throw;
    }
}

} // namespace QelMaintenance
