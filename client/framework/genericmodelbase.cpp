#include "genericmodelbase.h"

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
    return index < 0 ? nullptr : at(index);
}

void GenericModelBase::reset()
{
    resetModel();
}
