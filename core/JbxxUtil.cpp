/*
 * Checks and derives values of a student record from plain strings and the session values in
 * SysInfo. The auxiliary-number checks are worked out here, part by part, and take the expected
 * entry year from GetEntryYear or GetEntryYear2. The identity-card check and the other record
 * rules are passed on to the protocol functions; for the latter an empty fault text means the
 * value passed. Nothing is kept between calls, so results change only with the arguments and
 * SysInfo.
 */
#include "core/JbxxUtil.h"
#include "protocol/IdCardNumber.h"

#include "core/CcClientDataSet.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"

#include <QDate>

namespace {

const QString IdCardNote = QStringLiteral(
    "\r\n\r\n注: 如是非大陆学生，请选择相应的'港澳台侨外'信息,并输入身份证或护照号码。\r\n\r\n"
    "所有身份证数字和字母都必须是半角字符。\r\n"
    "18位身份证的编码规则是:地区码6位+出生日期8位+顺序码3位+校验码1位，\r\n"
    "15位身份证的编码规则是:地区码6位+出生日期6位+顺序码3位，\r\n"
    "顺序码最后一个数字必须是男奇女偶。");

const QString CompulsoryNote = QStringLiteral(
    "\r\n\r\n注: 义务段学生的学籍辅号的编写规则是：\r\n\r\n"
    "共13位：大写字母X + 地区代码后4位+ 小学入学年份(2位)+学校编号3位+流水号(3位)\r\n"
    "所有数字和字母都必须是半角字符。\r\n"
    "学校编号取自于教育局设置的3位学校排序号，\r\n"
    "初中生的入学年份根据学校是采用六三制还是五四制教学，取自小学入学时的年份，\r\n"
    "有学籍变更或升学时学籍辅号必须重新编写。");

const QString SeniorNote = QStringLiteral(
    "\r\n\r\n注: 高中学生的学生学籍辅号(会考号)的编写规则是：\r\n\r\n"
    "共12位:高中入学年份(2位) + 学校编号6位+ 流水号(4位),\r\n"
    "所有数字和字母都必须是半角字符。\r\n"
    "学校编号取自于省会考办统一编制的6位学校会考代码，\r\n"
    "有学籍变更或升学时学籍辅号必须重新编写。");

// Compares with ASCII on purpose: QChar::isDigit also accepts full-width digits, which the notes
// above rule out.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Empty text gives true, so the callers test the length as well.
bool AllDigits(const QString& text)
{
    for (QChar c : text) {
        if (!IsAsciiDigit(c))
            return false;
    }
    return true;
}

QString WithoutBlanks(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    return s;
}

QString NameOrStudent(const QString& xm) { return xm.isEmpty() ? QStringLiteral("学生") : xm; }

// "0" (male) for an odd sequence digit, "1" (female) for an even one.
QString SexCodeOf(QChar digit) { return (digit.unicode() - '0') % 2 == 1 ? QStringLiteral("0") : QStringLiteral("1"); }

// Fills both out parameters and returns false, so that a check can end in a single return
// statement.
bool Fail(int& code, QString& msg, int failCode, const QString& text)
{
    code = failCode;
    msg = text;
    return false;
}

} // namespace

// --- Number checks ---

bool IdCardCheckDigitOk(const QString& sfz)
{
    // The length test has to come first: it keeps at(17) within the string.
    return sfz.size() == 18 && AllDigits(sfz.left(17)) && sfz.at(17).toUpper() == protocol::IdCardCheckChar(sfz.left(17));
}

bool CheckIdCardNo(const QString& gatqm, const QString& sfz, const QString& xm, int& code, QString& msg,
                   const QString& csrq, const QString& xbm)
{
    // The server's rule; the page adds its explanation of the numbers to a failure.
    const protocol::IdCardVerdict verdict = protocol::CheckIdCardNumber(gatqm, sfz, xm, xbm, csrq, IdCardNote);
    code = verdict.Code;
    msg = verdict.Message;
    return verdict.Passed();
}

