#pragma once

#include <QObject>
#include <QString>

// Icon names of business records: paths in the control library's SVG icon set without ".svg", so
// every page shows the same picture for them. GUI thread only.
class BusinessSemantics : public QObject
{
    Q_OBJECT
    /// "community/home-analytics"
    Q_PROPERTY(QString businessIcon READ businessIcon CONSTANT)
    /// "community/plus"
    Q_PROPERTY(QString createBusinessIcon READ createBusinessIcon CONSTANT)
    /// "community/attachment"
    Q_PROPERTY(QString attachBusinessIcon READ attachBusinessIcon CONSTANT)

public:
    BusinessSemantics();

    static BusinessSemantics* instance();

    static QString businessIcon() { return QStringLiteral("community/home-analytics"); }
    static QString createBusinessIcon() { return QStringLiteral("community/plus"); }
    static QString attachBusinessIcon() { return QStringLiteral("community/attachment"); }
};
