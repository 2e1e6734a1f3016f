// Student photos on the server: a new photo replaces the stored one in one transaction keeping
// its first recorder, date and id; only JPEGs of at most 300 by 420 are stored; the photo right
// (the grade's add right, else the student's photo right) governs change sets and op 22.
#include "server/tests/procs_fixture.h"

#include "platform/image/JpegStream.h"
#include "server/core/DemoData.h"
#include "server/tests/demo_names.h"

#include <QDate>

// Its own namespace: the test files of a binary are compiled together.
namespace roll_photo_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kProc = QStringLiteral("open_xs_jbxx");
const QString kClass = QLatin1String(demo::kHeadTeacherClass); // grade 11: xxuser may not add there

QByteArray Jpeg(int width, int height, unsigned char shade = 128)
{
    const QByteArray rgb(qsizetype(width) * height * 3, char(shade));
    return EncodeJpegRgb(reinterpret_cast<const unsigned char*>(rgb.constData()), width, height, qsizetype(width) * 3, 80);
}

class RollPhotoTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext User() { return Session(QLatin1String(demo::kSchool1User)); }
    QString Student(int n = 0)
    {
        return Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY XH"), {kClass}).value(n).value(0).toString();
    }
    // [op, kind, id, county, student, school, class, grade, class type, year, term, A, B, D, E, C]
    QVariantList Params(const SessionContext& s, int op, const QString& xh)
    {
        return Std(s, op, {xh, S1, QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()});
    }
    // One new photo row as the client sends it.
    TRowOutcome Send(const SessionContext& s, const QString& xh, const QByteArray& picture, const QString& guid = QStringLiteral("guid-new"),
                     const QString& table = QStringLiteral("XS_JBXX_ZP"))
    {
        const QVariantMap values{{"XH", xh}, {"NJM", "11"}, {"BS", "1"}, {"LRR", "client"}, {"GUID_ID", guid}, {"ZP", picture}};
        return Resolver().Apply(s, table, ChangeSet({{ukInsert, {}, values}}), true).Rows.value(0);
    }
    QList<QVariantList> Stored(const QString& xh)
    {
        return Db().Rows(QStringLiteral("SELECT LRR, LRRQ, GUID_ID, XGR, ZP FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
    }
    void SetPhotoRight(const QString& xh, const char* users)
    {
        Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {xh});
        Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZP (XH, SCHOOL_ADM, SCHOOL_USER, GUID_ID) VALUES (?, '1', ?, ?)"),
                  {xh, QLatin1String(users), QStringLiteral("zp-") + xh});
    }
};

TEST_F(RollPhotoTest, NewPhotoReplacesTheStoredRowKeepingItsFirstRecorderDateAndId)
{
    const QString xh = Student();
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
    const SessionContext admin = Admin();
    ASSERT_TRUE(Send(admin, xh, Jpeg(300, 420, 10), QStringLiteral("guid-first")).Applied);
    Db().Exec(QStringLiteral("UPDATE XS_JBXX_ZP SET LRR = 'first', LRRQ = ? WHERE XH = ?"),
              {Db().ToDb(ColumnType::Date, QDate(2020, 5, 6)), xh});

    // Any spelling of the table, and the client's new row id is not taken.
    const TRowOutcome second = Send(admin, xh, Jpeg(300, 420, 200), QStringLiteral("guid-second"), QStringLiteral("xs_jbxx_zp"));
    ASSERT_TRUE(second.Applied) << second.Message.toStdString();
    const QList<QVariantList> rows = Stored(xh);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("first"));
    EXPECT_EQ(Db().FromDb(ColumnType::Date, rows[0][1]).toDate(), QDate(2020, 5, 6));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("guid-first"));
    EXPECT_EQ(rows[0][3].toString(), admin.FullName);
    EXPECT_EQ(rows[0][4].toByteArray(), Jpeg(300, 420, 200));
    // The answer carries the kept recorder so the client's copy equals the stored row.
    EXPECT_EQ(second.RefreshedValues.value(QStringLiteral("LRR")).toString(), QStringLiteral("first"));
}

