import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The accounts the login page offers: the one used last, then the stored list (cloud accounts),
// then "Neues Konto" with the new account's kind of connection ("Lokal", "Netzwerk" while the
// program allows it, "Cloud"). The choice goes up to the page, which holds it.
ColumnLayout {
    id: choice

    // The stored account chosen; empty while a new account is typed.
    property var chosenAccount: ({})
    property bool newAccount: true
    // Local (2), Network (1) or Cloud (0) for a new account.
    property int mode: ConnectionMode.Local
    property bool networkAvailable: false

    // Accounts to choose from: the one used last, then the stored list (cloud accounts).
    readonly property var storedAccounts: {
        var list = []
        var current = orvoSettings.currentAccount
        if (current.user)
            list.push(current)
        var stored = orvoSettings.accounts
        for (var i = 0; i < stored.length; ++i) {
            if (!(current.user && stored[i].user === current.user && stored[i].guid === current.guid))
                list.push(stored[i])
        }
        return list
    }

    // A stored account, or ({}) for a new one.
    signal accountChosen(var account)
    signal modeChosen(int chosen)

    function modeName(account) {
        if (account.demo === true)
            return qsTr("Demo")
        return account.mode === "network" ? qsTr("Netzwerk") : account.mode === "cloud" ? qsTr("Cloud") : qsTr("Lokal")
    }
    function accountLabel(account) {
        var name = account.user || ((account.firstname || "") + " " + (account.lastname || "")).trim()
        if (account.mode === "cloud" && account.demo !== true)
            return name + " @ " + account.account
        return account.mode === "network" ? name + " @ " + account.url : name
    }

    spacing: 12

    // Stored accounts, then the choice of a new one.
    Repeater {
        model: choice.storedAccounts
        delegate: RadioButton {
            required property var modelData
            required property int index
            objectName: "login.account" + index
            text: choice.accountLabel(modelData) + " (" + choice.modeName(modelData) + ")"
            Accessible.name: text
            checked: !choice.newAccount && choice.chosenAccount.guid === modelData.guid
                     && choice.chosenAccount.user === modelData.user
            onClicked: choice.accountChosen(modelData)
        }
    }
    RadioButton {
        objectName: "login.newAccount"
        text: qsTr("Neues Konto")
        Accessible.name: text
        visible: choice.storedAccounts.length > 0
        checked: choice.newAccount
        onClicked: choice.accountChosen({})
    }

    RowLayout {
        visible: choice.newAccount
        Label { text: qsTr("Verbindungsart") }
        RadioButton {
            objectName: "login.modeLocal"
            text: qsTr("Lokal")
            Accessible.name: text
            checked: choice.mode === ConnectionMode.Local
            onClicked: choice.modeChosen(ConnectionMode.Local)
        }
        RadioButton {
            objectName: "login.modeNetwork"
            text: qsTr("Netzwerk")
            Accessible.name: text
            visible: choice.networkAvailable
            checked: choice.mode === ConnectionMode.Network
            onClicked: choice.modeChosen(ConnectionMode.Network)
        }
        RadioButton {
            objectName: "login.modeCloud"
            text: qsTr("Cloud")
            Accessible.name: text
            checked: choice.mode === ConnectionMode.Cloud
            onClicked: choice.modeChosen(ConnectionMode.Cloud)
        }
    }
}
