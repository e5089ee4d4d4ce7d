import QtQuick 2.9
import QelColors 1.0
import "../QelText"
import "../QelCommon"
import "QelSections.js" as Sections

// The six sections of the card, one button each; the chosen one decides
// the tree and the detail view. Choosing a section selects its default
// object and shows the section's status text.
Column {
    id: toggle
    property string section: "card"
    // The status text of the chosen section, "" until one was chosen.
    property string statusKey: ""
    readonly property string statusText: statusKey === "" ? "" : sectionStatusText(statusKey)
    readonly property var cardModel: typeof cmodel !== "undefined" ? cmodel : null
    readonly property bool cardPresent: !!cardModel && cardModel.cardPresent
    readonly property bool secureStorage: cardPresent && !!cardModel.cardInfo && cardModel.cardInfo.hasSecureFileStorage

    readonly property var buttons: [
        { section: "personalCert", icon: "QC.svg", status: "personal_certs_selected_statusbar_text" },
        { section: "partnerCert", icon: "SC.svg", status: "partner_certs_selected_statusbar_text" },
        { section: "authCert", icon: "authcert.svg", status: "cert_autorities_certs_selected_statusbar_text" },
        { section: "pkcsFiles", icon: "storage.svg", status: "pkcs_files_selected_statusbar_text" },
        { section: "secureFiles", icon: "storageSafe.svg", status: "secure_files_selected_statusbar_text" },
        { section: "card", icon: "card.svg", status: "card_info_selected_statusbar_text" }
    ]

    function label(name) {
        switch (name) {
        case "personalCert": return qsTr("personal_certs") + qelTr.emptyString
        case "partnerCert": return qsTr("partner_certs") + qelTr.emptyString
        case "authCert": return qsTr("cert_autorities_certs") + qelTr.emptyString
        case "pkcsFiles": return qsTr("pkcs_files") + qelTr.emptyString
        case "secureFiles": return qsTr("secure_files") + qelTr.emptyString
        }
        return qsTr("card_info") + qelTr.emptyString
    }
    function sectionStatusText(key) {
        switch (key) {
        case "personal_certs_selected_statusbar_text":
            return qsTr("personal_certs_selected_statusbar_text") + qelTr.emptyString
        case "partner_certs_selected_statusbar_text":
            return qsTr("partner_certs_selected_statusbar_text") + qelTr.emptyString
        case "cert_autorities_certs_selected_statusbar_text":
            return qsTr("cert_autorities_certs_selected_statusbar_text") + qelTr.emptyString
        case "pkcs_files_selected_statusbar_text":
            return qsTr("pkcs_files_selected_statusbar_text") + qelTr.emptyString
        case "secure_files_selected_statusbar_text":
            return qsTr("secure_files_selected_statusbar_text") + qelTr.emptyString
        }
        return qsTr("card_info_selected_statusbar_text") + qelTr.emptyString
    }
    function isEnabled(name) {
        // Read for the binding: the enabling follows the card.
        var present = cardPresent, secure = secureStorage
        return Sections.isEnabled(name, cardModel)
    }
    function selectDefault() {
        if (cardModel)
            cardModel.pkiObject = Sections.defaultObject(section, cardModel)
    }

    onSectionChanged: {
        selectDefault()
        for (var i = 0; i < buttons.length; ++i)
            if (buttons[i].section === section)
                statusKey = buttons[i].status
    }
    onCardPresentChanged: {
        var next = cardPresent ? "personalCert" : "card"
        if (section === next)
            selectDefault()
        else
            section = next
    }

    Repeater {
        model: toggle.buttons
        Column {
            width: toggle.width
            Rectangle {
                id: row
                objectName: "section_" + modelData.section
                readonly property bool enabledSection: toggle.isEnabled(modelData.section)
                readonly property bool chosen: toggle.section === modelData.section
                width: toggle.width
                height: (250 - 2 * 5) / 6
                color: mouseArea.containsMouse && enabledSection ? QelColors.leftColumnMenuButtonHover
                                                                 : QelColors.leftColumnMenuButton
                opacity: enabledSection ? 1 : 0.5
                Rectangle {
                    id: tile
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 2
                    color: row.chosen ? QelColors.leftColumnMenuButtonHover : "white"
                    Image {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        sourceSize: Qt.size(30, 30)
                        source: "qrc:/images/" + modelData.icon
                    }
                }
                QelTextRegular {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: toggle.label(modelData.section)
                    font.pixelSize: 20
                    color: QelColors.leftColumnMenuButtonText
                }
                MouseArea {
                    id: mouseArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: row.enabledSection
                    onClicked: toggle.section = modelData.section
                }
            }
            QelSeparator {
                width: toggle.width
                visible: index < toggle.buttons.length - 1
            }
        }
    }
}
