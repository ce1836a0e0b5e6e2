#pragma once

#include <QJsonArray>
#include <QObject>

// What the effort area chart draws: one stacked series per user. QML charts read it from the
// backend, chart web pages from the session's WebChannel, where the backend publishes it.
class TimeEffortChartBackendData : public QObject
{
    Q_OBJECT
    /// [{"guid", "efforts": [[startMs, endMs], ...], "meta": {"color", "displayId", "name",
    /// "seconds"}}, ...], in the order of the users' guids.
    Q_PROPERTY(QJsonArray stackedAreaData READ stackedAreaData NOTIFY stackedAreaDataChanged FINAL)

public:
    explicit TimeEffortChartBackendData(QObject* parent = nullptr);

    QJsonArray stackedAreaData() const { return m_stackedAreaData; }
    // Signals also an unchanged value, so a chart redraws after every load.
    void setStackedAreaData(const QJsonArray& data);

Q_SIGNALS:
    void stackedAreaDataChanged();

private:
    QJsonArray m_stackedAreaData;
};
