// The first templates over demo data, as a person would see them:
//   report_demo <folder>                          writes each printout as PDF (the roster also as xlsx)
//   report_demo --show xsmc|xsxxk|xjk|byzs [--overprint] [--grab file.png]
//                                                 opens the preview window (or saves a picture of it)
//   report_demo --design xsmc|xsxxk|xjk|byzs [--grab file.png]
//                                                 opens the template editor on a copy of the template
//   report_demo --grid <folder>                   writes grid prints (statistics, student list) as PDF
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/GridPrint.h"
#include "platform/report/PrintReportFrm.h"
#include "platform/report/ReportDesignCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/tests/ReportDemoData.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportUi.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Owns the data sets behind one printout. The raw pointers that Slots hands out point into data,
// so a Demo has to outlive every form or designer that was given them.
struct Demo {
    QString name;
    int kind;
    TDataSetList data;
};

// Turns a demo name into its kind number and data. The same name is also the stem of the template
// file, so xsmc goes with xsmc.fr3, and a new demo needs a branch here as well as a template. An
// unknown name throws AppError, which main prints before it exits with 1.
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
        // The one demo with more than one data set: DemoRecordCards returns a whole list whose
        // positions matter, so it replaces data instead of being pushed as a single entry.
        d.data = DemoRecordCards(2, true);
    } else if (name == QLatin1String("byzs")) {
        d.kind = 8;
        d.data.push_back(DemoDiplomas(2));
    } else {
        throw AppError(QStringLiteral("没有这个演示：%1").arg(name));
    }
    return d;
}

// Lists the data sets in the order of d.data without passing on ownership. For the record cards
// that means the students come first, followed by the 24 term and score sets.
QList<TClientDataSet*> Slots(const Demo& d)
{
    QList<TClientDataSet*> sets;
    for (const auto& ds : d.data) sets << ds.get();
    return sets;
}

// Runs one printout without a window: data and links go in first, then the template, then the
// pages are prepared, and the exports read those prepared pages. d is declared before form, so the
// data sets are destroyed after the form that points to them.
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
    // The suffix keeps the two diploma runs apart: byzs.pdf and byzs-overprint.pdf can lie in the
    // same folder without one overwriting the other.
    const QString base = QDir(folder).filePath(name + (overprint ? QStringLiteral("-overprint") : QString()));
    ExportReportPdf(form.Prepared(), base + QStringLiteral(".pdf"), name);
    std::printf("%s.pdf: %d pages\n", qPrintable(base), form.Prepared().PageCount());
    if (name == QLatin1String("xsmc")) form.frxXLSExport1.Export(form.Prepared(), base + QStringLiteral(".xlsx"));
}

// The designer over a copy of the template and the demo data, as "设计模板" opens it.
int Design(const QString& name, const QString& grab)
{
    const Demo d = Build(name);
    TReportDataSets data;
    data.Assign(Slots(d));
    // Holds the working copy and deletes it when the function returns, so edits made in the
    // designer never reach the template in the source tree. It is declared before designer and
    // therefore outlives it.
    QTemporaryDir dir;
    const QString copy = dir.filePath(name + QStringLiteral(".fr3"));
    QFile::copy(DemoTemplatePath(name + QStringLiteral(".fr3")), copy);
    // QFile::copy carries the permissions over, so a read-only template would give a read-only
    // copy. Adding the owner's write bit lets the copy be saved.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
    TReportDesigner designer(copy, &data);
    if (grab.isEmpty()) return designer.exec();
    designer.resize(1400, 900);
    designer.show();
    // Something selected, so that the panel shows its properties.
    for (const TDesignBandRow& row : designer.Canvas->Rows()) {
        const TReportBand* band = designer.Doc().Band(row.Ref);
        // Index 2 is the third object, hence the test for more than two. The first data band that
        // passes is used; if none does, the picture is taken with nothing selected.
        if (band->IsDataBand() && band->Objects.size() > 2) {
            designer.Canvas->SelectObjects({TObjectRef{row.Ref, 2}});
            break;
        }
    }
    // Lets the pending show, layout and paint events run before the window is grabbed, since no
    // event loop is running on this path.
    QApplication::processEvents();
    designer.grab().save(grab);
    std::printf("%s\n", qPrintable(grab));
    return 0;
}

