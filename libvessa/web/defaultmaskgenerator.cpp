#include "defaultmaskgenerator.h"

#include <QRandomGenerator64>

DefaultMaskGenerator::DefaultMaskGenerator(QObject* parent)
    : QMaskGenerator(parent)
{
}

bool DefaultMaskGenerator::seed() noexcept
{
    return true;
}

quint32 DefaultMaskGenerator::nextMask() noexcept
{
    // A zero key would leave the payload readable to intermediaries.
    quint32 value = 0;
    while (value == 0)
        value = QRandomGenerator64::global()->generate();
    return value;
}
