/*
 * Builds the made-up students, record cards and diplomas that the report demos print, and finds
 * the template files. Row builders draw values from the word tables with a seeded generator, and
 * ToDataSet packs the rows into a packet that a client data set loads. Rows match their field
 * lists by position alone, so the two have to change together. Each public builder starts its own
 * generator from a fixed seed, so one build of the program repeats its data on every run, and a
 * change to one builder's draws leaves the others' untouched.
 */
#include "platform/report/tests/ReportDemoData.h"

#include "platform/dataset/Packet.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <random>

namespace {

const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "洋", "艳", "杰", "涛", "明", "超", "秀英", "桂兰", "子涵", "浩然"};
// Repeated entries act as weights, because Pick gives every position the same chance: 汉族 fills
// four of the eight places and comes up about half the time. kLevels uses the same trick.
const char* const kNations[] = {"汉族", "汉族", "汉族", "汉族", "回族", "满族", "蒙古族", "壮族"};
const char* const kTowns[] = {"城关镇", "南关街道", "北苑街道", "新华路街道", "东城乡", "西河镇"};
const char* const kStreets[] = {"解放路", "人民路", "建设路", "和平街", "胜利街", "育才路"};
const char* const kJobs[] = {"县第一中学 教师", "县供电公司 职员", "个体经营", "县人民医院 医生", "务农", "县财政局 科员"};
const char* const kSkills[] = {"书法", "钢琴", "篮球", "绘画", "朗诵", "象棋", ""};
const char* const kComments[] = {
    "该生尊敬师长，团结同学，学习认真，作业书写工整，积极参加集体活动，希望今后在课堂上更大胆地发言。",
    "热爱劳动，关心集体，上课专心听讲，成绩稳步提高，望继续努力。",
    "聪明活泼，思维敏捷，乐于助人，但有时做事粗心，希望改正。",
    "学习态度端正，遵守纪律，能按时完成作业，体育活动积极，是老师的好帮手。",
};
const char* const kCourses[] = {"语文", "数学", "英语", "科学", "品德与社会", "音乐", "体育", "美术", "信息技术"};
const char* const kLevels[] = {"优", "良", "优", "中", "良"};
const char* const kGradeNames[] = {"一年级", "二年级", "三年级", "四年级", "五年级", "六年级"};

QString U(const char* s) { return QString::fromUtf8(s); }

// Takes the array by reference so that N is deduced; a table can grow or shrink without any count
// to adjust. A change in length does alter which entries the fixed seeds select.
template <class T, size_t N>
QString Pick(std::mt19937& rng, const T (&items)[N])
{
    return U(items[rng() % N]);
}

// Surname and given name, with a second given name in about two cases out of three.
QString Name(std::mt19937& rng) { return Pick(rng, kSurnames) + Pick(rng, kGiven) + (rng() % 3 ? Pick(rng, kGiven) : QString()); }

// Builds 18 characters, the full width of the SFZ field: six fixed digits, eight for the birth
// date and four random ones padded with zeros. The last four are plain random digits, so no check
// digit is worked out.
QString IdNumber(std::mt19937& rng, const QDate& birth)
{
    return QStringLiteral("130102%1%2").arg(birth.toString(QStringLiteral("yyyyMMdd"))).arg(rng() % 10000, 4, 10, QLatin1Char('0'));
}

// The order here is the order in which StudentRow lists its values. The photo field comes last, so
// leaving it out moves no other column.
QList<TFieldDef> StudentFields(bool photos)
{
    QList<TFieldDef> fields = {
        {"XH", ftString, 21},     {"XM", ftString, 30},     {"XBSM", ftString, 2},    {"CSRQ", ftDateTime},
        {"MZSM", ftString, 30},   {"SFZ", ftString, 18},    {"ZZMMSM", ftString, 30}, {"JGSM", ftString, 60},
        {"HKLBSM", ftString, 20}, {"JTDZ", ftString, 60},   {"HKDZ", ftString, 60},   {"FQ", ftString, 30},
        {"FQDW", ftString, 60},   {"MQ", ftString, 30},     {"MQDW", ftString, 60},   {"JHR", ftString, 30},
        {"JHRSJ", ftString, 60},  {"TC", ftString, 100},    {"BZ2", ftString, 800},   {"BJMC", ftString, 20},
        {"BNBH", ftString, 10},   {"NJMC", ftString, 20},   {"XXMC", ftString, 60},
    };
    if (photos) fields.append({"ZP", ftBlob});
    return fields;
}

