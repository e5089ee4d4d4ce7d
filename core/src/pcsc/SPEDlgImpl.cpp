#include "core/SPEDlgImpl.h"

#include <mutex>

namespace Tarnel {
namespace Core {
namespace {

// One lock over the nesting counter and the implementation pointers, held
// while an implementation's Show or Hide runs, so that concurrent PIN-pad
// operations see one prompt and a Hide never overtakes its Show.
std::mutex g_mutex;
SPEDlgImpl* g_builtIn = nullptr;
SPEDlgImpl* g_installed = nullptr;
SPEDlgImpl* g_shownBy = nullptr;
int g_nesting = 0;

SPEDlgImpl* Current() { return g_installed ? g_installed : g_builtIn; }

} // namespace

void SetSPEDlgImpl(SPEDlgImpl* impl)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_installed = impl;
}

void UninstallSPEDlgImpl(SPEDlgImpl* impl)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (impl && g_installed == impl)
        g_installed = nullptr;
}

void SetSPEDlgDefault(SPEDlgImpl* builtIn)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_builtIn = builtIn;
}

void SPEDlgShow(int promptType, int imageId, HWND parent)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_nesting++ != 0)
        return;
    g_shownBy = Current();
    if (g_shownBy)
        g_shownBy->Show(promptType, imageId, parent);
}

void SPEDlgHide()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_nesting == 0)
        return; // unpaired: nothing is shown
    if (--g_nesting != 0)
        return;
    if (g_shownBy)
        g_shownBy->Hide();
    g_shownBy = nullptr;
}

} // namespace Core
} // namespace Tarnel
