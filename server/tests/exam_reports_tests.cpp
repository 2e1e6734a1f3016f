// The county's side of the transfer and order reports ("open_hk_sb" ops 11-14, 21-25, 41, 42) and
// the grade extraction ("open_hk_cjtq" and its change sets of the candidates): what each op lists,
// and what an extraction may change: the province's row, not the candidate's number, student or school.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"

namespace exam_reports_tests {

using namespace server;
using namespace server::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class ExamReportsTest : public ProcsTest {
protected:
    const QString sb = QStringLiteral("open_hk_sb");
    const QString tq = QStringLiteral("open_hk_cjtq");
    // Texts S1..S6 after the standard head and the unused text.
    Answer Local(const SessionContext& s, int op, const QVariantList& texts)
    {
        QVariantList values{QString()};
        for (int i = 0; i < 6; ++i)
            values << texts.value(i, QString());
        return Open(s, sb, Std(s, op, values));
    }
    static QStringList Column(const Answer& a, const char* field)
    {
        QStringList values;
        int i = -1;
        for (int f = 0; f < a.Fields.size(); ++f)
            if (a.Fields[f].compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                i = f;
        for (const QVariantList& r : a.Rows)
            values << r.value(i).toString();
        return values;
    }
    // One candidate row as the extraction sends it: a modify carries the stored row as its old side.
    // On the test's own store, or on another engine's through its resolver.
    TRowOutcome SendCandidate(const SessionContext& s, TUpdateKind kind, const QString& kh, const QVariantMap& changes, Store* db = nullptr,
                              ChangeSetResolver* resolver = nullptr)
    {
        if (!db)
            db = &Db();
        const QStringList columns{"ID", "KH", "XH", "XM", "XXDM", "DD_020", "DD_041", "KSCS_020", "KSCS_041"};
        const QList<QVariantList> stored = db->Rows(QStringLiteral("SELECT %1 FROM HK_KS_JBXX WHERE KH = ?").arg(columns.join(QStringLiteral(", "))), {kh});
        TDeltaPacket delta;
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = kind;
        for (int i = 0; i < columns.size(); ++i) {
            delta.Fields.append(TFieldDef{columns[i], columns[i].startsWith(QLatin1String("KSCS")) || i == 0 ? ftInteger : ftString, 30});
            const QVariant old = stored.isEmpty() ? QVariant() : stored[0].value(i);
            if (kind != ukInsert)
                row.OldValues.append(old);
            if (kind != ukDelete)
                row.NewValues.append(changes.contains(columns[i]) ? changes.value(columns[i]) : (kind == ukInsert ? QVariant() : old));
            if (kind == ukModify && changes.contains(columns[i]))
                row.ChangedFields.append(i);
        }
        delta.Rows = {row};
        if (!resolver)
            return Apply(s, QStringLiteral("hk_ks_jbxx"), delta);
        try {
            return resolver->Apply(s, QStringLiteral("hk_ks_jbxx"), delta, true).Rows.value(0);
        } catch (const AppError& e) {
            TRowOutcome refused;
            refused.Message = e.message();
            return refused;
        }
    }
    QString Stored(const QString& kh, Store* db = nullptr)
    {
        return (db ? db : &Db())
            ->Scalar(QStringLiteral("SELECT COALESCE(XM, '-') || '/' || COALESCE(DD_020, '-') || '/' || COALESCE(DD_041, '-') || '/' || "
                                    "COALESCE(CAST(KSCS_020 AS VARCHAR(10)), '-') || '/' || COALESCE(CAST(KSCS_041 AS VARCHAR(10)), '-') "
                                    "FROM HK_KS_JBXX WHERE KH = ?"),
                     {kh})
            .toString();
    }
};

TEST_F(ExamReportsTest, TheCountyListsAndHandsOnItsTransfersAndOrders)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString county = QLatin1String(demo::kCounty);
    // The demo's 高二 (entry year 23): 一高中 three out and two in, 二高中 none.
    const struct {
        int List, Rows, County;
        QStringList Counts;
        int Rows470123;
    } kinds[] = {{11, 12, 14, {"3", "0", "3"}, 3}, {21, 22, 24, {"2", "0", "2"}, 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.List);
        const Answer list = Local(bureau, k.List, {"32", "23"});
        EXPECT_EQ(Column(list, "rs"), k.Counts);
        EXPECT_EQ(Column(list, "hkxxdm"), (QStringList{"470123", "470124", county}));
        const Answer rows = Local(bureau, k.Rows, {"32", "23", "470123"});
        EXPECT_EQ(rows.Count(), k.Rows470123);
        EXPECT_TRUE(rows.Fields.contains(QStringLiteral("GUID_ID"))) << "the rows to send carry the table's columns";
        EXPECT_EQ(Local(bureau, k.County, {"32", "23"}).Count(), k.Rows470123);
        EXPECT_EQ(Local(bureau, k.List, {"33", "22"}).Rows.last().value(1).toInt(), 0) << "高三 has none";
    }
    for (const QVariantList& refused : {QVariantList{12, "32", "23", "470301"}, QVariantList{12, "32", "2' OR '1'='1", "470123"}}) {
        QVariantList values{QString()};
        values << refused.mid(1) << QString() << QString() << QString();
        EXPECT_FALSE(Refusal(bureau, sb, Std(bureau, refused.value(0).toInt(), values)).isEmpty()) << refused.value(2).toString().toStdString();
    }

    // A transfer in from the province without its former number names its school.
    EXPECT_EQ(Local(bureau, 25, {}).Count(), 0);
    Db().Exec(QStringLiteral("UPDATE HK_KS_ZRXX SET YKH = '', HKZRLXM = '1' WHERE KH = (SELECT MIN(KH) FROM HK_KS_ZRXX)"));
    EXPECT_EQ(Column(Local(bureau, 25, {}), "XXMC"), QStringList{U(demo::kSchool3Name)});

    // The orders of 高二英语 per school and the total; the county's rows of the grade to send.
    const Answer orders = Local(bureau, 41, {"32", "", "", "", "", "041"});
    const QStringList codes = Column(orders, "HKXXDM");
    EXPECT_EQ(codes.last(), QStringLiteral("sum"));
    EXPECT_TRUE(codes.contains(QStringLiteral("470123")));
    int packs = 0;
    for (int i = 0; i + 1 < orders.Rows.size(); ++i)
        packs += Column(orders, "SJ_DD").value(i).toInt();
    EXPECT_EQ(Column(orders, "SJ_DD").last().toInt(), packs);
    EXPECT_EQ(Local(bureau, 42, {"32"}).Count(), Count("SELECT COUNT(*) FROM hk_xx_xk WHERE NJM = '32' AND XN = '2024/2025'"));
}

// In the months the page copies the province's whole row, the extraction takes it: the name,
// the letters, the subjects' states; the row's number, student and school, which no county page
// changes, keep what is stored. On both engines: the rule reads the stored row.
TEST_F(ExamReportsTest, AnExtractionTakesTheProvincesRowButNotItsNumberStudentOrSchool)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString kh = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND KSCS_020 = 3");
    const QString other = Text("SELECT MAX(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND KSCS_020 = 3");

