#pragma once
// The system settings procedures, registered when no area has registered them yet:
//   "pub_return_sys_config"  [1, kind, user id, county, key] -> [value] ("" when not set)
//   "pub_save_sys_Config"    [key, value] (no session values); bureau administrators only
namespace server {

class ProcedureRegistry;

void addSysConfigProcedures(ProcedureRegistry& registry);

} // namespace server
