// A school's room labels and desk labels: "open_hk_dy" and "pub_open_print_hk" ops 1 and 2 answer
// the subject's rooms at the caller's own exam school, and a room's candidates in the seat order
// the arrangement gave them (its KSLB), never another school's.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"

// Its own namespace: the test files of a binary are compiled together.
namespace exam_print_tests {

using namespace server;
using namespace server::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class ExamPrintTest : public ProcsTest {
protected:
    const QString dy = QStringLiteral("open_hk_dy");
    const QString hk = QStringLiteral("pub_open_print_hk");
    // "open_hk_dy": 高三 (entry year 22) of a subject at an exam school.
    QVariantList Dy(const SessionContext& s, int op, const char* xkm, const char* category, const char* school, const QString& room = {})
    {
        return Std(s, op, {"2024/2025", U(demo::kTerm), "33", xkm, category, "22", school, xkm, room, ""});
    }
    QVariantList Hk(const SessionContext& s, int op, const char* xxdm, const char* school, const QString& room = {})
    {
        return Std(s, op, {xxdm, "2024/2025", U(demo::kTerm), "33", "020", "*", "22", school, room, ""});
    }
    QStringList Column(const Answer& a, const char* field)
    {
        QStringList values;
        for (int r = 0; r < a.Count(); ++r)
            values << a.Value(r, QLatin1String(field)).toString();
        return values;
    }
    QStringList Seats(const QString& scbh)
    {
        return Text("SELECT KSLB FROM HK_SC_ZKXX WHERE NJM = '33' AND XKM = '020' AND HKXXDM = '470123' AND SCBH = ?", {scbh}).split(',');
    }
};

TEST_F(ExamPrintTest, TheRoomsAndTheirSeatsOfTheCallersExamSchool)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const Answer rooms = Open(admin, dy, Dy(admin, 1, "020", "*", "470123"));
    ASSERT_EQ(rooms.Count(), Count("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE NJM = '33' AND XKM = '020' AND HKXXDM = '470123'"));
    ASSERT_GE(rooms.Count(), 2);
    const QStringList numbers = Column(rooms, "SCBH");

    // The labels name the school, the grade's subject and the room's place among the rooms.
    const Answer labels = Open(admin, dy, Dy(admin, 2, "020", "*", "470123"));
    EXPECT_EQ(labels.Fields.join(','), QStringLiteral("XXMC,XKSM,SCBH,QSH,JSH,SC,KHLB"));
    EXPECT_EQ(Column(labels, "SCBH"), numbers);
    EXPECT_EQ(labels.Value(0, "XXMC").toString(), U(demo::kSchool3Name));
    EXPECT_EQ(labels.Value(0, "XKSM").toString(), U("高三语文"));
    EXPECT_EQ(labels.Value(1, "SC").toString(), U("第2试场"));

    // Seats in the room's list order, also when that is not the numbers' order.
    const QString room = numbers.first();
    QStringList reordered = Seats(room);
    std::reverse(reordered.begin(), reordered.end());
    Db().Exec(QStringLiteral("UPDATE HK_SC_ZKXX SET KSLB = ? WHERE NJM = '33' AND XKM = '020' AND SCBH = ?"), {reordered.join(','), room});
    const Answer seats = Open(admin, dy, Dy(admin, 12, "020", "*", "470123", room));
    EXPECT_EQ(seats.Fields.join(','), QStringLiteral("SCBH,KH,XM"));
    EXPECT_EQ(Column(seats, "KH"), reordered);
    EXPECT_EQ(seats.Value(0, "SCBH").toString(), room);

    const Answer deskRooms = Open(admin, hk, Hk(admin, 1, server::demo::kSchool3, "470123"));
    EXPECT_EQ(Column(deskRooms, "SCBH"), numbers);
    const Answer students = Open(admin, hk, Hk(admin, 2, server::demo::kSchool3, "470123", room));
    EXPECT_EQ(students.Fields.join(','), QStringLiteral("SELECT,XH,XM,BJBH,BJMC,NJM,XJFH,SFZ"));
    EXPECT_EQ(Column(students, "XJFH"), reordered);
    EXPECT_EQ(Column(students, "XM"), Column(seats, "XM"));
    EXPECT_FALSE(students.Value(0, "XH").toString().isEmpty());
}

TEST_F(ExamPrintTest, TheAdmissionTicketNamesEachSubjectsRoomAndSeat)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const auto ticket = [&](const QString& xh) {
        return Open(admin, QStringLiteral("pub_open_print"),
                    {"hkzkz", 0, admin.UserKind, admin.UserId, admin.SXM, xh, U("否"), "", "", demo::kSchool3, "", "2024/2025", U(demo::kTerm), ""})
            .Value(0, "KCZW")
            .toString();
    };
    // The fifth seat of 02001 in 语文; in 数学 wherever the arrangement put him.
    const QString kh = Seats(QStringLiteral("02001")).value(4);
    const QString xh = Text("SELECT XH FROM HK_KS_JBXX WHERE KH = ?", {kh});
    const QString seats = ticket(xh);
    EXPECT_TRUE(seats.contains(U("语文 02001试场 05号"))) << seats.toStdString();
    EXPECT_TRUE(seats.contains(U("数学 "))) << seats.toStdString();
    // A student without rooms gets an empty text.
    Db().Exec(QStringLiteral("DELETE FROM HK_SC_ZKXX"));
    EXPECT_EQ(ticket(xh), QString());
}

TEST_F(ExamPrintTest, OtherSchoolsAndUnknownRoomsAreRefused)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool3Admin));
    const SessionContext exempt = Session(QLatin1String(demo::kSchool7Admin));
    const struct {
        const char* Name;
        SessionContext Who;
        QString Proc;
        QVariantList Values;
    } cases[] = {
        {"another school's rooms", exempt, dy, Dy(exempt, 1, "020", "*", "470123")},
        {"another school's seats", exempt, dy, Dy(exempt, 12, "020", "*", "470123", "02001")},
        {"a room that is not there", admin, dy, Dy(admin, 12, "020", "*", "470123", "02999")},
        {"a category of an ordinary subject", admin, dy, Dy(admin, 1, "020", "1", "470123")},
        {"the exam school of another records school", exempt, hk, Hk(exempt, 1, server::demo::kSchool7, "470123")},
        {"a records school that is not the exam school's", admin, hk, Hk(admin, 2, server::demo::kSchool7, "470123", "02001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Refusal(c.Who, c.Proc, c.Values).isEmpty());
    }
}

} // namespace

} // namespace exam_print_tests
