// Demo rows of the students' sub-records: two terms of comments, attendance, grades and
// evaluations for every class; the kindergarten stay of primary pupils' learning history; health
// and fitness tests for one class per school; credits, practice activities, the senior evaluation
// and proficiency results for the senior general classes; photos; status changes.
#include "server/procedures/records/Records.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace server::procs {

namespace {

using namespace records;

const QList<DemoCode> kStates{{"01", "在校", "ZX"},   {"02", "休学", "XX"}, {"03", "退学", "TX"}, {"04", "死亡", "SW"},
                              {"05", "转出", "ZC"},   {"98", "毕业", "BY"}, {"99", "结业", "JY"}};
// Positions matter as well as codes: the credit rows take entries 1 to 3 as their module subjects,
// and a grade row's GUID key is t * 10 + k, so the list must stay below eleven entries. Codes 090
// and 110 are not among kExamSubjects.
const QList<DemoCode> kSubjects{{"014", "思想品德", "SXPD"}, {"020", "语文", "YW"}, {"030", "数学", "SX"},
                                {"041", "英语", "YY"},       {"090", "体育", "TY"}, {"110", "美术", "MS"}};
// The status changes walk this list from the front, so its order decides which kinds a school with
// few changes gets.
const QList<DemoCode> kChanges{{"01", "休学", "XX"}, {"02", "复学", "FX"}, {"11", "转入", "ZR"}, {"12", "转出", "ZC"},
                               {"21", "留级", "LJ"}, {"22", "跳级", "TJ"}, {"23", "班级调整", "BJTZ"}, {"31", "退学", "TX"}};
const QList<DemoCode> kGradeKinds{{"0", "正常", "ZC"}, {"1", "补考", "BK"}, {"2", "重修", "CX"}};
const QList<DemoCode> kExamKinds{{"10", "期末考试", "QMKS"}, {"11", "期中考试", "QZKS"}, {"20", "会考", "HK"}, {"23", "毕业考试", "BYKS"}};
const QList<DemoCode> kStages{{"1", "小学", "XX"}, {"2", "初中", "CZ"}, {"3", "高中", "GZ"}};
const QList<DemoCode> kSeniorDomains{{"01", "道德品质", "DDPZ"}, {"02", "公民素养", "GMSY"},   {"03", "学习能力", "XXNL"},
                                     {"04", "交流与合作", "JLYHZ"}, {"05", "运动与健康", "YDYJK"}, {"06", "审美与表现", "SMYBX"}};
const QList<DemoCode> kApprovals{{"1", "待审批", "DSP"}, {"2", "不同意", "BTY"}, {"3", "同意", "TY"}};

// The loops over these texts use a literal 5. A text's position plus one is the item's ID and also
// the PJSZID of the evaluation results, so inserting a text in the middle renumbers both.
const char* const kItemTexts[] = {"爱国守法", "诚实守信", "学习态度", "合作交流", "运动健康"};
const char* const kCreditKinds[] = {"必修", "选修IA", "选修IB"};
// Best level first: the fitness rows pick an index by score, the other rows a spread index from 0
// to 2.
const char* const kLevels[] = {"优秀", "良好", "合格"};
const char* const kCommentTexts[] = {"该生尊敬师长，团结同学，学习认真，成绩稳定。", "该生热爱集体，积极参加各项活动，望继续努力。",
                                 "该生思维活跃，上课发言积极，作业有待更加细心。", "该生诚实守纪，乐于助人，学习上还需多下功夫。"};

// A number in [low, high] that stays the same for the same key.
int Spread(uint key, int low, int high)
{
    // Unsigned arithmetic wraps around, which mixes the key without undefined behaviour. Changing
    // either constant changes all the spread demo values.
    key = key * 2654435761u + 12345u;
    // The low eight bits are dropped because they vary least after a multiplication. Key 0 gives
    // 12345 >> 8 = 48, so the range 0 to 6 yields 48 % 7 = 6. high must not be below low: high =
    // low - 1 would divide by zero.
    return low + int((key >> 8) % uint(high - low + 1));
}

// A school year and term to seed, and how many grades lower the students were then. The member may
// share the struct's name only while the struct declares no constructor, so keep it an aggregate.
struct Term {
    QString Year;
    QString Term;
    int GradeBack;
};

// Filled by position from the student SELECT in SeedRecordDemo, so the fields and the selected
// columns must keep the same order. ClassKind and Teacher are empty where the class has no row for
// the current term.
struct StudentRow {
    QString Xh;
    QString Xxdm;
    QString Njm;
    QString Bjbh;
    QString School;
    QString ClassKind;
    QString Teacher;
};

// The student's grade code `back` grades earlier, or an empty string if that falls before the
// first grade of his stage; the caller then skips the term.
QString Grade(const StudentRow& s, int back)
{
    // The tens digit is the stage and the last digit the year within it. 23 back 1 gives 22, while
    // 21 back 1 gives 20, which is no grade. The last grade of the previous stage is not looked
    // up.
    const int g = s.Njm.toInt() - back;
    return g % 10 == 0 ? QString() : QString::number(g);
}

} // namespace

