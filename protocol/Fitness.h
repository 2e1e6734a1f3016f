#pragma once
// The fitness test's items and the optional items a school chooses per grade: one table that the
// configuration dialog builds its pages from and the server checks the chosen items and weighs
// the year's total against, so both always offer the same choices.
#include "protocol/Procedure.h"

#include <QString>

#include <cmath>
#include <cstring>

namespace protocol::fitness {

// DataType of the item table: whole number, decimal, minutes'seconds (bounds in seconds).
enum ItemType { Whole = 0, Decimal = 1, MinSec = 2 };

struct Item {
    const char* Code;    // the record's field
    const char* Caption; // the field's label and the import's column title
    const char* Name;    // the item table's name (CSXMSM), the label of the value checks
    int Type;
    int Min;
    int Max;
    bool Scored;         // has _FZ/_DJ fields (height and weight are scored together)
    bool LowerIsBetter;  // timed items
};

inline constexpr Item kItems[] = {
    {"ShengGao", "身高(厘米)", "身高", Decimal, 80, 220, false, false},
    {"TiZhong", "体重(公斤)", "体重", Decimal, 10, 200, false, false},
    {"FHL", "肺活量(毫升)", "肺活量", Whole, 300, 9999, true, false},
    {"M50", "50米跑(秒)", "50米跑", Decimal, 5, 20, true, true},
    {"LDTY", "立定跳远(厘米)", "立定跳远", Whole, 50, 350, true, false},
    {"LWTQQ", "坐位体前屈(厘米)", "坐位体前屈", Decimal, -30, 40, true, false},
    {"TJSY", "台阶试验", "台阶试验", Whole, 0, 100, true, false},
    {"YWQZ", "仰卧起坐(次/分钟)", "仰卧起坐", Whole, 0, 100, true, false},
    {"YTXS", "引体向上(次)", "引体向上", Whole, 0, 50, true, false},
    {"WL", "握力(公斤)", "握力", Decimal, 1, 100, true, false},
    {"TS", "跳绳(次/分钟)", "跳绳", Whole, 0, 300, true, false},
    {"TJZ", "30秒踢键子(次)", "30秒踢键子", Whole, 0, 150, true, false},
    {"TSB", "投沙包(米)", "投沙包", Decimal, 1, 40, true, false},
    {"LQYQ", "篮球运球(秒)", "篮球运球", Decimal, 5, 60, true, true},
    {"ZQYQ", "足球运球(秒)", "足球运球", Decimal, 5, 60, true, true},
    {"ZQDQ", "足球颠球(次)", "足球颠球", Whole, 0, 300, true, false},
    {"PQDQ", "排球垫球(次)", "排球垫球", Whole, 0, 300, true, false},
    {"ZSXQ", "掷实心球(米)", "掷实心球", Decimal, 1, 20, true, false},
    {"M252", "25米*2往返跑(秒)", "25米*2往返跑", Decimal, 8, 40, true, true},
    {"M508", "50x8往返跑(分'秒)", "50米×8往返跑", MinSec, 60, 240, true, true},
    {"M400", "400米跑(分'秒)", "400米跑", MinSec, 60, 300, true, true},
    {"M1000", "1000米跑(分'秒)", "1000米跑", MinSec, 150, 600, true, true},
    {"M800", "800米跑(分'秒)", "800米跑", MinSec, 150, 600, true, true},
};

inline const Item* FindItem(const char* code)
{
    for (const Item& i : kItems)
        if (std::strcmp(i.Code, code) == 0) return &i;
    return nullptr;
}

// A cleared result: nothing, or the 0 an empty number is sent and kept as. It is not tested: no
// bounds are checked and it is not scored.
inline bool ClearedResult(const QString& text)
{
    const QString t = text.trimmed();
    bool number = false;
    const double value = t.toDouble(&number);
    return t.isEmpty() || (number && value == 0);
}

// A decimal item's result as the record shows and keeps it: one decimal place at most, rounded
// ("7.86" 7.9, "12.0" 12); a text that is no number stays as it is, for the checks to name.
inline QString OneDecimal(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return text;
    const double tenths = std::round(value * 10);
    if (tenths == 0)
        return QStringLiteral("0");
    QString shown = QString::number(tenths / 10, 'f', 1);
    if (shown.endsWith(QLatin1String(".0")))
        shown.chop(2);
    return shown;
}

struct Choice {
    const char* Code;
    const char* Caption;
};

// One selection group of a range of grades: the school chooses one of its items per grade.
// Weight: the percentage of the year's total its item carries.
struct Group {
    const char* Grades; // grade codes separated by blanks
    const char* Caption;
    const char* Sex;    // "0" boys, "1" girls, "*" both
    int Weight;
    Choice Choices[7];  // ended by an empty code
};

inline constexpr const char* kPrimary12 = "11 12";
inline constexpr const char* kPrimary34 = "13 14";
inline constexpr const char* kPrimary56 = "15 16";
inline constexpr const char* kSecondary = "21 22 23 31 32 33";

inline constexpr Group kGroups[] = {
    {kPrimary12, "选测一", "*", 40, {{"LWTQQ", "坐位体前屈"}, {"TSB", "投沙包"}}},
    {kPrimary12, "选测二", "*", 40, {{"M50", "50米跑"}, {"M252", "25米*2"}, {"LDTY", "立定跳远"}, {"TS", "跳绳"}, {"TJZ", "踢毽子"}}},
    {kPrimary34, "选测一", "*", 40, {{"LWTQQ", "坐位体前屈"}, {"YWQZ", "仰卧起坐"}, {"ZSXQ", "掷实心球"}}},
    {kPrimary34, "选测二", "*", 40, {{"M50", "50米跑"}, {"M252", "25米*2"}, {"LDTY", "立定跳远"}, {"TS", "跳绳"}}},
    {kPrimary56, "选测一", "*", 30, {{"M400", "400米跑"}, {"M508", "50米*8"}, {"TJSY", "台阶试验"}}},
    {kPrimary56, "选测二", "*", 20, {{"LWTQQ", "坐位体前屈"}, {"YWQZ", "仰卧起坐"}, {"WL", "握力"}, {"ZSXQ", "掷实心球"}}},
    {kPrimary56, "选测三", "*", 20,
     {{"M50", "50米跑"}, {"M252", "25米*2"}, {"LDTY", "立定跳远"}, {"TS", "跳绳"}, {"LQYQ", "篮球运球"}, {"ZQDQ", "足球颠球"},
      {"PQDQ", "排球垫球"}}},
    {kSecondary, "选测一", "*", 20,
     {{"M50", "50 米跑"}, {"LDTY", "立定跳远"}, {"TS", "跳绳"}, {"LQYQ", "篮球运球"}, {"ZQYQ", "足球运球"}, {"PQDQ", "排球垫球"}}},
    {kSecondary, "男生选测一", "0", 30, {{"TJSY", "台阶试验"}, {"M1000", "1000 米跑"}}},
    {kSecondary, "男生选测二", "0", 20, {{"LWTQQ", "坐位体前屈"}, {"WL", "握力"}, {"YTXS", "引体向上"}, {"ZSXQ", "掷实心球"}}},
    {kSecondary, "女生选测一", "1", 30, {{"TJSY", "台阶试验"}, {"M800", "800 米"}}},
    {kSecondary, "女生选测二", "1", 20, {{"LWTQQ", "坐位体前屈"}, {"WL", "握力"}, {"YWQZ", "仰卧起坐"}, {"ZSXQ", "掷实心球"}}},
};

// Every grade's items besides its groups (height and weight, from the fifth grade the lung
// capacity), with their weight; XBM "*".
struct Compulsory {
    const char* Code;
    int Weight12;    // grades 11 to 14
    int Weight;      // from grade 15
};
inline constexpr Compulsory kCompulsory[] = {{"ShengGao", 20, 10}, {"TiZhong", 0, 0}, {"FHL", 0, 20}};

inline constexpr const char* kGrades[] = {"11", "12", "13", "14", "15", "16", "21", "22", "23", "31", "32", "33"};

inline bool GroupHasGrade(const Group& g, const char* grade)
{
    for (const char* p = g.Grades; *p; p += (p[2] ? 3 : 2))
        if (p[0] == grade[0] && p[1] == grade[1]) return true;
    return false;
}

inline bool GroupHasItem(const Group& g, const char* code)
{
    for (const Choice& c : g.Choices)
        if (c.Code && std::strcmp(c.Code, code) == 0) return true;
    return false;
}

// The band of the scoring standards a grade is scored by ("11" for grades 11 and 12, "13", "15",
// "21" ... "33" one grade each); the height-for-weight table has one band per stage from grade 21.
inline void ScoringBand(const char* grade, char band[3])
{
    band[0] = grade[0];
    band[1] = grade[0] == '1' ? char('1' + ((grade[1] - '1') / 2) * 2) : grade[1];
    band[2] = 0;
}
inline void HeightBand(const char* grade, char band[3])
{
    ScoringBand(grade, band);
    if (grade[0] != '1') band[1] = '1';
}

// A row of the school's item configuration (NJM, CSXM, XBM) makes its item apply to a pupil of
// the grade and sex: the same grade and item (the item's case aside), and his sex or "*". The
// records form edits, the import writes and the server stores a value of an applying item only.
inline bool ConfigRowApplies(const QString& njm, const QString& csxm, const QString& xbm, const QString& grade, const QString& sex,
                             const QString& item)
{
    return njm == grade && csxm.compare(item, Qt::CaseInsensitive) == 0 && (xbm == sex || xbm == QLatin1String("*"));
}
inline QString NotApplyingMessage(const Item& item)
{
    return QStringLiteral("%1不是该学生所在年级和性别的测试项目，不能录入成绩").arg(QString::fromUtf8(item.Name));
}

} // namespace protocol::fitness

