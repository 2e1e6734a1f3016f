// The index-tree loaders: each level's kinds, scoped by the session (a school user sees its own
// school only, the head teacher its own class in class-managed functions), and the identity of
// positions 1-3 checked against the session.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

// Its own namespace: the test files of a binary are compiled together.
namespace shell_index_tests {

using namespace server;
using namespace server::test;

namespace {

const char* const kLoaders[] = {"pub_open_data_first", "pub_open_data_second", "pub_open_data_third",
                                "pub_open_data_fourth", "pub_open_data_fifth"};

QString Loader(int level) { return QLatin1String(kLoaders[level]); }
QString U(const char* s) { return QString::fromUtf8(s); }

class ShellIndexTest : public ProcsTest {
protected:
    // [kind, id, user kind, county, school, node, year, term, codes..., ""]
    static QVariantList Params(const SessionContext& s, int kind, int node, const QStringList& codes = {})
    {
        QVariantList p{kind, s.UserId, s.UserKind, s.SXM, s.XXDM, node, U(demo::kSchoolYear), U(demo::kTerm)};
        for (const QString& c : codes)
            p.append(c);
        p.append(QString());
        return p;
    }
    Answer Level(const SessionContext& s, int kind, int node, const QStringList& codes = {})
    {
        return Open(s, Loader(int(codes.size())), Params(s, kind, node, codes));
    }
    static QStringList Column(const Answer& a, int field = 0)
    {
        QStringList values;
        for (const QVariantList& r : a.Rows)
            values.append(r.value(field).toString());
        return values;
    }
    QString FirstClassOf(const QString& xxdm)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ?"), {xxdm}).toString();
    }
};

} // namespace

TEST_F(ShellIndexTest, AreaSchoolsClassesAndStudentsLevelByLevel)
{
    const SessionContext admin = Session(U(demo::kBureauAdmin));
    const QString county = U(demo::kCounty);

    const Answer area = Level(admin, 101, 20);
    ASSERT_EQ(area.Count(), 1);
    EXPECT_EQ(area.Rows[0][0].toString(), county);
    EXPECT_EQ(area.Rows[0][1].toString(), U(demo::kBureauName));

    EXPECT_EQ(Column(Level(admin, 201, 20, {county})),
              (QStringList{U(demo::kSchool1), U(demo::kSchool2), U(demo::kSchool3), U(demo::kSchool4), U(demo::kSchool5),
                           U(demo::kSchool7)}));

    // Classes carry "BJBH_NJM_BJLXM"; the senior school's vocational class its own class kind.
    const Answer classes = Level(admin, 301, 20, {county, U(demo::kSchool3)});
    ASSERT_EQ(classes.Count(), 12);
    const QStringList codes = Column(classes);
    EXPECT_TRUE(codes.contains(QStringLiteral("20243101_31_01")));
    EXPECT_TRUE(codes.contains(QStringLiteral("20243104_31_31")));

    const Answer grades = Level(admin, 310, 13, {county, U(demo::kSchool1)});
    EXPECT_EQ(Column(grades), (QStringList{"11", "12", "13", "14", "15", "16"}));
    EXPECT_FALSE(grades.Rows[0][1].toString().isEmpty());

    const Answer students = Level(admin, 401, 20, {county, U(demo::kSchool1), U(demo::kHeadTeacherClass)});
    EXPECT_EQ(students.Count(), 30);
    EXPECT_EQ(students.Fields, (QStringList{"XH", "XM", "XBM", "BJBH", "XXDM", "SFZ", "BNBH", "XJFH", "XNBH"}));
    for (const QVariantList& r : students.Rows)
        EXPECT_EQ(r[3].toString(), U(demo::kHeadTeacherClass));
    // A pupil saved without a class number comes after the numbered ones, not before them.
    const QString numberless = students.Rows[0][0].toString();
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET BNBH = '' WHERE XH = ?"), {numberless});
    const Answer reordered = Level(admin, 401, 20, {county, U(demo::kSchool1), U(demo::kHeadTeacherClass)});
    ASSERT_EQ(reordered.Count(), 30);
    EXPECT_EQ(reordered.Rows.last()[0].toString(), numberless);
    EXPECT_EQ(reordered.Rows[0][0].toString(), students.Rows[1][0].toString());

    const Answer teachers = Level(admin, 415, 20, {county, U(demo::kSchool1), U(demo::kHeadTeacherClass)});
    EXPECT_EQ(teachers.Fields, (QStringList{"JSBH", "XM", "XBM"}));
    EXPECT_TRUE(Column(teachers).contains(U(demo::kSchool1User)));
}

