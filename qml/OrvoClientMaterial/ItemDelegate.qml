import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// A row of a list: highlighted while it is its list's current row. Its accessible name is its
// text unless the row names itself.
Controls.ItemDelegate {
    highlighted: ListView.isCurrentItem
    Accessible.name: text
}
