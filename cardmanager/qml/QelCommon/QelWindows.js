// Opens a window document as a child of `parent` and shows it; the window
// is freed once it has closed. Returns the window, or null after writing
// the document's error to the console.
function open(url, parent, properties) {
    var component = Qt.createComponent(url)
    if (component.status !== Component.Ready) {
        console.warn(component.errorString())
        return null
    }
    var window = component.createObject(parent, properties || {})
    if (!window) {
        console.warn(component.errorString())
        return null
    }
    window.closing.connect(function() { window.destroy() })
    window.show()
    return window
}
