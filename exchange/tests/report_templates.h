#pragma once
// The import templates of resources/report/ as the server's file service hands them out (the
// in-process test server has none), while the guard lives.
#include "platform/office/OfficeUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TReportTemplates {
public:
    TReportTemplates()
    {
        TOfficeUi files;
        files.GetSystemFile = [](const QString&, const QString& name, const QString& local) {
            QDir().mkpath(QFileInfo(local).absolutePath());
            QFile::remove(local);
            QFile::copy(qEnvironmentVariable("TEQA_SOURCE_DIR") + QStringLiteral("/resources/report/") + name, local);
        };
        TOfficeUi::Set(files);
    }
    ~TReportTemplates() { TOfficeUi::Set(TOfficeUi::Defaults()); }
    TReportTemplates(const TReportTemplates&) = delete;
    TReportTemplates& operator=(const TReportTemplates&) = delete;
};
