// Finds an item below `item` by its object name (visual children too).
function item(root, name) {
    if (!root)
        return null
    if (root.objectName === name)
        return root
    for (var i = 0; i < root.children.length; ++i) {
        var found = item(root.children[i], name)
        if (found)
            return found
    }
    return null
}

// Hides every window among `windows` (a window destroyed while it is still
// shown leaves its drawing behind); one gone already is passed over.
function closeAll(windows) {
    for (var i = 0; i < windows.length; ++i)
        if (windows[i] && typeof windows[i].close === "function")
            windows[i].close()
}
