#include "pki2/QelPKI2_GUI.h"

#include "GUI/AppScope.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <carddialogs/CardDialogs.h>
#include <carddialogs/MessageBox.h>
#include <platform/TextConv.h>

#include <stdexcept>

namespace QelPKI2Lib {

namespace {

bool Switch(uint32_t flag)
{
    return (GlobalOpts::GetInstance().m_guiFlags & flag) != 0;
}

const TranslationDictionary& Texts()
{
    return GlobalOpts::GetInstance().m_dictionary;
}

// A dialog of the card dialogs' GUI thread: a thread that does not run
// (no display) is the library's error of a toolkit it cannot start.
template <class Dialog>
auto OnGuiThread(Dialog&& dialog) -> decltype(dialog())
{
    try {
        return dialog();
    } catch (const std::runtime_error& e) {
        Log::Error() << e.what();
        QelPKI2Exception::Throw(223, L"Can not initialize wxWidgets library!");
    }
}

// The box without a parent, at the system's position; the flag of the
// button that closed it.
int Ask(const std::wstring& caption, const std::wstring& message, int style)
{
    return OnGuiThread([&] {
        return QelCardDialogs::MessageBox(qelwin::WideToUtf8Lossy(message), qelwin::WideToUtf8Lossy(caption), style);
    });
}

// Yes and No, No the default, with the question icon; true on Yes.
bool AskYesNo(const char* captionKey, const char* messageKey, const std::wstring& argument)
{
    const std::wstring caption = Texts().TranslateW(captionKey);
    const std::wstring message = Texts().TranslateFormatW(messageKey, argument);
    using namespace QelCardDialogs;
    return Ask(caption, message, Yes | No | NoDefault | IconQuestion) == Yes;
}

std::string PinName(int pinType)
{
    return pinType == 1 ? "PIN" : "PUK";
}

} // namespace

QelPKI2_GUI::QelPKI2_GUI() = default;

QelPKI2_GUI& QelPKI2_GUI::GetInstance()
{
    // Lives until the process ends: the library never deletes it.
    static QelPKI2_GUI* const instance = new QelPKI2_GUI();
    return *instance;
}

QelPKI2_GUI& QelPKI2_GUI::Initialize()
{
    QelPKI2_GUI& gui = GetInstance();
    if (!gui.m_initialized)
        gui.OnInit();
    return gui;
}

QelPKI2_GUI::~QelPKI2_GUI()
{
    try {
        DeletePinPadDialog();
        if (m_startedToolkit)
            StopDialogs();
    } catch (...) {
    }
}

bool QelPKI2_GUI::OnInit()
{
    // The thread may already serve this library (another user of its card
    // dialogs started it): the toolkit is then in use and is not started
    // once more.
    m_startedToolkit = StartDialogs();
    m_initialized = m_startedToolkit || QelCardDialogs::IsInitialized();
    if (!m_initialized)
        QelPKI2Exception::ThrowAndLog(223, L"Can not initialize wxWidgets library!");
    return m_initialized;
}

std::unique_ptr<CardIdentifier> QelPKI2_GUI::CreateChooseCardDialog(std::vector<std::unique_ptr<CardIdentifier>>& cards)
{
    QELPKI2_GUI_SCOPE("CreateChooseCardDialog");
    if (Switch(GlobalOpts::NoChooseCardDialog))
        return cards.empty() ? nullptr : std::move(cards.front());
    int selected = -1;
    const int result = OnGuiThread([&] { return ShowChooseCard(cards, selected); });
    if (result != 1 || selected < 0 || static_cast<size_t>(selected) >= cards.size())
        return nullptr;
    return std::move(cards[static_cast<size_t>(selected)]);
}

bool QelPKI2_GUI::CreateSignConfirmMsgBox()
{
    QELPKI2_GUI_SCOPE("CreateSignConfirmMsgBox");
    if (!Switch(GlobalOpts::ConfirmSignature))
        return true;
    const std::wstring caption = Texts().TranslateW("SignConfirmMsgBoxCaption");
    const std::wstring message = Texts().TranslateW("SignConfirmMsgBoxMsg");
    return Ask(caption, message, QelCardDialogs::Ok) == QelCardDialogs::Ok;
}

bool QelPKI2_GUI::DeleteContainerMsgBox(const std::wstring& fullContainerName)
{
    QELPKI2_GUI_SCOPE("DeleteContainerMsgBox");
    if (Switch(GlobalOpts::NoDeleteContainerQuestion))
        return true;
    qelstd::QelBasicString<wchar_t> reader;
    qelstd::QelBasicString<wchar_t> container;
    Utils::SplitFullContainerName(fullContainerName, reader, container);
    return AskYesNo("DeleteContainerCaption", "DeleteContainerMessage", container);
}

bool QelPKI2_GUI::ExportPrivateKeyMsgBox(const std::wstring& keyName)
{
    QELPKI2_GUI_SCOPE("ExportPrivateKeyMsgBox");
    if (Switch(GlobalOpts::NoExportKeyQuestion))
        return true;
    return AskYesNo("PrivKeyExportCaption", "PrivKeyExportMsg", keyName);
}

std::wstring QelPKI2_GUI::ShowPinDialog(int mode, int pinType)
{
    return OnGuiThread([&] { return QelPKI2Lib::ShowPinDialog(mode, PinName(pinType)); });
}

void QelPKI2_GUI::ShowPinPadDialog(int mode, int pinType)
{
    DeletePinPadDialog();
    auto notice = std::make_unique<PinPadNotice>();
    OnGuiThread([&] { notice->Show(PinName(pinType), mode == 2); });
    m_pinPadDialog = std::move(notice);
}

void QelPKI2_GUI::HidePinPadDialog(int /*mode*/, int /*pinType*/)
{
    if (!m_pinPadDialog)
        return;
    m_pinPadDialog->Hide();
    DeletePinPadDialog();
}

void QelPKI2_GUI::DeletePinPadDialog()
{
    QELPKI2_GUI_SCOPE("DeletePinPadDialog");
    if (!m_pinPadDialog)
        return;
    Log::Debug() << "Deleting PinPad dialog!";
    m_pinPadDialog.reset();
}

} // namespace QelPKI2Lib
