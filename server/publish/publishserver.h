#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "PublishServer": publish entities, whose token a public link carries. The vendor's
// web host resolves a link through "/orvo/published" of the account command channel.
//
// A publish record belongs to its creator: only the creator and the administrator save an
// existing one, write its properties or read its token; every logged-in user may create one.
// The store lives in SharedFunctionality (publishserversharedfunctionality.h).
class PublishServer : public ServerModule
{
    Q_OBJECT

public:
    class SharedFunctionality;

    static constexpr qint32 PublishEntityType = EntityTypeIds::Publish;
    static constexpr qint32 PublishBundle = 19;

    PublishServer() = default;

    // "PublishServer".
    static QString staticName();

    QString name() const override;
    // "PublishSetProperties", "PublishGetProperties", "PublishBuildUrl", "PublishSave".
    void createFunctions() override;
};

} // namespace AppServer
