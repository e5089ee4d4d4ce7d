import QtQuick 2.9

// The 60 x 60 picture of a message or question window; "none" collapses it.
Image {
    property string imageType: "info"
    width: imageType === "none" ? 0 : 60
    height: imageType === "none" ? 0 : 60
    visible: imageType !== "none"
    fillMode: Image.PreserveAspectFit
    source: {
        switch (imageType) {
        case "info": return "qrc:/images/iko_INFO.png"
        case "warning": return "qrc:/images/iko_WARNING.png"
        case "close": return "qrc:/images/iko_CLOSE.png"
        case "none": return ""
        default: return "qrc:/images/iko_HELP.png"
        }
    }
}
