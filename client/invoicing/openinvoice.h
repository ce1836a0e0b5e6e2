#pragma once

#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "framework/invoicesemantics.h"
#include "invoicing/lineitem.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVector>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>

class BusinessListItem;
class CustomerListItem;
class DirtyObject;
class FileListBackend;
class InvoiceListItem;
class LineItemsWithDescriptionFilter;
class MailListBackend;
class OrvoFile;

namespace AppServer {
class InvoiceClient;
class MailClient;
} // namespace AppServer

// The editor of one invoice or offer (invoiceOfferStyle: false invoice, true offer): its own
// fields in a private record (invoiceItem) that stays local until saved, the business and the
// customer, the lines and their sums, the non-billable efforts (incognito entries), the PDF
// files, the related messages and the status history condensed for the timeline.
//
// load() reads the document with one property request; save() writes it with one set request,
// or creates it while the editor has no guid, and then sends the files staged in fileList (of a
// new document, once it exists: they are its files). The editor is dirty while files are
// staged. A save, create or status change that the server refuses or does not answer, and files
// that do not reach it, keep the editor dirty and emit saveFailed() with the German text instead
// of saved() or created().
//
// Pushes: another user's change raises the notice of dirtyObject and keeps the typed values; the
// same user's change made elsewhere reloads a clean editor (not while its own save is in flight),
// while a dirty one takes only what the server alone writes (number, status, pay date, history).
// A reconnect keeps the subscriptions and reloads a clean editor, since pushes sent meanwhile are
// lost.
//
// The editor stays busy while the records of a newly set business or customer load, so their
// arrival and the defaults copied from them do not count as the user's change.
//
// Sums are plain doubles in the server's order (per line q·r, minus the discount of that, each
// tax of the discounted net); only texts round.
//
// GUI thread only.
class OpenInvoice : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenInvoice* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(InvoiceListItem* invoiceItem READ invoiceItem CONSTANT)
    Q_PROPERTY(BusinessListItem* businessItem READ businessItem CONSTANT)
    Q_PROPERTY(CustomerListItem* customerItem READ customerItem CONSTANT)
    Q_PROPERTY(GenericModelBase* lineItemModel READ lineItemModel CONSTANT)
    Q_PROPERTY(QSortFilterProxyModel* lineItemsWithDescriptionFilter READ lineItemsWithDescriptionFilter CONSTANT)
    Q_PROPERTY(FileListBackend* fileList READ fileList CONSTANT)
    Q_PROPERTY(double sumTotalExcl READ sumTotalExcl NOTIFY sumTotalExclChanged)
    Q_PROPERTY(QString sumTotalExclText READ sumTotalExclText NOTIFY sumTotalExclChanged)
    Q_PROPERTY(double sumTotalIncl READ sumTotalIncl NOTIFY sumTotalInclChanged)
    Q_PROPERTY(QString sumTotalInclText READ sumTotalInclText NOTIFY sumTotalInclChanged)
    Q_PROPERTY(QJsonArray partialTaxSums READ partialTaxSums NOTIFY sumTotalInclChanged)
    Q_PROPERTY(QString sumDiscountLabel READ sumDiscountLabel NOTIFY sumDiscountChanged)
    Q_PROPERTY(QString sumDiscountValue READ sumDiscountValue NOTIFY sumDiscountChanged)
    Q_PROPERTY(QJsonObject lastHistoryEntriesByStatus READ lastHistoryEntriesByStatus NOTIFY lastHistoryEntriesByStatusChanged)
    Q_PROPERTY(QString lastComplicationStatus READ lastComplicationStatus NOTIFY lastHistoryEntriesByStatusChanged)
    Q_PROPERTY(QString parentGuid READ parentGuid WRITE setParentGuid NOTIFY parentGuidChanged)
    Q_PROPERTY(QJsonArray tempTaxes READ tempTaxes WRITE setTempTaxes NOTIFY tempTaxesChanged)
    Q_PROPERTY(double tempRate READ tempRate WRITE setTempRate NOTIFY tempRateChanged)
    Q_PROPERTY(double tempInterval READ tempInterval WRITE setTempInterval NOTIFY tempIntervalChanged)
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY invoiceOfferStyleChanged)
    Q_PROPERTY(QJsonArray incognitoLineItems READ incognitoLineItems NOTIFY incognitoLineItemsChanged)
    Q_PROPERTY(MailListBackend* relatedMails READ relatedMails CONSTANT)

