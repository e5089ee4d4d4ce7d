import QtQuick 2.9

// The program's text. Plain by default: what it shows comes from cards,
// files, servers and users as often as from the program, and markup in such
// text is shown as it is, never rendered (nor its images fetched). A text of
// the program's own that carries markup says so with its own textFormat.
Text {
    FontLoader {
        id: openSans
        source: "qrc:/fonts/OpenSans-Regular.ttf"
    }
    textFormat: Text.PlainText
    font.family: openSans.status === FontLoader.Ready ? openSans.name : Qt.application.font.family
    font.pixelSize: 12
}
