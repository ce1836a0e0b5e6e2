#pragma once

#include "vessa_export.h"

#include <QMaskGenerator>

// Masking keys for outgoing client frames: random 32-bit values from Qt's system-seeded global
// generator, never 0. Stateless; nextMask() may be called from any thread.
class VESSA_EXPORT DefaultMaskGenerator : public QMaskGenerator
{
    Q_OBJECT

public:
    explicit DefaultMaskGenerator(QObject* parent = nullptr);

    // Nothing to seed: the global generator is seeded by Qt. Always true.
    bool seed() noexcept override;
    quint32 nextMask() noexcept override;
};
