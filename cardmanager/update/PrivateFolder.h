// The update's folders hold what the program later hands to the maintenance
// program: each must be the program's own and owner-only.
#pragma once

#include <QString>

// Makes the folder (mode 0700) when it is missing, its parents as usual;
// an existing one must be a folder, not a link, owned by the effective user,
// and is made owner-only. False (logged) otherwise.
bool makePrivateFolder(const QString& path);
