// The steps the detail views share: a confirmation before a destructive
// action, and the file dialogs of imports and exports.

// Asks with the question window; `action` runs after the window closed,
// only when the user accepted. Returns the window.
function confirm(parentItem, title, text, imageType, action) {
    var component = Qt.createComponent("qrc:/qml/QelCommon/QelDialogWindow.qml")
    if (component.status !== Component.Ready) {
        console.warn(component.errorString())
        return null
    }
    var dialog = component.createObject(parentItem, { windowTitle: title, dialogText: text, imageType: imageType })
    dialog.visibleChanged.connect(function() {
        if (dialog.visible)
            return
        var accepted = dialog.returnValue
        dialog.destroy()
        if (accepted)
            action()
    })
    dialog.show()
    return dialog
}

// Opens the file dialog with name filters ("Text (*.a *.b)"); `action`
// gets the chosen file URL, unchanged, and the chosen filter.
function chooseFile(parentItem, title, filters, forSaving, action) {
    var component = Qt.createComponent("qrc:/qml/QelCommon/QelDialogChooseFile.qml")
    if (component.status !== Component.Ready) {
        console.warn(component.errorString())
        return null
    }
    var dialog = component.createObject(parentItem, { title: title, nameFilters: filters, selectExisting: !forSaving })
    dialog.accepted.connect(function() {
        action(dialog.fileUrl, dialog.selectedNameFilter)
        dialog.destroy()
    })
    dialog.rejected.connect(function() { dialog.destroy() })
    dialog.open()
    return dialog
}

// A name filter: the translated text and the patterns.
function filter(text, patterns) {
    return text + " (" + patterns + ")"
}

// The certificate format of an export: PEM for the first filter, else DER.
function exportFormat(filters, selected) {
    return selected === filters[0] ? ".pem" : ".der"
}
