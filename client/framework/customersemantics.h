#pragma once

#include <QObject>
#include <QString>

// Icon names of customers: paths in the control library's SVG icon set without ".svg", so
// every page shows the same picture for them. GUI thread only.
class CustomerSemantics : public QObject
{
    Q_OBJECT
    /// "community/briefcase-account"
    Q_PROPERTY(QString customerIcon READ customerIcon CONSTANT)
    /// "community/plus"
    Q_PROPERTY(QString createCustomerIcon READ createCustomerIcon CONSTANT)
    /// "community/attachment"
    Q_PROPERTY(QString attachCustomerIcon READ attachCustomerIcon CONSTANT)

public:
    CustomerSemantics();

    static CustomerSemantics* instance();

    static QString customerIcon() { return QStringLiteral("community/briefcase-account"); }
    static QString createCustomerIcon() { return QStringLiteral("community/plus"); }
    static QString attachCustomerIcon() { return QStringLiteral("community/attachment"); }
};
