// The declarations of the students' sub-record tables and their registration as per-student data.
#include "server/procedures/records/Records.h"

#include "protocol/PracticeRecords.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <initializer_list>
#include <string_view>

namespace server::procs {

namespace {

using namespace records;
namespace pt = protocol::practice_texts;

// Text columns of one size, in order.
void Texts(TableDef& t, const char* names, int size)
{
    for (const QString& n : QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        t.Text(n, size);
}

TableDef& Record(Schema& schema, const char* name)
{
    return schema.AddTable(QLatin1String(name)).Identity(QStringLiteral("ID")).Text(QStringLiteral("XH"), 21, NotNull);
}

// The per-student tables of this file, with their student column.
const char* const kPerStudent[] = {kComments, kAttendance, kGrades,   kEvaluations, kHealth,   kFitness,
                                   kGraduation, kPositions, kHardship, kCredits,     kResearch, kService,
                                   kPractice, kSeniorEvaluations, kStatusChanges, kProficiency};

} // namespace

void AddTermRecordColumns(TableDef& t, bool withTerm)
{
    t.Text(QStringLiteral("XN"), 9, NotNull);
    if (withTerm)
        t.Text(QStringLiteral("XQ"), 2, NotNull);
    t.Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("SXM"), 6)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Text(QStringLiteral("LRXXMC"), 60);
    if (withTerm)
        t.Index({QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ")});
    else
        t.Index({QStringLiteral("XH"), QStringLiteral("XN")});
    t.AllowChangeSets();
}

void AddRecordTables(Schema& schema)
{
    AddRecordCodeTables(schema);

    // End-of-term comment and attendance: one record per student and term.
    TableDef& comments = Record(schema, kComments).Text(QStringLiteral("QMPY"), 4000).Text(QStringLiteral("JFDJSM"), 20);
    comments.Text(QStringLiteral("BZR"), 30);
    AddTermRecordColumns(comments);
    // One comment and one attendance record a term: an insert sent again (a retried save, an
    // import beside the page) replaces the stored record, keeping who entered it.
    const QStringList ofTerm{QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ")};
    const QStringList kept{QStringLiteral("LRR"), QStringLiteral("LRRQ"), QStringLiteral("GUID_ID")};
    comments.Unique(ofTerm).ReplaceOnInsert(kept, ofTerm);
    TableDef& attendance = Record(schema, kAttendance).Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth);
    Texts(attendance, "SJ BJ QK KK CD ZT", 20); // each a number followed by its unit
    attendance.Text(QStringLiteral("BZ"), 400);
    AddTermRecordColumns(attendance);
    attendance.Unique(ofTerm).ReplaceOnInsert(kept, ofTerm);

    // Grades: one row per exam type, term, course and sub-item ("*" the whole course), with the
    // student's school and the course's place among the class's courses.
    TableDef& grades = Record(schema, kGrades)
                           .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                           .Text(QStringLiteral("XKM"), 3)
                           .Text(QStringLiteral("XKSM"), 20)
                           .Text(QStringLiteral("FXM"), 3)
                           .Text(QStringLiteral("FXSM"), 30) // a sub-item's name or a module's (MKSM)
                           .Text(QStringLiteral("KSLXM"), 2)
                           .Text(QStringLiteral("CJLXM"), 1);
    Texts(grades, "FS ZHPJ QTPJ", 10);
    grades.Text(QStringLiteral("KSXH"), 12).Text(QStringLiteral("BZ"), 40).Integer(QStringLiteral("XKPXH"));
    AddTermRecordColumns(grades);
    grades.Unique({QStringLiteral("XH"), QStringLiteral("KSLXM"), QStringLiteral("XN"), QStringLiteral("XQ"),
                   QStringLiteral("XKM"), QStringLiteral("FXM")});

    // The county's quality-evaluation items of a grade, numbered by ID (the item's order, typed by
    // the bureau, so not the key); a grade's texts and numbers are each unique.
    schema.AddTable(QLatin1String(kEvaluationItems))
        .Integer(QStringLiteral("ID"))
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("PJNR"), 100)
        .Text(QStringLiteral("PJFLM"), 1)
        .Text(QStringLiteral("JFLXM"), 2)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("NJM"), QStringLiteral("ID")})
        .Unique({QStringLiteral("NJM"), QStringLiteral("PJNR")})
        .AllowChangeSets();

