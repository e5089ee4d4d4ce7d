import QtQuick 2.9

// The card manager ("cmanager") for the window tests: what the windows
// read, and the calls they make.
QtObject {
    property bool viewCertDetailSupported: true
    property bool readerSelected: true
    property var calls: []
    signal loadingFinished(int result)
    function record(call) {
        var next = calls.slice()
        next.push(call)
        calls = next
    }
    function reload() { record("reload") }
    function selectReader() { record("selectReader") }
    function runDiagnostic() { record("runDiagnostic") }
}
