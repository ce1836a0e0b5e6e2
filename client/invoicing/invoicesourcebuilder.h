#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

class OpenInvoice;

// Fills an invoice or offer editor from another object of the account: one line for a task, one
// line per unbilled part of a project's work breakdown (with the project's name and the period of
// its tasks), or the lines of an offer. With a replaceGuid it replaces the line that bills that
// object by the lines of its parts instead ("Zeile durch Unteraufgaben ersetzen").
//
// The replaced line stays until the tree's answer has produced its replacement: a dropped
// connection or a failed tree load keeps it, and a failed load never blanks the document's name.
//
// All steps follow the server's answers on the GUI thread; their connections have the editor as
// context, so nothing runs after the editor is gone.
class InvoiceSourceBuilder
{
public:
    static void build(OpenInvoice* editor, const QString& guid, const QString& replaceGuid);

    // A node of the tree counts as billed when an invoice other than the edited one lists it
    // and that invoice is not archived; an invoice missing from the answer counts as billing.
    static bool isBilledElsewhere(const QJsonObject& node, const QHash<QString, QJsonObject>& invoices,
                                  const QString& ownGuid);
    // The tree answer's "invoices" by guid; a later entry of a guid wins.
    static QHash<QString, QJsonObject> invoicesByGuid(const QJsonArray& invoices);

    // The lines a tree gives and the period of its tasks, in walk order (depth first, children in
    // array order); the root itself only when it has no children.
    struct TreeLines
    {
        QVector<QPair<QString, int>> lines; // guid and EntitySemantics::EntityType
        QDateTime earliestStart;
        QDateTime latestFinish;
    };
    static TreeLines linesOfTree(const QJsonObject& rootNode, const QHash<QString, QJsonObject>& invoices,
                                 const QString& ownGuid);

private:
    static void onType(OpenInvoice* editor, const QString& guid, const QString& replaceGuid, const QJsonArray& objects);
    static void buildFromProject(OpenInvoice* editor, const QString& guid, const QString& replaceGuid);
    static void buildFromOffer(OpenInvoice* editor, const QString& guid);
    static void onTree(OpenInvoice* editor, const QString& replaceGuid, const QJsonObject& result);
    static void copyOffer(OpenInvoice* editor, OpenInvoice* offer);
    static void askReferenceDates(OpenInvoice* editor, const QStringList& guids);
    static void applyPeriod(OpenInvoice* editor, const QDateTime& earliestStart, const QDateTime& latestFinish);
    // The row of the first line billing guid (its first task, else its first project); -1.
    static int rowOfLine(OpenInvoice* editor, const QString& guid);
};
