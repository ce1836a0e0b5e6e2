/*
 * Constructs a row with empty text, which its model fills later.
 */
#include "stringlistitem.h"

StringListItem::StringListItem(QObject* parent)
    : QObject(parent)
{
}
