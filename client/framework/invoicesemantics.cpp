/*
 * Translates between three namings of a status: the client's enum, the registry's type number and
 * the registry's name. The switch in statusTypeId() is the one place that ties enum to number; the
 * constructor walks it once to build the table from name to enum, and valueFromStatus() uses it
 * again for the way back. weightFromStatus() builds on valueFromStatus(), while icon, text and
 * colour depend on the enum alone and need no registry.
 */
#include "invoicesemantics.h"

#include "foundation/palette.h"
#include "framework/entitysemantics.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"

#include <QCoreApplication>

namespace {

// The registry's status type of each named status; 0 for None and any other number.
qint32 statusTypeId(InvoiceSemantics::Status status)
{
    // A mask such as Unsent | Sent has the value 3, matches no case and falls through to 0. It
    // must not be confused with the registry number 3, which belongs to Unsent.
    switch (status) {
    case InvoiceSemantics::Unsent:
        return 3;
    case InvoiceSemantics::Sent:
        return 6;
    case InvoiceSemantics::InRevision:
        return 7;
    case InvoiceSemantics::Deprecated:
        return 10;
    case InvoiceSemantics::Overdue:
        return 12;
    case InvoiceSemantics::Uncollectable:
        return 14;
    case InvoiceSemantics::Paid:
        return 13;
    case InvoiceSemantics::Rejected:
        return 11;
    case InvoiceSemantics::Commissioned:
        return 15;
    case InvoiceSemantics::None:
        break;
    }
    return 0;
}

} // namespace

InvoiceSemantics::InvoiceSemantics()
{
    // In this order: a later status of the same name replaces an earlier one. A type the registry
    // lacks gets no entry, so that the empty value stays None.
    const AppServer::StatusDb* registry = AppServer::StatusDb::instance();
    // None is left out because it is the answer for names missing from the table. If two of these
    // statuses shared a name, both would yield it in valueFromStatus(), but statusFromValue()
    // would return only the later one.
    for (Status status : {Unsent, Sent, InRevision, Overdue, Deprecated, Uncollectable, Paid, Rejected, Commissioned}) {
        const QString name = registry->statusNameFromId(statusTypeId(status));
        if (!name.isEmpty())
            m_statusByValue.insert(name, status);
    }
}

InvoiceSemantics* InvoiceSemantics::instance()
{
    // Built on the first call and kept until the program ends, so the table of names is never
    // refreshed, whereas valueFromStatus() asks the registry afresh.
    static InvoiceSemantics semantics;
    return &semantics;
}

InvoiceSemantics::Status InvoiceSemantics::statusFromValue(const QString& value) const
{
    return m_statusByValue.value(value, None);
}

QString InvoiceSemantics::valueFromStatus(Status status)
{
    // The number 0 marks "no registry type", so the registry is not asked for it.
    const qint32 id = statusTypeId(status);
    return id == 0 ? QString() : AppServer::StatusDb::instance()->statusNameFromId(id);
}

QString InvoiceSemantics::iconSourceFromStatus(Status status) const
{
    switch (status) {
    case None:
        return QStringLiteral("community/close-outline");
    case Unsent:
        return QStringLiteral("community/chevron-right-circle-outline");
    case Sent:
        return QStringLiteral("community/email-check-outline");
    case InRevision:
        return QStringLiteral("community/eye-outline");
    case Deprecated:
        return QStringLiteral("community/archive");
    case Overdue:
        return QStringLiteral("community/progress-clock");
    case Uncollectable:
        return QStringLiteral("community/diameter-variant");
    case Paid:
        return QStringLiteral("community/check-all");
    case Rejected:
        return QStringLiteral("community/close-circle-outline");
    case Commissioned:
        return QStringLiteral("community/graph");
    }
    // Reached only by numbers without an enumerator, such as 3; None has its own icon above.
    return QString();
}

QString InvoiceSemantics::statusText(Status status) const
{
    // The second argument of tr() is a disambiguation and part of the lookup key: changing it or
    // the German source text detaches existing translations.
    switch (status) {
    case None:
        return tr("Status unbekannt", "InvoiceSemantics");
    case Unsent:
        return tr("Entwurf", "InvoiceSemantics");
    case Sent:
        return tr("Gelegt", "InvoiceSemantics");
    case InRevision:
        return tr("In Revision", "InvoiceSemantics");
    case Deprecated:
        return tr("Archiviert", "InvoiceSemantics");
    case Overdue:
        return tr("In Mahnung", "InvoiceSemantics");
    case Uncollectable:
        return tr("Uneinbringlich", "InvoiceSemantics");
    case Paid:
        return tr("Bezahlt", "InvoiceSemantics");
    case Rejected:
        return tr("Abgelehnt", "InvoiceSemantics");
    case Commissioned:
        return tr("Beauftragt", "InvoiceSemantics");
    }
    return QString();
}

QColor InvoiceSemantics::colorFromStatus(Status status) const
{
    const Palette* palette = Palette::instance();
    // None breaks out to the shared return at the end, so unknown numbers and None look alike.
    switch (status) {
    case Unsent:
        return palette->color(Palette::Cyan, Palette::Shade500);
    case Sent:
        return palette->color(Palette::Blue, Palette::Shade500);
    case InRevision:
        return palette->color(Palette::Orange, Palette::Shade500);
    case Deprecated:
        return palette->color(Palette::BlueGrey, Palette::Shade50);
    case Overdue:
        return palette->color(Palette::Red, Palette::Shade500);
    case Uncollectable:
        return palette->color(Palette::BlueGrey, Palette::Shade200);
    case Paid:
    case Commissioned:
        return palette->color(Palette::Green, Palette::Shade500);
    case Rejected:
        return palette->color(Palette::Red, Palette::Shade900);
    case None:
        break;
    }
    return palette->color(Palette::Cyan, Palette::Shade200);
}

int InvoiceSemantics::weightFromStatus(bool offer, Status status) const
{
    // The registry is searched by name, not by number, so the status makes the trip from enum to
    // number to name to type. A missing type weighs 0.
    const AppServer::StatusType* type = AppServer::StatusDb::instance()->statusFromName(valueFromStatus(status));
    if (!type)
        return 0;
    return type->weightByEntityType(offer ? EntitySemantics::EntityOffer : EntitySemantics::EntityInvoice);
}
