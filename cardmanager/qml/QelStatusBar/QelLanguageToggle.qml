import QtQuick 2.9
import "../QelCommon/QelStatusHover.js" as StatusHover

// Two flags showing the two languages that are not the current one.
Row {
    id: toggle
    spacing: 6
    property string leftLanguage: ""
    property string rightLanguage: ""

    readonly property var names: ({ "cs": "czech", "sk": "slovak", "en": "english" })
    readonly property var hoverKeys: ({ "cs": "switch_to_czech", "sk": "switch_to_slovak", "en": "switch_to_english" })

    function hoverText(code) {
        // The keys are listed for the catalogue: qsTr("switch_to_czech"),
        // qsTr("switch_to_slovak"), qsTr("switch_to_english").
        if (code === "cs") return qsTr("switch_to_czech") + qelTr.emptyString
        if (code === "sk") return qsTr("switch_to_slovak") + qelTr.emptyString
        return qsTr("switch_to_english") + qelTr.emptyString
    }
    function choose(isLeft) {
        var current = qelTr.getLanguage()
        var chosen = isLeft ? leftLanguage : rightLanguage
        qelTr.setLanguage(chosen)
        if (isLeft)
            leftLanguage = current
        else
            rightLanguage = current
    }

    Component.onCompleted: {
        var current = qelTr.getLanguage()
        leftLanguage = current === "cs" ? "en" : "cs"
        var all = ["cs", "sk", "en"]
        for (var i = 0; i < all.length; ++i) {
            if (all[i] !== current && all[i] !== leftLanguage) {
                rightLanguage = all[i]
                break
            }
        }
    }

    Repeater {
        model: 2
        Image {
            id: flag
            objectName: index === 0 ? "leftFlag" : "rightFlag"
            property string language: index === 0 ? toggle.leftLanguage : toggle.rightLanguage
            width: 24
            height: 24
            source: "qrc:/images/flags/" + (toggle.names[language] || "english")
                    + (flagMouse.pressed ? "-down" : (flagMouse.containsMouse ? "-over" : "")) + ".png"
            MouseArea {
                id: flagMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    toggle.choose(index === 0)
                    // The flag under the mouse now stands for another language.
                    StatusHover.update(typeof aplikace !== "undefined" ? aplikace : null, containsMouse,
                                       toggle.hoverText(flag.language))
                }
                onContainsMouseChanged: StatusHover.update(typeof aplikace !== "undefined" ? aplikace : null,
                                                           containsMouse, toggle.hoverText(flag.language))
            }
        }
    }
}
