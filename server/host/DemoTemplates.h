#pragma once
// The demo county's templates in a server's file area: the report templates in "Report/fr3" and
// the office documents in "Report/xs", taken from the program's own resources. The demo data
// lists them in SYS_FILE, so clients fetch them into their cache like any server template.
#include <QString>
#include <QStringList>

namespace server {

// Copies the templates; a file already there is left alone (an administrator's upload wins).
// AppError when a folder or file cannot be written.
void WriteDemoTemplates(const QString& filesRoot);
// The templates the program carries, as "Report/fr3/xsmc.fr3".
QStringList DemoTemplateFiles();

} // namespace server
