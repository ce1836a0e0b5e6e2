import QtQuick 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The account's users by login name, to turn the "@name" mentions of a text into the users a
// message goes to: a message with named recipients reaches only those, so the mentioned ones
// are added to them. Mentions of no user (a typo, a group) are left out.
Item {
    id: mentioned

    // Login name -> user guid, of every user listed.
    property var guidsByName: ({})

    // The guids of the users the text mentions, each once, in the order of the text.
    function guidsIn(text) {
        const guids = []
        const tokens = tokenizer.tokens(text)
        for (let i = 0; i < tokens.length; ++i) {
            if (tokens[i].kind !== MentionTokenizer.Mention)
                continue
            const guid = guidsByName[tokens[i].name]
            if (guid && guids.indexOf(guid) < 0)
                guids.push(guid)
        }
        return guids
    }

    MentionTokenizer { id: tokenizer }

    UserListBackend {
        id: users
        session: orvoSession
        Component.onCompleted: loadUserList()
    }

    Instantiator {
        id: usersInstantiator
        model: users.model
        delegate: QtObject {
            readonly property UserListDataItem user: model.object
            readonly property string name: user ? user.userName : ""
            readonly property string guid: user ? user.userGuid : ""
            onNameChanged: mentioned.rebuild()
        }
        onObjectAdded: mentioned.rebuild()
        onObjectRemoved: mentioned.rebuild()
    }

    function rebuild() {
        Qt.callLater(function () {
            const map = {}
            for (let row = 0; row < users.model.count; ++row) {
                const entry = usersInstantiator.objectAt(row)
                if (entry && entry.name !== "")
                    map[entry.name] = entry.guid
            }
            guidsByName = map
        })
    }
}
