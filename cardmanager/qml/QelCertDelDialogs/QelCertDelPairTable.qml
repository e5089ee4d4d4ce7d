import QtQuick 2.9
import "../QelMain"
import "QelCertDelPairs.js" as Pairs

// The table of one key and certificate pair.
QelListView {
    property var pair: null
    property var labels: []
    property string notAvailable: ""
    labelWidth: 170
    rows: pair ? Pairs.rows(pair, labels, notAvailable) : []
}
