#pragma once
// A student document printed for many students as the print dialogs do: the print routine asks
// the server for the template, then "pub_open_print" for each group of students through the server
// data module and the record server's library in-process over the demo county (SQLite, no sockets;
// over the client's TLS channel with TEQA_BENCH_WIRE=1), appends the answers and prepares the
// report as the preview would, without showing it.
#include "bench/BenchMain.h"
#include "bench/WireServer.h"
#include "shell/tests/pick_fixture.h"

#include "core/MBDM.h"
#include "core/forms/ProgressFrm.h"
#include "exchange/PrintData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PrintReportFrm.h"
#include "server/core/Store.h"
#include "server/host/ShippedTemplates.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace bench {

class PrintCards : public PickTest {
public:
    // What is printed, by whom, for which students (SQL answering XH, XM, in print order) and
    // what the print dialog hands the routine beside them.
    struct Run {
        int Kind = 1;
        const char* Login = server::demo::kBureauAdmin;
        QString Students;
        QString Vocational = QStringLiteral("%");
        QString SchoolCode, SchoolName, Grade;
        std::function<void(server::Store&)> Grow; // rows the benchmark adds before signing in
    };
    explicit PrintCards(Run run) : m_run(std::move(run)) {}

    TClientDataSet selection;
    QByteArray readyPacket;  // the rows the first print collected
    QString templateFile;
    int pages = 0;           // pages of the first print
    double firstPrintMs = 0; // the first print, the template not yet in the client's cache
    std::unique_ptr<WireServer> wire;

    server::Store& Db() { return wire ? wire->Db() : gateway->Db(); }
    void TestBody() override {}
    void Start()
    {
        SetUp();
        server::WriteShippedTemplates(dir.filePath(QStringLiteral("server_files")));
        CreateProgressForms();
        if (m_run.Grow)
            m_run.Grow(gateway->Db());
        SignIn(m_run.Login);
        wire = MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")), QLatin1String(m_run.Login),
                                 PickDemoPassword());
        if (wire)
            gateway = nullptr;
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
        selection.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
        selection.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
        selection.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
        selection.CreateDataSet();
        for (const QVariantList& r : Db().Rows(m_run.Students)) {
            selection.Append();
            selection.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            selection.FieldByName(QStringLiteral("XH"))->SetAsString(r.value(0).toString());
            selection.FieldByName(QStringLiteral("XM"))->SetAsString(r.value(1).toString());
            selection.Post();
        }
        selection.MergeChangeLog();
        // The first print, timed whole, also records what the floors need: the template file and
        // the collected rows.
        SetPrintReportHook([this](const TPrintRun& run) {
            templateFile = FetchReportTemplate(run.TemplateName);
            readyPacket = run.DataSets.value(0)->Data();
            pages = Prepare(run.DataSets, templateFile);
        });
        QElapsedTimer clock;
        clock.start();
        Print();
        firstPrintMs = double(clock.nsecsElapsed()) / 1e6;
    }
    void Print()
    {
        const QString no = QStringLiteral("否");
        PrintStudentCard(selection, m_run.Kind, m_run.Vocational, no, m_run.SchoolCode, m_run.SchoolName, m_run.Grade, SysInfo.XN, SysInfo.XQ, no,
                         no, no);
    }
    int Prepare(const QList<TClientDataSet*>& sets, const QString& file) const
    {
        TPrintReportForm form;
        form.DataSets().Assign(sets);
        form.SetupLinks(sets, m_run.Kind, {});
        form.LoadTemplate(file);
        form.PrepareReport();
        return form.Prepared().PageCount();
    }
    // The whole print: template request, a call per group of students, appends, the template from
    // the client's cache, preparing.
    int PrintPass()
    {
        int prepared = 0;
        SetPrintReportHook([&](const TPrintRun& run) { prepared = Prepare(run.DataSets, FetchReportTemplate(run.TemplateName)); });
        Print();
        return prepared;
    }

private:
    Run m_run;
};

} // namespace bench
