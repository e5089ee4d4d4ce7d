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
