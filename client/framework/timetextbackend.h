#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// The drop-down list of a time field: the 48 half-hour slots of the focus day and the chosen
// time itself when it lies between two slots. Each entry is {"label", "focus", "isoDateTime"};
// the label shows how long after durationFrom the slot lies ("10:30 (1,5 Std.)"). The field
// calls update() when its list opens and after each change of the focus time. GUI thread only.
class TimeTextBackend : public QObject
{
    Q_OBJECT
    /// The entries, in clock order; rebuilt only by update().
    Q_PROPERTY(QJsonArray content READ content NOTIFY contentChanged)
    /// The chosen date and time; the entries lie on its day.
    Q_PROPERTY(QDateTime focusDateTime READ focusDateTime WRITE setFocusDateTime NOTIFY focusDateTimeChanged)
    /// The moment the labels measure from; invalid for labels without a duration.
    Q_PROPERTY(QDateTime durationFrom READ durationFrom WRITE setDurationFrom NOTIFY durationFromChanged)

public:
    explicit TimeTextBackend(QObject* parent = nullptr);

    QJsonArray content() const { return m_content; }
    QDateTime focusDateTime() const { return m_focusDateTime; }
    void setFocusDateTime(const QDateTime& focusDateTime);
    QDateTime durationFrom() const { return m_durationFrom; }
    void setDurationFrom(const QDateTime& durationFrom);

    // The clock time of focusDateTime from a compact time "HHmmsszzz"; unreadable: midnight.
    Q_INVOKABLE void setFocusTime(const QString& isoTimeString);

public Q_SLOTS:
    void update();

Q_SIGNALS:
    void contentChanged();
    void focusDateTimeChanged();
    void durationFromChanged();

private:
    QJsonObject entry(const QTime& time) const;

    QJsonArray m_content;
    QDateTime m_focusDateTime;
    QDateTime m_durationFrom;
};
