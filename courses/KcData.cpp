#include "courses/KcData.h"

#include "core/SystemFlags.h"
#include "protocol/Courses.h"

void TUnifiedSetup::Load(const QString& njm, const QString& bjlxm)
{
    if (const protocol::SystemFlag* flag = protocol::UnifiedSetupFlag(njm, bjlxm); flag && !m_values.contains(protocol::KeyOf(*flag)))
        m_values.insert(protocol::KeyOf(*flag), teqa::systemFlag(*flag));
}

bool TUnifiedSetup::Holds(const QString& njm, const QString& bjlxm) const
{
    const protocol::SystemFlag* flag = protocol::UnifiedSetupFlag(njm, bjlxm);
    return flag && m_values.value(protocol::KeyOf(*flag));
}
