#pragma once
// The rules of a student's record that the pages check before they send it and the server checks
// whoever sends it: the postcode, the levels of the household and native counties, the household
// relations, the local entry mode, 港澳台侨 against the household county, the student kind against
// the class type, and the code-table values of coded fields. Each check answers the refusal's
// message, empty when the values pass; an empty value passes.
#include "protocol/Postcode.h"

#include <QDate>
#include <QtNumeric>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

namespace protocol::student {

// A region's level (SXSM2 of the region table) in the home province (its first two digits) or
// outside it: a household county must be a county there, elsewhere any level from "0" to "4".
inline bool IsCountyLevelRegion(const QString& code, const QString& level, const QString& provincePrefix)
{
    if (code.startsWith(provincePrefix))
        return level == QLatin1String("0");
    return level >= QLatin1String("0") && level <= QLatin1String("4");
}

// A native place may also be a city (level "4") of the home province.
inline bool IsNativePlaceRegion(const QString& code, const QString& level, const QString& provincePrefix)
{
    if (code.startsWith(provincePrefix))
        return level == QLatin1String("0") || level == QLatin1String("4");
    return level >= QLatin1String("0") && level <= QLatin1String("4");
}

// Codes that are not 6 characters are not regions and pass; the code-table check refuses them.
inline QString HkCountyFault(const QString& hksxm, const QString& level, const QString& provincePrefix)
{
    if (hksxm.size() != 6 || IsCountyLevelRegion(hksxm, level, provincePrefix))
        return QString();
    return QStringLiteral("户籍省县不符要求!\r\n\r\n本省内学生的户籍省县必须是县(市、区)级行政区划，\r\n不能为省、地级市、市辖区或市辖县");
}

inline QString NativeCountyFault(const QString& sxm, const QString& level, const QString& provincePrefix)
{
    if (sxm.size() != 6 || IsNativePlaceRegion(sxm, level, provincePrefix))
        return QString();
    return QStringLiteral("籍贯不符要求!\r\n\r\n籍贯不能为市辖区或市辖县名称");
}

// Where a region lies from the caller's county.
enum class Relation { OwnCounty, SameCity, SameProvince, OtherProvince };

inline Relation RelationTo(const QString& regionCode, const QString& ownCounty)
{
    if (regionCode.left(2) != ownCounty.left(2))
        return Relation::OtherProvince;
    if (regionCode.left(4) != ownCounty.left(4))
        return Relation::SameProvince;
    if (regionCode.left(6) != ownCounty.left(6))
        return Relation::SameCity;
    return Relation::OwnCounty;
}

// A township or community code fits the household county: the own county's codes lie below the
// first special code; outside it the special code of the relation is required.
inline bool CodeFitsCounty(const QString& code, const QString& hksxm, const QString& special, const QString& ownCounty)
{
    switch (RelationTo(hksxm, ownCounty)) {
    case Relation::OwnCounty: return code < special + QLatin1String("7");
    case Relation::SameCity: return code == special + QLatin1String("7");
    case Relation::SameProvince: return code == special + QLatin1String("8");
    case Relation::OtherProvince: return code == special + QLatin1String("9");
    }
    return false;
}

// The codes the caller looked up for the texts of a record's township and community fields.
struct HkCodes {
    QString TownCode;                // XZM of the household township
    QString CommunityCode;           // HKSZDM of the household community
    QString CommunityTownCode;       // XZM of the household community's row
    QString FamilyTownCode;          // XZM of the family township
    QString FamilyCommunityTownCode; // XZM of the family community's row
};

// Household county, township and community agree, and so do the family township and community;
// xzSelect and hkszdSelect are the settings "XZ_SELECT_MB" and "HKSZD_SELECT_MB".
inline QString HkRelationsFault(const QString& xzSelect, const QString& hkszdSelect, const QString& hksxm, const QString& xm,
                                const HkCodes& codes, const QString& ownCounty)
{
    const QString yes = QStringLiteral("是");
    if (xzSelect == yes && !codes.TownCode.isEmpty() && !hksxm.isEmpty()
        && !CodeFitsCounty(codes.TownCode, hksxm, QStringLiteral("99"), ownCounty))
        return QStringLiteral("学生%1的户籍所在省县与户籍所在镇(街)之间关系不符，请从代码表中选择!").arg(xm);
    if (hkszdSelect != yes)
        return QString();
    const QString communityMismatch = QStringLiteral("学生%1的户籍所在省县与户籍镇(街)或户籍社区(村)之间关系不符!").arg(xm);
    if (!codes.CommunityCode.isEmpty() && !hksxm.isEmpty()
        && !CodeFitsCounty(codes.CommunityCode, hksxm, QStringLiteral("99999"), ownCounty))
        return communityMismatch;
    if (xzSelect != yes)
        return QString();
    if (!codes.TownCode.isEmpty() && !codes.CommunityTownCode.isEmpty() && codes.TownCode != codes.CommunityTownCode)
        return communityMismatch;
    if (!codes.FamilyTownCode.isEmpty() && !codes.FamilyCommunityTownCode.isEmpty()
        && codes.FamilyTownCode != codes.FamilyCommunityTownCode)
        return QStringLiteral("学生%1的家庭镇(街)与家庭社区(村)的数据不符!").arg(xm);
    return QString();
}

// A compulsory-stage pupil enters "施教区内" only with a household in the caller's county, or in
// its city when "SF_XZSX" (selectRegion) is "是".
inline QString LocalEntryModeFault(const QString& njm, const QString& hksxm, const QString& rxfssm, const QString& xm,
                                   const QString& ownCounty, const QString& selectRegion)
{
    if (!(njm < QLatin1String("3")) || rxfssm != QStringLiteral("施教区内"))
        return QString();
    bool local = true;
    if (selectRegion == QStringLiteral("否"))
        local = hksxm == ownCounty;
    else if (selectRegion == QStringLiteral("是"))
        local = hksxm.left(4) == ownCounty.left(4);
    if (local)
        return QString();
    return QStringLiteral("学生%1是非本地区户籍的义务段学生，入学方式不能是施教区内，请重新设置入学方式!").arg(xm);
}

inline QString GatqForHkFault(const QString& hksxm, const QString& gatqm, const QString& xm)
{
    if (hksxm >= QLatin1String("710000") && (gatqm.isEmpty() || gatqm == QLatin1String("0")))
        return QStringLiteral("学生%1是非大陆户籍的学生，港澳台侨不能为空或无，请重新设置港澳台侨信息!").arg(xm);
    return QString();
}

// The classes for pupils with a disability take only the kinds of that disability.
inline QString StudentKindFault(const QString& bjlxm, const QString& tjm)
{
    struct Rule {
        const char* classType;
        const char* kinds[5];
        const char* message;
    };
    static const Rule rules[] = {
        {"21", {"11", "14", "15", "17", "19"}, "盲生班的学生类别只能为有视力残疾学生!"},
        {"22", {"12", "14", "16", "17", "19"}, "聋哑生班的学生类别只能为有听力语言残疾学生!"},
        {"23", {"13", "15", "16", "17", "19"}, "弱智班的学生类别只能为有智力残疾学生!"},
    };
    for (const Rule& rule : rules) {
        if (bjlxm != QLatin1String(rule.classType))
            continue;
        for (const char* kind : rule.kinds)
            if (tjm == QLatin1String(kind))
                return QString();
        return QString::fromUtf8(rule.message);
    }
    return QString();
}

// The entry score (SXZF): a number not above 9999.
inline QString EntryScoreFault(const QString& score, const QString& xm)
{
    if (score.trimmed().isEmpty())
        return QString();
    bool ok = false;
    const double value = score.trimmed().toDouble(&ok);
    if (!ok || !qIsFinite(value))
        return QStringLiteral("学生的%1入学总分格式不正确!").arg(xm);
    if (value > 9999)
        return QStringLiteral("学生%1的入学总分过大!").arg(xm);
    return QString();
}

// The field a record without an identity-card number lacks of sex and birth date ("XBM" first),
// empty when it has a number or both.
inline QString MissingWithoutNumber(const QString& sfz, const QString& xbm, const QString& csrq)
{
    if (!sfz.trimmed().isEmpty())
        return QString();
    if (xbm.trimmed().isEmpty())
        return QStringLiteral("XBM");
    if (csrq.trimmed().isEmpty())
        return QStringLiteral("CSRQ");
    return QString();
}

// A row of the learning history: its start not after its end, its school year well formed and not
// after the current one. The refusal and its field (QSRQ, XN), empty when the row passes.
inline std::pair<QString, QString> LearningRecordFault(const QDate& start, const QDate& end, const QString& year,
                                                       const QString& currentYear)
{
    if (!start.isValid())
        return {QStringLiteral("QSRQ"), QStringLiteral("起始年月不能为空!")};
    if (const QString fault = NamedDateFault(QStringLiteral("起始年月"), start, QDate::currentDate()); !fault.isEmpty())
        return {QStringLiteral("QSRQ"), fault};
    if (const QString fault = NamedDateFault(QStringLiteral("终止年月"), end, QDate::currentDate()); !fault.isEmpty())
        return {QStringLiteral("JSRQ"), fault};
    if (start.isValid() && end.isValid() && end < start)
        return {QStringLiteral("QSRQ"), QStringLiteral("起始年月不能大于终止年月!")};
    if (year.isEmpty())
        return {};
    bool ok1 = false, ok2 = false;
    const int first = year.left(4).toInt(&ok1);
    const int second = year.mid(5, 4).toInt(&ok2);
    if (year.size() != 9 || year.at(4) != QLatin1Char('/') || !ok1 || !ok2 || second != first + 1)
        return {QStringLiteral("XN"), QStringLiteral("学年格式不正确(正确格式如2003/2004)!")};
    if (year > currentYear)
        return {QStringLiteral("XN"), QStringLiteral("就读学年不能超过当前学年！")};
    return {};
}

// ---- Code-table values

// When a coded field is held to its code table: always, or only while its texts are picked from
// the township ("XZ_SELECT_MB") or community ("HKSZD_SELECT_MB") code table.
enum class CodedWhen { Always, TownsPicked, CommunitiesPicked };

// A field whose value must be one of a code table "MB_<Table>": its code (<Table>M) or, ByText,
// its text (<Table>SM). The texts with the code table's help only (入学方式, 监护人与学生关系)
// take free text and are not listed.
struct CodedField {
    const char* Field;
    const char* Label;
    const char* Table;
    bool ByText;
    CodedWhen When;
};

inline const std::initializer_list<CodedField>& CodedFields()
{
    static const std::initializer_list<CodedField> fields{
        {"XBM", "性别", "XB", false, CodedWhen::Always},
        {"MZM", "民族", "MZ", false, CodedWhen::Always},
        {"ZZMMM", "政治面貌", "ZZMM", false, CodedWhen::Always},
        {"HKLBM", "户口类别", "HKLB", false, CodedWhen::Always},
        {"TJM", "学生类别", "TJ", false, CodedWhen::Always},
        {"GATQM", "港澳台侨", "GATQ", false, CodedWhen::Always},
        {"HKSXM", "户籍省县", "SX", false, CodedWhen::Always},
        {"SXM", "籍贯", "SX", false, CodedWhen::Always},
        {"SFZS", "是否住宿生", "PD", true, CodedWhen::Always},
        {"SFXQJY", "是否受过学前教育", "PD", true, CodedWhen::Always},
        {"XZSM", "户籍镇/街", "XZ", true, CodedWhen::TownsPicked},
        {"JTXZSM", "家庭镇/街", "XZ", true, CodedWhen::TownsPicked},
        {"HKSZDSM", "户籍社区/村", "HKSZD", true, CodedWhen::CommunitiesPicked},
        {"JTHKSZDSM", "家庭社区/村", "HKSZD", true, CodedWhen::CommunitiesPicked},
    };
    return fields;
}

inline bool IsHeld(const CodedField& f, const QString& xzSelect, const QString& hkszdSelect)
{
    switch (f.When) {
    case CodedWhen::Always: return true;
    case CodedWhen::TownsPicked: return xzSelect == QStringLiteral("是");
    case CodedWhen::CommunitiesPicked: return hkszdSelect == QStringLiteral("是");
    }
    return false;
}

inline QString NotInCodeTable(const CodedField& f, const QString& value)
{
    return QStringLiteral("%1的值“%2”不是代码表中的值").arg(QString::fromUtf8(f.Label), value);
}

// ---- The relations of one record, in the order the pages check them

// A fault and the field it is shown on (empty: the record as a whole).
struct Fault {
    QString Field;
    QString Message;
    explicit operator bool() const { return !Message.isEmpty(); }
};

// One record's values and the lookups the relations need; both sides fill it from what they hold.
struct RelationInput {
    std::function<QString(const char* field)> Value;
    // The text of textField in code table "MB_<table>" on the row whose keyField holds value ("" when none).
    std::function<QString(const char* table, const char* keyField, const char* textField, const QString& value)> Code;
    QString Grade;          // NJM of the class
    QString ClassType;      // BJLXM of the class
    QString XzSelect;       // "XZ_SELECT_MB"
    QString HkszdSelect;    // "HKSZD_SELECT_MB"
    QString OwnCounty;      // the caller's county code
    QString SelectRegion;   // "SF_XZSX"
    QString ProvincePrefix; // the home province's first two digits
    // The bureau's import may waive the local entry mode, 港澳台侨 and the kind against the class.
    bool ChecksEnabled = true;
    // Whether a rule reading these fields is asked (none given: every rule); a changed record is
    // held to the rules its change reads, so a record older than a rule can still be corrected.
    std::function<bool(std::initializer_list<const char*> fields)> Asks;
};

inline Fault RelationFault(const RelationInput& in)
{
    const auto v = [&](const char* f) { return in.Value(f).trimmed(); };
    const auto asks = [&](std::initializer_list<const char*> fields) { return !in.Asks || in.Asks(fields); };
    const QString name = v("XM");
    if (asks({"JTYM"}))
        if (QString m = PostcodeFault(v("JTYM")); !m.isEmpty())
            return {QStringLiteral("JTYM"), m};
    const QString hksxm = v("HKSXM");
    if (!hksxm.isEmpty() && asks({"HKSXM"}))
        if (QString m = HkCountyFault(hksxm, in.Code("SX", "SXM", "SXSM2", hksxm), in.ProvincePrefix); !m.isEmpty())
            return {QStringLiteral("HKSXM"), m};
    const QString sxm = v("SXM");
    if (!sxm.isEmpty() && asks({"SXM"}))
        if (QString m = NativeCountyFault(sxm, in.Code("SX", "SXM", "SXSM2", sxm), in.ProvincePrefix); !m.isEmpty())
            return {QStringLiteral("SXM"), m};
    if (asks({"HKSXM", "XZSM", "JTXZSM", "HKSZDSM", "JTHKSZDSM"})) {
        HkCodes codes;
        const auto code = [&](const char* table, const char* key, const char* text, const char* field) {
            const QString value = v(field);
            return value.isEmpty() ? QString() : in.Code(table, key, text, value);
        };
        if (in.XzSelect == QStringLiteral("是")) {
            codes.TownCode = code("XZ", "XZSM", "XZM", "XZSM");
            codes.FamilyTownCode = code("XZ", "XZSM", "XZM", "JTXZSM");
        }
        if (in.HkszdSelect == QStringLiteral("是")) {
            codes.CommunityCode = code("HKSZD", "HKSZDSM", "HKSZDM", "HKSZDSM");
            codes.CommunityTownCode = code("HKSZD", "HKSZDSM", "XZM", "HKSZDSM");
            codes.FamilyCommunityTownCode = code("HKSZD", "HKSZDSM", "XZM", "JTHKSZDSM");
        }
        if (QString m = HkRelationsFault(in.XzSelect, in.HkszdSelect, hksxm, name, codes, in.OwnCounty); !m.isEmpty())
            return {QString(), m};
    }
    if (!in.ChecksEnabled)
        return {};
    if (asks({"HKSXM", "RXFSSM"}))
        if (QString m = LocalEntryModeFault(in.Grade, hksxm, v("RXFSSM"), name, in.OwnCounty, in.SelectRegion); !m.isEmpty())
            return {QStringLiteral("RXFSSM"), m};
    if (asks({"HKSXM", "GATQM"}))
        if (QString m = GatqForHkFault(hksxm, v("GATQM"), name); !m.isEmpty())
            return {QStringLiteral("GATQM"), m};
    if (asks({"TJM"}))
        if (QString m = StudentKindFault(in.ClassType, v("TJM")); !m.isEmpty())
            return {QStringLiteral("TJM"), m};
    return {};
}

// A kindergarten child's record: the relations a child has (no native place, entry mode or kind
// of pupil, no family township or community), then 港澳台侨 against the household county.
inline Fault ChildRecordFault(RelationInput in)
{
    const auto value = in.Value;
    in.Value = [value](const char* f) {
        for (const char* none : {"SXM", "JTXZSM", "JTHKSZDSM"})
            if (qstrcmp(f, none) == 0)
                return QString();
        return value(f);
    };
    in.ChecksEnabled = false;
    if (Fault f = RelationFault(in))
        return f;
    if (!in.Asks || in.Asks({"HKSXM", "GATQM"}))
        if (QString m = GatqForHkFault(value("HKSXM").trimmed(), value("GATQM").trimmed(), value("XM")); !m.isEmpty())
            return {QStringLiteral("GATQM"), m};
    return {};
}

// The political statuses a stage offers (the first digit of the class's grade: 1 primary, 2
// junior, 3 senior); empty for a grade of no known stage, which offers every status.
inline QStringList StageZzmmCodes(const QString& njm)
{
    const QChar stage = njm.isEmpty() ? QChar() : njm.at(0);
    if (stage == QLatin1Char('1'))
        return {QStringLiteral("04"), QStringLiteral("98")};
    if (stage == QLatin1Char('2'))
        return {QStringLiteral("04"), QStringLiteral("03"), QStringLiteral("98")};
    if (stage == QLatin1Char('3'))
        return {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("98")};
    return {};
}

// Whether an entry mode serves the grade's stage: its XD has "1" at the stage's place; every mode
// serves a grade of no known stage.
inline bool RxfsServesStage(const QString& xd, const QString& njm)
{
    const int stage = njm.left(1).toInt();
    if (stage < 1 || stage > 3)
        return true;
    return xd.mid(stage - 1, 1) == QLatin1String("1");
}

} // namespace protocol::student