// The tests run from the school's settings to the parts of the number, and the first failure
// decides the code. With SXM "330102", sort number "015" and grade "13" in school year 2023/2024,
// the entry year is 2021, so "X010221015007" passes: X, 0102, 21, 015 and the serial 007. The
// serial is only tested for being digits.
bool CheckXjfhCompulsory(const QString& xjfh, const QString& xm, const QString& schoolSortNo, int& code,
                         QString& msg, const QString& yearSystem, const QString& njm)
{
    msg.clear();
    code = -1;
    const QString s = WithoutBlanks(xjfh);
    const QString name = NameOrStudent(xm);
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a name is not
    // replaced in turn.
    auto text = [&](const char* format) { return QString::fromUtf8(format).arg(name, CompulsoryNote); };

    // An empty number returns true but with code 0 and a message, so a caller that requires a
    // number has to look at the code too.
    if (s.isEmpty()) {
        code = 0;
        msg = QStringLiteral("学籍辅号为空!");
        return true;
    }
    // GetEntryYear2 would take an empty year system for six primary years, so a junior grade
    // without one is stopped here as a setting error.
    const bool junior = njm.startsWith(QLatin1Char('2'));
    if (schoolSortNo.size() != 3 || !AllDigits(schoolSortNo) || (junior && yearSystem.isEmpty()))
        return Fail(code, msg, 1,
                    QStringLiteral("当前学校的排序号或义教年制设置错误，请咨询教育局学籍管理员！%1").arg(CompulsoryNote));
    if (s.size() != 13)
        return Fail(code, msg, 2, text("%1的学籍辅号长度不正确，义务段学生的学籍辅号应为13位! %2"));
    if (s.at(0) != QLatin1Char('X') || !AllDigits(s.mid(1)))
        return Fail(code, msg, 3,
                    text("%1的学籍辅号有非法字符，义务段学生的学籍辅号首位是大写字母X，其余为数字!%2"));
    if (s.mid(1, 4) != SysInfo.SXM.mid(2, 4))
        return Fail(code, msg, 4,
                    text("%1的学籍辅号地区代码位错误，义务段学生的学籍辅号第2-5位应和地区底码的后4位相同! %2"));
    // For a grade that is neither primary nor junior the expected year is empty, which two digits
    // cannot equal, so the result is code 5.
    if (s.mid(5, 2) != GetEntryYear2(njm, yearSystem))
        return Fail(code, msg, 5,
                    text("%1的学籍辅号入学年份位错误，义务段学生的学籍辅号第6-7位应是该学生的2位小学入学年份! %2"));
    if (s.mid(7, 3) != schoolSortNo)
        return Fail(code, msg, 6,
                    text("%1的学籍辅号学校编号位错误，义务段学生的学籍辅号第8-10位应和该学校的3位排序号相同! %2"));
    return true;
}

// Works like the compulsory check with another layout: grade "31" in 2023/2024 and exam code
// "330015" accept "233300150007". Code 4 is left out because this number has no region part; the
// other codes keep their places in XjfhCheckNames.
bool CheckXjfhSenior(const QString& xjfh, const QString& xm, const QString& schoolExamCode, int& code,
                     QString& msg, const QString& njm)
{
    msg.clear();
    code = -1;
    const QString s = WithoutBlanks(xjfh);
    const QString name = NameOrStudent(xm);
    auto text = [&](const char* format) { return QString::fromUtf8(format).arg(name, SeniorNote); };

    if (s.isEmpty()) {
        code = 0;
        msg = QStringLiteral("学籍辅号为空!");
        return true;
    }
    if (schoolExamCode.size() != 6 || schoolExamCode < QLatin1String("000000")
        || schoolExamCode > QLatin1String("999999"))
        return Fail(code, msg, 1,
                    QStringLiteral("当前学校的会考代码设置错误，请咨询教育局学籍管理员！%1").arg(SeniorNote));
    if (s.size() != 12)
        return Fail(code, msg, 2, text("%1的学籍辅号长度不正确，高中学生的学籍辅号应为12位! %2"));
    if (!AllDigits(s))
        return Fail(code, msg, 3, text("%1的学籍辅号有非法字符，高中学生的学籍辅号全部为数字!%2"));
    // GetEntryYear gives empty text when the grade or school year cannot be read, and the number
    // then fails here.
    if (s.left(2) != GetEntryYear(njm).right(2))
        return Fail(code, msg, 5,
                    text("%1的学籍辅号入学年份位错误，高中学生的学籍辅号第1-2位应是该学生的2位高中入学年份! %2"));
    if (s.mid(2, 6) != schoolExamCode)
        return Fail(code, msg, 6,
                    text("%1的学籍辅号学校编号位错误，高中学生的学籍辅号第3-8位应和该学校的6位会考号相同! %2"));
    return true;
}

