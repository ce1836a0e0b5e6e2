import QtQuick 2.15
import OrvoClientMaterial 1.0

// A typed duration ("1,5 h", "2 Stunden 30 Minuten", "1:30", "90 Min") for a time span: Enter or
// leaving the field moves the span, and the field then shows the duration in words. Text that
// reads as no duration changes nothing and gets "Dauer nicht erkannt" below the field.
OrvoTextField {
    id: field

    // The span whose duration this field shows and sets.
    property PrettyTimespan timespan
    // Keep the begin and move the end (true), or the other way round.
    property bool anchorFront: true

    text: timespan ? timespan.durationText : ""
    onEditingFinished: {
        if (!timespan || text === timespan.durationText)
            return
        message = timespan.setDurationText(text, anchorFront) ? "" : qsTr("Dauer nicht erkannt")
    }

    // Typing breaks the binding above; the span's text comes back after every change of it.
    Connections {
        target: field.timespan
        function onDurationTextChanged() {
            field.text = field.timespan.durationText
        }
    }
}