// Makes the values for student i, counted from 1. The number of random draws depends on neither i,
// classes nor photos, so the first three of 120 students are the same people as a set of three. An
// extra draw would change everything after it.
QVariantList StudentRow(std::mt19937& rng, int i, int classes, bool photos)
{
    // Adds 0 to 699 days, so birthdays run from 2012-01-01 to 2013-11-30. The same date feeds both
    // CSRQ and the ID number, which keeps the two in agreement.
    const QDate birth = QDate(2012, 1, 1).addDays(int(rng() % 700));
    const QString father = Pick(rng, kSurnames) + Pick(rng, kGiven), mother = Name(rng);
    // Deals students out to the classes in turn, and BNBH below counts the rounds. With three
    // classes, student 1 gets class 2 number 01, student 2 class 3 number 01, and student 3 class
    // 1 number 02.
    const int cls = i % classes + 1;
    QVariantList row = {
        QStringLiteral("1301020012%1").arg(i, 6, 10, QLatin1Char('0')),
        Name(rng),
        rng() % 2 ? U("男") : U("女"),
        QDateTime(birth, QTime(0, 0)),
        Pick(rng, kNations),
        IdNumber(rng, birth),
        U("少先队员"),
        U("河北省石家庄市"),
        rng() % 3 ? U("非农业") : U("农业"),
        U("长安区") + Pick(rng, kStreets) + QString::number(rng() % 300 + 1) + U("号"),
        U("石家庄市长安区") + Pick(rng, kTowns),
        father,
        Pick(rng, kJobs),
        mother,
        Pick(rng, kJobs),
        father,
        QStringLiteral("13%1").arg(rng() % 1000000000, 9, 10, QLatin1Char('0')),
        Pick(rng, kSkills),
        i % 7 == 0 ? U("曾获校级“三好学生”称号。") : QString(),
        U("一年级(%1)班").arg(cls),
        QStringLiteral("%1").arg(i / classes + 1, 2, 10, QLatin1Char('0')),
        U("一年级"),
        U("石家庄市长安区育才小学"),
    };
    // Must be given the same flag as StudentFields, or the row and the field list differ in
    // length.
    if (photos) row << DemoPhoto(i);
    return row;
}

// Goes through a packet, so the data set is filled by SetData from packed bytes and not row by
// row. With no rows it still carries the field list. The caller owns the result.
std::unique_ptr<TClientDataSet> ToDataSet(const QList<TFieldDef>& fields, const QList<QVariantList>& rows)
{
    TPacketWriter writer(fields);
    for (const QVariantList& row : rows) writer.AddRow(row);
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetData(writer.Packet());
    return ds;
}

} // namespace

// Draws a simple portrait and returns it as JPEG bytes. The index picks the colours and is written
// at the bottom, so a printed photo can be matched to its row. It must not be negative, as it also
// selects from the background array.
QByteArray DemoPhoto(int index)
{
    QImage image(240, 320, QImage::Format_RGB32);
    const QColor backgrounds[] = {QColor(67, 142, 219), QColor(220, 60, 60), QColor(245, 245, 245)};
    image.fill(backgrounds[index % 3]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40 + index % 50, 40, 60));
    p.drawEllipse(QRectF(70, 40, 100, 120));    // hair
    p.setBrush(QColor(240, 200, 170));
    p.drawEllipse(QRectF(80, 60, 80, 105));     // face
    // The product is taken modulo 200 before 30 is added, so red stays between 30 and 229: index 2
    // gives 74 + 30 = 104.
    p.setBrush(QColor(30 + index * 37 % 200, 60, 120));
    // Reaches down to y = 350 on an image 320 high, so the lower rounded corners are cut off and
    // the shoulders run out of the picture.
    p.drawRoundedRect(QRectF(30, 190, 180, 160), 60, 60); // shoulders
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 290, 240, 30), Qt::AlignCenter, QString::number(index));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

std::unique_ptr<TClientDataSet> DemoStudents(int count, bool photos)
{
    std::mt19937 rng(20240901);
    QList<QVariantList> rows;
    // One class for every full 40 students and at least one, which also keeps StudentRow from
    // dividing by zero: 120 students give 3 classes, while 60 or 3 give 1.
    for (int i = 1; i <= count; ++i) rows << StudentRow(rng, i, std::max(1, count / 40), photos);
    return ToDataSet(StudentFields(photos), rows);
}

