import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15

// A German message about bad input, shown right at the field it concerns.
Label {
    visible: text.length > 0
    color: TextColors.error(Material.theme)
    font.pixelSize: 12
    wrapMode: Text.WordWrap
}
