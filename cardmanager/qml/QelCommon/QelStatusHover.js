// Shows a hover text in the main window's status bar while the mouse is
// over a control; the default text comes back afterwards. Windows without
// the main window in their scope pass nothing.
function update(mainWindow, hovered, text) {
    if (!mainWindow || text === "")
        return;
    mainWindow.hoverStatusBarText = hovered ? text : "";
}