    // Quality evaluation: one result per student, term and evaluation item (PJSZID, the item's ID).
    TableDef& evaluations = Record(schema, kEvaluations)
                                .Integer(QStringLiteral("PJSZID"))
                                .Text(QStringLiteral("PJFLSM"), 20)
                                .Text(QStringLiteral("PJNR"), 100)
                                .Text(QStringLiteral("JFDJSM"), 20)
                                .Text(QStringLiteral("BZ"), 400);
    AddTermRecordColumns(evaluations);
    // One result per item and term: the page merges stored results with the grade's items by text.
    evaluations.Unique({QStringLiteral("XH"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("PJNR")});

    // Health check, once a school year.
    TableDef& health = Record(schema, kHealth);
    Texts(health,
          "XiongWei ShengGaoS TiZhongS LuoYanLeftS JiaoZhengLeftS JiaoZhengDSLeftS LuoYanRightS JiaoZhengRightS "
          "ShengGaoX TiZhongX LuoYanLeftX JiaoZhengLeftX JiaoZhengDSLeftX LuoYanRightX JiaoZhengRightX JiaoZhengDSRightX "
          "JiaoZhengDSRightS TingLiLeft TingLiRight ShaYan SeJue BiBing",
          20);
    health.Text(QStringLiteral("KouQiang"), 30); // the teeth dialog's findings of four quadrants
    Texts(health, "BianTaoTi XinZang Fei GanPi WeiChang FeiHuoLiang XueYa MeiBo XiongTou SiZhi PiFu JiZhu PingZu ChuanRanBing", 20);
    health.Text(QStringLiteral("FYSM"), 100).Text(QStringLiteral("JWBS"), 200).Text(QStringLiteral("BZ"), 200);
    health.Text(QStringLiteral("Doctor"), 30).Text(QStringLiteral("XQ"), 2);
    AddTermRecordColumns(health, false);
    health.Unique({QStringLiteral("XH"), QStringLiteral("XN")}); // one examination a school year

    // Fitness-standard test: the measures with their scores (_FZ) and levels (_DJ).
    TableDef& fitness = Record(schema, kFitness).Text(QStringLiteral("XNDF"), 10).Text(QStringLiteral("JFDJSM"), 20);
    Texts(fitness,
          "ShengGao TiZhong SGTZ_FZ SGTZ_DJ FHL FHL_FZ FHL_DJ LWTQQ LWTQQ_FZ LWTQQ_DJ M50 M50_FZ M50_DJ WL WL_FZ WL_DJ "
          "YWQZ YWQZ_FZ YWQZ_DJ TJSY TJSY_FZ TJSY_DJ LDTY LDTY_FZ LDTY_DJ M1000 M1000_FZ M1000_DJ M800 M800_FZ M800_DJ "
          "M508 M508_FZ M508_DJ M400 M400_DJ M400_FZ TS TS_FZ TS_DJ TJZ TJZ_FZ TJZ_DJ TSB TSB_FZ TSB_DJ LQYQ LQYQ_FZ "
          "LQYQ_DJ ZQYQ ZQYQ_FZ ZQYQ_DJ PQDQ PQDQ_FZ PQDQ_DJ YTXS YTXS_FZ YTXS_DJ ZSXQ ZSXQ_FZ ZSXQ_DJ M252 M252_DJ "
          "M252_FZ ZQDQ ZQDQ_FZ ZQDQ_DJ",
          10);
    fitness.Text(QStringLiteral("JJFSM"), 100).Text(QStringLiteral("JJFFZ"), 10); // the bonus item's text, as code table JJF holds it
    fitness.Text(QStringLiteral("BZ"), 200).Text(QStringLiteral("BZR"), 30).Text(QStringLiteral("TYJS"), 30);
    fitness.Text(QStringLiteral("JJFM"), 50);
    AddTermRecordColumns(fitness);
    fitness.Unique({QStringLiteral("XH"), QStringLiteral("XN")}); // one test a school year

    // Graduation or completion of a stage (XDM), once a school year: the state, diploma and date
    // (JYRQ the completion date of a student later turned into a graduate), and the destination
    // (BYQXSM the text of code table BYQX, LQXXMC the admitting school, SFLQ "是" once admitted).
    TableDef& graduation = Record(schema, kGraduation)
                               .Text(QStringLiteral("XDM"), 1)
                               .Text(QStringLiteral("XSZTM"), 2)
                               .Text(QStringLiteral("BYZSH"), 30)
                               .Date(QStringLiteral("BYRQ"))
                               .Date(QStringLiteral("JYRQ"))
                               .Text(QStringLiteral("BYXXMC"), 60)
                               .Text(QStringLiteral("BYBJMC"), 30)
                               .Text(QStringLiteral("BYQXSM"), 30)
                               .Text(QStringLiteral("LQXXMC"), 60)
                               .Text(QStringLiteral("SFLQ"), 2)
                               .Text(QStringLiteral("BZ"), 200);
    // The admission into the next stage: the county whose server keeps the graduate's record
    // (BYSXM), the admitting school, grade, class and county and the school year it admits for,
    // who admitted, the review state (ZSSPM) with a refusal's reason
    // (SPBZ, in characters), the entry into the roll (SFRK, RKRQ) with the place the student left
    // (YXXDM, YNJM, YBJBH, YBJMC: a cancelled entry puts him back), the source bureau's ban on
    // studying elsewhere (SFJZ) and the release of a record whose student left for another
    // county's roll (SFSF).
    graduation.Text(QStringLiteral("BYSXM"), 6)
        .Text(QStringLiteral("LQXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("LQNJM"), 2)
        .Text(QStringLiteral("LQBJBH"), 8)
        .Text(QStringLiteral("LQBJMC"), 30)
        .Text(QStringLiteral("LQSXM"), 6)
        .Text(QStringLiteral("LQXN"), 9)
        .Text(QStringLiteral("LQR"), 30)
        .DateTime(QStringLiteral("LQRQ"))
        .Text(QStringLiteral("ZSSPM"), 4)
        .Text(QStringLiteral("SPBZ"), 100)
        .Text(QStringLiteral("SFRK"), 2)
        .Date(QStringLiteral("RKRQ"))
        .Text(QStringLiteral("YXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("YNJM"), 2)
        .Text(QStringLiteral("YBJBH"), 8)
        .Text(QStringLiteral("YBJMC"), 30)
        .Text(QStringLiteral("SFJZ"), 2)
        .Text(QStringLiteral("SFSF"), 2)
        // A graduate of another county admitted here: who he is as his county's server answered
        // at the admission (SY: the source), until his basic record arrives with his archive.
        .Text(QStringLiteral("SYXM"), 30)
        .Text(QStringLiteral("SYXBM"), 1)
        .Text(QStringLiteral("SYSFZ"), 18)
        .Text(QStringLiteral("SYHKSXM"), 6)
        .Text(QStringLiteral("SYXZSM"), 20)
        .Text(QStringLiteral("SYJTDZ"), 60)
        .Index({QStringLiteral("LQXXDM"), QStringLiteral("LQNJM"), QStringLiteral("LQXN")});
    AddTermRecordColumns(graduation, false);
    // GUID_ID names a record to the pages (ID stays the store's own number).
    graduation.Unique({QStringLiteral("GUID_ID")}).Unique({QStringLiteral("XH"), QStringLiteral("XN")});

    TableDef& positions = Record(schema, kPositions)
                              .Text(QStringLiteral("XSZWSM"), 20)
                              .Date(QStringLiteral("RZKSRQ"))
                              .Date(QStringLiteral("RZJSRQ"))
                              .Text(QStringLiteral("BZ"), 200);
    AddTermRecordColumns(positions);
    TableDef& hardship = Record(schema, kHardship);
    Texts(hardship, "PKLBSM PKYYSM ZKXSSM JTNSR", 20);
    hardship.Date(QStringLiteral("BZRQ")).Text(QStringLiteral("BZJE"), 10).Text(QStringLiteral("BZ"), 200);
    AddTermRecordColumns(hardship);

    // Senior general classes: module credits and practice credits (XFLXM), the evaluation, the
    // three practice activities.
    TableDef& credits = Record(schema, kCredits)
                            .Text(QStringLiteral("MKSM"), 60)
                            .Text(QStringLiteral("XFLXM"), 1)
                            .Text(QStringLiteral("XFLXSM"), 20)
                            .Text(QStringLiteral("XF"), 10)
                            .Text(QStringLiteral("PJ"), 400)
                            .Text(QStringLiteral("RDUser"), 30)
                            .Date(QStringLiteral("RDRQ"))
                            .Text(QStringLiteral("BZ"), 400)
                            // A module's credit names its module; a practice credit its kind (XFLXM).
                            .Text(QStringLiteral("XKM"), 3)
                            .Text(QStringLiteral("MKM"), 3)
                            .Text(QStringLiteral("TJSJM"), 2)
                            .Text(QStringLiteral("SFSH"), 2, 0, QStringLiteral("否"))
                            .Text(QStringLiteral("SHUser"), 30)
                            .Date(QStringLiteral("SHRQ"));
    AddTermRecordColumns(credits);
    credits.Index({QStringLiteral("XH"), QStringLiteral("XKM"), QStringLiteral("MKM")});
    // One practice credit a student, kind and year (TJSJM is empty on a module's credit): a save
    // sent again replaces it, keeping who recognised it.
    const QStringList ofKindAndYear{QStringLiteral("XH"), QStringLiteral("TJSJM"), QStringLiteral("XN")};
    credits.Unique(ofKindAndYear)
        .ReplaceOnInsert({QStringLiteral("RDUser"), QStringLiteral("RDRQ"), QStringLiteral("LRR"), QStringLiteral("LRRQ"),
                          QStringLiteral("GUID_ID")},
                         ofKindAndYear);
    // SFSH "是" once reviewed: a school no longer changes the row.
    TableDef& senior = Record(schema, kSeniorEvaluations)
                           .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                           .Text(QStringLiteral("SFZ"), 18)
                           .Text(QStringLiteral("PJFLGZM"), 4)
                           .Text(QStringLiteral("JFDJSM"), 20)
                           .Text(QStringLiteral("BZ"), 200)
                           .Text(QStringLiteral("SFSH"), 2, 0, QStringLiteral("否"));
    AddTermRecordColumns(senior);
    senior.Unique({QStringLiteral("XH"), QStringLiteral("PJFLGZM"), QStringLiteral("XN"), QStringLiteral("XQ")});
    // The practice records' texts hold what their pages and the import take.
    const auto texts = [](TableDef& t, const auto& sizes, std::initializer_list<std::string_view> fields) {
        for (std::string_view f : fields)
            t.Text(QString::fromLatin1(f.data(), qsizetype(f.size())), pt::Size(sizes, f));
    };
    TableDef& research = Record(schema, kResearch);
    texts(research, pt::kResearch, {"KTMC", "KTCY", "CDRW", "CGXS"});
    research.Date(QStringLiteral("KTRQ")).Date(QStringLiteral("WCRQ"));
    texts(research, pt::kResearch, {"PJ", "BZ"});
    AddTermRecordColumns(research);
    TableDef& service = Record(schema, kService);
    texts(service, pt::kService, {"FWNR", "FWDD", "JNDW"});
    service.Date(QStringLiteral("FWRQ"));
    texts(service, pt::kService, {"FWSJ", "PJ", "BZ"});
    AddTermRecordColumns(service);
    TableDef& practice = Record(schema, kPractice);
    texts(practice, pt::kSocial, {"SJNR", "SJDD", "SJDW"});
    practice.Date(QStringLiteral("SJRQ"));
    texts(practice, pt::kSocial, {"SJSJ", "PJ", "BZ"});
    AddTermRecordColumns(practice);

    // A change of status (YDM of code table YD) once it took effect.
    TableDef& changes = Record(schema, kStatusChanges)
                            .Text(QStringLiteral("YDM"), 2)
                            .Text(QStringLiteral("NR"), 200)
                            .Text(QStringLiteral("YY"), 100)
                            // The registration's remark, whole (it holds 400).
                            .Text(QStringLiteral("BZ"), 400);
    AddTermRecordColumns(changes);

    // The proficiency exam's candidate, keyed by his exam number: a grade letter per exam subject
    // (DD_), the registration state per subject (KSCS_: 0 or empty not registered, 3 registered now,
    // other values set by the server for a subject already sat), the 自选综合 category and the
    // flags of a transfer in or out and of an empty number.
    TableDef& exam = Record(schema, kProficiency)
                         .Text(QStringLiteral("KH"), 12, NotNull)
                         .Text(QStringLiteral("XM"), 30)
                         .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                         .Text(QStringLiteral("XXMC"), 60)
                         .Text(QStringLiteral("BJMC"), 30);
    Texts(exam, "DD_014 DD_020 DD_030 DD_041 DD_050 DD_060 DD_073 DD_074 DD_075 DD_101 DD_103 DD_999", 1);
    for (const char* subject : kExamSubjects)
        exam.Integer(QStringLiteral("KSCS_") + QLatin1String(subject));
    Texts(exam, "SFKH SFZR SFZC", 2);
    exam.Text(QStringLiteral("ZXZHLB"), 1);
    exam.Text(QStringLiteral("BZ"), 200).Audit().Text(QStringLiteral("BS"), 1).Text(QStringLiteral("ISSEND"), 1);
    exam.Text(QStringLiteral("GUID_ID"), 36).Index({QStringLiteral("XH")}).Unique({QStringLiteral("KH")}).AllowChangeSets();
    // Characters 3-8 of the number are the exam school's code: the exam's statements select a
    // school's candidates by them, in number order.
    exam.ExpressionIndex(QStringLiteral("KH_SCHOOL"), QStringLiteral("SUBSTR(KH, 3, 6), KH"));
}

void AddRecordProcedures(ProcedureRegistry&)
{
    for (const char* table : kPerStudent)
        rights::RegisterStudentRecordTable(QLatin1String(table), QStringLiteral("XH"));
}

} // namespace server::procs
