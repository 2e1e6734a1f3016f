/*
 * Reads yes/no settings from the server, or takes the declared default while no data module
 * exists.
 */
#include "core/SystemFlags.h"

#include "core/RmtSvrDm.h"

namespace teqa {

bool systemFlag(const protocol::SystemFlag& flag)
{
    if (!RemoteServerDataModule)
        return flag.Default;
    return protocol::FlagOf(RemoteServerDataModule->GetSysConfig(protocol::KeyOf(flag), QString()), flag);
}

} // namespace teqa
