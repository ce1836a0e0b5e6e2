import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// After a new issue date of an invoice: shall the due date move along, keeping the time the
// customer has to pay? Asked only while the invoice has a due date.
OrvoDialog {
    id: question

    property var invoice: null
    property var movedDueDate: null

    // Call before the record takes the new issue date: the span is the record's, so both of its
    // dates must be set.
    function ask(newIssueDate) {
        const record = question.invoice ? question.invoice.invoiceItem : null
        if (!record || question.invoice.invoiceOfferStyle || isNaN(record.dueDate.getTime())
                || isNaN(record.issueDate.getTime())
                || isNaN(newIssueDate.getTime()))
            return
        question.movedDueDate = question.invoice.offsetDueDate(newIssueDate)
        questionText.text = qsTr("Soll das Zahlungsziel auch gleich von <b>%1</b> auf <b>%2</b> verschoben werden?")
                        .arg(orvoLocaleSemantics.localDate(record.dueDate))
                        .arg(orvoLocaleSemantics.localDate(question.movedDueDate))
        open()
    }

    objectName: "invoice.dueQuestion"
    title: qsTr("Zahlungsziel")
    width: 420
    onAccepted: question.invoice.invoiceItem.dueDate = question.movedDueDate

    Label {
        id: questionText
        objectName: "invoice.dueQuestion.text"
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
        width: question.availableWidth
    }

    footer: DialogButtons {
        Button {
            objectName: "invoice.dueQuestion.reject"
            text: qsTr("Nicht verschieben")
            Accessible.name: text
            flat: true
            onClicked: question.reject()
        }
        Button {
            objectName: "invoice.dueQuestion.accept"
            text: qsTr("Verschieben")
            Accessible.name: text
            highlighted: true
            onClicked: question.accept()
        }
    }
}
