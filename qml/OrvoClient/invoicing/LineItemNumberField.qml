import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A quantity or rate of a line, right-aligned, in German ("1.234,50"). What was typed goes to
// the line when the field is left or Enter pressed; the line answers with the value it keeps, so
// text it cannot read is replaced by the value before.
TextField {
    id: field

    // The line's text of the value.
    property string shown
    property string label

    signal typed(string text)

    Accessible.name: label
    placeholderText: label
    horizontalAlignment: TextInput.AlignRight
    selectByMouse: true
    text: shown
    Layout.preferredWidth: 90
    onEditingFinished: {
        if (text !== shown)
            field.typed(text)
        text = Qt.binding(function () { return field.shown })
    }
}
