#pragma once
// A PIN field's text read and emptied in the toolkit's own buffer (GTK's
// entry, which wipes the text it drops): the text control's GetValue() and
// ChangeValue() go through copies that the toolkit gives back unwiped.

#include <string>

class wxWindow;

namespace QelCardDialogs::Implementation {

// The field's text (UTF-8); empty for a window that is no text field.
std::string SecretFieldText(wxWindow* field);
// Empties the field.
void ClearSecretField(wxWindow* field);

} // namespace QelCardDialogs::Implementation