TEST_F(ShellIndexTest, ASchoolUserSeesItsOwnSchoolOnly)
{
    const SessionContext admin = Session(U(demo::kSchool1Admin));
    const QString county = U(demo::kCounty);
    EXPECT_EQ(Column(Level(admin, 201, 20, {county})), QStringList{U(demo::kSchool1)});
    // Another county's code gives no schools.
    EXPECT_EQ(Level(admin, 201, 20, {U(demo::kNeighbourCounty)}).Count(), 0);
    // Another school's classes, students and teachers are refused.
    const QString other = U(demo::kSchool2);
    const QString refusal = U(rights::kOtherSchool);
    EXPECT_EQ(Refusal(admin, Loader(2), Params(admin, 301, 20, {county, other})), refusal);
    EXPECT_EQ(Refusal(admin, Loader(2), Params(admin, 310, 13, {county, other})), refusal);
    EXPECT_EQ(Refusal(admin, Loader(3), Params(admin, 401, 20, {county, other, FirstClassOf(other)})), refusal);
    EXPECT_EQ(Refusal(admin, Loader(3), Params(admin, 415, 20, {county, other, FirstClassOf(other)})), refusal);
}

TEST_F(ShellIndexTest, TheHeadTeacherSeesItsClassWhereTheFunctionIsClassManaged)
{
    const SessionContext teacher = Session(U(demo::kSchool1User));
    const QString county = U(demo::kCounty);
    const QString school = U(demo::kSchool1);
    const QString own = U(demo::kHeadTeacherClass);

    // Node 20 is class-managed: one class, its grade, its students; another class is refused.
    const Answer classes = Level(teacher, 301, 20, {county, school});
    ASSERT_EQ(classes.Count(), 1);
    EXPECT_TRUE(classes.Rows[0][0].toString().startsWith(own + u'_'));
    EXPECT_EQ(Column(Level(teacher, 310, 20, {county, school})), QStringList{QStringLiteral("11")});
    EXPECT_EQ(Level(teacher, 401, 20, {county, school, own}).Count(), 30);
    const QString other = Db().Scalar(QStringLiteral("SELECT MAX(BJBH) FROM XX_BJ WHERE XXDM = ?"), {school}).toString();
    ASSERT_NE(other, own);
    EXPECT_EQ(Refusal(teacher, Loader(3), Params(teacher, 401, 20, {county, school, other})), U(rights::kOtherClass));

    // Node 610 is not class-managed: every class of the school.
    EXPECT_EQ(Level(teacher, 301, 610, {county, school}).Count(), 18);
    EXPECT_EQ(Level(teacher, 401, 610, {county, school, other}).Count(), 30);
}

TEST_F(ShellIndexTest, RefusesForeignIdentityUnheldFunctionsAndUnknownKinds)
{
    const SessionContext user = Session(U(demo::kSchool1User));
    const SessionContext admin = Session(U(demo::kBureauAdmin));
    const QString mismatch = QStringLiteral("用户身份与当前登录用户不符");
    struct Case {
        int Position;
        QString Value;
    };
    // Positions 1-3 (user id, user kind, county) must be the session's, at every level.
    for (const Case& c : {Case{1, admin.UserId}, Case{2, QStringLiteral("1")}, Case{3, QStringLiteral("470103")}}) {
        for (int level = 0; level < 5; ++level) {
            QStringList codes;
            for (int i = 0; i < level; ++i)
                codes.append(QStringLiteral("x"));
            QVariantList p = Params(user, 101, 20, codes);
            p[c.Position] = c.Value;
            EXPECT_TRUE(Refusal(user, Loader(level), p).contains(mismatch)) << c.Position << " " << level;
        }
    }
    // A function the caller does not hold (85: the system log).
    EXPECT_EQ(Refusal(user, Loader(0), Params(user, 101, 85)), U(rights::kNoFunctionRight));
    // A kind the level does not serve, and a short array.
    EXPECT_FALSE(Refusal(admin, Loader(0), Params(admin, 201, 20)).isEmpty());
    EXPECT_FALSE(Refusal(admin, Loader(2), Params(admin, 301, 20, {QString::fromUtf8(demo::kCounty)})).isEmpty());
}

