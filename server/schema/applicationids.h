#pragma once

#include <QtGlobal>

namespace AppServer {

// Application ids that server code uses as constants, declared once so that every file agrees
// on them. Like EntityType's ids they are the application's own numbers, not the database's.
namespace EntityTypeIds {
constexpr qint32 User = 1;
constexpr qint32 Tag = 3;
} // namespace EntityTypeIds

namespace BundleIds {
constexpr qint32 File = 2;
} // namespace BundleIds

// The administrator is the first entity of every account.
constexpr qint32 AdministratorEntityId = 1;

} // namespace AppServer