namespace protocol {

// The physical examination (function 22): Record the student's of the year, Doctor a row whose
// Doctor presets a new record, FitnessOfTerm the fitness values of the term, Class the class's
// records of the chosen year, Students the class, Rate the growth rating computed again,
// FitnessValues the fitness record's ShengGao, TiZhong, FHL, CopyFitness those values into the
// examination (rate, height, weight, lung: "是" or "否").
namespace open_xs_tzjk {
// The findings a new record starts with: "正常", but infectious diseases "无".
inline constexpr const char* kFindings[] = {"ShaYan", "SeJue", "BiBing", "KouQiang", "BianTaoTi", "XinZang", "Fei", "GanPi",
                                            "WeiChang", "JiZhu", "SiZhi", "PingZu", "PiFu", "ChuanRanBing", "XiongTou"};
inline const char* FindingDefault(const char* field) { return std::strcmp(field, "ChuanRanBing") == 0 ? "无" : "正常"; }
enum Op { Record = 1, Doctor = 2, FitnessOfTerm = 3, Class = 4, Students = 11, Rate = 12, FitnessValues = 21, CopyFitness = 22 };
inline constexpr Procedure Proc{"open_xs_tzjk",
                                {"school", "class", "year", "term", "student", "grade", "rate", "height", "weight", "lung"},
                                {Record, Doctor, FitnessOfTerm, Class, Students, Rate, FitnessValues, CopyFitness}};
} // namespace open_xs_tzjk

// Stores one examination: the user id comes before the user kind, then the record's fields.
namespace open_xs_tzjk_edit {
inline constexpr Procedure Proc{"open_xs_tzjk_edit",
                                {"op", "user", "kind", "county", "school", "rate", "id", "student", "grade", "year", "term",
                                 "FYSM", "XiongWei", "FeiHuoLiang", "XueYa", "MeiBo", "TingLiLeft", "TingLiRight", "ShaYan", "SeJue",
                                 "BiBing", "KouQiang", "BianTaoTi", "XinZang", "Fei", "GanPi", "WeiChang", "JiZhu", "SiZhi", "PingZu",
                                 "PiFu", "ChuanRanBing", "XiongTou", "JWBS", "BZ", "Doctor", "ShengGaoS", "TiZhongS", "LuoYanLeftS",
                                 "LuoYanRightS", "JiaoZhengLeftS", "JiaoZhengRightS", "JiaoZhengDSLeftS", "JiaoZhengDSRightS",
                                 "ShengGaoX", "TiZhongX", "LuoYanLeftX", "LuoYanRightX", "JiaoZhengLeftX", "JiaoZhengRightX",
                                 "JiaoZhengDSLeftX", "JiaoZhengDSRightX", "LRXXMC", "LRR", "LRRQ", "XGR", "XGRQ"},
                                {0},
                                true};
inline constexpr int kFirstField = 11; // FYSM
} // namespace open_xs_tzjk_edit

// The fitness test (function 23): Record the student's of the year, Config the school's optional
// items, Presets a new record's teachers and bonus, Measures its height, weight and lung capacity
// from the examination, Items the item table, Class the class's records of the chosen year,
// Examination the examination's values, CopyExamination those of a term into the fitness record
// (height, weight, lung: "是" or "否"), Students the class.
namespace open_xs_stsz {
enum Op { Record = 1, Config = 2, Presets = 3, Measures = 4, Items = 11, Class = 21, Examination = 31, CopyExamination = 32,
          Students = 33 };
inline constexpr Procedure Proc{"open_xs_stsz",
                                {"school", "class", "year", "term", "student", "grade", "name", "date", "height", "weight", "lung"},
                                {Record, Config, Presets, Measures, Items, Class, Examination, CopyExamination, Students}};
} // namespace open_xs_stsz

// Stores one fitness record; the server scores it.
namespace open_xs_stsz_edit {
inline constexpr Procedure Proc{"open_xs_stsz_edit",
                                {"op", "user", "kind", "county", "school", "id", "student", "year", "term", "grade",
                                 "M50", "YWQZ", "M1000", "M800", "LWTQQ", "LDTY", "TYJS", "BZ", "BZR", "TJSY", "WL", "FHL", "M508",
                                 "ShengGao", "TiZhong", "JJFSM", "JJFFZ", "JJFM", "TS", "LQYQ", "ZQYQ", "PQDQ", "YTXS", "ZSXQ", "TJZ",
                                 "ZQDQ", "TSB", "M252", "M400", "LRXXMC", "XGR", "XGRQ", "LRR", "LRRQ"},
                                {0},
                                true};
inline constexpr int kFirstField = 10; // M50
} // namespace open_xs_stsz_edit

// The standards: HeightWeight of a band and sex, BandItems the items of a band (XIAMU), ItemScores
// of an item.
namespace open_xs_stsz_querybz {
enum Op { HeightWeight = 1, BandItems = 2, ItemScores = 3 };
inline constexpr Procedure Proc{"open_xs_stsz_querybz", {"school", "stage", "sex", "grade", "item"}, {HeightWeight, BandItems, ItemScores}};
} // namespace open_xs_stsz_querybz

// The export's rows: the students of the school, grade or class (op 4, 5, 6) with their fitness
// record of the year.
namespace OpenXsTZNew {
enum Op { School = 4, Grade = 5, Class = 6 };
inline constexpr Procedure Proc{"OpenXsTZNew",
                                {"op", "kindNo", "user", "kind", "county", "year", "spare1", "spare2", "school", "grade", "class"},
                                {0},
                                true};
} // namespace OpenXsTZNew

inline constexpr const char* kFitnessConfigTable = "XS_STSZ_CSXM";
inline constexpr const char* kNoOptionalItemsRight = "您没有权限设置选测项目，只有管理员级以上用户才能操作!";

} // namespace protocol
