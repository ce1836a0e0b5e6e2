import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15

// A dialog's footer with its buttons in one order on every desktop, as Material has it: at the
// right end in the order declared, cancelling first and the affirmative action last (highlighted);
// a button that removes something goes into `leading`, at the far left. The buttons call the
// dialog themselves (accept(), close(), a submit of its own): a platform's button box orders them
// by their roles, the affirmative action first on some desktops and last on others.
Item {
    id: box

    default property alias buttons: trailing.data
    property alias leading: leadingRow.data
    // A dialog whose buttons line up with its fields sets its own padding here.
    property real leftMargin: 8
    property real rightMargin: 8

    implicitWidth: row.implicitWidth + leftMargin + rightMargin
    // As high as the style's button box, also while no button shows: a footer that shrinks when
    // its buttons hide or are made anew changes the open dialog's height within its own layout
    // pass, which the popup reports as a binding loop on its implicitHeight.
    implicitHeight: Math.max(Material.dialogButtonBoxHeight, row.implicitHeight + 16)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        anchors.leftMargin: box.leftMargin
        anchors.rightMargin: box.rightMargin
        spacing: 8

        RowLayout {
            id: leadingRow
            spacing: 8
        }
        Item {
            Layout.fillWidth: true
        }
        RowLayout {
            id: trailing
            spacing: 8
        }
    }
}
