import QtQuick 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One date of an invoice record ("issueDate", "dueDate", ...), typed or picked as every date of
// the program is. What the user sets goes into the editor's private record; edited() comes
// first, while the record still holds the date before.
DateTimeField {
    id: field

    property var invoice: null
    // The record's date property.
    property string key
    readonly property var record: invoice ? invoice.invoiceItem : null

    signal edited(var before, var after)

    function sameTime(a, b) {
        const left = a ? a.getTime() : NaN
        const right = b ? b.getTime() : NaN
        return (isNaN(left) && isNaN(right)) || left === right
    }
    function showRecord() {
        const stored = field.record ? field.record[field.key] : undefined
        if (field.sameTime(stored, shown.valid ? shown.dateTime : undefined))
            return
        if (stored && !isNaN(stored.getTime()))
            shown.dateTime = stored
        else
            shown.clear()
    }

    event: shown
    onRecordChanged: showRecord()
    Component.onCompleted: showRecord()

    DateTimeEvent {
        id: shown
        onDateTimeChanged: {
            if (!field.record)
                return
            const before = field.record[field.key]
            const after = shown.valid ? shown.dateTime : new Date(NaN)
            if (field.sameTime(before, after))
                return
            field.edited(before, after)
            field.record[field.key] = after
        }
    }
    Connections {
        target: field.record
        function onChanged() { field.showRecord() }
    }
}
