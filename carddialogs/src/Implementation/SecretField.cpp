/*
 * Both functions first look up the GtkEntry behind the window; without one, reading gives an empty
 * string and clearing does nothing.
 */
#include "SecretField.h"

#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace QelCardDialogs::Implementation {

namespace {

GtkEntry* EntryOf(wxWindow* field)
{
    if (dynamic_cast<wxTextCtrl*>(field) == nullptr)
        return nullptr;
    // A multi-line text control is not backed by a GtkEntry, so the widget's type is checked
    // before the cast.
    auto* widget = static_cast<GtkWidget*>(field->GetHandle());
    return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

} // namespace

std::string SecretFieldText(wxWindow* field)
{
    GtkEntry* entry = EntryOf(field);
    if (entry == nullptr)
        return std::string();
    const char* text = gtk_entry_get_text(entry);
    return std::string(text != nullptr ? text : "");
}

void ClearSecretField(wxWindow* field)
{
    if (GtkEntry* entry = EntryOf(field))
        gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
}

} // namespace QelCardDialogs::Implementation
