/*
 * Holds the chart's series as one JSON array that each set replaces whole.
 */
#include "timeeffortchartbackenddata.h"

TimeEffortChartBackendData::TimeEffortChartBackendData(QObject* parent)
    : QObject(parent)
{
}

void TimeEffortChartBackendData::setStackedAreaData(const QJsonArray& data)
{
    m_stackedAreaData = data;
    Q_EMIT stackedAreaDataChanged();
}
