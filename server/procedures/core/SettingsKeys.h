#pragma once
// The county's general settings (the switches of "系统常规设置"): their keys, the form of each value
// and the value a reader sees while a key is not set. They stay with the settings procedures
// because many areas read them (the roll, the status changes, the courses); the administration's
// page only writes them.
#include <QStringList>

namespace server::procs {

// Registers the general settings' keys with "pub_save_sys_Config" (once; later calls do nothing new).
void RegisterGeneralSettingKeys();

// The general settings' keys, in the dialog's order.
QStringList GeneralSettingKeys();

} // namespace server::procs
