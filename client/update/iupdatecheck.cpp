/*
 * Just hands the parent to QObject; subclasses do the checking.
 */
#include "iupdatecheck.h"

IUpdateCheck::IUpdateCheck(QObject* parent)
    : QObject(parent)
{
}
