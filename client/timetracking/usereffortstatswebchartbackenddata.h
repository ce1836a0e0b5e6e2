#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// The effort statistics of one person as the statistics page and its chart page draw them: the
// task and project lists with their seconds, their pies, the hour bars per bucket and task, and
// the treemap of tasks, parent tasks and projects. The tag figures stay empty: efforts are
// summed by task and project only. The chart page calls the three slots on a click; they only
// pass the wish on to the backend, which asks the window to open or select.
class UserEffortStatsWebChartBackendData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray effortsByTaskData READ effortsByTaskData NOTIFY effortsByTaskDataChanged FINAL)
    Q_PROPERTY(QJsonArray effortsByTagData READ effortsByTagData NOTIFY effortsByTagDataChanged FINAL)
    Q_PROPERTY(QJsonArray effortsByProjectData READ effortsByProjectData NOTIFY effortsByProjectDataChanged FINAL)
    Q_PROPERTY(QJsonArray stackedAreaData READ stackedAreaData NOTIFY stackedAreaDataChanged FINAL)
    Q_PROPERTY(QJsonArray streamEfforts READ streamEfforts NOTIFY streamEffortsChanged FINAL)
    Q_PROPERTY(QJsonObject echartTaskPieData READ echartTaskPieData NOTIFY echartTaskPieDataChanged FINAL)
    Q_PROPERTY(QJsonObject echartProjectPieData READ echartProjectPieData NOTIFY echartProjectPieDataChanged FINAL)
    Q_PROPERTY(QJsonObject echartTagPieData READ echartTagPieData NOTIFY echartTagPieDataChanged FINAL)
    Q_PROPERTY(QJsonObject echartBarData READ echartBarData NOTIFY echartBarDataChanged FINAL)
    Q_PROPERTY(QJsonObject echartTreeData READ echartTreeData NOTIFY echartTreeDataChanged FINAL)

public:
    explicit UserEffortStatsWebChartBackendData(QObject* parent = nullptr);

    QJsonArray effortsByTaskData() const { return m_effortsByTaskData; }
    QJsonArray effortsByTagData() const { return m_effortsByTagData; }
    QJsonArray effortsByProjectData() const { return m_effortsByProjectData; }
    QJsonArray stackedAreaData() const { return m_stackedAreaData; }
    QJsonArray streamEfforts() const { return m_streamEfforts; }
    QJsonObject echartTaskPieData() const { return m_echartTaskPieData; }
    QJsonObject echartProjectPieData() const { return m_echartProjectPieData; }
    QJsonObject echartTagPieData() const { return m_echartTagPieData; }
    QJsonObject echartBarData() const { return m_echartBarData; }
    QJsonObject echartTreeData() const { return m_echartTreeData; }
    // Each setter signals also an unchanged value, so every load redraws.
    void setEffortsByTaskData(const QJsonArray& value);
    void setEffortsByTagData(const QJsonArray& value);
    void setEffortsByProjectData(const QJsonArray& value);
    void setStackedAreaData(const QJsonArray& value);
    void setStreamEfforts(const QJsonArray& value);
    void setEchartTaskPieData(const QJsonObject& value);
    void setEchartProjectPieData(const QJsonObject& value);
    void setEchartTagPieData(const QJsonObject& value);
    void setEchartBarData(const QJsonObject& value);
    void setEchartTreeData(const QJsonObject& value);
    // Empties all ten figures without a signal.
    void clear();
    // Copies the figures of another object, tree excepted, signalling each.
    void copyFiguresFrom(const UserEffortStatsWebChartBackendData& other);

public Q_SLOTS:
    void openTask(const QString& guid);
    void openProject(const QString& guid);
    void selectInQmlList(const QString& guid, const QString& chartDataPropertyName);

Q_SIGNALS:
    void effortsByTaskDataChanged();
    void effortsByTagDataChanged();
    void effortsByProjectDataChanged();
    void stackedAreaDataChanged();
    void streamEffortsChanged();
    void echartTaskPieDataChanged();
    void echartProjectPieDataChanged();
    void echartTagPieDataChanged();
    void echartBarDataChanged();
    void echartTreeDataChanged();
    void sigOpenTask(const QString& guid);
    void sigOpenProject(const QString& guid);
    void sigSelectInQmlList(const QString& guid, const QString& chartDataPropertyName);

private:
    QJsonArray m_effortsByTaskData;
    QJsonArray m_effortsByTagData;
    QJsonArray m_effortsByProjectData;
    QJsonArray m_stackedAreaData;
    QJsonArray m_streamEfforts;
    QJsonObject m_echartTaskPieData;
    QJsonObject m_echartProjectPieData;
    QJsonObject m_echartTagPieData;
    QJsonObject m_echartBarData;
    QJsonObject m_echartTreeData;
};