    // The windows the page walks: lower < serial <= upper.
    const QString serial = kh.right(4);
    const QString below = QStringLiteral("%1").arg(serial.toInt() - 1, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(Open(bureau, tq, {3, below, serial, "470123", "22"}).Count(), 1);
    EXPECT_EQ(Open(bureau, tq, {3, serial, serial, "470123", "22"}).Count(), 0);
    EXPECT_EQ(Open(bureau, tq, {2, "", "", "", "22"}).Count(), 2);
    for (const QVariantList& refused : {QVariantList{3, "0000", "9999", "470301", "22"}, QVariantList{3, "0", "9999' OR 1=1", "470123", "22"}})
        EXPECT_FALSE(Refusal(bureau, tq, refused).isEmpty());
    EXPECT_FALSE(Refusal(Session(QLatin1String(demo::kSchool3Admin)), tq, {1, "", "", "", ""}).isEmpty()) << "not the bureau's";

    OnBothEngines([&](Store& db, ProcedureRegistry&, ChangeSetResolver& resolver) {
        const SessionContext county = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const QString roll = db.Scalar(QStringLiteral("SELECT XH || '|' || COALESCE(XXDM, '') FROM HK_KS_JBXX WHERE KH = ?"), {kh}).toString();
        QStringList copied = Stored(kh, &db).split(u'/'); // 英语's letter as it was
        copied[0] = QStringLiteral("改名");
        copied[1] = QStringLiteral("A");
        copied[3] = QStringLiteral("1");
        copied[4] = QStringLiteral("3");
        const QString before = Stored(other, &db);
        const struct {
            const char* Name;
            SessionContext Who;
            TUpdateKind Kind;
            QString Kh;
            QVariantMap Changes;
            const char* Refused; // nullptr: applied
            QString After;       // the stored row afterwards (name, 语文 and 英语 letters, their states)
        } cases[] = {
            {"the province's row over the county's; its student and school are not taken", county, ukModify, kh, {{"DD_020", "A"}, {"XM", "改名"}, {"KSCS_020", 1}, {"KSCS_041", 3}, {"XXDM", QLatin1String(demo::kSchool7)}, {"XH", QLatin1String(demo::kSchool3) + QStringLiteral("999")}}, nullptr, copied.join(u'/')},
            {"a number the county lacks at one of its exam schools: named, with no student", county, ukInsert, "224701239990", {{"KH", "224701239990"}, {"XM", "省里的考生"}, {"DD_041", "B"}, {"XH", QLatin1String(demo::kSchool3) + QStringLiteral("999")}}, nullptr, U("省里的考生/-/B/-/-")},
            {"a number of another county's school", county, ukInsert, "224703019990", {{"KH", "224703019990"}, {"DD_020", "C"}}, "不是本县会考学校的考号", QString()},
            {"a deletion of a candidate who is neither an empty number nor transferred", county, ukDelete, other, {}, "只能删除空号且有转入或转出标志的考生信息", before},
            {"a school's own user writing a letter", DemoSession(db, QLatin1String(demo::kSchool3Admin)), ukModify, other, {{"DD_020", "A"}}, "不能在此修改", before},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const TRowOutcome out = SendCandidate(c.Who, c.Kind, c.Kh, c.Changes, &db, &resolver);
            EXPECT_EQ(out.Applied, c.Refused == nullptr) << out.Message.toStdString();
            if (c.Refused) {
                EXPECT_TRUE(out.Message.contains(U(c.Refused))) << out.Message.toStdString();
            }
            EXPECT_EQ(Stored(c.Kh, &db).toStdString(), c.After.toStdString());
        }
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT XH || '|' || COALESCE(XXDM, '') FROM HK_KS_JBXX WHERE KH = ?"), {kh}).toString(), roll)
            << "the candidate stays the same student's at the same school";
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT XH || COALESCE(XXDM, '') FROM HK_KS_JBXX WHERE KH = '224701239990'")).toString(),
                  QStringLiteral("HK224701239990"))
            << "no student's";
    });
}

