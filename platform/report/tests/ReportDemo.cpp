// The first templates over demo data, as a person would see them:
//   report_demo <folder>                          writes each printout as PDF (the roster also as xlsx)
//   report_demo --show xsmc|xsxxk|xjk|byzs [--overprint] [--grab file.png]
//                                                 opens the preview window (or saves a picture of it)
#include "PrintReportFrm.h"
#include "ReportDemoData.h"
#include "ReportRender.h"
#include "ReportUi.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

struct Demo {
    QString name;
    int kind;
    TDataSetList data;
};

Demo Build(const QString& name)
{
    Demo d{name, 0, {}};
    if (name == QLatin1String("xsmc")) {
        d.kind = 20;
        d.data.push_back(DemoStudents(120, false));
    } else if (name == QLatin1String("xsxxk")) {
        d.kind = 0;
        d.data.push_back(DemoStudents(3, true));
    } else if (name == QLatin1String("xjk")) {
        d.kind = 2;
        d.data = DemoRecordCards(2, true);
    } else if (name == QLatin1String("byzs")) {
        d.kind = 8;
        d.data.push_back(DemoDiplomas(2));
    } else {
        throw AppError(QStringLiteral("没有这个演示：%1").arg(name));
    }
    return d;
}

QList<TClientDataSet*> Slots(const Demo& d)
{
    QList<TClientDataSet*> sets;
    for (const auto& ds : d.data) sets << ds.get();
    return sets;
}

void Write(const QString& folder, const QString& name, bool overprint)
{
    const Demo d = Build(name);
    TPrintReportForm form;
    form.Kind = d.kind;
    form.DataSets().Assign(Slots(d));
    form.SetupLinks(Slots(d), d.kind, {});
    form.LoadTemplate(DemoTemplatePath(name + QStringLiteral(".fr3")));
    if (overprint) form.SetOverlayPrint();
    form.PrepareReport();
    const QString base = QDir(folder).filePath(name + (overprint ? QStringLiteral("-overprint") : QString()));
    ExportReportPdf(form.Prepared(), base + QStringLiteral(".pdf"), name);
    std::printf("%s.pdf: %d pages\n", qPrintable(base), form.Prepared().PageCount());
    if (name == QLatin1String("xsmc")) form.frxXLSExport1.Export(form.Prepared(), base + QStringLiteral(".xlsx"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() >= 2 && args[0] == QLatin1String("--show")) {
            const Demo d = Build(args[1]);
            const int grab = int(args.indexOf(QStringLiteral("--grab")));
            if (grab > 0 && grab + 1 < args.size()) {
                TReportUi ui;
                const QString png = args[grab + 1];
                ui.RunModal = [png](QDialog& dialog) {
                    dialog.resize(1100, 800);
                    dialog.show();
                    QApplication::processEvents();
                    dialog.grab().save(png);
                    return int(QDialog::Accepted);
                };
                TReportUi::Set(ui);
            }
            ShowPrintReport(Slots(d), d.kind, DemoTemplatePath(args[1] + QStringLiteral(".fr3")),
                            args.contains(QStringLiteral("--overprint")), true, {});
            return 0;
        }
        if (args.size() != 1) {
            std::fprintf(stderr, "usage: report_demo <folder> | --show xsmc|xsxxk|xjk|byzs [--overprint] [--grab file.png]\n");
            return 2;
        }
        QDir().mkpath(args[0]);
        for (const char* name : {"xsmc", "xsxxk", "xjk", "byzs"}) Write(args[0], QLatin1String(name), false);
        Write(args[0], QStringLiteral("byzs"), true);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