void FilterIdCardKey(const QString& gatqm, QChar& key)
{
    // For other GATQM values the key stays as typed, since such students may enter passport
    // numbers.
    if (!gatqm.isEmpty() && gatqm != QLatin1String("0"))
        return;
    if (key == QLatin1Char('x'))
        key = QLatin1Char('X');
    else if (!(key == QLatin1Char('\b') || key == QLatin1Char('\r') || IsAsciiDigit(key) || key == QLatin1Char('X')))
        key = QChar();
}

// An 18-character number has its date in characters 7-14 and its sex digit in character 17; a
// 15-character one has a six-digit date in 7-12 and the sex digit last. There the century is
// guessed from the first year digit: "050307" gives "2005/03/07" and "980307" gives "1998/03/07".
// Text of another length is cut as if it were 18 long, so empty text gives "//".
void SfzToBirthDate(const QString& sfz, QString& xbm, QString& birth)
{
    QChar sexDigit;
    if (sfz.size() == 15) {
        sexDigit = sfz.at(14);
        const QString century = sfz.mid(6, 1) == QLatin1String("0") ? QStringLiteral("20") : QStringLiteral("19");
        birth = century + sfz.mid(6, 2) + QLatin1Char('/') + sfz.mid(8, 2) + QLatin1Char('/') + sfz.mid(10, 2);
    } else {
        if (sfz.size() > 16)
            sexDigit = sfz.at(16);
        birth = sfz.mid(6, 4) + QLatin1Char('/') + sfz.mid(10, 2) + QLatin1Char('/') + sfz.mid(12, 2);
    }
    // A text too short for a sex digit leaves sexDigit null, which is no digit, so the sex code
    // becomes empty.
    xbm = IsAsciiDigit(sexDigit) ? SexCodeOf(sexDigit) : QString();
}

// --- Stage and class rules ---

namespace {

bool IsGeneralClassType(const QString& bjlxm)
{
    return bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
}

} // namespace

// A bjlxm other than "01" to "03" counts as vocational, an empty one included, so for a grade
// starting with "3" exactly one of this and IsGeneralHighClass holds.
bool IsVocationalHighClass(const QString& njm, const QString& bjlxm)
{
    return njm.startsWith(QLatin1Char('3')) && !IsGeneralClassType(bjlxm);
}

bool IsGeneralHighClass(const QString& njm, const QString& bjlxm)
{
    return njm.startsWith(QLatin1Char('3')) && IsGeneralClassType(bjlxm);
}

// The second character of the grade counts the years since entry: grade "12" in 2023/2024 gives
// 2023 - 2 + 1 = 2022. An unreadable grade or school year gives empty text.
QString GetEntryYear(const QString& njm)
{
    bool okYear = false, okGrade = false;
    const int firstYear = SysInfo.XN.left(4).toInt(&okYear);
    const int grade = njm.mid(1, 1).toInt(&okGrade);
    if (!okYear || !okGrade)
        return QString();
    return QString::number(firstYear - grade + 1);
}