public:
    explicit OpenInvoice(QObject* parent = nullptr);
    ~OpenInvoice() override;

    OpenInvoice* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString guid() const;
    InvoiceListItem* invoiceItem() const { return m_invoiceItem; }
    BusinessListItem* businessItem() const { return m_businessItem; }
    CustomerListItem* customerItem() const { return m_customerItem; }
    GenericModelBase* lineItemModel() const;
    // The lines in row order.
    const QVector<LineItem*>& lineItems() const { return m_lineItemModel->items(); }
    QSortFilterProxyModel* lineItemsWithDescriptionFilter() const;
    FileListBackend* fileList() const { return m_fileList; }
    MailListBackend* relatedMails() const { return m_relatedMails; }

    double sumTotalExcl() const;
    QString sumTotalExclText() const;
    double sumTotalIncl() const;
    QString sumTotalInclText() const;
    // One {"name": "USt. (19 %)", "value": "34,20 €"} per tax key, in ascending key order.
    QJsonArray partialTaxSums() const;
    // The discount percent ("2,5") and amount ("20,00").
    QString sumDiscountLabel() const;
    QString sumDiscountValue() const;
    // The unrounded sums behind partialTaxSums by tax key, in the same order.
    QMap<QString, double> taxSums() const;

    QJsonObject lastHistoryEntriesByStatus() const { return m_lastHistoryEntriesByStatus; }
    QString lastComplicationStatus() const { return m_lastComplicationStatus; }
    QString parentGuid() const { return m_parentGuid; }
    QJsonArray tempTaxes() const { return m_tempTaxes; }
    double tempRate() const { return m_tempRate; }
    double tempInterval() const { return m_tempInterval; }
    bool invoiceOfferStyle() const;
    QJsonArray incognitoLineItems() const { return m_incognitoLineItems; }

    void setParentGuid(const QString& guid);
    void setTempTaxes(const QJsonArray& taxes);
    void setTempRate(double rate);
    void setTempInterval(double interval);
    void setInvoiceOfferStyle(bool offer);
    void setLastHistoryEntriesByStatus(const QJsonObject& entries);
    void setIncognitoLineItems(const QJsonArray& entries);

    // A new line wired to the editor (rate, active taxes, sums, dirty and busy state), not yet
    // in the list.
    LineItem* makeLineItem();

    Q_INVOKABLE void newLineItem();
    Q_INVOKABLE void newLineItemFromTask(const QString& guid, int insertRow = -1);
    Q_INVOKABLE void newLineItemFromProject(const QString& guid, int insertRow = -1);
    Q_INVOKABLE void removeLineItem(LineItem* line);
    Q_INVOKABLE void moveLineItem(int fromIndex, int toIndex);
    Q_INVOKABLE bool addIncognitoLineItem(const QString& guid, EntitySemantics::EntityType type);
    Q_INVOKABLE void removeIncognitoLineItems(const QJsonArray& guids);
    // Stores the status at once, without a save; Paid takes the pay date as "yyyy-MM-dd".
    Q_INVOKABLE void changeStatusImmediately(InvoiceSemantics::Status status,
                                             const QString& customIsoDateString = QString());
    // issueDate moved by the record's span from issue to due date.
    Q_INVOKABLE QDateTime offsetDueDate(const QDateTime& issueDate) const;

    // Lines from a task, a project's unbilled parts or an offer; with replaceGuid the line that
    // bills replaceGuid gives way to the lines of its parts.
    Q_INVOKABLE void buildFromSource(const QString& guid, const QString& replaceGuid = QString());
    // A commissioned offer becomes a project with its tasks; spawnedProject() or spawnFailed().
    Q_INVOKABLE void spawnProject(const QJsonObject& properties);
    // Stores a PDF of the document; pdfUploaded() or pdfUploadFailed().
    Q_INVOKABLE void uploadPdf(const QByteArray& data);
    Q_INVOKABLE void sendPdfByMail(OrvoFile* file);
    Q_INVOKABLE bool lastPdfIsOutOfDate();
    Q_INVOKABLE OrvoFile* mostRecentPdf();

    // The lines replaced by lines (made with makeLineItem) as one reset and one insertion.
    void replaceLineItems(const QVector<LineItem*>& lines);

    // Status name to the local short date of its last entry in history (entries whose time does
    // not parse are skipped, and no earlier one takes their place); a valid payDate stands for
    // "paid". lastComplication receives the most recent of the complication statuses (review,
    // deprecated, overdue, uncollectable, rejected), or empty.
    static QJsonObject condenseStatusHistory(const QJsonArray& history, const QDateTime& payDate,
                                             QString* lastComplication);

