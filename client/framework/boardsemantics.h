#pragma once

#include <QObject>
#include <QString>

// Icon names of boards: paths in the control library's SVG icon set without ".svg", so
// every page shows the same picture for them. GUI thread only.
class BoardSemantics : public QObject
{
    Q_OBJECT
    /// "community/view-dashboard"
    Q_PROPERTY(QString boardIcon READ boardIcon CONSTANT)

public:
    BoardSemantics();

    static BoardSemantics* instance();

    static QString boardIcon() { return QStringLiteral("community/view-dashboard"); }
};
