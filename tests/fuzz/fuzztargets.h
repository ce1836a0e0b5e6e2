#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// The fuzzed parsers by name, with their entry and seed inputs; the name is also the folder of
// saved regression inputs below tests/fuzz/regressions.
struct FuzzTarget
{
    QString name;
    void (*run)(const uint8_t* data, size_t size);
    QList<QByteArray> (*seeds)();
};

QList<FuzzTarget> fuzzTargets();