// The evaluation results' item mode: the class's grade's item categories, then a category's items
// coded by their scoring type and named by their text; the head teacher's other classes refused.
TEST_F(ShellIndexTest, EvaluationItemModeListsTheClasssGradeCategoriesAndItems)
{
    const SessionContext teacher = Session(U(demo::kSchool1User));
    const QString county = U(demo::kCounty);
    const QString school = U(demo::kSchool1);
    const QString own = U(demo::kHeadTeacherClass);

    EXPECT_EQ(Column(Level(teacher, 138, 27)), QStringList{county});
    EXPECT_EQ(Column(Level(teacher, 241, 27, {county})), QStringList{school});
    // The schools of pupils' classes leave the kindergarten out of a central school's tree.
    const QStringList central = Column(Level(Session(U(demo::kCentralSchoolAdmin)), 241, 35, {county}));
    EXPECT_TRUE(central.contains(school)) << central.join(u',').toStdString();
    EXPECT_FALSE(central.contains(U(demo::kSchool4))) << central.join(u',').toStdString();
    const Answer classes = Level(teacher, 362, 27, {county, school});
    ASSERT_EQ(classes.Count(), 1);
    EXPECT_TRUE(classes.Rows[0][0].toString().startsWith(own + u'_'));

    EXPECT_EQ(Column(Level(teacher, 432, 27, {county, school, own})), (QStringList{"1", "2", "3", "4"}));
    const Answer items = Level(teacher, 514, 27, {county, school, own, QStringLiteral("1")});
    EXPECT_EQ(Column(items, 1), (QStringList{U("爱国守法"), U("运动健康")}));
    EXPECT_EQ(Column(items), (QStringList{"02", "02"}));

    const QString other = Db().Scalar(QStringLiteral("SELECT MAX(BJBH) FROM XX_BJ WHERE XXDM = ?"), {school}).toString();
    EXPECT_EQ(Refusal(teacher, Loader(3), Params(teacher, 432, 27, {county, school, other})), U(rights::kOtherClass));
}

// The other counties' tree: the province, its counties with a record server but the own, and a
// county's primary or junior schools and their graduating classes, answered by that county's
// server only (here the own county's, which serves them to its own users too).
TEST_F(ShellIndexTest, OtherCountiesSchoolsAndGraduatingClasses)
{
    const SessionContext user = Session(U(demo::kBureauAdmin));
    const QString county = U(demo::kCounty);
    const QString province = U(demo::kProvince);
    EXPECT_EQ(Column(Level(user, 131, 20)), QStringList{province});
    EXPECT_EQ(Column(Level(user, 230, 20, {province})), QStringList{U(demo::kNeighbourCounty)});

    EXPECT_EQ(Column(Level(user, 355, 20, {province, county})), (QStringList{U(demo::kSchool1), U(demo::kSchool5)}));
    EXPECT_EQ(Column(Level(user, 356, 20, {province, county})), QStringList{U(demo::kSchool2)});
    EXPECT_EQ(Column(Level(user, 439, 20, {province, county, U(demo::kSchool5)})), QStringList{QStringLiteral("20191611_16_01")});
    EXPECT_EQ(Level(user, 440, 20, {province, county, U(demo::kSchool2)}).Count(), 4);
    EXPECT_EQ(Level(user, 440, 20, {province, county, U(demo::kSchool1)}).Count(), 0) << "not a junior school";
    EXPECT_THROW(Level(user, 355, 20, {province, U(demo::kNeighbourCounty)}), AppError) << "another server's county";
}

} // namespace shell_index_tests

