#pragma once
// The status changes' procedures: the lists of the registration pages, the one-step registrations
// and their withdrawal, the class moves, the increases with their record, and the approval.
// Registrations send the row's own columns under their column names.
#include "protocol/Procedure.h"
#include "protocol/TextBytes.h"
#include "protocol/UserKind.h"

#include <QString>

namespace protocol {

// Kinds of change (YDM, code table YD) whose student the approving county's register holds only
// once the change is approved: he comes from another county or from outside the roll.
namespace change_kind {
inline constexpr const char* FromProvince = "04";
inline constexpr const char* OtherIncrease = "52";
inline constexpr const char* FromOutsideProvince = "62";
inline bool JoinsOnApproval(const QString& ydm)
{
    return ydm == QLatin1String(FromProvince) || ydm == QLatin1String(OtherIncrease) || ydm == QLatin1String(FromOutsideProvince);
}
} // namespace change_kind

// The lists and lookups of every status-change page, the transfers' included. Every op sends the
// same seven values, so one list serves them all and the contract holds one count for the
// procedure; "extra" is the op's own value (a student number, a searched text, a county, a
// school filter), empty where the op has none.
namespace open_xs_yd {
enum Op {
    SuspensionsPending = 1, SuspensionsDone = 2, DropOutsPending = 3, DropOutsDone = 4,
    DeathsPending = 5, DeathsDone = 6, OtherDecreasesPending = 7, OtherDecreasesDone = 8,
    GradeClasses = 11, Adjustments = 12, ClassRoster = 13, TargetSchools = 14,
    RepeatsPending = 21, RepeatsDone = 22, RepeatClasses = 23, SkipsPending = 24, SkipsDone = 25, SkipClasses = 26,
    ChangeRoster = 27, ChangeClasses = 28,
    ResumptionsPending = 31, ResumptionsDone = 32, Suspended = 33, ResumptionClasses = 34,
    OtherIncreasesPending = 41, OtherIncreasesDone = 42,
    // Moves inside the county: the sending school's lists, then the receiving school's.
    OutOthersTurn = 51, OutOwnTurn = 52, OutRefused = 53, OutDone = 54,
    InOthersTurn = 55, InOwnTurn = 56, InRefused = 57, InDone = 58,
    // Moves inside the province, and the other county's server's answers about its side.
    ProvinceOutOthersTurn = 61, ProvinceOutOwnTurn = 62, ProvinceOutDone = 63, StudentRecord = 64, Levels = 65,
    CountySchools = 66, ProvinceOutRefused = 67, Counties = 68, SchoolName = 69,
    ProvinceInOthersTurn = 71, ProvinceInOwnTurn = 72, ProvinceInDone = 73,
    FindByMainNumber = 74, FindByAuxiliaryNumber = 75, FindByName = 76, FilteredSchools = 77, SchoolGrades = 78,
    ProvinceInRefused = 79,
    OutOfProvincePending = 81, OutOfProvinceDone = 82,
    FromOutsidePending = 91, FromOutsideDone = 92,
    RegistrationRecord = 101, RegistrationRecordAgain = 102, RegistrationPhoto = 103, ClassKind = 104, EntryClasses = 105,
    DeletePhoto = 106, RequiredForClass = 107, Archive = 108, ArchivesByNumber = 111, ArchivesByName = 112,
};
inline constexpr Procedure Proc{
    "open_xs_yd",
    {"school", "grade", "class", "classname", "year", "term", "extra"},
    {SuspensionsPending, SuspensionsDone, DropOutsPending, DropOutsDone, DeathsPending, DeathsDone, OtherDecreasesPending,
     OtherDecreasesDone, GradeClasses, Adjustments, ClassRoster, TargetSchools, RepeatsPending, RepeatsDone, RepeatClasses,
     SkipsPending, SkipsDone, SkipClasses, ChangeRoster, ChangeClasses, ResumptionsPending, ResumptionsDone, Suspended,
     ResumptionClasses, OtherIncreasesPending, OtherIncreasesDone, OutOthersTurn, OutOwnTurn, OutRefused, OutDone,
     InOthersTurn, InOwnTurn, InRefused, InDone, ProvinceOutOthersTurn, ProvinceOutOwnTurn, ProvinceOutDone, StudentRecord,
     Levels, CountySchools, ProvinceOutRefused, Counties, SchoolName, ProvinceInOthersTurn, ProvinceInOwnTurn,
     ProvinceInDone, FindByMainNumber, FindByAuxiliaryNumber, FindByName, FilteredSchools, SchoolGrades, ProvinceInRefused,
     OutOfProvincePending, OutOfProvinceDone, FromOutsidePending, FromOutsideDone, RegistrationRecord,
     RegistrationRecordAgain, RegistrationPhoto, ClassKind, EntryClasses, DeletePhoto, RequiredForClass, Archive,
     ArchivesByNumber, ArchivesByName}};
} // namespace open_xs_yd

// ---- The one-step registrations: the common values, then the kind's own columns.
// school, schoolname and XM are the page's node; the stamps (LRRQ ... XGR) are sent and not kept.

namespace open_xs_yd_xx_insert {
enum Op { Register = 1 };
inline constexpr Procedure Proc{"open_xs_yd_xx_insert",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YXXDM", "YBJBH", "YBJ", "BZ", "BXBZ", "XXYYSM", "XXSCSM", "BXJYYY", "BXBS", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_xx_insert

namespace open_xs_yd_tx_insert {
enum Op { Register = 1 };
inline constexpr Procedure Proc{"open_xs_yd_tx_insert",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YXXDM", "YBJBH", "YBJ", "BZ", "TXYYSM", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_tx_insert

namespace open_xs_yd_sw_insert {
enum Op { Register = 0 };
inline constexpr Procedure Proc{"open_xs_yd_sw_insert",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YXXDM", "YBJBH", "YBJ", "BZ", "SFFZCSW", "SFXXFZ", "SWYYSM", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_sw_insert

namespace open_xs_yd_qtjs_insert {
enum Op { Register = 0 };
inline constexpr Procedure Proc{"open_xs_yd_qtjs_insert",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YXXDM", "YBJBH", "YBJ", "BZ", "QTJSSM", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_qtjs_insert

// A move registered in one step: both sides' counties, schools and classes. A repeat or grade
// skip names the school's own class; a transfer out of the province the other province's.
namespace open_xs_yd_zx_insert_ljtj {
enum Op { Repeat = 1, Skip = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_insert_ljtj",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YSXM", "YXXDM", "YBJBH", "YBJ", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "BZ", "GUID_ID"},
                                {Repeat, Skip}};
} // namespace open_xs_yd_zx_insert_ljtj

namespace open_xs_yd_zx_insert_sw_zc {
enum Op { Register = 1 };
inline constexpr Procedure Proc{"open_xs_yd_zx_insert_sw_zc",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "YSXM", "YXXDM", "YBJBH", "YBJ", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "BZ", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_zx_insert_sw_zc

// ---- The kind switches: a setting named after a kind's caption, "否" switching it off for the
// schools. A bureau user still registers it; the hub greys it out for the others.
namespace kind_switch {
inline bool SwitchedOff(const QString& setting) { return setting.trimmed() == QStringLiteral("否"); }
inline bool ClosedTo(const QString& userKind, const QString& setting) { return SwitchedOff(setting) && !IsBureau(userKind); }
inline QString ClosedMessage(const QString& caption) { return QStringLiteral("%1已被教育局设置为学校禁用，不能登记").arg(caption); }
// The class change's caption on the hub; the other kinds' captions are their pages' own.
inline constexpr const char* kClassChange = "换班(文理分班)";
} // namespace kind_switch

// ---- What a registration must carry: the pages check it before sending, the server again.
namespace registration {

struct RequiredValue {
    const char* Name;    // the value's name in the registration's procedure
    const char* Caption; // the field as the page names it
};

// The required value of the list that the value reader leaves empty first; nullptr when none is.
template <class ValueOf>
const RequiredValue* FirstMissing(std::initializer_list<RequiredValue> required, ValueOf value)
{
    for (const RequiredValue& r : required)
        if (value(r.Name).trimmed().isEmpty())
            return &r;
    return nullptr;
}

inline QString MissingMessage(const RequiredValue& r) { return QStringLiteral("%1不能为空!").arg(QString::fromUtf8(r.Caption)); }

// A suspension for illness asks for each sick-leave field whose setting is "是" (an empty
// setting is "是"); the other reasons keep none of them.
struct SickLeaveField {
    const char* Name;
    const char* Setting;
    const char* Caption;
};
inline constexpr SickLeaveField kSickLeaveFields[] = {{"BXBZ", "SF_INPUT_XX_BXBZ", "病休病种"},
                                                      {"BXJYYY", "SF_INPUT_XX_BXJYYY", "病休就医医院"},
                                                      {"BXBS", "SF_INPUT_XX_BXBS", "病休病史"}};
inline bool ForIllness(const QString& reason) { return reason.trimmed() == QStringLiteral("患病"); }

template <class ValueOf, class SettingOf>
const SickLeaveField* MissingSickLeaveField(const QString& reason, ValueOf value, SettingOf setting)
{
    if (!ForIllness(reason))
        return nullptr;
    for (const SickLeaveField& f : kSickLeaveFields) {
        const QString asked = setting(f.Setting).trimmed();
        if ((asked.isEmpty() || asked == QStringLiteral("是")) && value(f.Name).trimmed().isEmpty())
            return &f;
    }
    return nullptr;
}
inline QString MissingMessage(const SickLeaveField& f) { return QStringLiteral("%1不能为空").arg(QString::fromUtf8(f.Caption)); }

// A transfer out of the province names the class it goes to.
inline constexpr std::initializer_list<RequiredValue> kOutOfProvinceRequired = {{"XBJ", "转往学校班级"}};

// An increase names the school and class the student comes from and its reason; a transfer in
// from outside the province its source county too, before its reason.
inline std::initializer_list<RequiredValue> IncreaseRequired(bool otherIncrease)
{
    static constexpr std::initializer_list<RequiredValue> other = {{"YBJ", "原学校班级"}, {"reason", "增加原因"}};
    static constexpr std::initializer_list<RequiredValue> transfer = {{"YBJ", "原学校班级"}, {"YSXM", "来源省县"}, {"reason", "转学原因"}};
    return otherIncrease ? other : transfer;
}

} // namespace registration

// ---- Withdrawals of a registration still waiting or refused, by its GUID_ID. The lists send
// the sheet they were asked from (1 or 2) as the op; the server takes any.

// The values of every withdrawal, the resumption's included.
inline constexpr std::initializer_list<const char*> kWithdrawalValues = {"school", "schoolname", "YBJ", "XM", "XH", "XN",
                                                                         "XQ", "date", "user", "SPLXM", "GUID_ID"};

namespace open_xs_yd_xx_delete {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_yd_xx_delete", kWithdrawalValues, {Entry, Query}};
} // namespace open_xs_yd_xx_delete

namespace open_xs_yd_tx_delete {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_yd_tx_delete", kWithdrawalValues, {Entry, Query}};
} // namespace open_xs_yd_tx_delete

namespace open_xs_yd_sw_delete {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_yd_sw_delete", kWithdrawalValues, {Entry, Query}};
} // namespace open_xs_yd_sw_delete

namespace open_xs_yd_qtjs_delete {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_yd_qtjs_delete", kWithdrawalValues, {Entry, Query}};
} // namespace open_xs_yd_qtjs_delete

namespace open_xs_yd_qtzj_delete {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_yd_qtzj_delete", kWithdrawalValues, {Entry, Query}};
} // namespace open_xs_yd_qtzj_delete

// The moves' withdrawal, by the kind of move.
namespace open_xs_yd_zx_delete {
enum Op {
    FromOutside = 1, OutOfProvince = 2, Repeat = 3, Skip = 4,
    CountyOut = 5, CountyIn = 6,     // registered by the sending or the receiving school
    ProvinceOut = 7, ProvinceIn = 8, // likewise, inside the province
};
inline constexpr Procedure Proc{"open_xs_yd_zx_delete", kWithdrawalValues,
                                {FromOutside, OutOfProvince, Repeat, Skip, CountyOut, CountyIn, ProvinceOut, ProvinceIn}};
} // namespace open_xs_yd_zx_delete

// ---- Class moves, one student a call.

// The class adjustment: into a class of the own school or of another school of the county.
namespace open_xs_yd_bjtz_insert {
enum Op { Move = 0 };
inline constexpr Procedure Proc{"open_xs_yd_bjtz_insert",
                                {"XH", "YXXDM", "YBJBH", "YBJ", "XXXDM", "XBJBH", "XBJ", "XN", "XQ", "NJM", "user", "date", "GUID_ID"},
                                {Move}};
} // namespace open_xs_yd_bjtz_insert

// The class change inside the school.
namespace open_xs_yd_zx_insert_hb {
enum Op { Move = 0 };
inline constexpr Procedure Proc{"open_xs_yd_zx_insert_hb",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "XXDM", "YBJBH", "YBJ", "XBJBH", "XBJ", "GUID_ID"},
                                {Move}};
} // namespace open_xs_yd_zx_insert_hb

// ---- The increases: the registration and the student's whole record. "unitcounty" and "XSZT"
// in the record are the server's to decide (sent, not read); "SXM" last is the native county.

namespace open_xs_yd_qtzj_insert {
enum Op { Register = 1 };
inline constexpr Procedure Proc{
    "open_xs_yd_qtzj_insert",
    {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
     "XXXDM", "XBJBH", "XBJ", "classname", "YBJ", "reason",
     "MZM", "XBM", "ZZMMM", "HKLBM", "CYM", "CSRQ", "JTDZ", "JTDH", "JHRSJ", "JTYM", "BZ", "PY", "BNBH", "SFZS", "HKSXM", "unitcounty",
     "HKBZ", "JHR", "SFZ", "XJFH", "XSZT", "TJM", "SFXQJY", "YBYXX", "SXZF", "GATQM", "TC", "FQ", "FQDW", "MQ", "MQDW", "XNBH",
     "XZSM", "HKSZDSM", "JTXZSM", "JTHKSZDSM", "RXFSSM", "BZ2", "RXNF", "JHRGXSM",
     "SFZR", "GUID_ID", "SXM"},
    {Register}};
} // namespace open_xs_yd_qtzj_insert

// A transfer in from outside the province: the other side's county first.
namespace open_xs_yd_zx_insert_sw_zr {
enum Op { Register = 1 };
inline constexpr Procedure Proc{
    "open_xs_yd_zx_insert_sw_zr",
    {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
     "YSXM", "YXXDM", "YBJBH", "YBJ", "XSXM", "XXXDM", "XBJBH", "XBJ", "classname", "reason",
     "MZM", "XBM", "ZZMMM", "HKLBM", "CYM", "CSRQ", "JTDZ", "JTDH", "JHRSJ", "JTYM", "BZ", "PY", "BNBH", "SFZS", "HKSXM", "unitcounty",
     "HKBZ", "JHR", "SFZ", "XJFH", "XSZT", "TJM", "SFXQJY", "YBYXX", "SXZF", "GATQM", "TC", "FQ", "FQDW", "MQ", "MQDW", "XNBH",
     "XZSM", "HKSZDSM", "JTXZSM", "JTHKSZDSM", "RXFSSM", "BZ2", "RXNF", "JHRGXSM",
     "SFZR", "GUID_ID", "SXM"},
    {Register}};
} // namespace open_xs_yd_zx_insert_sw_zr

// The students of this server who hold an identity-card number.
namespace pub_open_stu_multisfz {
enum Op { Holders = 1 };
inline constexpr Procedure Proc{"pub_open_stu_multisfz", {"grade", "number", "unused1", "unused2"}, {Holders}};
} // namespace pub_open_stu_multisfz

// ---- The approval

// The approval page's lists, the search's schools and condition, and the removal of a refused
// record (by its ID in "condition").
namespace open_xs_yd_sp_tmp {
enum Op {
    Primary = 1, Junior = 2, Senior = 3, Vocational = 4, // the bureau's lists by stage
    CentralSchool = 11, OtherCounty = 12, City = 13, Approved = 14, Refused = 15,
    SearchSchools = 21, Search = 22, DeleteRefused = 31,
};
inline constexpr Procedure Proc{"open_xs_yd_sp_tmp",
                                {"year", "term", "condition"},
                                {Primary, Junior, Senior, Vocational, CentralSchool, OtherCounty, City, Approved, Refused,
                                 SearchSchools, Search, DeleteRefused}};
} // namespace open_xs_yd_sp_tmp

// The position (1 to 8) of an approval state whose party acts next, 0 when none does (refused,
// complete or malformed). The other school agrees to a move before the bureaus look at it, so
// the schools' places come first.
inline int NextApprovalPosition(const QString& state)
{
    if (state.size() != 8 || state.contains(QLatin1Char('2')))
        return 0;
    if (state[0] == QLatin1Char('1'))
        return 1;
    if (state[4] == QLatin1Char('1'))
        return 5;
    const int i = int(state.indexOf(QLatin1Char('1')));
    return i < 0 ? 0 : i + 1;
}

// A refusal's reason: at most 100 Chinese characters, 200 bytes as the double-byte code page
// counts them. A longer one is refused, never cut.
inline constexpr int kOpinionBytes = 200;
inline constexpr const char* kOpinionTooLongText = "不同意原因最多100字(200字节)，现有%1字节，请删减后再确定";
inline bool OpinionTooLong(const QString& opinion)
{
    return GbkBytes(opinion.trimmed()) > kOpinionBytes;
}

// A decision on a registration of this county, on the state the caller saw.
namespace open_xs_yd_sp_tmp_upate_local {
enum Op { Refuse = 2, Approve = 3 };
inline constexpr Procedure Proc{"open_xs_yd_sp_tmp_upate_local",
                                {"GUID_ID", "YDM", "SPLXM", "YSXM", "YXXDM", "XSXM", "XXXDM", "user", "date", "opinion"},
                                {Refuse, Approve}};
} // namespace open_xs_yd_sp_tmp_upate_local

// The approval settings of a school: its grades (op 1), a grade's levels (op 2).
namespace open_sys_yd_sp_view {
enum Op { Grades = 1, Levels = 2 };
inline constexpr Procedure Proc{"open_sys_yd_sp_view", {"school", "grade", "year", "term"}, {Grades, Levels}};
} // namespace open_sys_yd_sp_view

} // namespace protocol