// SeedRecordDemo fills these seven tables by the same names, so a table renamed or dropped here
// must change there too.
void AddRecordCodeTables(Schema& schema)
{
    AddCodeTable(schema, QStringLiteral("XSZT"), 2, 20);
    AddCodeTable(schema, QStringLiteral("YD"), 2, 20);
    AddCodeTable(schema, QStringLiteral("CJLX"), 1, 10);
    AddCodeTable(schema, QStringLiteral("KSLX"), 2, 20);
    AddCodeTable(schema, QStringLiteral("XD"), 1, 10);
    AddCodeTable(schema, QStringLiteral("PJFLGZ"), 2, 20);
    AddCodeTable(schema, QStringLiteral("SPLX"), 1, 10);
}

// Reads the school year, term and county settings and the school, class and student rows, so those
// must be in place first. Without students it writes only the codes and the evaluation items.
void SeedRecordDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("XSZT"), QStringLiteral("学生状态"), kStates);
    AddDemoCodes(db, QStringLiteral("YD"), QStringLiteral("学籍变更类型"), kChanges);
    AddDemoCodes(db, QStringLiteral("CJLX"), QStringLiteral("成绩类型"), kGradeKinds);
    AddDemoCodes(db, QStringLiteral("KSLX"), QStringLiteral("考试类型"), kExamKinds);
    AddDemoCodes(db, QStringLiteral("XD"), QStringLiteral("学段"), kStages);
    AddDemoCodes(db, QStringLiteral("PJFLGZ"), QStringLiteral("普高评价分类"), kSeniorDomains);
    AddDemoCodes(db, QStringLiteral("SPLX"), QStringLiteral("审批类型"), kApprovals);

    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    // Takes the year from the first four characters: "2024/2025" gives 2024, and lastYear becomes
    // "2023/2024".
    const int firstYear = year.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(firstYear - 1).arg(firstYear);
    // The current term comes first, then the one before it. Before 上 lies 下 of last year, one
    // grade lower; before 下 lies 上 of the same year, in the same grade. Later code relies on index
    // 0 being the current term.
    const QList<Term> terms{{year, term, 0}, term == QStringLiteral("上") ? Term{lastYear, QStringLiteral("下"), 1} : Term{year, QStringLiteral("上"), 0}};
    const QString by = QStringLiteral("系统");
    const QVariant entered = db.ToDb(ColumnType::Date, QDate(firstYear, 1, 15));

    // The county's evaluation items of every grade.
    QSqlQuery item = db.Prepare(QStringLiteral("INSERT INTO XS_SZ_ITEM (ID, NJM, PJNR, PJFLM, JFLXM, LRR, LRRQ, BS, GUID_ID) "
                                               "VALUES (?, ?, ?, ?, '01', ?, ?, '0', ?)"));
    // Grade codes 11 to 16, 21 to 23 and 31 to 33: twelve grades with five items each, 60 rows.
    for (int stage = 1; stage <= 3; ++stage)
        for (int g = 1; g <= (stage == 1 ? 6 : 3); ++g)
            for (int k = 0; k < 5; ++k) {
                const QString njm = QString::number(stage * 10 + g);
                // The ID starts again at 1 in each grade, so an item is identified only by ID and
                // grade together. The category runs 1, 2, 3, 4 and back to 1 for the fifth item.
                db.Run(item, {k + 1, njm, QString::fromUtf8(kItemTexts[k]), QString::number(1 + k % 4), by, entered,
                              DemoGuid(QStringLiteral("SZITEM:%1:%2").arg(njm).arg(k))});
            }

    QList<StudentRow> students;
    // The inner join drops students whose school has no row; the left join keeps those whose class
    // has none this term. The sort decides more than the order of the inserts: a student's
    // position is his spread key, and the first class met in a school becomes its tested class.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT s.XH, s.XXDM, s.NJM, s.BJBH, x.XXMC, c.BJLXM, c.BZRM FROM XS_JBXX s "
                                                        "JOIN %1 x ON x.XXDM = s.XXDM LEFT JOIN XX_BJ c ON c.XXDM = s.XXDM AND "
                                                        "c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? ORDER BY s.XXDM, s.BJBH, s.BNBH, s.XH")
                                             .arg(QLatin1String(core::kSchoolTable)),
                                         {year, term}))
        students.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString(),
                         r[6].toString()});

    // Prepares an INSERT from a space-separated column list and appends the columns these tables
    // share. The caller binds its own values in list order, then county, author, date, GUID and
    // school name. Table and column names go straight into the SQL text, so pass constants only.
    const auto prepare = [&](const char* table, const char* columns) {
        const QStringList names = QString::fromLatin1(columns).split(QLatin1Char(' '));
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        // BS and ISSEND are literals, so five values follow the caller's own: the seven comment
        // columns need twelve bound values.
        return db.Prepare(QStringLiteral("INSERT INTO %1 (%2, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) VALUES (%3, ?, ?, ?, '0', '0', ?, ?)")
                              .arg(QLatin1String(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    };
    QSqlQuery comment = prepare(kComments, "XH XN XQ NJM QMPY JFDJSM BZR");
    QSqlQuery attendance = prepare(kAttendance, "XH XN XQ NJM XXDM SJ BJ QK KK CD ZT BZ");
    QSqlQuery grade = prepare(kGrades, "XH XN XQ NJM XKM XKSM FXM FXSM KSLXM CJLXM FS ZHPJ QTPJ");
    QSqlQuery evaluation = prepare(kEvaluations, "XH XN XQ NJM PJSZID PJFLSM PJNR JFDJSM");
    // Unlike the other lists here this one has no XQ, so its rows bind the grade right after the
    // school year.
    QSqlQuery health = prepare(kHealth, "XH XN NJM ShengGaoS TiZhongS XiongWei LuoYanLeftS LuoYanRightS TingLiLeft TingLiRight "
                                        "SeJue XinZang Fei GanPi XueYa Doctor");
    QSqlQuery fitness = prepare(kFitness, "XH XN XQ NJM ShengGao TiZhong FHL FHL_FZ M50 M50_FZ LDTY LDTY_FZ XNDF JFDJSM TYJS");
    QSqlQuery credit = prepare(kCredits, "XH XN XQ NJM MKSM XFLXM XFLXSM XF RDUser");
    QSqlQuery research = prepare(kResearch, "XH XN XQ NJM KTMC KTCY CDRW CGXS PJ");
    QSqlQuery service = prepare(kService, "XH XN XQ NJM FWNR FWDD JNDW FWSJ PJ");
    QSqlQuery practice = prepare(kPractice, "XH XN XQ NJM SJNR SJDD SJDW SJSJ PJ");
    QSqlQuery senior = prepare(kSeniorEvaluations, "XH XN XQ NJM PJFLGZM JFDJSM");
    QSqlQuery change = prepare(kStatusChanges, "XH XN XQ NJM YDM NR YY");
    // Written out in full because it has none of the shared SXM, ISSEND and LRXXMC columns. The
    // stay's class and the empty grade are literals, which leaves nine values to bind.
    QSqlQuery history = db.Prepare(QStringLiteral("INSERT INTO XS_GRJL (XH, QSRQ, JSRQ, SZXX, JDBJ, ZMR, XN, NJM, LRR, LRRQ, BS, GUID_ID) "
                                                  "VALUES (?, ?, ?, ?, '大班', ?, ?, '', ?, ?, '0', ?)"));
    QSqlQuery photo = db.Prepare(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, BS, NJM, LRR, LRRQ, GUID_ID) VALUES (?, ?, '0', ?, ?, ?, ?)"));
    // Copies name, school code and class name from the student's own row, so the student number is
    // bound last, for the WHERE, and no row results if it matches nobody. DD_999 is not filled.
    QSqlQuery exam = db.Prepare(QStringLiteral(
        "INSERT INTO HK_KS_JBXX (XH, KH, XM, XXDM, XXMC, BJMC, DD_014, DD_020, DD_030, DD_041, DD_050, DD_060, DD_073, DD_074, "
        "DD_075, DD_101, DD_103, LRR, LRRQ, BS, ISSEND, GUID_ID) "
        "SELECT XH, ?, XM, XXDM, ?, BJMC, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ? FROM XS_JBXX WHERE XH = ?"));

    QSet<QString> testedClass;    // the one class per school with health and fitness tests
    QHash<QString, int> photos;   // per school
    QHash<QString, int> changes;  // per school
    const QString kindergarten = QString::fromUtf8(demo::kSchool4Name);
    for (int i = 0; i < students.size(); ++i) {
        const StudentRow& s = students[i];
        // The position in the sorted list, not the student number: adding a student shifts the
        // demo values of those sorted after him.
        const uint key = uint(i);
        // The name is built from kind, student and k, so k must differ between all rows of one
        // kind for a student, across both terms.
        const auto guid = [&](const char* kind, int k) { return DemoGuid(QStringLiteral("%1:%2:%3").arg(QLatin1String(kind), s.Xh).arg(k)); };
        // A student whose class row is missing has an empty ClassKind and does not count as senior
        // general.
        const bool seniorGeneral = s.Njm.startsWith(QLatin1Char('3'))
                                   && (s.ClassKind == QLatin1String("01") || s.ClassKind == QLatin1String("02") || s.ClassKind == QLatin1String("03"));
        // The set holds two sorts of key: the school code alone says the school already has its
        // class, school and class code together name that class.
        if (!testedClass.contains(s.Xxdm)) {
            testedClass.insert(s.Xxdm);
            testedClass.insert(s.Xxdm + s.Bjbh);
        }
        const bool tested = testedClass.contains(s.Xxdm + s.Bjbh);

        for (int t = 0; t < terms.size(); ++t) {
            const QString njm = Grade(s, terms[t].GradeBack);
            if (njm.isEmpty())
                continue; // not yet at school in that term
            const QString xn = terms[t].Year, xq = terms[t].Term;
            // Bound in the order SXM, LRR, LRRQ that prepare appends.
            const QVariantList tail{county, by, entered};
            db.Run(comment, QVariantList{s.Xh, xn, xq, njm, QString::fromUtf8(kCommentTexts[Spread(key * 7 + t, 0, 3)]),
                                         QString::fromUtf8(kLevels[Spread(key * 5 + t, 0, 2)]), s.Teacher}
                                + tail + QVariantList{guid("PY", t), s.School});
            // 0 to 3 leave the row without absences. 4 gives one day of BJ; 5 gives one day of SJ,
            // two of BJ and one CD; 6 gives one day of SJ, three of BJ and one KK.
            const int ill = Spread(key * 11 + t, 0, 6);
            db.Run(attendance, QVariantList{s.Xh, xn, xq, njm, s.Xxdm, ill > 4 ? QStringLiteral("1天") : QString(),
                                            ill > 3 ? QStringLiteral("%1天").arg(ill - 3) : QString(), QString(),
                                            ill == 6 ? QStringLiteral("1节") : QString(), ill == 5 ? QStringLiteral("1次") : QString(),
                                            QString(), QString()}
                                   + tail + QVariantList{guid("KQ", t), s.School});
            for (int k = 0; k < kSubjects.size(); ++k) {
                const int fs = Spread(key * 31 + uint(k) * 7 + uint(t), 62, 99);
                const int qt = Spread(key * 17 + uint(k) * 3 + uint(t), 70, 98);
                const QString subject = QString::fromUtf8(kSubjects[k].Text);
                // ZHPJ weighs FS and QTPJ 7 to 3 and truncates: 85 and 90 give (595 + 270) / 10 =
                // 86. Codes 10 and 0 are the 期末考试 and 正常 entries of the code lists above.
                db.Run(grade, QVariantList{s.Xh, xn, xq, njm, QString::fromUtf8(kSubjects[k].Code), subject, QStringLiteral("*"), subject,
                                           QStringLiteral("10"), QStringLiteral("0"), QString::number(fs),
                                           QString::number((fs * 7 + qt * 3) / 10), QString::number(qt)}
                                  + tail + QVariantList{guid("CJ", t * 10 + k), s.School});
            }
            for (int k = 0; k < 5; ++k)
                db.Run(evaluation, QVariantList{s.Xh, xn, xq, njm, k + 1, QString(), QString::fromUtf8(kItemTexts[k]),
                                                QString::fromUtf8(kLevels[Spread(key * 13 + uint(k) + uint(t), 0, 2)])}
                                       + tail + QVariantList{guid("SZ", t * 10 + k), s.School});
            // The earlier term gets its own tests only if it belongs to last year, so there are
            // two rows when the current term is 上 and one when it is 下.
            if (tested && (t == 0 || xn != year)) { // once a school year
                // Six centimetres per school year on a base of 100, plus 0 to 8. Grade 13 gives
                // 118 to 126, grade 21 counts as year 7 and gives 142 to 150. Stage 3 counts from
                // 7 again, like stage 2.
                const int height = 100 + (njm.right(1).toInt() + (njm.startsWith(QLatin1Char('1')) ? 0 : 6)) * 6 + Spread(key + uint(t), 0, 8);
                db.Run(health, QVariantList{s.Xh, xn, njm, QString::number(height), QString::number(height / 5 - 2),
                                                QString::number(height / 2 - 4), QStringLiteral("5.0"), QStringLiteral("4.9"),
                                                QStringLiteral("正常"), QStringLiteral("正常"), QStringLiteral("正常"),
                                                QStringLiteral("正常"), QStringLiteral("正常"), QStringLiteral("正常"),
                                                QStringLiteral("110/70"), QStringLiteral("王医生")}
                                       + tail + QVariantList{guid("TJ", t), s.School});
                const int score = Spread(key * 3 + uint(t), 68, 96);
                // The part scores lie around the total: a score of 80 gives 78, 81 and 80, and the
                // level 良好. From 90 it is 优秀, below 80 合格.
                db.Run(fitness, QVariantList{s.Xh, xn, xq, njm, QString::number(height), QString::number(height / 5 - 2),
                                             QString::number(height * 15), QString::number(score - 2), QStringLiteral("9.%1").arg(Spread(key, 0, 9)),
                                             QString::number(score + 1), QString::number(height + 20), QString::number(score),
                                             QString::number(score), QString::fromUtf8(kLevels[score >= 90 ? 0 : score >= 80 ? 1 : 2]),
                                             QStringLiteral("赵老师")}
                                    + tail + QVariantList{guid("TZ", t), s.School});
            }
            if (seniorGeneral) {
                for (int k = 0; k < 3; ++k)
                    db.Run(credit, QVariantList{s.Xh, xn, xq, njm, QStringLiteral("%1模块%2").arg(QString::fromUtf8(kSubjects[1 + k].Text)).arg(t + 1),
                                                QString::number(1 + k), QString::fromUtf8(kCreditKinds[k]), QStringLiteral("2"), by}
                                       + tail + QVariantList{guid("XF", t * 10 + k), s.School});
                // Key t * 10 + 9 keeps clear of the three module rows, which use t * 10 + 0 to 2.
                db.Run(credit, QVariantList{s.Xh, xn, xq, njm, QStringLiteral("社会实践"), QStringLiteral("6"), QStringLiteral("综合实践"),
                                            QStringLiteral("2"), by}
                                   + tail + QVariantList{guid("XF", t * 10 + 9), s.School});
                db.Run(research, QVariantList{s.Xh, xn, xq, njm, QStringLiteral("家乡河流水质调查"), QStringLiteral("课题组五人"),
                                              QStringLiteral("采样与记录"), QStringLiteral("调查报告"), QString::fromUtf8(kLevels[Spread(key + 1, 0, 2)])}
                                     + tail + QVariantList{guid("YJ", t), s.School});
                db.Run(service, QVariantList{s.Xh, xn, xq, njm, QStringLiteral("社区敬老服务"), QStringLiteral("城关社区"),
                                             QStringLiteral("城关社区居委会"), QStringLiteral("8小时"), QString::fromUtf8(kLevels[Spread(key + 2, 0, 2)])}
                                    + tail + QVariantList{guid("FW", t), s.School});
                db.Run(practice, QVariantList{s.Xh, xn, xq, njm, QStringLiteral("农业科技园参观实践"), QStringLiteral("县农业科技园"),
                                              QStringLiteral("县农业局"), QStringLiteral("1天"), QString::fromUtf8(kLevels[Spread(key + 3, 0, 2)])}
                                     + tail + QVariantList{guid("SJ", t), s.School});
                // The key leaves out the term, so a student has the same levels in both terms. The
                // index ends at 2, so D does not occur here, unlike in the exam results.
                for (int k = 0; k < kSeniorDomains.size(); ++k)
                    db.Run(senior, QVariantList{s.Xh, xn, xq, njm, QString::fromUtf8(kSeniorDomains[k].Code),
                                                QStringLiteral("ABCD").mid(Spread(key * 5 + uint(k), 0, 2), 1)}
                                       + tail + QVariantList{guid("GZPJ", t * 10 + k), s.School});
            }
        }
        // Outside the term loop and by the current grade: one candidate row for each student of
        // grades 32 and 33.
        if (seniorGeneral && s.Njm != QLatin1String("31")) {
            // The last twelve characters of the student number serve as KH; a shorter number is
            // taken whole.
            QVariantList values{s.Xh.right(12), s.School};
            // Eleven results, one for each DD_ column of the INSERT; the two counts must change
            // together.
            for (int k = 0; k < 11; ++k)
                values.append(QStringLiteral("ABCD").mid(Spread(key * 19 + uint(k), 0, 3), 1));
            db.Run(exam, values + QVariantList{by, entered, guid("HK", 0), s.Xh});
        }
        // Primary pupils: the kindergarten before school.
        if (s.Njm.startsWith(QLatin1Char('1'))) {
            // The year he entered grade 11. With firstYear 2024, a pupil of grade 13 entered in
            // 2022, so his stay runs from 2019-09-01 to 2022-07-01 and is filed under 2021/2022.
            const int entry = firstYear - (s.Njm.right(1).toInt() - 1);
            db.Run(history, {s.Xh, db.ToDb(ColumnType::Date, QDate(entry - 3, 9, 1)), db.ToDb(ColumnType::Date, QDate(entry, 7, 1)),
                             kindergarten, QStringLiteral("李秀英"), QStringLiteral("%1/%2").arg(entry - 1).arg(entry), by, entered,
                             guid("GRJL", 9)});
        }
        // A school not met before starts at 0, and the count is compared before it is raised, so
        // the first 20 students in sort order get a photo.
        if (photos[s.Xxdm]++ < 20)
            db.Run(photo, {s.Xh, records::DemoPhoto(i), s.Njm, by, entered, guid("ZP", 0)});
        // Ten status changes per school, every seventh student.
        if (i % 7 == 3 && changes[s.Xxdm] < 10) {
            // The school's count picks the kind and is then raised. With eight kinds, the ninth
            // and tenth changes are 01 and 02 again. Only the change row is written; the student's
            // own record keeps its state and class.
            const DemoCode& c = kChanges[changes[s.Xxdm]++ % kChanges.size()];
            db.Run(change, QVariantList{s.Xh, year, term, s.Njm, QString::fromUtf8(c.Code), QStringLiteral("%1登记").arg(QString::fromUtf8(c.Text)),
                                        QStringLiteral("家长申请"), county, by, entered, guid("YD", 0), s.School});
        }
    }
}

} // namespace server::procs
