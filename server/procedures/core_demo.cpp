// The demo county with its rights: the groups and grants of every account, and the class the
// head teacher of the first school leads in every class-managed function.
#include "server/procedures/Procedures.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

namespace server {

bool BuildServerDemo(Store& db, const QString& password, const QString& county)
{
    if (CopyPreparedDemo(db, PreparedDemoFile(county), county, password))
        return true;
    return GenerateServerDemo(db, password, county);
}

bool GenerateServerDemo(Store& db, const QString& password, const QString& county)
{
    return BuildDemoCounty(db, password, [](Store& store) {
        if (!store.GetSchema().Table(QLatin1String(rights::kGroupTable)))
            return; // a server without the rights model
        rights::SeedRightsDemo(store);
        const QString teacher = store.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?")
                                                 .arg(QLatin1String(core::kUserTable)),
                                             {QLatin1String(demo::kSchool1User)})
                                    .toString();
        // The school user sees the approval function in his tree, to be turned away there: the
        // page and the server refuse school users on every approval operation.
        rights::GrantFunctions(store, teacher, true, {40});
        for (const rights::FunctionNode& node : rights::FunctionCatalogue()) {
            if (node.ClassManaged)
                rights::GrantClass(store, teacher, node.Id, QLatin1String(demo::kHeadTeacherClass));
        }
        for (const AreaModule& m : AreaModules()) {
            if (m.SeedDemo)
                m.SeedDemo(store);
        }
    }, county);
}

} // namespace server