public Q_SLOTS:
    void load(const QString& guid);
    void save();
    void refresh();
    void clear();

Q_SIGNALS:
    void guidChanged();
    void loaded();
    void saved();
    void created();
    // A save, create or status change was refused or not answered; notice is the German text.
    void saveFailed(QString notice);
    void sumTotalExclChanged();
    void sumTotalInclChanged();
    void sumDiscountChanged();
    void lastHistoryEntriesByStatusChanged();
    void parentGuidChanged();
    void pdfUploaded(QString filename);
    void pdfUploadFailed(QString notice);
    void settingsLoaded();
    void tempRateChanged();
    void tempTaxesChanged();
    void tempIntervalChanged();
    void invoiceOfferStyleChanged();
    void incognitoLineItemsChanged();
    void spawnedProject(QString guid);
    void spawnFailed(QString notice);

protected Q_SLOTS:
    void onInvoiceModified(QString guid, QString requestUserGuid);

protected:
    void onSessionChanged() override;

private:
    enum SaveState
    {
        NotSaving = 0,
        Updating = 1,
        Creating = 2
    };
    struct Outcome;

    AppServer::InvoiceClient* requestClient(const std::shared_ptr<Outcome>& outcome);
    void startLoad(const QString& guid);
    void onLoadAnswer(const QJsonArray& objects);
    void takeServerFields(const QJsonArray& objects);
    void startSave();
    // After the document's values were stored: the staged files, then the save's end.
    void saveFiles(bool creating);
    void finishSave(bool creating);
    QList<QVariant> lineItemsAsVariants() const;
    void showStatusHistory(const QJsonArray& history);
    void dirtyWhenIdle();
    void copyBusinessDefaults();
    void copyCustomerRate();
    void followLineTaxes(const LineItem* line);
    void insertLine(LineItem* line, int row);
    void connectPushClients();
    void releasePushClients();
    void onReconnected();

    DirtyObject* m_dirtyObject;
    InvoiceListItem* m_invoiceItem;
    BusinessListItem* m_businessItem;
    CustomerListItem* m_customerItem;
    GenericModel<LineItem>* m_lineItemModel;
    LineItemsWithDescriptionFilter* m_lineItemsWithDescriptionFilter;
    FileListBackend* m_fileList;
    MailListBackend* m_relatedMails;

    QJsonArray m_incognitoLineItems;
    QJsonArray m_tempTaxes;
    double m_tempRate = 0;
    double m_tempInterval = 0;
    QPointer<AppServer::InvoiceClient> m_invoicePushClient;
    QPointer<AppServer::MailClient> m_mailPushClient;
    SaveState m_saveState = NotSaving;
    QJsonObject m_lastHistoryEntriesByStatus;
    QString m_lastComplicationStatus;
    QString m_parentGuid;
};
