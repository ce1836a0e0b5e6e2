#pragma once

// Labels for the entities and users of a test account ("P", "writer", ...), so that tests
// write requests and expectations in labels and compare answers by label. Also the rows every
// such account needs written directly: "child" links, names, statuses and private flags.
// Header-only.

#include "db/database.h"
#include "support/sqlrows.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class AccountLabels
{
public:
    void insert(const QString& label, const QString& guid) { m_guids.insert(label, guid); }
    bool contains(const QString& label) const { return m_guids.contains(label); }

    // The guid of a label; a text that is no label comes back as it is.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    QStringList guids(const QStringList& labels) const
    {
        QStringList result;
        for (const QString& label : labels)
            result << guid(label);
        return result;
    }
    // The label of a guid; a guid without label comes back as it is.
    QString labelOf(const QString& guid) const { return m_guids.key(guid, guid); }
    QStringList labels(const QStringList& guids) const
    {
        QStringList result;
        for (const QString& guid : guids)
            result << labelOf(guid);
        return result;
    }

    // Labels anywhere inside value (lists and maps included) become their guids.
    QVariant resolved(const QVariant& value) const
    {
        if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
            QVariantList list;
            for (const QVariant& item : value.toList())
                list << resolved(item);
            return list;
        }
        if (value.userType() == QMetaType::QVariantMap)
            return resolved(value.toMap());
        if (value.userType() == QMetaType::QString && m_guids.contains(value.toString()))
            return guid(value.toString());
        return value;
    }
    QVariantMap resolved(const QVariantMap& params) const
    {
        QVariantMap result;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            result.insert(it.key(), resolved(it.value()));
        return result;
    }

    // A "child" link from the entity labelled parent to the one labelled child.
    bool addChild(AppServer::Database* db, const QString& parent, const QString& child) const
    {
        return SqlRows::run(db,
                            QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                           " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                           " FROM entity_data a, entity_data b, field_relative_options o"
                                           " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'child'"),
                            {guid(parent), guid(child)});
    }
    // One text row of a single-value table ("field_name_data", "field_firstname_data", ...).
    bool setText(AppServer::Database* db, const QString& table, const QString& label, const QString& value) const
    {
        return SqlRows::run(db,
                            QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value)"
                                           " SELECT entity_id, ? FROM entity_data WHERE guid = ?").arg(table),
                            {value, guid(label)});
    }
    // The status of that name (as field_status_options names it: "open", "closed", ...).
    bool setStatus(AppServer::Database* db, const QString& label, const QString& status) const
    {
        return SqlRows::run(db,
                            QStringLiteral("INSERT OR REPLACE INTO field_status_data (entity_id, field_value_id)"
                                           " SELECT e.entity_id, o.id FROM entity_data e, field_status_options o"
                                           " WHERE e.guid = ? AND o.field_value = ?"),
                            {guid(label), status});
    }
    // The stored status of that name ("open", "closed", ...), read with the sqlite3 shell from
    // the database file at path (a running server's); empty when it has none.
    QString statusOf(const QString& path, const QString& label) const
    {
        // Guids are braced UUID texts, safe inside the shell's statement.
        return SqlRows::shell(path, QStringLiteral("SELECT o.field_value FROM field_status_data d"
                                                   " JOIN field_status_options o ON o.id = d.field_value_id"
                                                   " JOIN entity_data e USING (entity_id) WHERE e.guid = '%1';")
                                        .arg(guid(label)))
            .value(0);
    }
    // Marks the entity private: only its creator lists or reaches it.
    bool setPrivate(AppServer::Database* db, const QString& label) const
    {
        return SqlRows::run(db,
                            QStringLiteral("INSERT OR REPLACE INTO field_private_data (entity_id, field_value)"
                                           " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
                            {guid(label)});
    }

private:
    QHash<QString, QString> m_guids;
};
