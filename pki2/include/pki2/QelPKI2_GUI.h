// The library's dialog application: the one object of the process through
// which the library asks its user (card choice, PIN, confirmations, the
// system certificate dialogs). The windows run on the card dialogs' GUI
// thread, which the process shares with every other module that shows card
// dialogs; the toolkit is never started twice. The GUI switches and the
// texts come from GlobalOpts.
#pragma once

#include "pki2/CardIdentifier.h"
#include "pki2/CertSysDialogs.h"
#include "pki2/Export.h"
#include "pki2/ICertificate.h"

#include <common/QelContainers.h>

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class PinPadNotice;

class QELPKI2_EXPORT QelPKI2_GUI {
public:
    using Bytes = qelstd::QelArray<unsigned char>;

    // The one object of the process; it is never deleted.
    static QelPKI2_GUI& GetInstance();
    // GetInstance, and OnInit when the toolkit is not in use yet.
    static QelPKI2_GUI& Initialize();

    virtual ~QelPKI2_GUI();
    QelPKI2_GUI(const QelPKI2_GUI&) = delete;
    QelPKI2_GUI& operator=(const QelPKI2_GUI&) = delete;

    // Starts or joins the GUI thread; 223 "Can not initialize wxWidgets
    // library!" (logged) when the toolkit cannot run.
    virtual bool OnInit();
    bool IsInitialized() const { return m_initialized; }

    // Null for Cancel or no choice; otherwise the chosen card, moved out of
    // the vector.
    std::unique_ptr<CardIdentifier> CreateChooseCardDialog(std::vector<std::unique_ptr<CardIdentifier>>& cards);
    bool CreateSignConfirmMsgBox();
    bool DeleteContainerMsgBox(const std::wstring& fullContainerName);
    bool ExportPrivateKeyMsgBox(const std::wstring& keyName);
    // Empty when cancelled. Mode 1 login, 2 change; PIN type 1 the user PIN.
    std::wstring ShowPinDialog(int mode, int pinType);
    void ShowPinPadDialog(int mode, int pinType);
    void HidePinPadDialog(int mode, int pinType);
    void DeletePinPadDialog();

    // The index of the chosen certificate in the list, -1 when none.
    int SelectCertSysDialog(const qelstd::QelVector<Bytes>& certificates);
    int SelectCertSysDialog(qelstd::QelVector<std::unique_ptr<ICertificate>>& certificates);
    // The chosen certificate of the store (freed by the caller), or null.
    qelwin::PCCERT_CONTEXT SelectCertSysDialog(CertSysDialogs::Window parent, qelwin::HCERTSTORE store);
    bool ShowCertSysDialog(const Bytes& der);
    bool ShowCertSysDialog(qelwin::PCCERT_CONTEXT context);

    // Puts other certificate dialogs in place (a test's scripted ones) and
    // hands back those in use.
    std::unique_ptr<CertSysDialogs> ReplaceCertSysDialogs(std::unique_ptr<CertSysDialogs> dialogs);

private:
    QelPKI2_GUI();
    // The dialogs in use: the toolkit's unless others were put in place.
    CertSysDialogs& CertDialogs();

    std::unique_ptr<PinPadNotice> m_pinPadDialog;
    bool m_initialized = false;
    // This object started its use of the GUI thread and ends it.
    bool m_startedToolkit = false;
    std::unique_ptr<CertSysDialogs> m_certDialogs;
};

} // namespace QelPKI2Lib
