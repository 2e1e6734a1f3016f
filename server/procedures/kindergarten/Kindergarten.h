#pragma once
// The kindergarten's area of the server: its record ("open_ye_xx"), its classes per term with the
// carrying over of last year's classes ("open_ye_bj", "open_ye_bj_insertedit") and its children
// ("open_ye_jbxx"), with their demo rows.
#include "protocol/Terms.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

namespace server {
class Store;
}

namespace server::procs {

void AddKindergartenTables(Schema& schema);
void AddKindergartenProcedures(ProcedureRegistry& registry);
void SeedKindergartenDemo(Store& db);

namespace ye {

inline constexpr int kRecordNode = 2010;   // 幼儿园信息管理
inline constexpr int kClassNode = 2020;    // 幼儿园班级管理
inline constexpr int kChildNode = 2030;    // 幼儿基本信息登记

inline constexpr const char* kRecord = "YE_XX";
inline constexpr const char* kClasses = "YE_BJ";
inline constexpr const char* kChildren = "YE_JBXX";
// Child numbers op 3 issued and no saved record uses yet.
inline constexpr const char* kIssued = "YE_JBXX_NEWXH";

using protocol::PreviousTerm;

} // namespace ye
} // namespace server::procs
