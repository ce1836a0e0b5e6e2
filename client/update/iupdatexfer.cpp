/*
 * Just hands the parent to QObject; subclasses do the downloading.
 */
#include "iupdatexfer.h"

IUpdateXfer::IUpdateXfer(QObject* parent)
    : QObject(parent)
{
}
