#pragma once

#include "session/linetreenode.h"

// The title of one kind of group in the group tree ("Mitarbeiter", "Rollen"); its user object
// is the list's GroupTypeObject of that kind.
//
// GUI thread only.
class LineTreeGroupTypeNode : public LineTreeNode
{
    Q_OBJECT

public:
    explicit LineTreeGroupTypeNode(QObject* parent = nullptr);

    int componentIndex() const override;
};
