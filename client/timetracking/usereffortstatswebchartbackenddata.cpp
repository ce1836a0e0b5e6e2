/*
 * Holds the ten figures that the chart views read and signals when they are replaced. A setter
 * stores the new value first and then emits its change signal, so a reader reacting to the signal
 * already gets the new figure. Clearing is silent, while copying from another object goes through
 * the setters. Clicks travel the other way: the three slots turn a call into a signal for whoever
 * is connected.
 */
#include "usereffortstatswebchartbackenddata.h"

UserEffortStatsWebChartBackendData::UserEffortStatsWebChartBackendData(QObject* parent)
    : QObject(parent)
{
}

void UserEffortStatsWebChartBackendData::setEffortsByTaskData(const QJsonArray& value)
{
    m_effortsByTaskData = value;
    Q_EMIT effortsByTaskDataChanged();
}

void UserEffortStatsWebChartBackendData::setEffortsByTagData(const QJsonArray& value)
{
    m_effortsByTagData = value;
    Q_EMIT effortsByTagDataChanged();
}

void UserEffortStatsWebChartBackendData::setEffortsByProjectData(const QJsonArray& value)
{
    m_effortsByProjectData = value;
    Q_EMIT effortsByProjectDataChanged();
}

void UserEffortStatsWebChartBackendData::setStackedAreaData(const QJsonArray& value)
{
    m_stackedAreaData = value;
    Q_EMIT stackedAreaDataChanged();
}

void UserEffortStatsWebChartBackendData::setStreamEfforts(const QJsonArray& value)
{
    m_streamEfforts = value;
    Q_EMIT streamEffortsChanged();
}

void UserEffortStatsWebChartBackendData::setEchartTaskPieData(const QJsonObject& value)
{
    m_echartTaskPieData = value;
    Q_EMIT echartTaskPieDataChanged();
}

void UserEffortStatsWebChartBackendData::setEchartProjectPieData(const QJsonObject& value)
{
    m_echartProjectPieData = value;
    Q_EMIT echartProjectPieDataChanged();
}

void UserEffortStatsWebChartBackendData::setEchartTagPieData(const QJsonObject& value)
{
    m_echartTagPieData = value;
    Q_EMIT echartTagPieDataChanged();
}

void UserEffortStatsWebChartBackendData::setEchartBarData(const QJsonObject& value)
{
    m_echartBarData = value;
    Q_EMIT echartBarDataChanged();
}

void UserEffortStatsWebChartBackendData::setEchartTreeData(const QJsonObject& value)
{
    m_echartTreeData = value;
    Q_EMIT echartTreeDataChanged();
}

// Since nothing is signalled, a view bound to this object keeps drawing the old figures until a
// setter runs. The assignments drop this object's share of the JSON, which is freed here if no
// other copy holds it.
void UserEffortStatsWebChartBackendData::clear()
{
    m_effortsByTaskData = QJsonArray();
    m_effortsByTagData = QJsonArray();
    m_effortsByProjectData = QJsonArray();
    m_stackedAreaData = QJsonArray();
    m_streamEfforts = QJsonArray();
    m_echartTaskPieData = QJsonObject();
    m_echartProjectPieData = QJsonObject();
    m_echartTagPieData = QJsonObject();
    m_echartBarData = QJsonObject();
    m_echartTreeData = QJsonObject();
}

// Emits nine signals, one after another, so a handler of an early signal still reads old values
// for the figures further down. Empty figures are copied too and replace what was here. The tree
// keeps its present value until setEchartTreeData() is called. The JSON types are implicitly
// shared, so no contents are duplicated.
void UserEffortStatsWebChartBackendData::copyFiguresFrom(const UserEffortStatsWebChartBackendData& other)
{
    setEffortsByTaskData(other.m_effortsByTaskData);
    setEffortsByTagData(other.m_effortsByTagData);
    setEffortsByProjectData(other.m_effortsByProjectData);
    setStackedAreaData(other.m_stackedAreaData);
    setStreamEfforts(other.m_streamEfforts);
    setEchartTaskPieData(other.m_echartTaskPieData);
    setEchartProjectPieData(other.m_echartProjectPieData);
    setEchartBarData(other.m_echartBarData);
    setEchartTagPieData(other.m_echartTagPieData);
}

void UserEffortStatsWebChartBackendData::openTask(const QString& guid)
{
    Q_EMIT sigOpenTask(guid);
}

void UserEffortStatsWebChartBackendData::openProject(const QString& guid)
{
    Q_EMIT sigOpenProject(guid);
}

void UserEffortStatsWebChartBackendData::selectInQmlList(const QString& guid, const QString& chartDataPropertyName)
{
    Q_EMIT sigSelectInQmlList(guid, chartDataPropertyName);
}