// Returns 25 data sets in a fixed order: the students at 0, then four for each of six grades,
// namely first term, second term, first term scores and second term scores. Term and score rows
// repeat the student's XH, which ties them to the student.
TDataSetList DemoRecordCards(int count, bool photos)
{
    TDataSetList sets;
    sets.push_back(DemoStudents(count, photos));
    std::mt19937 rng(20240902);
    const QList<TFieldDef> termFields = {{"XH", ftString, 21}, {"XN", ftString, 9}, {"XQ", ftString, 2},
                                         {"NJMC", ftString, 20}, {"BJMC", ftString, 20}, {"PY", ftString, 400}};
    const QList<TFieldDef> scoreFields = {{"XH", ftString, 21}, {"KCPXH", ftInteger}, {"KCMC", ftString, 20}, {"CJ", ftString, 10}};
    // Indexed like sets, so entry 0 stays empty because the students are already in place.
    std::vector<QList<QVariantList>> rows(25);
    TClientDataSet& students = *sets[0];
    for (students.First(); !students.Eof(); students.Next()) {
        const QString xh = students.FieldByName(QStringLiteral("XH"))->AsString();
        for (int n = 1; n <= 6; ++n) {
            // First position of the grade's group of four: grade 1 takes 1 to 4, grade 2 takes 5
            // to 8 and grade 6 takes 21 to 24.
            const int i = 4 * (n - 1) + 1;
            const QString xn = QStringLiteral("%1/%2").arg(2017 + n).arg(2018 + n);
            // Drawn once per grade, outside the term loop, so both terms of a school year name the
            // same class.
            const QString cls = U(kGradeNames[n - 1]) + U("(%1)班").arg(rng() % 4 + 1);
            for (int k = 0; k < 2; ++k) {
                const QString term = k == 0 ? U("上") : U("下");
                rows[size_t(i + k)] << QVariantList{xh, xn, term, U(kGradeNames[n - 1]), cls, Pick(rng, kComments)};
                for (int c = 0; c < int(std::size(kCourses)); ++c) {
                    if (n < 3 && c == 2) continue; // no English in the first two grades
                    // The first two courses get marks from 70 to 100, the rest a grade word. The
                    // course number stays c + 1 even where English is skipped, so the lower grades
                    // go 1, 2, 4.
                    const QString score = c < 2 ? QString::number(70 + rng() % 31) : Pick(rng, kLevels);
                    rows[size_t(i + 2 + k)] << QVariantList{xh, c + 1, U(kCourses[c]), score};
                }
            }
        }
    }
    // Recovers the field list from the position: within each group of four the first two are term
    // sets and the last two score sets. For s = 7, 6 % 4 = 2 selects the score fields. This has to
    // agree with the indexes used when the rows were filled.
    for (int s = 1; s < 25; ++s) sets.push_back(ToDataSet((s - 1) % 4 < 2 ? termFields : scoreFields, rows[size_t(s)]));
    return sets;
}

// One row per diploma, always with a photo. Names, sexes and birth dates vary, while the school,
// the dates of entry and leaving and the head's name are the same on each.
std::unique_ptr<TClientDataSet> DemoDiplomas(int count)
{
    std::mt19937 rng(20240903);
    const QList<TFieldDef> fields = {
        {"XH", ftString, 21},   {"XM", ftString, 30},   {"XBSM", ftString, 2},  {"CSRQ", ftDateTime},
        {"RXNY", ftString, 20}, {"BYNY", ftString, 20}, {"XZ", ftString, 4},    {"XDSM", ftString, 20},
        {"XXMC", ftString, 60}, {"XZXM", ftString, 30}, {"FZRQ", ftString, 30}, {"BYZSH", ftString, 30},
        {"HKSZD", ftString, 150}, {"ZP", ftBlob},
    };
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i) {
        const QDate birth = QDate(2009, 1, 1).addDays(int(rng() % 700));
        rows << QVariantList{QStringLiteral("1301020009%1").arg(i, 6, 10, QLatin1Char('0')),
                             Name(rng),
                             rng() % 2 ? U("男") : U("女"),
                             QDateTime(birth, QTime(0, 0)),
                             U("2021年9月"),
                             U("2024年7月"),
                             U("三"),
                             U("初中"),
                             U("石家庄市长安区第二中学"),
                             U("王建国"),
                             QStringLiteral("20240701"), // the issue date as the server answers it
                             QStringLiteral("130102202400%1").arg(i, 4, 10, QLatin1Char('0')),
                             U("城关镇东街社区"), // the household place the certificate's boxes chose
                             DemoPhoto(i)};
    }
    return ToDataSet(fields, rows);
}

// The environment variable wins over the path compiled in, so a built program can be pointed at
// another source tree. With neither, the path is relative to the working directory. Whether the
// file exists is not checked here.
QString DemoTemplatePath(const QString& fileName)
{
    QString root = qEnvironmentVariable("TEQA_SOURCE_DIR");
#ifdef TEQA_SOURCE_ROOT
    if (root.isEmpty()) root = QStringLiteral(TEQA_SOURCE_ROOT);
#endif
    return QDir(root).filePath(QStringLiteral("resources/report/fr3/") + fileName);
}