// Grid prints: a statistics table with titles over three levels, and a wide student list.
void WriteGrids(const QString& folder)
{
    QList<TFieldDef> fields{{"BHNAME", ftString, 20}, {"BH", ftInteger}};
    for (int i = 1; i <= 13; ++i) fields.append({QStringLiteral("X%1").arg(i), ftInteger});
    TPacketWriter writer(fields);
    for (int r = 1; r <= 200; ++r) {
        QVariantList row{QStringLiteral("第%1中心小学").arg(r), r};
        // A fixed formula instead of random numbers, so the table is the same on every run. Values
        // stay within 0 to 96; school 1 has 20 in X1 (7 + 13) and 33 in X2 (7 + 26).
        for (int i = 1; i <= 13; ++i) row << (r * 7 + i * 13) % 97;
        writer.AddRow(row);
    }
    TClientDataSet stats;
    stats.SetData(writer.Packet());
    const QStringList grades{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")};
    // A bar in a title separates its levels, and the last part repeats the number of the X field.
    // Columns that share a leading part are kept next to each other, as they belong under one
    // heading.
    std::vector<TGridPrintColumn> columns{{"BHNAME", QStringLiteral("学校")}, {"BH", QStringLiteral("编号")},
                                          {"X1", QStringLiteral("校数|1")}, {"X2", QStringLiteral("班数|计|2")}};
    // Fills X3 to X6, one for each grade: i = 0 gives X3 with 班数|一|3 and i = 3 gives X6 with
    // 班数|四|6. The later loop does the same for X10 to X13.
    for (int i = 0; i < 4; ++i)
        columns.push_back({QStringLiteral("X%1").arg(i + 3), QStringLiteral("班数|%1|%2").arg(grades[i]).arg(i + 3)});
    columns.push_back({"X7", QStringLiteral("毕业生|7")});
    columns.push_back({"X8", QStringLiteral("招生数|8")});
    columns.push_back({"X9", QStringLiteral("在校学生数|计|9")});
    for (int i = 0; i < 4; ++i)
        columns.push_back({QStringLiteral("X%1").arg(i + 10), QStringLiteral("在校学生数|%1|%2").arg(grades[i]).arg(i + 10)});
    TGridPrintOptions options;
    options.Title = QStringLiteral("泓屿县初中学校数、班数、学生数(2026学年初)");
    TPreparedReport report;
    BuildGridReport(report, stats, columns, options);
    ExportReportPdf(report, QDir(folder).filePath(QStringLiteral("grid-stats.pdf")), options.Title);
    std::printf("grid-stats.pdf: %d pages\n", report.PageCount());

    auto students = DemoStudents(60, false);
    std::vector<TGridPrintColumn> list;
    // Takes every field except blobs as a column, so the list follows StudentFields by itself, and
    // a photo column would stay out if the students were built with photos.
    for (int i = 0; i < students->FieldCount(); ++i)
        if (!students->Fields(i)->IsBlob()) list.push_back({students->Fields(i)->FieldName(), QString()});
    options.Title = QStringLiteral("学生列表");
    BuildGridReport(report, *students, list, options);
    ExportReportPdf(report, QDir(folder).filePath(QStringLiteral("grid-students.pdf")), options.Title);
    std::printf("grid-students.pdf: %d pages, %s\n", report.PageCount(), report.Pages[0].Landscape ? "landscape" : "portrait");
}

} // namespace

// Tries the option modes first and treats a single remaining argument as the output folder. The
// exit code is 2 for wrong usage and 1 for an AppError, which also ends a folder run at the
// printout that failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() >= 2 && args[0] == QLatin1String("--show")) {
            const Demo d = Build(args[1]);
            const int grab = int(args.indexOf(QStringLiteral("--grab")));
            // indexOf gives -1 when --grab is absent, and position 0 holds the mode itself. With
            // --show byzs --grab a.png it gives 2, and 3 is still below the size of 4. A --grab
            // without a file name after it is ignored, and the window opens as usual.
            if (grab > 0 && grab + 1 < args.size()) {
                TReportUi ui;
                const QString png = args[grab + 1];
                // Replaces the modal run with one that shows the dialog, saves its picture and
                // reports Accepted at once, so nobody has to close it. It must be set before
                // ShowPrintReport is called. png is captured by value because it is local to this
                // block, while the handler runs later.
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
        if (args.size() >= 2 && args[0] == QLatin1String("--design")) {
            const int grab = int(args.indexOf(QStringLiteral("--grab")));
            return Design(args[1], grab > 0 && grab + 1 < args.size() ? args[grab + 1] : QString());
        }
        if (args.size() == 2 && args[0] == QLatin1String("--grid")) {
            QDir().mkpath(args[1]);
            WriteGrids(args[1]);
            return 0;
        }
        if (args.size() != 1) {
            std::fprintf(stderr, "usage: report_demo <folder> | --show xsmc|xsxxk|xjk|byzs [--overprint] [--grab file.png]\n");
            return 2;
        }
        QDir().mkpath(args[0]);
        // Together with the overprint run below, this leaves five PDFs and one xlsx in the folder.
        for (const char* name : {"xsmc", "xsxxk", "xjk", "byzs"}) Write(args[0], QLatin1String(name), false);
        Write(args[0], QStringLiteral("byzs"), true);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
