#include "cachedrecord.h"

#include "protocol/dispatchresult.h"

CachedRecord::CachedRecord(QObject* parent)
    : SessionObject(parent)
{
}

quint64 CachedRecord::beginLoad(AppServer::ClientModule* module)
{
    const quint64 serial = ++m_loadSerial;
    m_loadState = Loading;
    busyObject()->busyDuringObjectLifetime(module);
    connect(module, &AppServer::ClientModule::sigError, this, [this, serial] { finishLoad(serial, LoadIncomplete); });
    connect(module, &AppServer::ClientModule::sigTimeout, this, [this, serial] { finishLoad(serial, LoadIncomplete); });
    // A module that goes with a dropped connection reports neither answer nor failure; its end
    // arrives after whatever it did report.
    connect(module, &QObject::destroyed, this, [this, serial] { finishLoad(serial, LoadIncomplete); });
    return serial;
}

void CachedRecord::finishLoad(quint64 serial, LoadState state)
{
    assertGuiThread();
    // An older load's outcome says nothing about the latest one; a load that ended stays ended.
    if (serial != m_loadSerial || m_loadState != Loading)
        return;
    m_loadState = state;
}

quint64 CachedRecord::beginBatchLoad()
{
    assertGuiThread();
    m_batchQueued = false;
    m_loadState = Loading;
    busyObject()->busy();
    return ++m_loadSerial;
}

void CachedRecord::endBatchLoad(quint64 serial, LoadState state)
{
    finishLoad(serial, state);
    busyObject()->idle();
}

void CachedRecord::setFuzzyField(double& field, double value)
{
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    Q_EMIT changed();
}
