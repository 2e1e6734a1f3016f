// What school staff may do with student records: the add and delete rights per school and
// grade, the fields they may change where they may not add, read for the caller's kind.
#include "server/procedures/roll/Roll.h"

#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "protocol/Admin.h"
#include "protocol/UserKind.h"

namespace server::procs::roll {

namespace {

// A NULL column reaches the permission test as an empty text.
bool Allows(const QVariant& value)
{
    return protocol::PermissionAllows(value.toString());
}

} // namespace

// The administrator's value caps the user's: if it refuses, a school user is refused even where
// his own value allows. If it allows and the user's refuses, only school users are stopped.
bool RowAllows(const SessionContext& s, const QVariant& adminValue, const QVariant& userValue)
{
    if (protocol::IsBureauAdmin(s.UserKind))
        return true;
    if (!Allows(adminValue))
        return false;
    return !protocol::IsSchoolUser(s.UserKind) || Allows(userValue);
}

// A grade with no configuration row is unrestricted. Callers must check the school scope
// themselves, since this reads only the grade's settings.
bool GradeAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, GradeAction action)
{
    // RowAllows would give a bureau administrator the same answer; returning here saves the query.
    if (protocol::IsBureauAdmin(s.UserKind))
        return true;
    // Both statements select the administrator's column first, the order in which RowAllows takes
    // its values below.
    const QString sql = action == GradeAction::Add
        ? QStringLiteral("SELECT SCHOOL_ADM_ADD, SCHOOL_USER_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?")
        : QStringLiteral("SELECT SCHOOL_ADM_DEL, SCHOOL_USER_DEL FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?");
    const QList<QVariantList> rows = db.Rows(sql, {xxdm, njm});
    return rows.isEmpty() || RowAllows(s, rows[0].value(0), rows[0].value(1));
}

// CheckModify asks this for each changed column once the grade's add right is refused. A field
// without a row may be changed.
bool FieldAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& field)
{
    if (protocol::IsBureauAdmin(s.UserKind))
        return true;
    // Both sides are compared in upper case, so the case in which a field was configured does not
    // matter.
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT SCHOOL_ADM, SCHOOL_USER FROM XS_JBXX_CONFIG_EDIT "
                                                            "WHERE XXDM = ? AND NJM = ? AND UPPER(FIELD) = ?"),
                                             {xxdm, njm, field.toUpper()});
    return rows.isEmpty() || RowAllows(s, rows[0].value(0), rows[0].value(1));
}

// This list also decides access: without the grade's add right, CheckModify refuses a changed
// column that is not here, apart from the row flags and PY, which is judged as XM. Adding an entry
// opens that column to such staff unless its configuration row refuses.
const QList<GovernedField>& GovernedFields()
{
    static const QList<GovernedField> fields{
        {"SFZ", "学籍主号(身份证号)"}, {"XM", "姓名"},           {"CYM", "曾用名"},         {"XBM", "性别"},
        {"CSRQ", "出生日期"},          {"HKLBM", "户口类别"},    {"HKSXM", "户籍省县"},     {"XZSM", "户籍镇/街"},
        {"HKSZDSM", "户籍社区/村"},    {"HKBZ", "户籍备注"},     {"BNBH", "班内编号"},      {"ZZMMM", "政治面貌"},
        {"MZM", "民族"},               {"FQ", "父亲"},           {"FQDW", "父亲单位职务"},  {"MQ", "母亲"},
        {"MQDW", "母亲单位职务"},      {"JHR", "监护人"},        {"JHRSJ", "监护人手机"},   {"JHRGXSM", "监护人与学生关系"},
        {"JTDZ", "家庭地址"},          {"JTYM", "家庭邮编"},     {"JTDH", "家庭电话"},      {"JTXZSM", "家庭镇/街"},
        {"JTHKSZDSM", "家庭社区/村"},  {"SXM", "籍贯"},          {"TJM", "学生类别"},       {"GATQM", "港澳台侨"},
        {"YBYXX", "原毕业学校"},       {"RXFSSM", "入学方式"},   {"SXZF", "入学总分"},      {"SFZS", "是否住宿生"},
        {"SFXQJY", "是否受过学前教育"}, {"TC", "特长"},          {"BZ2", "备注"},           {"BZ", "学籍变更备注"},
    };
    return fields;
}

QString FieldLabel(const QString& field)
{
    for (const GovernedField& f : GovernedFields()) {
        // Names are plain ASCII and compare as Latin-1, while the labels are Chinese and need the
        // UTF-8 conversion.
        if (field.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.Label);
    }
    // CheckModify relies on an unlisted name coming back unchanged: label equal to name means the
    // field is not governed. A label must therefore never equal its field's name.
    return field;
}

} // namespace server::procs::roll
