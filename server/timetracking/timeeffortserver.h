#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "TimeEffortServer": the time efforts of users, each one span of work of its owner
// (the effort's creator) on one source object, kept free of overlaps per owner.
//
// An effort is an entity of type "timeEffort" with a "startDate" row, a "finishDate" row unless
// it runs, an optional annotation, one "effort" link from its source object (context 0) and an
// optional "effort" link from a tag in the context of the source object. The logic every
// function shares, the overlap rule above all, lives in its SharedFunctionality
// (timeeffortserversharedfunctionality.h).
class TimeEffortServer : public ServerModule
{
    Q_OBJECT

public:
    // The effort query, the overlap rule and the hard delete (timeeffortserversharedfunctionality.h).
    class SharedFunctionality;

    static constexpr qint32 TimeEffortEntityType = EntityTypeIds::TimeEffort;
    static constexpr qint32 TimeEffortBundle = BundleIds::TimeEffort;
    static constexpr qint32 EffortLinkType = LinkTypeIds::Effort;
    static constexpr qint32 RefByEffortLinkType = LinkTypeIds::RefByEffort;

    TimeEffortServer() = default;

    // "TimeEffortServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
    // The after-call trigger of TimeEffortToggle (onAfterTimeEffortToggle).
    void registerTriggerHandlers(TriggerProxy* proxy) override;
    // The export and import handlers of efforts (type 9).
    void registerSerializationHandlers() override;
};

} // namespace AppServer
