#pragma once
// The settings procedures for hosts that do not register every area (the client's local
// database mode): "pub_return_sys_config" and "pub_save_sys_Config" of the procedure library,
// each when not yet registered. The record server registers them with RegisterAllProcedures.
namespace server {

class ProcedureRegistry;

void addSysConfigProcedures(ProcedureRegistry& registry);

} // namespace server
