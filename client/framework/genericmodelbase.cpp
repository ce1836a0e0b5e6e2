#include "genericmodelbase.h"

#include <QQmlEngine>

GenericModelBase::GenericModelBase(QObject* parent)
    : QAbstractListModel(parent)
{
}

int GenericModelBase::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant GenericModelBase::data(const QModelIndex&, int) const
{
    return QVariant();
}

void GenericModelBase::setCount(int)
{
}

void GenericModelBase::moveRow(int, int)
{
}

void GenericModelBase::resetModel()
{
}

QObject* GenericModelBase::at(int) const
{
    return nullptr;
}

void GenericModelBase::move(int from, int to)
{
    if (from != to)
        moveRow(from, to);
}

QObject* GenericModelBase::get(int index) const
{
    QObject* row = index < 0 ? nullptr : at(index);
    // The model owns its rows: a script handed one without a parent would otherwise take it
    // over and delete it, and the model would free it a second time.
    if (row)
        QQmlEngine::setObjectOwnership(row, QQmlEngine::CppOwnership);
    return row;
}

void GenericModelBase::reset()
{
    resetModel();
}
