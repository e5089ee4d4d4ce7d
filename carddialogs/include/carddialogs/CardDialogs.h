#pragma once
// Start and stop of the card-dialog library: its GUI thread.

namespace QelCardDialogs {

// Starts the GUI thread; true when the toolkit initialised on it (false also
// when it already runs, and when no display can be opened).
bool Initialize();
bool IsInitialized();
// Ends the GUI thread after the calls already queued.
void Shutdown();

} // namespace QelCardDialogs
