import QtQuick 2.15
import QtQuick.Controls 2.15

// A menu as wide as its widest entry: the style's menu keeps its own width and cuts longer
// entries short.
Menu {
    id: menu

    width: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.max(implicitWidth, widest + leftPadding + rightPadding)
    }
}
