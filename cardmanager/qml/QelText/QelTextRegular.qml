import QtQuick 2.9

Text {
    FontLoader {
        id: openSans
        source: "qrc:/fonts/OpenSans-Regular.ttf"
    }
    font.family: openSans.status === FontLoader.Ready ? openSans.name : Qt.application.font.family
    font.pixelSize: 12
}