// The province's results of July reach students who graduated in June: the extraction's letters
// pass the graduates' freeze, the school's own writes to the same candidate do not.
TEST_F(ExamReportsTest, AnExtractionReachesAGraduateWhoseOtherWritesStayFrozen)
{
    const QString kh = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND KSCS_020 = 3 AND XH IS NOT NULL");
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '99' WHERE XH = (SELECT XH FROM HK_KS_JBXX WHERE KH = ?)"), {kh});
    QStringList after = Stored(kh).split(u'/'); // 语文 B and sat, 英语 untouched
    after[1] = QStringLiteral("B");
    after[3] = QStringLiteral("1");
    const struct {
        const char* Name;
        SessionContext Who;
        QVariantMap Changes;
        bool Applied;
    } cases[] = {
        {"the extraction's letter and sat subject", Session(QLatin1String(demo::kBureauAdmin)), {{"DD_020", "B"}, {"KSCS_020", 1}}, true},
        {"the school's own change of a subject", Session(QLatin1String(demo::kSchool3Admin)), {{"KSCS_041", 3}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRowOutcome out = SendCandidate(c.Who, ukModify, kh, c.Changes);
        EXPECT_EQ(out.Applied, c.Applied) << out.Message.toStdString();
        if (!c.Applied) {
            EXPECT_EQ(out.Message, QString::fromUtf8(procs::kGraduateFrozenText));
        }
    }
    EXPECT_EQ(Stored(kh).toStdString(), after.join(u'/').toStdString());
}

} // namespace

} // namespace exam_reports_tests
