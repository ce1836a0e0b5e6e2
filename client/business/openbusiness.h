#pragma once

#include "business/businesslistitem.h"
#include "business/recordeditor.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

class DirtyObject;

namespace AppServer {
class EventData;
}

// The editor of one business behind the business page: its values in a private BusinessListItem
// (so edits never show in the session's shared record), a logo chosen but not stored yet, the
// unsaved-changes state and the running number of its invoices and offers. An editor without a
// guid stands for a business not created yet: save() creates it.
//
// Saving, loading and the logo work as RecordEditor says; a failed number change reports its
// German text through saveFailed too.
//
// The logged-in user's own change of the business reloads a clean editor (and a dirty one whose
// update is under way); another user's change only raises the notice of the dirty object.
//
// GUI thread only.
class OpenBusiness : public RecordEditor
{
    Q_OBJECT
    Q_PROPERTY(OpenBusiness* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(BusinessListItem* businessItem READ businessItem CONSTANT)

public:
    explicit OpenBusiness(QObject* parent = nullptr);

    OpenBusiness* object() { return this; }
    QString guid() const override { return m_item->guid(); }
    BusinessListItem* businessItem() const { return m_item; }
    // A logo chosen and not stored yet.
    bool hasPendingLogo() const;

    // Asks the server to number the business's next invoice or offer from value on; the server
    // keeps the highest number already given out if that is larger (invoiceIdSet(false)). A
    // value below 0 is refused at the field (invoiceIdRefused) and sends nothing.
    Q_INVOKABLE void setInvoiceId(int value);
    // What the page shows after invoiceIdSet(false), with the number read back.
    Q_INVOKABLE static QString invoiceIdTooLowTitle();
    Q_INVOKABLE static QString invoiceIdTooLowText(int storedId);

public Q_SLOTS:
    // A picked or pasted image (a QImage in the variant).
    void setLogoImage(const QVariant& image);
    // A picked or dropped file; an empty URL removes the logo at the next save.
    void setLogo(const QUrl& url);

Q_SIGNALS:
    void guidChanged();
    void invoiceIdSet(bool success);
    void invoiceIdRefused(QString notice);

protected:
    void setItemGuid(const QString& guid) override;
    void loadItem() override;
    void setItemCountryCode(const QString& code) override;
    QString pictureGuid() const override;
    bool hasPicture() const override;
    void showPicture(const ImagePtr& picture) override;
    void loadPicture(const QString& fileGuid) override;
    QString pictureContext() const override;
    AppServer::ClientModule* createModule() override;
    void sendValues(AppServer::ClientModule* module, const QString& guid,
                    const std::function<void(const QString&)>& confirmed) override;
    void listenToChanges(AppServer::ClientModule* module) override;
    // The user's own change reloads also an editor whose update is under way.
    bool reloadsDuringOwnUpdate() const override { return true; }

private:
    QList<AppServer::EventData> saveValues() const;
    void readBackInvoiceId(const QString& guid, int value);

    BusinessListItem* m_item;
};
