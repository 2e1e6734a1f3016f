#pragma once
// The print tests' fixture: a gateway that answers from memory (canned packets per procedure and
// operation), the session of a school administrator, the report step recorded instead of shown,
// questions answered in order, and a selection of four students of whom the second is not marked.
#include "exchange/PrintData.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/tests/rmtsvr_fake_gateway.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace printtest {

// A packet of text columns and rows.
inline QByteArray Packet(const QStringList& fields, const QList<QStringList>& rows)
{
    TClientDataSet ds;
    for (const QString& f : fields)
        ds.FieldDefs().Add(f, ftString, 40);
    ds.CreateDataSet();
    for (const QStringList& row : rows) {
        ds.Append();
        for (int i = 0; i < fields.size(); ++i)
            ds.FieldByName(fields[i])->SetAsString(row.value(i));
        ds.Post();
    }
    ds.MergeChangeLog();
    return ds.Data();
}

// What a run handed to the preview, copied before the datasets go.
struct Shown {
    int Kind = 0;
    QString Template;
    bool Overprint = false;
    bool Design = false;
    QStringList Variables;
    QList<QStringList> Rows;  // per slot: "XH|SCXH|SJLX" or the slot's XH values
    QList<int> Counts;        // rows per slot, -1 when closed
    QStringList Labels;       // "field=label" of the fields labelled other than their name
    QList<TClientDataSet*> Sets;
};

class PrintDataTest : public ::testing::Test {
protected:
    FakeGateway* gw = nullptr;
    std::unique_ptr<TRemoteServerDataModule> module;
    TClientDataSet students;
    QList<Shown> shown;
    QStringList asked;
    std::deque<QMessageBox::StandardButton> answers;
    QStringList templateAnswer{QStringLiteral("x.fr3"), QStringLiteral("是"), QStringLiteral("否")};
    std::function<QByteArray(const QString&, const QVariantList&)> data;
    // Per slot, the field whose values a test reads back.
    QString readField = QStringLiteral("XH");

    void SetUp() override
    {
        SysInfo = TSysInfo();
        SysInfo.UserId = QStringLiteral("U1");
        SysInfo.UserType = QStringLiteral("3");
        SysInfo.SXM = QStringLiteral("470102");
        SysInfo.XN = QStringLiteral("2023/2024");
        SysInfo.XQ = U("上");
        SysInfo.ServerDate = QStringLiteral("2024/01/15");
        SysInfo.ServerIP = QStringLiteral("10.0.0.1");
        auto fake = std::make_unique<FakeGateway>();
        gw = fake.get();
        module = std::make_unique<TRemoteServerDataModule>();
        module->SetGateway(std::move(fake));
        RemoteServerDataModule = module.get();
        gw->ExecAnswer = [this](const QString&, const QVariantList&) { return std::optional(templateAnswer); };
        gw->OpenAnswer = [this](const QString& proc, const QVariantList& p) {
            if (data)
                return data(proc, p);
            // A row for each student asked, one or a list.
            QList<QStringList> rows;
            for (const QString& xh : p.value(proc == QLatin1String("pub_open_print") ? 5 : 4).toStringList())
                rows << QStringList{xh, "n"};
            return Packet({"XH", "XM", "SCXH", "SJLX"}, rows);
        };
        SetPrintReportHook([this](const TPrintRun& run) {
            Shown s{run.Kind, run.TemplateName, run.Overprint, run.DesignAllowed, run.Variables, {}, {}, {}, run.DataSets};
            for (TClientDataSet* ds : run.DataSets) {
                QStringList values;
                if (ds->Active()) {
                    for (ds->First(); !ds->Eof(); ds->Next()) {
                        QStringList parts;
                        for (const QString& f : readField.split(QLatin1Char('|')))
                            parts << (ds->FindField(f) ? ds->FieldByName(f)->AsString() : QString());
                        values << parts.join(QLatin1Char('|'));
                    }
                }
                s.Rows << values;
                for (const QString& f : ds->FieldNames()) {
                    if (ds->FieldByName(f)->DisplayLabel() != f)
                        s.Labels << f + QLatin1Char('=') + ds->FieldByName(f)->DisplayLabel();
                }
                s.Counts << (ds->Active() ? ds->RecordCount() : -1);
            }
            shown << s;
        });
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            asked << r.Text;
            if (answers.empty())
                return QMessageBox::Yes;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        });
        // The fixture selection: four students, the second not marked.
        students.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
        for (const char* f : {"XH", "XM", "BJBH", "NJM"})
            students.FieldDefs().Add(QLatin1String(f), ftString, 20);
        students.CreateDataSet();
        const char* rows[][4] = {{"S1", "甲", "C1", "21"}, {"S2", "乙", "C1", "21"}, {"S3", "丙", "C1", "21"},
                                 {"S4", "丁", "C1", "21"}};
        int i = 0;
        for (const auto& r : rows) {
            students.Append();
            students.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(i++ == 1 ? 0 : 1);
            students.FieldByName(QStringLiteral("XH"))->SetAsString(QLatin1String(r[0]));
            students.FieldByName(QStringLiteral("XM"))->SetAsString(U(r[1]));
            students.FieldByName(QStringLiteral("BJBH"))->SetAsString(QLatin1String(r[2]));
            students.FieldByName(QStringLiteral("NJM"))->SetAsString(QLatin1String(r[3]));
            students.Post();
        }
    }
    void TearDown() override
    {
        SetPrintReportHook({});
        UiSeams::SetMessageHook({});
        RemoteServerDataModule = nullptr;
        module.reset();
        SysInfo = TSysInfo();
    }

    // The calls of one procedure, each as its parameters joined by "|".
    QStringList CallsOf(const QString& proc) const
    {
        QStringList out;
        for (const FakeCall& c : gw->Calls) {
            if (c.Name != proc)
                continue;
            QStringList parts;
            for (const QVariant& v : c.Params)
                parts << (v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }
    void Mark(const QList<int>& marked)
    {
        int row = 0;
        for (students.First(); !students.Eof(); students.Next()) {
            students.Edit();
            students.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(marked.contains(++row) ? 1 : 0);
            students.Post();
        }
    }
};

} // namespace printtest
