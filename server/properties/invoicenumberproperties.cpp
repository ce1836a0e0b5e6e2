#include "invoicenumberproperties.h"

#include "invoicerelationproperties.h"
#include "business/invoicevaluechecks.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "functions/serverclock.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/session.h"

#include <QDate>
#include <QDebug>
#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace {

using AppServer::OrvoSqlQuery;
using AppServer::Session;

constexpr qint32 InvoiceNumberBusinessEntity = 18;
// A longer padding is no invoice number but a mistyped template.
constexpr int InvoiceNumberMaxPrecision = 20;

const QString InvoiceIdSelectSql = QStringLiteral("SELECT field_value  FROM field_invoice_id_data WHERE entity_id = ?");
const QString InvoiceIdWriteSql =
    QStringLiteral("INSERT OR REPLACE INTO field_invoice_id_data (  entity_id,  field_value ) VALUES (  ?,  ? )");
const QString InvoiceNumberWriteSql =
    QStringLiteral("INSERT OR REPLACE INTO field_invoice_number_data (  entity_id,  field_value ) VALUES (  ?,  ? )");

// Raised by a failing step of the numbering; the savepoint then rolls everything back.
struct InvoiceNumberFailure {
};

bool invoiceNumberIsDocument(Session* session, qint32 entityId)
{
    const qint32 type = AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, session->database());
    return type == AppServer::EntityTypeIds::Invoice || type == AppServer::EntityTypeIds::Offer;
}

// The stored number id or counter of entityId: its value, 0 without a row.
qint64 invoiceNumberStoredId(OrvoSqlQuery& query, qint32 entityId)
{
    if (!query.prepare(InvoiceIdSelectSql))
        throw InvoiceNumberFailure();
    query.addBindValue(entityId);
    if (!query.exec())
        throw InvoiceNumberFailure();
    return query.next() ? query.value(0).toLongLong() : 0;
}

void invoiceNumberStore(OrvoSqlQuery& query, const QString& sql, qint32 entityId, const QVariant& value)
{
    if (!query.prepare(sql))
        throw InvoiceNumberFailure();
    query.addBindValue(entityId);
    query.addBindValue(value);
    if (!query.exec())
        throw InvoiceNumberFailure();
}

} // namespace

