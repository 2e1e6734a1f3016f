// The archive-migration dialog: the earlier periods' table names it walks, the batch size it
// reads, the batches it reads and saves, and its result: OK only when every table arrived whole.
#include "exchange/MoveStuFrm.h"

#include "core/DataUtils.h"
#include "shell/tests/manage_fixture.h"

#include "core/StdGlbal.h"
#include "core/tests/rmtsvr_fake_gateway.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"

#include <QCheckBox>
#include <QLabel>

// Its own namespace: the test files of a binary are compiled together.
namespace move_stu_tests {

using namespace managetest;

namespace {

TEST(MoveStuSubTables, EarlierPeriodsBackTo2004ByYearOrByTerm)
{
    const struct {
        const char* Year;
        const char* Term;
        bool ByTerm;
        QStringList Names;
    } cases[] = {
        {"2007/2008", "下", false, {"T_2006", "T_2005", "T_2004"}},
        {"2007/2008", "下", true, {"T_20071", "T_20062", "T_20061", "T_20052", "T_20051", "T_20042", "T_20041"}},
        {"2004/2005", "下", false, {}},
        {"2004/2005", "上", true, {}},
        {"2004/2005", "下", true, {"T_20041"}},
        // An empty or unreadable session year visits nothing rather than walking without end.
        {"", "上", false, {}},
        {"", "下", true, {}},
        {"xxxx/yyyy", "上", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMoveStuForm::SubTableNames(QStringLiteral("T"), c.ByTerm, U(c.Year), U(c.Term)), c.Names) << c.Year << c.Term << c.ByTerm;
}

class MoveStu : public ManageTest {};

TEST_F(MoveStu, TheBatchSizeIsTheSettingAndAtLeastTen)
{
    const struct {
        const char* Value;
        int Batch;
    } cases[] = {{"5", 10}, {"abc", 10}, {"", 10}, {"50", 50}};
    for (const auto& c : cases) {
        Setting("MOVE_STU_COUNT_PER", c.Value);
        TMoveStuForm form;
        form.ReadBatchSize();
        EXPECT_EQ(form.BatchSize, c.Batch) << c.Value;
    }
}

// The dialog's run against a source and a target that answer from memory: tables whose rows
// arrive in batches, one of them missing on a server, refused there, or counted short.
class MoveStuRun : public ::testing::Test {
protected:
    struct Table {
        // Cases name only the leading members they need.
        Table(QString name, int rows, bool missingOnTarget = false, bool refused = false, int delivered = -1,
              bool missingOnSource = false, QString clearRefusal = QString())
            : Name(std::move(name)), Rows(rows), MissingOnTarget(missingOnTarget), Refused(refused), Delivered(delivered),
              MissingOnSource(missingOnSource), ClearRefusal(std::move(clearRefusal))
        {
        }
        QString Name;
        int Rows = 0;
        bool MissingOnTarget = false;
        bool Refused = false;
        int Delivered = -1; // rows the batches hold when fewer than counted
        bool MissingOnSource = false;
        QString ClearRefusal; // the target's answer when it may not clear the table
    };
    QList<Table> tables;
    QStringList calls;  // "op:table" of every call, in order
    QStringList reads;  // "table:op:last key" of the batch reads
    QStringList saved;  // tables saved to, once per batch
    QStringList savedColumns; // the columns of the last save, as the target received them

    void SetUp() override
    {
        SysInfo = TSysInfo();
        SysInfo.UserId = QStringLiteral("U1");
        SysInfo.UserType = QStringLiteral("3");
        SysInfo.SXM = QStringLiteral("470102");
        SysInfo.XN = QStringLiteral("2004/2005");
        SysInfo.XQ = QStringLiteral("上");
        SysInfo.ServerIP = QStringLiteral("10.0.0.1");
        SysInfo.AppId = QStringLiteral("2");
        module = std::make_unique<TRemoteServerDataModule>();
        auto fake = std::make_unique<FakeGateway>();
        fake->OpenAnswer = [this](const QString&, const QVariantList& p) { return Answer(p); };
        fake->ExecAnswer = [](const QString&, const QVariantList&) { return std::optional<QStringList>(QStringList{QStringLiteral("10")}); };
        fake->SaveAnswer = [this](const QString& table, const QByteArray& delta) {
            saved << table;
            savedColumns.clear();
            for (const TFieldDef& f : DecodeDelta(delta).Fields)
                savedColumns << QStringLiteral("%1 %2 %3").arg(f.Name).arg(f.DataType).arg(f.Size);
            for (const Table& t : tables)
                if (t.Name == table && t.Refused)
                    throw AppError(QStringLiteral("不能接收%1").arg(table));
            TApplyAnswer answer;
            for (const TDeltaRow& row : DecodeDelta(delta).Rows)
                answer.Rows.append({row.ChangeId, true, 0, QString(), {}});
            return EncodeApplyAnswer(answer);
        };
        module->SetGateway(std::move(fake));
        RemoteServerDataModule = module.get();
    }
    void TearDown() override
    {
        RemoteServerDataModule = nullptr;
        SysInfo = TSysInfo();
    }

    static QByteArray Rows(const QList<TFieldDef>& fields, const QList<QVariantList>& rows)
    {
        TPacketWriter writer(fields);
        for (const QVariantList& r : rows)
            writer.AddRow(r);
        return writer.Packet();
    }
    QByteArray Answer(const QVariantList& p)
    {
        const int op = p.value(0).toInt();
        const QString name = p.value(7).toString();
        calls << QStringLiteral("%1:%2").arg(op).arg(name);
        const Table* t = nullptr;
        for (const Table& each : tables)
            if (each.Name == name)
                t = &each;
        switch (op) {
        case 1: {
            QList<QVariantList> rows;
            for (int i = 0; i < tables.size(); ++i)
                rows.append({i + 1, tables[i].Name, tables[i].Name, tables[i].Name, QStringLiteral("KEY"), U("否"), U("否")});
            return Rows({{"ID", ftInteger}, {"BZ", ftString, 50}, {"TableName", ftString, 50}, {"DstTableName", ftString, 50},
                         {"TableKey", ftString, 50}, {"SFSUB", ftString, 2}, {"SFSUB_XNXQ", ftString, 2}},
                        rows);
        }
        case 35:   // the source's tables and their rows
        case 22: { // the target's tables, cleared
            QList<QVariantList> rows;
            for (const QString& listed : name.split(u',')) {
                for (const Table& each : tables)
                    if (each.Name == listed) {
                        const bool missing = op == 35 ? each.MissingOnSource : each.MissingOnTarget;
                        rows.append({listed, missing ? U("否") : U("是"), op == 35 ? each.Rows : 0, op == 22 ? each.ClearRefusal : QString()});
                    }
            }
            return Rows({{"TableName", ftString, 50}, {"SFCZ", ftString, 2}, {"SL", ftInteger}, {"ERROR", ftString, 300}}, rows);
        }
        default: {
            // Keys "A1", "A2", ... in order; op 34 continues after the quoted last key.
            const QString last = p.value(9).toString();
            reads << QStringLiteral("%1:%2:%3").arg(name).arg(op).arg(last);
            const int after = op == 33 ? 0 : last.mid(2, last.size() - 3).toInt();
            const int rows = t->Delivered >= 0 ? t->Delivered : t->Rows;
            QList<QVariantList> batch;
            for (int k = after + 1; k <= rows && batch.size() < 10; ++k)
                batch.append({QStringLiteral("A%1").arg(k), QStringLiteral("X1"), QStringLiteral("0"), QStringLiteral("0"), QString(),
                              QStringLiteral("A%1").arg(k)});
            return Rows({{"KEY", ftString, 10}, {"XH", ftString, 21}, {"BS", ftString, 1}, {"ISSEND", ftString, 1}, {"GUID_ID", ftString, 36},
                         {"_KEY", ftString, 10}},
                        batch);
        }
        }
    }

    // Runs the dialog as its first showing does, then presses its button; the dialog's result.
    int Run(TMoveStuForm& form, bool notWait = false)
    {
        form.StudentNo = QStringLiteral("X1");
        form.SourceSxm = QStringLiteral("470102");
        form.TargetSxm = QStringLiteral("470103");
        form.cktNotWait->setChecked(notWait);
        form.Started = true;
        form.RunMigration();
        if (form.result() == 0)
            form.actOkExecute();
        return form.result();
    }
    QString Column(TMoveStuForm& form, const QString& table, const char* field)
    {
        form.cdsTable->Locate(QStringLiteral("TableName"), table);
        return form.cdsTable->FieldByName(QLatin1String(field))->AsString();
    }

    std::unique_ptr<TRemoteServerDataModule> module;
};

TEST_F(MoveStuRun, TwentyFiveRowsTravelInThreeBatchesAfterTheQuotedLastKey)
{
    tables = {{QStringLiteral("XS_PY"), 25}};
    TMoveStuForm form;
    EXPECT_EQ(Run(form, true), int(QDialog::Accepted)) << "closed by itself after a whole run";
    EXPECT_EQ(reads, (QStringList{QStringLiteral("XS_PY:33:"), QStringLiteral("XS_PY:34:'A10'"), QStringLiteral("XS_PY:34:'A20'"),
                                  QStringLiteral("XS_PY:34:'A25'")}));
    EXPECT_EQ(saved.size(), 3);
    // The saved rows have the batch's columns without the key it repeats.
    EXPECT_EQ(savedColumns, (QStringList{QStringLiteral("KEY 1 10"), QStringLiteral("XH 1 21"), QStringLiteral("BS 1 1"),
                                         QStringLiteral("ISSEND 1 1"), QStringLiteral("GUID_ID 1 36")}));
    EXPECT_EQ(Column(form, QStringLiteral("XS_PY"), "TotalCount"), QStringLiteral("25"));
    EXPECT_EQ(Column(form, QStringLiteral("XS_PY"), "SucCount"), QStringLiteral("25"));
}

TEST_F(MoveStuRun, OkOnlyWhenEveryTableArrivedWhole)
{
    const struct {
        const char* Case;
        Table Faulty;
        const char* Error; // recorded on the faulty table's row
    } cases[] = {
        {"missing on the target", {QStringLiteral("XS_CJ"), 5, true}, "目标服务器不存在表:XS_CJ"},
        {"refused by the target", {QStringLiteral("XS_CJ"), 5, false, true}, "不能接收XS_CJ"},
        {"fewer rows read than counted", {QStringLiteral("XS_CJ"), 5, false, false, 3}, ""},
        {"missing on the source", {QStringLiteral("XS_CJ"), 5, false, false, -1, true}, "源服务器不存在表:XS_CJ"},
        {"not cleared on the target", {QStringLiteral("XS_CJ"), 5, false, false, -1, false, U("学生X1已在本县区的学校，不能迁移")},
         "学生X1已在本县区的学校，不能迁移"},
    };
    for (const auto& c : cases) {
        tables = {{QStringLiteral("XS_PY"), 12}, c.Faulty, {QStringLiteral("XS_JL"), 2}};
        TMoveStuForm form;
        // Ticked automatic continuation does not close a run with a faulty table; the button
        // then ends it unfinished.
        EXPECT_EQ(Run(form, true), TMoveStuForm::mrAbort) << c.Case;
        EXPECT_EQ(Column(form, QStringLiteral("XS_CJ"), "MoveState"), U("完成")) << c.Case;
        EXPECT_EQ(Column(form, QStringLiteral("XS_CJ"), "MoveError"), U(c.Error)) << c.Case;
        // The run went on with the next table.
        EXPECT_EQ(Column(form, QStringLiteral("XS_JL"), "SucCount"), QStringLiteral("2")) << c.Case;
    }
}

// Each server is asked once for the whole list, the target only for the tables the source has;
// only tables holding rows are read and saved, and every table still ends "完成" in turn.
TEST_F(MoveStuRun, EachServerIsAskedOnceAndOnlyTablesWithRowsAreRead)
{
    tables = {{QStringLiteral("XS_PY"), 3}, {QStringLiteral("XS_CJ"), 0}, {QStringLiteral("XS_JL"), 4, false, false, -1, true},
              {QStringLiteral("XS_KQ"), 0}};
    TMoveStuForm form;
    EXPECT_EQ(Run(form, true), TMoveStuForm::mrAbort) << "a table missing on the source leaves the move unfinished";
    EXPECT_EQ(calls, (QStringList{QStringLiteral("1:"), QStringLiteral("35:XS_PY,XS_CJ,XS_JL,XS_KQ"), QStringLiteral("22:XS_PY,XS_CJ,XS_KQ"),
                                  QStringLiteral("33:XS_PY"), QStringLiteral("34:XS_PY")}));
    for (const char* table : {"XS_PY", "XS_CJ", "XS_JL", "XS_KQ"})
        EXPECT_EQ(Column(form, QLatin1String(table), "MoveState"), U("完成")) << table;
    EXPECT_EQ(Column(form, QStringLiteral("XS_CJ"), "TotalCount"), QString());
    EXPECT_EQ(Column(form, QStringLiteral("XS_PY"), "SucCount"), QStringLiteral("3"));
}

} // namespace

} // namespace move_stu_tests
