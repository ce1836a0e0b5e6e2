#pragma once

#include <QtGlobal>

namespace AppServer {

// Application ids that server code uses as constants, declared once so that every file agrees
// on them. Like EntityType's ids they are the application's own numbers, not the database's.
namespace EntityTypeIds {
constexpr qint32 User = 1;
constexpr qint32 File = 2;
constexpr qint32 Tag = 3;
constexpr qint32 Group = 4;
constexpr qint32 Task = 7;
constexpr qint32 Project = 8;
constexpr qint32 Board = 22;
constexpr qint32 BoardColumn = 23;
} // namespace EntityTypeIds

// Access types (rights) by id.
namespace AccessTypeIds {
constexpr int Login = 1;
constexpr int WriteGroups = 3;
constexpr int ReadContext = 7;
constexpr int WriteContext = 8;
} // namespace AccessTypeIds

// Link types by id.
namespace LinkTypeIds {
constexpr qint32 Child = 1;
constexpr qint32 Parent = 2;
// From a group to each of its members, and its reverse.
constexpr qint32 Group = 5;
constexpr qint32 RefByGroup = 6;
} // namespace LinkTypeIds

namespace BundleIds {
constexpr qint32 File = 2;
} // namespace BundleIds

// The administrator is the first entity of every account.
constexpr qint32 AdministratorEntityId = 1;

} // namespace AppServer