QString GetEntryYear2(const QString& njm, const QString& yearSystem)
{
    const QString entry = GetEntryYear(njm);
    if (entry.isEmpty())
        return QString();
    if (njm.startsWith(QLatin1Char('1')))
        return entry.right(2);
    if (njm.startsWith(QLatin1Char('2'))) {
        // A junior pupil's own entry year is counted back by the primary years: grade "22" in
        // 2023/2024 entered in 2022, which gives "16" with six years and "17" with five.
        const int primaryYears = yearSystem == QLatin1String("2") ? 5 : 6;
        return QString::number(entry.toInt() - primaryYears).right(2);
    }
    return QString();
}

QString GetDefaultStudentKind(const QString& bjlxm)
{
    if (bjlxm == QLatin1String("21"))
        return QStringLiteral("11");
    if (bjlxm == QLatin1String("22"))
        return QStringLiteral("12");
    if (bjlxm == QLatin1String("23"))
        return QStringLiteral("13");
    return QStringLiteral("00");
}

QString GetDefaultZzmm(const QString& njm)
{
    // These two grades have to be tested before the general test for "1" below, which would
    // otherwise give them "04".
    if (njm == QLatin1String("11") || njm == QLatin1String("12"))
        return QStringLiteral("98");
    if (njm.startsWith(QLatin1Char('1')) || njm == QLatin1String("21"))
        return QStringLiteral("04");
    return QStringLiteral("03");
}

bool CheckEntryScore(const QString& score, const QString& xm, QString& msg)
{
    msg = protocol::student::EntryScoreFault(score, xm);
    return msg.isEmpty();
}

bool CheckStudentKindForClass(const QString& bjlxm, const QString& tjm, QString& msg)
{
    msg = protocol::student::StudentKindFault(bjlxm, tjm);
    return msg.isEmpty();
}

// The session's county and SelectRegion complete the rule's input, so the same record can be
// judged differently in another session.
bool CheckLocalEntryMode(const QString& njm, const QString& hksxm, const QString& rxfssm, QString& msg,
                         const QString& xm)
{
    msg = protocol::student::LocalEntryModeFault(njm, hksxm, rxfssm, xm, SysInfo.SXM, SysInfo.SelectRegion);
    return msg.isEmpty();
}

bool CheckGatqForHk(const QString& hksxm, const QString& gatqm, const QString& xm, QString& msg)
{
    msg = protocol::student::GatqForHkFault(hksxm, gatqm, xm);
    return msg.isEmpty();
}

bool IsValidHkCounty(const QString& hksxm, const QString& kind)
{
    return hksxm.size() != 6 || IsCountyLevelRegion(hksxm, kind);
}

bool IsValidNativeCounty(const QString& sxm, const QString& kind)
{
    return sxm.size() != 6 || IsNativePlaceRegion(sxm, kind);
}

// --- Household registration ---

QString HkRegionKindText(const QString& hksxm)
{
    if (hksxm.isEmpty())
        return QString();
    using protocol::student::Relation;
    switch (protocol::student::RelationTo(hksxm, SysInfo.SXM)) {
    case Relation::OtherProvince: return QStringLiteral("省外");
    case Relation::SameProvince: return QStringLiteral("省内外地市");
    case Relation::SameCity: return QStringLiteral("本地市外县区");
    case Relation::OwnCounty: break;
    }
    return QString();
}

void GetHkRegionKind(const QString& hksxm, const QString& flagA, const QString& flagB, QString& textA,
                     QString& textB)
{
    const QString kind = HkRegionKindText(hksxm);
    // An empty kind also comes from an empty code, and both texts then keep what the caller put in
    // them.
    if (kind.isEmpty())
        return;
    if (flagB == YesText)
        textB = kind;
    if (flagA == YesText)
        textA = kind;
}

bool CheckHkRelations(const QString& xzSelectMb, const QString& hkszdSelectMb, const QString& hksxm,
                      QString& msg, const QString& xm, const THkCodes& codes)
{
    msg = protocol::student::HkRelationsFault(xzSelectMb, hkszdSelectMb, hksxm, xm, codes, SysInfo.SXM);
    return msg.isEmpty();
}
