import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// Markdown that users wrote (descriptions, notes, messages), shown read-only and selectable:
// links in the accent colour, HTML written into the text as its characters, pictures by their
// names (never loaded). A click opens web and mail links only; any other link gets a notice.
TextEdit {
    id: view

    // The Markdown text to show.
    property string markdown
    // The German name of what it shows ("Beschreibung"); also the accessible name.
    property string label

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: Material.foreground
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Accessible.description: getText(0, length)

    onMarkdownChanged: converter.setContent(markdown)
    // A bound text has come through onMarkdownChanged already; a text set once has not.
    Component.onCompleted: if (length === 0 && markdown !== "") converter.setContent(markdown)
    onLinkActivated: {
        if (!nativeUtils.openLink(link))
            refusal.show(qsTr("Link kann nicht geöffnet werden"))
    }

    MarkdownConverter {
        id: converter
        linkColor: view.Material.accent
        onContentChanged: toHtmlTextDocument(view.textDocument)
    }

    Toast {
        id: refusal
        objectName: view.objectName + ".linkRefused"
    }
}