namespace AppServer {

QString expandInvoiceNumberTemplate(const QString& numberTemplate, qint64 numberId, const QDate& date, bool* ok)
{
    // Parts: a token (letters or commas) or a point with a precision, with no space between
    // them; the last token and the last precision of a placeholder count.
    static const QRegularExpression placeholder(
        QStringLiteral("\\[\\[\\s*((?<token>[a-z,A-Z]+)|\\.(?<precision>(\\d+)))+\\s*\\]\\]"));
    *ok = true;
    // Never null: the number column takes an empty text, not NULL.
    QString text = numberTemplate.isNull() ? QStringLiteral("") : numberTemplate;
    QRegularExpressionMatch match = placeholder.match(text, 0);
    while (match.hasMatch()) {
        const QString token = match.captured(QStringLiteral("token")).toUpper();
        const QString digits = match.captured(QStringLiteral("precision"));
        bool precisionOk = true;
        const qint64 precision = digits.isEmpty() ? 0 : digits.toLongLong(&precisionOk);
        if (!precisionOk || precision > InvoiceNumberMaxPrecision) {
            *ok = false;
            return QString();
        }
        QString replacement;
        if (token == QLatin1String("ID"))
            replacement = QString::number(numberId).rightJustified(int(precision), QLatin1Char('0'));
        else if (token == QLatin1String("YYYY"))
            replacement = date.toString(precision == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
        else if (token == QLatin1String("MM"))
            replacement = date.toString(precision == 1 ? QStringLiteral("M") : QStringLiteral("MM"));
        else if (token == QLatin1String("DD"))
            replacement = date.toString(precision == 1 ? QStringLiteral("d") : QStringLiteral("dd"));
        const int position = match.capturedStart();
        text.replace(position, match.capturedLength(), replacement);
        match = placeholder.match(text, position + replacement.size());
    }
    return text;
}

} // namespace AppServer

QVariant readPropertyInvoiceNumber(Session* session, qint32 entityId)
{
    if (!session || entityId < 1)
        return QString();
    OrvoSqlQuery query(session->database());
    if (!query.prepare(QStringLiteral("SELECT field_value  FROM field_invoice_number_data WHERE entity_id = ?")))
        return QString();
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

bool writePropertyInvoiceNumber(Session* session, qint32 entityId, const QVariant& value)
{
    if (!session || entityId < 1 || AppServer::checkPropertyInvoiceNumber(session, entityId, value) != AppServer::DispatchResult::OK
        || !invoiceNumberIsDocument(session, entityId))
        return false;
    AppServer::Database* db = session->database();
    // Inside the caller's transaction this joins it: the counter value handed out here is
    // used up only when the write that caused it commits, and the database lock held from here
    // on keeps another session from numbering the same document or reading the same counter
    // meanwhile.
    AppServer::SqlSavepoint savepoint(db);
    if (!savepoint.isActive())
        return false;
    if (!readPropertyInvoiceNumber(session, entityId).toString().isEmpty())
        return savepoint.commit();
    try {
        OrvoSqlQuery query(db);
        qint64 numberId = invoiceNumberStoredId(query, entityId);
        qint32 businessId = 0;
        if (numberId < 1) {
            const QString business = readPropertyBusinessGuid(session, entityId).toString();
            businessId = business.isEmpty() ? 0 : AppServer::DbEntityCache::instance()->entityIdFromGuid(business, db);
            if (businessId < 1) {
                qDebug() << "No business attached to invoice" << entityId;
                throw InvoiceNumberFailure();
            }
            numberId = invoiceNumberStoredId(query, businessId) + 1;
        }
        bool expanded = false;
        const QString number = AppServer::expandInvoiceNumberTemplate(
            value.toString(), numberId, AppServer::ServerClock::nowUtc().toLocalTime().date(), &expanded);
        if (!expanded) {
            qDebug() << "[PROPERTY ERROR] Invoice number template precision above" << InvoiceNumberMaxPrecision
                     << "for" << entityId;
            throw InvoiceNumberFailure();
        }
        if (businessId > 0)
            invoiceNumberStore(query, InvoiceIdWriteSql, businessId, numberId);
        invoiceNumberStore(query, InvoiceIdWriteSql, entityId, numberId);
        invoiceNumberStore(query, InvoiceNumberWriteSql, entityId, number);
    } catch (const InvoiceNumberFailure&) {
        return false;
    }
    return savepoint.commit();
}

QVariant readPropertyInvoiceId(Session* session, qint32 entityId)
{
    if (!session || entityId < 1)
        return QVariant();
    OrvoSqlQuery query(session->database());
    if (!query.prepare(InvoiceIdSelectSql))
        return QVariant();
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0).toInt();
}

bool writePropertyInvoiceId(Session* session, qint32 entityId, const QVariant& value)
{
    qint64 requested = 0;
    if (!session || entityId < 1 || !AppServer::invoiceNumberWholeId(value, &requested)
        || AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, session->database())
               != InvoiceNumberBusinessEntity)
        return false;
    AppServer::Database* db = session->database();
    const qint32 related = AppServer::DbRelationCache::instance()->dbIdFromType(AppServer::LinkTypeIds::Related, db);
    // One query object for both statements: it holds the database lock throughout, so no
    // numbering can hand out a number id between the MAX and the store.
    OrvoSqlQuery query(db);
    if (related < 1
        || !query.prepare(QStringLiteral(
            "SELECT MAX(field_invoice_id_data.field_value)  FROM field_invoice_id_data       JOIN       "
            "field_relative_data ON field_relative_data.field_value_id = :eid AND                              "
            "field_relative_data.field_option_id = :related AND                              "
            "field_relative_data.field_context_id = 0 AND                              "
            "field_invoice_id_data.entity_id = field_relative_data.entity_id")))
        return false;
    query.bindValue(QStringLiteral(":eid"), entityId);
    query.bindValue(QStringLiteral(":related"), related);
    // Without the highest number id already used the counter could fall below it.
    if (!query.exec() || !query.next())
        return false;
    const qint64 used = query.value(0).isNull() ? 0 : query.value(0).toLongLong();
    if (!query.prepare(InvoiceIdWriteSql))
        return false;
    query.addBindValue(entityId);
    query.addBindValue(std::max(requested, used));
    return query.exec();
}
