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
constexpr qint32 TimeEffort = 9;
constexpr qint32 Mail = 10;
constexpr qint32 Action = 11;
constexpr qint32 Event = 12;
constexpr qint32 Note = 13;
constexpr qint32 Invoice = 14;
constexpr qint32 Offer = 15;
constexpr qint32 Customer = 17;
constexpr qint32 Calendar = 19;
constexpr qint32 Publish = 21;
constexpr qint32 Board = 22;
constexpr qint32 BoardColumn = 23;
} // namespace EntityTypeIds

// Access types (rights) by id.
namespace AccessTypeIds {
constexpr int Login = 1;
// The write right of the user type.
constexpr int WriteUser = 2;
constexpr int WriteGroups = 3;
constexpr int ReadContext = 7;
constexpr int WriteContext = 8;
constexpr int WriteTags = 5;
constexpr int WriteProject = 9;
constexpr int WriteTask = 10;
} // namespace AccessTypeIds

// Link types by id.
namespace LinkTypeIds {
constexpr qint32 Child = 1;
constexpr qint32 Parent = 2;
constexpr qint32 Related = 3;
constexpr qint32 RelatedBy = 4;
// From a group to each of its members, and its reverse.
constexpr qint32 Group = 5;
constexpr qint32 RefByGroup = 6;
// From the subscribed object to the user, and its reverse.
constexpr qint32 Subscription = 7;
constexpr qint32 SubscribedTo = 8;
// From the user to the chosen object, and its reverse.
constexpr qint32 Favorite = 9;
constexpr qint32 FavoritedBy = 10;
// From a task to the task that blocks it.
constexpr qint32 Blocking = 11;
// From a message to each of its recipients, and its reverse.
constexpr qint32 Notification = 29;
constexpr qint32 RefByNotification = 30;
// From a project to a member of one of its branches, the branch's tag as context; and back.
constexpr qint32 Branch = 35;
constexpr qint32 RefByBranch = 36;
// From a task to the project whose phase it belongs to (read backwards from the project's side).
constexpr qint32 InitiationFor = 14;
constexpr qint32 PlanningFor = 16;
constexpr qint32 ImplementationFor = 18;
constexpr qint32 ControllinFor = 20;
constexpr qint32 ClosingFor = 22;
// From the source object of a time effort (or a tag, in that object's context) to the effort,
// and its reverse; both stored under the relation option "effort".
constexpr qint32 Effort = 23;
constexpr qint32 RefByEffort = 24;
// From a task or project to the event that holds its estimated start.
constexpr qint32 Begin = 31;
} // namespace LinkTypeIds

namespace BundleIds {
constexpr qint32 User = 1;
constexpr qint32 File = 2;
constexpr qint32 Tag = 3;
constexpr qint32 Mail = 9;
constexpr qint32 Note = 10;
constexpr qint32 Action = 8;
constexpr qint32 Task = 5;
constexpr qint32 TimeEffort = 7;
constexpr qint32 Board = 20;
constexpr qint32 BoardColumn = 21;
constexpr qint32 Project = 6;
constexpr qint32 Calendar = 16;
constexpr qint32 Event = 17;
} // namespace BundleIds

// The administrator is the first entity of every account.
constexpr qint32 AdministratorEntityId = 1;

} // namespace AppServer
