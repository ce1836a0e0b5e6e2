#pragma once

// A test account for tables of who may do what on tasks and projects, and the labels its tests
// write requests and expectations in.
//
// RightsAccount::prepare fills an account database (before its server starts) with
//   projects "P" and "Q", task "TP" in P and task "TQ" in Q ("child" links),
//   "writer": login and write_task everywhere,
//   "ctx":    login, and read_context and write_context on P only (so on TP as well),
//   "none":   login only,
// all with the password RightsAccount::Password, beside the administrator ("admin"). Further
// entities and users get labels through insert(). Labels inside request values become guids
// through resolved(). Header-only.

#include "db/database.h"
#include "db/sqlutil.h"
#include "support/accountusers.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class RightsAccount
{
public:
    static constexpr qint32 TaskType = 7;
    static constexpr qint32 ProjectType = 8;

    static QString password() { return QStringLiteral("pw"); }
    // The users prepare() makes, the administrator first.
    static QStringList users() { return {QStringLiteral("admin"), QStringLiteral("writer"), QStringLiteral("ctx"),
                                         QStringLiteral("none")}; }

    // False when a step failed; the labels made so far stay.
    bool prepare(AppServer::Database* db)
    {
        AppServer::Utility::SqlUtil util(db);
        const QList<QPair<QString, qint32>> entities{
            {"P", ProjectType}, {"Q", ProjectType}, {"TP", TaskType}, {"TQ", TaskType}};
        for (const auto& entity : entities) {
            const QString made = util.createEntity(nullptr, entity.second, nullptr, nullptr, TestServer::adminGuid());
            if (made.isEmpty())
                return false;
            insert(entity.first, made);
        }
        if (!addChild(db, QStringLiteral("P"), QStringLiteral("TP"))
            || !addChild(db, QStringLiteral("Q"), QStringLiteral("TQ")))
            return false;

        const QString login = QStringLiteral("login");
        insert(QStringLiteral("admin"), TestServer::adminGuid());
        insert(QStringLiteral("writer"),
               AccountUsers::createUser(db, QStringLiteral("writer"), password(), {login, QStringLiteral("write_task")}));
        insert(QStringLiteral("ctx"),
               AccountUsers::createUser(db, QStringLiteral("ctx"), password(), {login},
                                        {{guid("P"), {QStringLiteral("read_context"), QStringLiteral("write_context")}}}));
        insert(QStringLiteral("none"), AccountUsers::createUser(db, QStringLiteral("none"), password(), {login}));
        for (const QString& label : users()) {
            if (guid(label).isEmpty())
                return false;
        }
        return true;
    }

    // A "child" link from the entity labelled parent to the one labelled child, written directly.
    bool addChild(AppServer::Database* db, const QString& parent, const QString& child) const
    {
        return SqlRows::run(db,
                            QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                           " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                           " FROM entity_data a, entity_data b, field_relative_options o"
                                           " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'child'"),
                            {guid(parent), guid(child)});
    }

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

private:
    QHash<QString, QString> m_guids;
};