namespace shell_index_tests {

TEST_F(ShellIndexTest, GraduatingClassesByKind)
{
    const SessionContext admin = Session(U(demo::kBureauAdmin));
    const QString county = U(demo::kCounty);
    struct Case {
        int Kind;
        const char* School;
        QStringList Codes;
    };
    const Case cases[] = {
        // Primary, junior and vocational classes of this year's term; the general senior ones apart.
        {363, demo::kSchool1, {"20191601_16_01", "20191602_16_01", "20191603_16_01"}},
        {363, demo::kSchool3, {"20223304_33_31"}},
        {304, demo::kSchool3, {"20223301_33_01", "20223302_33_01", "20223303_33_01"}},
        {304, demo::kSchool1, {}},
        // The destinations in the first term: the classes that graduated last school year.
        {305, demo::kSchool1, {"20181601_16_01", "20181602_16_01"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(Level(admin, c.Kind, 35, {county, U(c.School)})), c.Codes) << c.Kind << " " << c.School;
    // The review of admissions offers the schools that admit into the stage: 初一 the junior
    // schools, 高一 the senior ones.
    EXPECT_EQ(Column(Level(admin, 233, 38, {county})), QStringList{U(demo::kSchool2)});
    EXPECT_EQ(Column(Level(admin, 234, 38, {county})), (QStringList{U(demo::kSchool3), U(demo::kSchool7)}));
    // A school user of another school is refused the first school's classes.
    const SessionContext other = Session(U(demo::kSchool2Admin));
    EXPECT_EQ(Refusal(other, Loader(2), Params(other, 363, 35, {county, U(demo::kSchool1)})), U(rights::kOtherSchool));
}

} // namespace shell_index_tests

namespace shell_index_tests {

// A kindergarten's tree leaves out the functions over pupils' school records, and the folders
// left empty with them; a school keeps them.
TEST_F(ShellIndexTest, AKindergartensTreeHoldsNoPupilRecordFunctions)
{
    const auto tree = [this](const char* login) {
        const SessionContext s = Session(U(login));
        const Answer a = Open(s, QStringLiteral("login_open_main_node"), {s.UserId, s.UserKind, QStringLiteral("2"), s.SXM, 1});
        return Column(a, 1);
    };
    const QStringList kindergarten = tree(demo::kKindergartenAdmin);
    EXPECT_TRUE(kindergarten.contains(U("幼儿基本信息登记")));
    EXPECT_TRUE(kindergarten.contains(U("幼儿园班级管理")));
    EXPECT_TRUE(kindergarten.contains(U("用户与权限")));
    for (const char* name : {"学生基本信息登记", "学生体检登记", "学籍变更", "课程与成绩", "会考管理", "学生信息查询"})
        EXPECT_FALSE(kindergarten.contains(U(name))) << name;
    EXPECT_TRUE(tree(demo::kSchool1Admin).contains(U("学生基本信息登记")));
}

// Each unit is offered what its classes can use: a primary school neither the kindergarten's
// register nor the senior high's functions, a central school of primary schools and a
// kindergarten no senior ones, a senior school its own; the approval of status changes is the
// upper levels', not a school's.
TEST_F(ShellIndexTest, EachUnitIsOfferedTheFunctionsItsClassesCanUse)
{
    const auto tree = [this](const char* login) {
        const SessionContext s = Session(U(login));
        const Answer a = Open(s, QStringLiteral("login_open_main_node"), {s.UserId, s.UserKind, QStringLiteral("2"), s.SXM, 1});
        return Column(a, 1);
    };
    const QStringList senior{U("课程设置(高中)"), U("高中新课程学分审核"), U("综合素质评价"), U("会考管理")};
    struct Case {
        const char* Login;
        bool Kindergarten, Senior, Approval;
    } cases[] = {
        {demo::kSchool1User, false, false, false},
        {demo::kSchool1Admin, false, false, false},
        {demo::kCentralSchoolAdmin, true, false, true},
        {demo::kSchool3Admin, false, true, false},
        {demo::kBureauAdmin, true, true, true},
    };
    for (const Case& c : cases) {
        const QStringList names = tree(c.Login);
        EXPECT_EQ(names.contains(U("幼儿基本信息登记")), c.Kindergarten) << c.Login;
        for (const QString& n : senior)
            EXPECT_EQ(names.contains(n), c.Senior) << c.Login << " " << n.toStdString();
        EXPECT_EQ(names.contains(U("学籍变更审批")), c.Approval) << c.Login;
        EXPECT_TRUE(names.contains(U("学生管理"))) << c.Login;
    }
}

// A teacher's grade-entry tree holds the classes he may enter grades in (granted or teaching a
// course), not every class of his school; his administrator sees them all.
TEST_F(ShellIndexTest, GradeEntryClassesAreTheTeachersOwn)
{
    const SessionContext admin = Session(U(demo::kSchool1Admin));
    const SessionContext teacher = Session(U(demo::kSchool1User));
    const QStringList codes{U(demo::kCounty), U(demo::kSchool1)};
    const QStringList all = Column(Level(admin, 309, 1302, codes));
    const QStringList own = Column(Level(teacher, 309, 1302, codes));
    QStringList expected;
    for (const QString& c : all) {
        const QString bjbh = c.section(u'_', 0, 0);
        const bool granted = Db().Scalar(QStringLiteral("SELECT 1 FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ? AND SFUSER = '是' AND BJBH = ?"),
                                         {teacher.UserId, bjbh}).isValid()
                             || Db().Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND GUID_RKJS = ?"),
                                            {bjbh, U(demo::kSchoolYear), U(demo::kTerm), teacher.UserId}).isValid();
        if (granted)
            expected.append(c);
    }
    ASSERT_FALSE(expected.isEmpty()) << "the demo's teacher enters grades in some class";
    EXPECT_LT(expected.size(), all.size());
    EXPECT_EQ(own, expected);
}

// The senior modules' trees: a module node carries course, module and type (and a teaching
// class's grade); the administrator reaches every opening and teaching class of the school, the
// teacher only those he teaches.
TEST_F(ShellIndexTest, ModuleTreesByOpeningAndTeachingClass)
{
    const SessionContext admin = Session(U(demo::kSchool3Admin));
    const SessionContext teacher = Session(U(demo::kSchool3User));
    const QString county = U(demo::kCounty);
    const QString school = U(demo::kSchool3);
    const QString maths = QStringLiteral("0300031"), elective = QStringLiteral("030201332");

    // The compulsory mode: the modules opened this term (each grade its own of the nine courses),
    // then the classes that opened one.
    const QStringList opened = Column(Level(admin, 330, 1302, {county, school}));
    EXPECT_EQ(opened.size(), 27);
    EXPECT_TRUE(opened.contains(maths));
    const QStringList classes = Column(Level(admin, 425, 1302, {county, school, maths}));
    EXPECT_TRUE(classes.contains(QStringLiteral("20233201")));
    EXPECT_EQ(Column(Level(teacher, 330, 1302, {county, school})), QStringList{maths});
    EXPECT_EQ(Column(Level(teacher, 425, 1302, {county, school, maths})), QStringList{QStringLiteral("20233201")});

    // The elective mode: the module with teaching classes, per grade; the teacher's own class.
    EXPECT_EQ(Column(Level(admin, 328, 1302, {county, school})), QStringList{elective});
    // Each grade's node names its grade.
    EXPECT_EQ(Level(admin, 328, 1302, {county, school}).Rows.value(0).value(1).toString(), U("数学专题选修(高二)"));
    EXPECT_EQ(Level(admin, 424, 1302, {county, school, elective}).Count(), 2);
    const Answer own = Level(teacher, 424, 1302, {county, school, elective});
    ASSERT_EQ(own.Count(), 1);
    EXPECT_TRUE(own.Rows[0][1].toString().endsWith(U("班")));
    // The registration's classes: the teaching class's grade's general classes.
    const QStringList registering = Column(Level(admin, 518, 1299, {county, school, elective, own.Rows[0][0].toString()}));
    EXPECT_TRUE(registering.contains(QStringLiteral("20233201")));
    for (const QString& c : registering)
        EXPECT_EQ(Text(QStringLiteral("SELECT NJM FROM XX_BJ WHERE BJBH = ? AND XN = ?"), {c, U(demo::kSchoolYear)}), QStringLiteral("32")) << c.toStdString();

    // The module codes' courses and the teaching classes' electives of a grade.
    const QStringList courses = Column(Level(admin, 316, 1299, {county, school}));
    EXPECT_TRUE(courses.contains(QStringLiteral("030")) && courses.contains(QStringLiteral("210")));
    const QStringList electives = Column(Level(admin, 438, 1299, {county, school, QStringLiteral("32")}));
    EXPECT_TRUE(electives.contains(QStringLiteral("030201")));
    EXPECT_FALSE(electives.contains(QStringLiteral("030001"))) << "a compulsory module forms no teaching class";

    // The proficiency grades' subjects of a class; another school's refused.
    EXPECT_EQ(Level(admin, 404, 1302, {county, school, QStringLiteral("20233201")}).Count(), 12);
    EXPECT_EQ(Refusal(admin, Loader(2), Params(admin, 330, 1302, {county, U(demo::kSchool1)})), U(rights::kOtherSchool));
}

} // namespace shell_index_tests