TEST_F(RollPhotoTest, OnlyWholeJpegsOfAtMost300By420And1MiBAreStoredAndARefusalKeepsTheOldPhoto)
{
    const QString xh = Student(1);
    ASSERT_TRUE(Send(Admin(), xh, Jpeg(300, 420, 50)).Applied);
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // Whole in length, but its picture data ends early: an end marker three quarters in.
    QByteArray marked = Jpeg(300, 420, 70);
    marked.replace(marked.size() * 3 / 4, 2, QByteArrayView("\xFF\xD9", 2));
    const struct {
        const char* Name;
        QByteArray Picture;
        const char* Refusal; // empty: stored
    } cases[] = {
        {"smaller", Jpeg(299, 420), ""},
        {"small", Jpeg(90, 126), ""},
        {"too wide", Jpeg(301, 420), "照片尺寸过大"},
        {"too high", Jpeg(300, 421), "照片尺寸过大"},
        {"png", png, "照片必须是JPG格式的图片"},
        {"empty", QByteArray(), "照片必须是JPG格式的图片"},
        {"truncated header", Jpeg(300, 420).left(20), "照片必须是JPG格式的图片"},
        {"cut in half", Jpeg(300, 420, 70).left(Jpeg(300, 420, 70).size() / 2), "照片已损坏或不完整"},
        {"damaged inside", marked, "照片已损坏或不完整"},
        {"padded beyond 1 MiB", Jpeg(300, 420, 90) + QByteArray(1024 * 1024, '\0'), "照片文件过大"},
        {"padded within 1 MiB", Jpeg(300, 420, 90) + QByteArray(4096, '\0'), ""},
    };
    for (const auto& c : cases) {
        const QByteArray before = Stored(xh).value(0).value(4).toByteArray();
        const TRowOutcome o = Send(Admin(), xh, c.Picture);
        EXPECT_EQ(o.Applied, !*c.Refusal) << c.Name;
        if (*c.Refusal) {
            EXPECT_TRUE(o.Message.startsWith(QString::fromUtf8(c.Refusal))) << c.Name << " " << o.Message.toStdString();
            EXPECT_EQ(Stored(xh).value(0).value(4).toByteArray(), before) << c.Name;
        } else {
            EXPECT_EQ(Stored(xh).value(0).value(4).toByteArray(), c.Picture) << c.Name;
        }
        EXPECT_EQ(Stored(xh).size(), 1) << c.Name;
    }
}

TEST_F(RollPhotoTest, ThePhotoRightGovernsChangeSetsAndDeletion)
{
    // xxuser may not add students in the first grade: his photo right per student decides.
    const QString denied = Student(0);
    const QString granted = Student(1);
    const QString unlisted = Student(2);
    SetPhotoRight(denied, "0");
    SetPhotoRight(granted, "1");
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {unlisted});
    for (const QString& xh : {denied, granted, unlisted})
        ASSERT_TRUE(Send(Admin(), xh, Jpeg(300, 420)).Applied); // the administrator may add there

    const SessionContext user = User();
    const TRowOutcome refused = Send(user, denied, Jpeg(300, 420, 9));
    EXPECT_FALSE(refused.Applied);
    EXPECT_EQ(refused.Message, QStringLiteral("您没有修改该学生照片的权限"));
    EXPECT_EQ(Refusal(user, kProc, Params(user, 22, denied)), QStringLiteral("您没有修改该学生照片的权限"));
    EXPECT_EQ(Stored(denied).size(), 1);

    EXPECT_TRUE(Send(user, granted, Jpeg(300, 420, 9)).Applied);
    EXPECT_TRUE(Send(user, unlisted, Jpeg(300, 420, 9)).Applied);
    Open(user, kProc, Params(user, 22, granted));
    EXPECT_TRUE(Stored(granted).isEmpty());
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX_ZP' AND JLZJ = ? AND CZLX = 'D'"), {granted}).toInt(), 1);
    // A class he does not head is out of his reach whatever the rights rows say.
    const QString otherClass =
        Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND BJBH <> ?"), {S1, kClass}).toString();
    EXPECT_FALSE(Send(user, otherClass, Jpeg(300, 420)).Applied);
}

} // namespace

} // namespace roll_photo_tests
