#pragma once

#include "protocol/eventdata.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// What a client's list request of tasks or projects asks for; read only, not kept. The client
// modules add what only their list reads.
struct ListFilterParameters
{
    QString filterString;
    QString sortRole;
    // The client module's list mode.
    int mode = 0;
    bool sortAscending = true;
    QStringList statusFilter;
    // Responsible users, by guid.
    QStringList userGuids;
    int offsetPosition = 0;
    // The server answers no objects for 0.
    int offsetCount = 0;
    // Sent only when not empty.
    QStringList tagNames;
    QStringList properties;
    // Sent only when true.
    bool findOnlyTop = false;
    bool requireWriteable = false;

    // The parameters every list request sends, in order: "filterUserGuids", "filterStatus",
    // "filterString", "offsetPosition", "offsetCount", "sortRole", "sortAsc", "filterMode"
    // (modeName), "properties", "requireWriteable".
    QList<EventData> commonParams(const QString& modeName) const;
    // "filterTagNames" when there are tag names, else nothing: the server reads absent tags as
    // no tag condition.
    QList<EventData> tagParams() const;

    // The "filterMode" text of mode: its entry in names, empty for a mode outside them.
    static QString modeName(int mode, const QStringList& names);
};

} // namespace AppServer
