// The module import's server side: the classes a module may be imported into (by class the
// openings the caller enters, by teaching class his own teaching classes), a student's records of
// the module with their ids, and the sheet's students found among the module's registered ones.
#include "server/tests/procs_fixture.h"
#include "server/procedures/ProcSupport.h"

#include "protocol/Modules.h"
#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

#include <QJsonDocument>
#include <QJsonObject>

// Its own namespace: the test files of a binary are compiled together.
namespace module_grade_import_tests {

using namespace server;
using namespace server::test;

namespace {

namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

const QString kClass = QStringLiteral("20233201"); // 高二(1)班, whose 数学 xx3user teaches

class ModuleImportTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool3Admin)); }
    SessionContext Teacher() { return Session(QLatin1String(demo::kSchool3User)); }

    // "open_xs_cj_gz" as the import calls it: the grade, no class.
    Answer Read(const SessionContext& s, int op, const QString& xkm, const QString& mkm, const QString& xh = {})
    {
        return Open(s, "open_xs_cj_gz", Std(s, op, {S3, QString(), "32", kYear, kTerm, xh, "24", xkm, mkm, QString()}));
    }
    static QStringList Column(const Answer& a, int field)
    {
        QStringList values;
        for (const QVariantList& r : a.Rows)
            values << r.value(field).toString();
        return values;
    }
    // The import's student search: op 4 by class, op 5 among the module's registered students.
    Answer Find(const SessionContext& s, int op, const QJsonObject& keys)
    {
        return Open(s, "pub_open_stu_import",
                    {op, s.UserId, s.UserKind, kYear, kTerm, S3, 1302, "32",
                     QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact))});
    }
};

TEST_F(ModuleImportTest, ClassListsCarryTheModuleAndKeepToTheCallersClasses)
{
    // By class: the grade's classes that opened 数学必修3; the teacher only his.
    const Answer all = Read(Admin(), gz::ImportClasses, "030", "003");
    EXPECT_EQ(all.Fields.mid(0, 4), (QStringList{"BJBH", "BJMC", "XF", "KCLXM"}));
    EXPECT_TRUE(Column(all, 0).contains(kClass));
    EXPECT_GT(all.Count(), 1);
    ASSERT_FALSE(all.Rows.isEmpty());
    EXPECT_EQ(all.Rows[0][2].toInt(), 2);
    EXPECT_EQ(all.Rows[0][3].toString(), QStringLiteral("1"));
    EXPECT_EQ(Column(Read(Teacher(), gz::ImportClasses, "030", "003"), 0), QStringList{kClass});
    EXPECT_EQ(Read(Teacher(), gz::ImportClasses, "014", "003").Count(), 0) << "语文 is not his";

    // By teaching class: both of 数学专题选修 for the administrator, one for its teacher.
    EXPECT_EQ(Read(Admin(), gz::ImportTeaching, "030", "201").Count(), 2);
    const Answer own = Read(Teacher(), gz::ImportTeaching, "030", "201");
    ASSERT_EQ(own.Count(), 1);
    EXPECT_EQ(own.Rows[0][2].toInt(), 1);
    EXPECT_EQ(own.Rows[0][3].toString(), QStringLiteral("3"));
    EXPECT_FALSE(Refusal(Admin(), "open_xs_cj_gz", Std(Admin(), gz::ImportClasses, {S3, QString(), "32", kYear, kTerm, QString(), "24", "030",
                                                                                      "999", QString()}))
                     .isEmpty())
        << "a module the school lacks";
}

TEST_F(ModuleImportTest, AStudentsRecordsOfTheModuleComeWithTheirIds)
{
    const QString xh = Text(QStringLiteral("SELECT f.XH FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.BJBH = ? AND f.XKM = '030' "
                                           "AND f.XN = ? AND f.XQ = ? ORDER BY f.ID LIMIT 1"),
                            {kClass, kYear, kTerm});
    ASSERT_FALSE(xh.isEmpty());
    const QString mkm = Text(QStringLiteral("SELECT MKM FROM XS_ZHSJ_XF WHERE XH = ? AND XKM = '030' AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    const Answer records = Read(Teacher(), gz::StudentRecords, "030", mkm, xh);
    ASSERT_EQ(records.Count(), 1);
    const auto field = [&](const char* name) { return records.Rows[0].value(int(records.Fields.indexOf(QLatin1String(name)))).toString(); };
    EXPECT_EQ(field("IDXF"), field("ID"));
    EXPECT_EQ(field("IDCJ"), Text(QStringLiteral("SELECT ID FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = ?"), {xh, mkm}));
    EXPECT_EQ(field("IDXX"), Text(QStringLiteral("SELECT ID FROM XS_KCXX WHERE XH = ? AND XKM = '030' AND MKM = ?"), {xh, mkm}));
    EXPECT_EQ(field("XN"), kYear);
    EXPECT_FALSE(field("MKSM").isEmpty());

    // A grade without a credit is a record of its own; another module's never shows.
    Call(Admin(), "open_xs_cj_gz_save", Std(Admin(), save::Delete, {0, 0, field("IDXF").toLongLong(), kYear, kTerm, xh, "24", "030", QString(),
                                                                    mkm, QString(), QString(), QString(), QString(), QString(), QString(), 0,
                                                                    QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                                                    QString(), QString(), QString(), 0, QString(), QString()}));
    const Answer left = Read(Teacher(), gz::StudentRecords, "030", mkm, xh);
    ASSERT_EQ(left.Count(), 1);
    EXPECT_EQ(left.Rows[0].value(int(left.Fields.indexOf("IDXF"))).toLongLong(), 0);
    EXPECT_EQ(left.Rows[0].value(int(left.Fields.indexOf("ID"))).toString(), field("IDCJ"));
    EXPECT_EQ(Read(Teacher(), gz::StudentRecords, "030", "201", xh).Count(), 0);
}

TEST_F(ModuleImportTest, ByTeachingClassOnlyTheModulesRegisteredStudentsAreFound)
{
    const QString registered = Text(QStringLiteral("SELECT e.XH FROM XS_XKC_XK e WHERE e.BJBH = ? AND e.XKM = '030' AND e.MKM = '201' "
                                                   "ORDER BY e.XH LIMIT 1"),
                                    {kClass});
    const QString other = Text(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' AND XH NOT IN (SELECT XH FROM XS_XKC_XK) "
                                              "ORDER BY XH LIMIT 1"),
                               {kClass});
    ASSERT_FALSE(registered.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const auto keys = [&](const QString& xh, bool module) {
        QJsonObject o{{"SFZ", Text(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE XH = ?"), {xh})}};
        if (module) {
            o.insert("XKM", "030");
            o.insert("MKM", "201");
        }
        return o;
    };
    EXPECT_EQ(Find(Admin(), 5, keys(registered, true)).Count(), 1);
    EXPECT_EQ(Find(Admin(), 5, keys(other, true)).Count(), 0) << "did not choose the module";
    EXPECT_EQ(Find(Admin(), 4, keys(other, false)).Count(), 1) << "by class he is found";
    // The module is a structured key, never a condition's text.
    QJsonObject bad = keys(registered, true);
    bad.insert("MKM", "201' OR '1' = '1");
    EXPECT_EQ(Find(Admin(), 5, bad).Count(), 0);
    EXPECT_FALSE(Refusal(Admin(), "pub_open_stu_import", {5, Admin().UserId, Admin().UserKind, kYear, kTerm, S3, 1302, "32",
                                                          QString::fromUtf8(QJsonDocument(keys(registered, false)).toJson())})
                     .isEmpty())
        << "no module named";
}

} // namespace

} // namespace module_grade_import_tests
