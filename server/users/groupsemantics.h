#pragma once

namespace AppServer {
namespace GroupSemantics {

// The application's group types. The database keeps its own numbering for the same names
// ("field_group_type_options"); code translates by name.
enum GroupType {
    Implicit = 1,
    Role = 2,
    Chat = 3,
};

// The option name of a group type in the database; empty for an unknown type.
inline const char* groupTypeName(int type)
{
    switch (type) {
    case Implicit:
        return "implicit";
    case Role:
        return "role";
    case Chat:
        return "chat";
    default:
        return "";
    }
}

} // namespace GroupSemantics
} // namespace AppServer
