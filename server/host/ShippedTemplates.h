#pragma once
// The templates the system ships with, in a server's file area: the report templates in
// "Report/fr3", the office documents in "Report/xs" and the import templates in "Report", taken
// from the program's own resources. Every database lists them in SYS_FILE, so clients fetch them
// into their cache like any server template.
#include <QString>
#include <QStringList>

namespace server {

// Copies the templates that are missing; a file already there is left alone (a county's upload
// replaces a template for good).
// AppError when a folder or file cannot be written.
void WriteShippedTemplates(const QString& filesRoot);
// The templates the program carries, as "Report/fr3/xsmc.fr3".
QStringList ShippedTemplateFiles();

} // namespace server
