#include "maintenance/Dialog.h"
#include "maintenance/TextTable.h"

#include "DialogView.h"

#include <cstdlib>

namespace QelMaintenance {
namespace {

constexpr int kTitleText = 0;
constexpr int kHeadingText = 1;
constexpr int kErrorDetailText = 9;

} // namespace

Dialog::Dialog(std::atomic<bool>* shown) : m_shown(shown)
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0')
        m_view = MakeWindowView();
    if (!m_view)
        m_view = MakeRecorderView();
}

Dialog::~Dialog() = default;

int Dialog::DoModal()
{
    return m_view->Run(m_shown);
}

void Dialog::SetLanguage(int language)
{
    m_language = language;
    m_view->SetTitle(ProgressTexts().GetText(kTitleText, language));
    m_view->SetText(kHeading, ProgressTexts().GetText(kHeadingText, language));
}

void Dialog::SetErrorDetail(const std::wstring& text)
{
    m_view->SetText(kErrorDetail, ProgressTexts().GetText(kErrorDetailText, m_language) + text);
}

void Dialog::SetStatus(const std::wstring& text)
{
    m_view->SetText(kStatus, text);
}

void Dialog::EnableOk()
{
    m_view->EnableOk();
}

void Dialog::End(int result)
{
    m_view->End(result);
}

} // namespace QelMaintenance
