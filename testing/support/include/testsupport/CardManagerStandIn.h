// A stand-in for the card manager "TarnelMgr" that the drivers start from
// their dialogs: a script in a folder of the test's that writes each
// argument it was started with on a line of its own to "TarnelMgr.args"
// beside it, and the registry entries through which the drivers find the
// card manager's install folder (any installed package stands for the card
// manager's).
#pragma once

#include <string>

namespace TestSupport {

class CardManagerStandIn {
public:
    // Writes the script into `folder` (made when missing).
    explicit CardManagerStandIn(std::string folder);

    const std::string& Folder() const { return folder_; }

    // Records `location` as the card manager's install folder, as its
    // installer does; false when the registry refused.
    static bool Register(const std::string& location);
    // Removes the record again.
    static void Unregister();

    // The arguments the stand-in was started with, one a line; "<none>"
    // when it did not run within a few seconds.
    std::string ArgumentsSeen() const;

private:
    std::string folder_;
};

} // namespace TestSupport
