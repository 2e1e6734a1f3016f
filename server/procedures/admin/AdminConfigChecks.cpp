// What the settings pages' change sets may do, checked on the server whatever the page checked:
// approval rows only updated and only at the central-school and county levels; the evaluation
// shares of a school's grade replaced as a whole, whole percentages, present where the county has
// a share; the pupil limits within the county's; each permission column written only by the
// caller kind it belongs to; no two items of a grade with the same text or number, items only added
// or deleted, their class and method codes of their tables.
#include "server/procedures/admin/AdminConfig.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <functional>

namespace server::procs::admin {

namespace {

QString Value(const RowValues& values, const char* column)
{
    return TextOf(values.value(QLatin1String(column))).trimmed();
}

const RowValues& Side(const ChangeRow& row)
{
    return row.Kind == ukDelete ? row.OldValues : row.NewValues;
}

// A modified row changes no column beyond these (the row flags and stamps always may).
void RequireOnlyChanged(const ChangeRow& row, const QStringList& allowed, const std::function<QString(const QString&)>& refusal)
{
    static const QStringList stamps{QStringLiteral("LRR"), QStringLiteral("LRRQ"), QStringLiteral("XGR"), QStringLiteral("XGRQ"),
                                    QStringLiteral("BS"), QStringLiteral("ISSEND")};
    for (qsizetype i = 0; i < row.NewValues.size(); ++i) {
        const QString column = row.NewValues.keyAt(i);
        if (!allowed.contains(column, Qt::CaseInsensitive) && !stamps.contains(column, Qt::CaseInsensitive) && ChangesColumn(row, column))
            throw AppError(refusal(column));
    }
}

// The rows of one group after the whole change set: the stored rows (key -> the columns' texts),
// each row of the set taking its old key out and putting its new values in where inGroup takes
// them. Rows already applied are both stored and in the set, which changes nothing.
using GroupRows = QMap<QString, QStringList>;
GroupRows AfterChangeSet(const ChangeRow& row, GroupRows rows, const QString& key, const QStringList& columns,
                         const std::function<bool(const QStringList&)>& inGroup)
{
    const auto put = [&](TUpdateKind kind, const QString& oldKey, const QString& newKey, const QStringList& values) {
        if (kind != ukInsert)
            rows.remove(oldKey);
        if (kind != ukDelete && inGroup(values))
            rows.insert(newKey, values);
    };
    if (!row.Memo) {
        QStringList values;
        for (const QString& c : columns)
            values << TextOf(row.NewValues.value(c)).trimmed();
        put(row.Kind, TextOf(row.OldValues.value(key)).trimmed(), TextOf(row.NewValues.value(key)).trimmed(), values);
        return rows;
    }
    const QList<ChangeSetMemo::RowTexts> keys = row.Memo->ColumnTexts(key);
    QList<QList<ChangeSetMemo::RowTexts>> texts;
    for (const QString& c : columns)
        texts << row.Memo->ColumnTexts(c);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QStringList values;
        for (const QList<ChangeSetMemo::RowTexts>& t : texts)
            values << (i < t.size() ? t[i].New : QString());
        put(keys[i].Kind, keys[i].Old, keys[i].New, values);
    }
    return rows;
}

// Once per group and change set: the group's rules see the whole set at its first row.
bool FirstTimeFor(const ChangeRow& row, const QString& group)
{
    if (!row.Memo)
        return true;
    QSet<QString>& seen = row.Memo->State<QSet<QString>>(QStringLiteral("admin:config-groups"));
    if (seen.contains(group))
        return false;
    seen.insert(group);
    return true;
}

// ---- Approval levels

void CheckLevelRow(Store&, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("审批设置的行由系统生成，不能增加或删除"));
    RequireOnlyChanged(row, {QStringLiteral("SFZXXX"), QStringLiteral("SFJYJ")}, [](const QString& column) {
        return column.compare(QLatin1String("SFDSJYJ"), Qt::CaseInsensitive) == 0 ? QStringLiteral("地市教育局的审核(批)设置不能在这里修改")
                                                                                : QStringLiteral("审批设置只能修改中心学校和县区教育局的审核(批)");
    });
    for (const char* c : {"SFZXXX", "SFJYJ"})
        if (Value(row.NewValues, c) != Yes() && Value(row.NewValues, c) != No())
            throw AppError(QStringLiteral("审核(批)设置只能是“是”或“否”"));
}

// ---- Evaluation shares

QString ItemName(const QString& code)
{
    const protocol::EvaluationItem* item = protocol::FindEvaluationItem(code);
    return item ? QString::fromUtf8(item->Name) : code;
}

void CheckShareRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukModify)
        throw AppError(QStringLiteral("评价比例必须按学校和年级整体保存"));
    const QString xxdm = Value(Side(row), "XXDM"), njm = Value(Side(row), "NJM");
    if (FirstTimeFor(row, QStringLiteral("pjbl")) && row.Memo) {
        // Every row of the set is of one school and grade, and every stored row of it goes.
        const QList<ChangeSetMemo::RowTexts> schools = row.Memo->ColumnTexts(QStringLiteral("XXDM"));
        const QList<ChangeSetMemo::RowTexts> grades = row.Memo->ColumnTexts(QStringLiteral("NJM"));
        int deleted = 0;
        for (qsizetype i = 0; i < schools.size(); ++i) {
            const bool removed = schools[i].Kind == ukDelete;
            const QString s = removed ? schools[i].Old : schools[i].New, g = removed ? grades.value(i).Old : grades.value(i).New;
            if (s != xxdm || g != njm)
                throw AppError(QStringLiteral("评价比例必须按学校和年级整体保存"));
            deleted += removed;
        }
        if (deleted != db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = ?"), {xxdm, njm}).toInt())
            throw AppError(QStringLiteral("评价比例必须按学校和年级整体保存"));
    }
    if (row.Kind == ukDelete)
        return;
    if (!IsSeniorGrade(njm) || !IsGeneralSeniorSchool(db, xxdm))
        throw AppError(QStringLiteral("只有普通高中的年级才能设置评价比例"));
    const QString item = Value(row.NewValues, "PJFLGZM");
    if (!protocol::FindEvaluationItem(item))
        throw AppError(QStringLiteral("评价项目%1不存在").arg(Shown(item)));
    const QList<QVariantList> county =
        db.Rows(QStringLiteral("SELECT A_MAX, E_MAX FROM %1 WHERE NJM = ? AND PJFLGZM = ?").arg(QLatin1String(kCountyShares)), {njm, item});
    const struct {
        const char* Column;
        const char* Letter;
    } shares[] = {{"A_MAX", "A"}, {"E_MAX", "E"}};
    for (int i = 0; i < 2; ++i) {
        const QString fault = protocol::SchoolShareFault(ItemName(item), shares[i].Letter, Value(row.NewValues, shares[i].Column),
                                                         county.isEmpty() ? QString() : TextOf(county[0][i]));
        if (!fault.isEmpty())
            throw AppError(fault);
    }
}

// ---- Pupil limits

// The limit cell as the page checks it: empty, not a whole number or below -1 is refused.
int LimitValue(const QString& text, const QString& caption)
{
    if (text.isEmpty())
        throw AppError(QStringLiteral("%1不能为空！").arg(caption));
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < -1)
        throw AppError(QStringLiteral("%1必须为-1或其他有效整数！").arg(caption));
    return v;
}

// The schools' numbers of one kind against the county's: no "-1" under a county limit among the
// rows the caller sets (a central school cannot see nor mend another's), and their sum within it.
void CheckTotal(const QList<int>& values, const QList<bool>& settable, int county, const QString& gradeName, const QString& who,
                const QString& name)
{
    int total = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (county >= 0 && v == -1 && settable[i])
            throw AppError(QStringLiteral("市教育局限制了本县区%1%2的总人数，各学校必须限制人数，不能设置为\"-1\" ！").arg(gradeName, who));
        if (v != -1)
            total += v;
    }
    if (county == 0 && total != 0)
        throw AppError(QStringLiteral("保存失败！市教育局还未设置本县区%1的最大学生数或禁止各校录入! 请与市教育局学籍管理员联系解决。").arg(name));
    if (county > 0 && county < total)
        throw AppError(QStringLiteral("保存失败！您设置的%1学生各校总人数已超过市教育局设置的最大人数限制。").arg(name));
}

void CheckLimitRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    RequireSchoolSettingsKeeper(s);
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("学生人数设置的行由系统生成，不能增加或删除"));
    RequireOnlyChanged(row, {QStringLiteral("MaxStu"), QStringLiteral("MAXZG")},
                       [](const QString&) { return QStringLiteral("学生人数设置只能修改人数"); });
    const QString njm = Value(row.NewValues, "NJM"), xn = Value(row.NewValues, "XN");
    const bool senior = IsSeniorGrade(njm);
    LimitValue(Value(row.NewValues, "MaxStu"), senior ? QStringLiteral("普高人数") : QStringLiteral("最大人数"));
    if (senior)
        LimitValue(Value(row.NewValues, "MAXZG"), QStringLiteral("职高人数"));
    if (!FirstTimeFor(row, QStringLiteral("zs|%1|%2").arg(njm, xn)))
        return;
    GroupRows stored;
    for (const QVariantList& r : db.Rows(
             QStringLiteral("SELECT GUID_ID, MaxStu, MAXZG, NJM, XN, XXDM FROM XS_JBXX_CONFIG_ZS WHERE NJM = ? AND XN = ?"), {njm, xn}))
        stored.insert(TextOf(r[0]), {TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5])});
    const GroupRows after =
        AfterChangeSet(row, stored, QStringLiteral("GUID_ID"),
                       {QStringLiteral("MaxStu"), QStringLiteral("MAXZG"), QStringLiteral("NJM"), QStringLiteral("XN"), QStringLiteral("XXDM")},
                       [&](const QStringList& v) { return v[2] == njm && v[3] == xn; });
    QList<int> general, vocational;
    QList<bool> settable;
    for (const QStringList& v : after) {
        settable << rights::InSchoolScope(db, s, v[4]);
        // Rows the set leaves alone may predate these rules; a missing number sets no limit.
        general << (v[0].isEmpty() ? -1 : LimitValue(v[0], senior ? QStringLiteral("普高人数") : QStringLiteral("最大人数")));
        vocational << (v[1].isEmpty() ? -1 : LimitValue(v[1], QStringLiteral("职高人数")));
    }
    const CountyLimit county = CountyLimitOf(db, njm, xn);
    const QString gradeName = GradeName(db, njm);
    if (!senior) {
        CheckTotal(general, settable, county.General, gradeName, QStringLiteral("学生"), gradeName);
        return;
    }
    CheckTotal(general, settable, county.General, gradeName, QStringLiteral("普高学生"), gradeName + QStringLiteral("普高"));
    CheckTotal(vocational, settable, county.Vocational, gradeName, QStringLiteral("职高学生"), gradeName + QStringLiteral("职高"));
}

// ---- Record and photo permissions

// The columns a caller may set: a school administrator his ordinary users', the bureau and a
// central school either group whose page's function they hold. A row sets the columns of one group.
QString OtherGroupRefusal(protocol::PermissionGroup group)
{
    return group == protocol::PermissionGroup::Administrators ? QStringLiteral("教育局只能设置学校管理员和中心校用户的权限")
                                                              : QStringLiteral("学校管理员只能设置本校普通用户的权限");
}

void RequirePermissionColumns(Store& db, const SessionContext& s, const ChangeRow& row, const QStringList& admin, const QStringList& user)
{
    const QList<protocol::PermissionGroup> groups = PermissionGroups(db, s);
    if (groups.isEmpty())
        throw AppError(QString::fromUtf8(kNoPermissionRight));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const bool administrators = groups[i] == protocol::PermissionGroup::Administrators;
        const QStringList& own = administrators ? admin : user;
        try {
            RequireOnlyChanged(row, own, [&](const QString& column) {
                if ((administrators ? user : admin).contains(column, Qt::CaseInsensitive))
                    return OtherGroupRefusal(groups[i]);
                return QStringLiteral("权限设置只能修改是否允许");
            });
        } catch (const AppError&) {
            if (i + 1 < groups.size())
                continue;
            throw;
        }
        for (const QString& c : own) {
            const QString v = TextOf(row.NewValues.value(c)).trimmed();
            if (v != QLatin1String("0") && v != QLatin1String("1"))
                throw AppError(QStringLiteral("权限设置只能是“1”或“0”"));
        }
        return;
    }
}

void CheckAddDeleteRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("权限设置的行由系统生成，不能增加或删除"));
    RequirePermissionColumns(db, s, row, {QStringLiteral("SCHOOL_ADM_ADD"), QStringLiteral("SCHOOL_ADM_DEL")},
                             {QStringLiteral("SCHOOL_USER_ADD"), QStringLiteral("SCHOOL_USER_DEL")});
}

void CheckFieldRightRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("权限设置的行由系统生成，不能增加或删除"));
    RequirePermissionColumns(db, s, row, {QStringLiteral("SCHOOL_ADM")}, {QStringLiteral("SCHOOL_USER")});
}

// A student's first row is new: the column that is not the caller's says nothing yet.
void CheckPhotoRightRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind == ukDelete)
        throw AppError(QStringLiteral("照片修改权限只能设置，不能删除"));
    if (row.Kind == ukModify) {
        RequirePermissionColumns(db, s, row, {QStringLiteral("SCHOOL_ADM")}, {QStringLiteral("SCHOOL_USER")});
        return;
    }
    const QList<protocol::PermissionGroup> groups = PermissionGroups(db, s);
    if (groups.isEmpty())
        throw AppError(QString::fromUtf8(kNoPermissionRight));
    QString refusal;
    for (protocol::PermissionGroup group : groups) {
        const bool administrators = group == protocol::PermissionGroup::Administrators;
        const QString own = Value(row.NewValues, administrators ? "SCHOOL_ADM" : "SCHOOL_USER");
        const QString other = Value(row.NewValues, administrators ? "SCHOOL_USER" : "SCHOOL_ADM");
        if (own != QLatin1String("0") && own != QLatin1String("1"))
            refusal = QStringLiteral("权限设置只能是“1”或“0”");
        else if (!other.isEmpty() && other != QLatin1String("1"))
            refusal = OtherGroupRefusal(group);
        else
            return;
    }
    throw AppError(refusal);
}

// ---- Quality-evaluation items

void CheckItemRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (!protocol::open_xs_sz_item::KeepsItems(s.UserKind))
        throw AppError(QString::fromUtf8(kBureauOnly));
    if (row.Kind == ukDelete)
        return;
    // The page adds and deletes items; a stored item's text is what its pupils' results name.
    if (row.Kind == ukModify)
        throw AppError(QStringLiteral("评价项目只能增加或删除，不能修改"));
    const QString njm = Value(row.NewValues, "NJM");
    if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_NJ WHERE NJM = ?"), {njm}).isNull())
        throw AppError(QStringLiteral("年级%1不存在").arg(Shown(njm)));
    if (Value(row.NewValues, "PJNR").isEmpty())
        throw AppError(QStringLiteral("评价项目不能为空"));
    bool ok = false;
    Value(row.NewValues, "ID").toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("序号必须是整数"));
    // The class and the method are picked from their code tables.
    const struct {
        const char* Column;
        const char* Table;
        const char* Caption;
    } codes[] = {{"PJFLM", "MB_PJFL", "评价项目分类"}, {"JFLXM", "MB_JFLX", "评价方式"}};
    for (const auto& c : codes) {
        const QString code = Value(row.NewValues, c.Column);
        if (!code.isEmpty() && db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(c.Table), QLatin1String(c.Column)), {code}).isNull())
            throw AppError(QStringLiteral("%1%2不存在").arg(QString::fromUtf8(c.Caption), Shown(code)));
    }
    if (!FirstTimeFor(row, QStringLiteral("sz|") + njm))
        return;
    GroupRows stored;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, PJNR, ID, NJM FROM XS_SZ_ITEM WHERE NJM = ?"), {njm}))
        stored.insert(TextOf(r[0]), {TextOf(r[1]).trimmed(), TextOf(r[2]), TextOf(r[3])});
    const GroupRows after = AfterChangeSet(row, stored, QStringLiteral("GUID_ID"), {QStringLiteral("PJNR"), QStringLiteral("ID"), QStringLiteral("NJM")},
                                           [&](const QStringList& v) { return v[2] == njm; });
    const struct {
        int Index;
        const char* Caption;
    } keys[] = {{0, "评价项目"}, {1, "序号"}};
    for (const auto& k : keys) {
        QSet<QString> seen;
        for (const QStringList& v : after) {
            if (seen.contains(v[k.Index]))
                throw AppError(QStringLiteral("存在相同的%1(%2)!").arg(QString::fromUtf8(k.Caption), v[k.Index]));
            seen.insert(v[k.Index]);
        }
    }
}

} // namespace

void AddConfigTables(Schema& schema)
{
    schema.AddTable(QLatin1String(kCountyShares))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("PJFLGZM"), 4, NotNull)
        .Text(QStringLiteral("A_MAX"), 6)
        .Text(QStringLiteral("E_MAX"), 6)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("NJM"), QStringLiteral("PJFLGZM")});
    schema.AddTable(QLatin1String(kCountyLimits))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Integer(QStringLiteral("MaxStu"))
        .Integer(QStringLiteral("MaxZG"))
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("NJM"), QStringLiteral("XN")});
    for (const char* table : {"SYS_YD_SP_FZX", "SYS_YD_SP_ZX", "SYS_PJ_BL", "XS_JBXX_CONFIG_ZS", "XS_JBXX_CONFIG_ADDDEL",
                              "XS_JBXX_CONFIG_EDIT", "XS_JBXX_CONFIG_ZP"})
        if (TableDef* t = schema.MutableTable(QLatin1String(table)))
            t->AllowChangeSets();
}

void RegisterConfigChangeSets()
{
    const rights::ScopeColumns bySchool;
    rights::ScopeColumns byStudent;
    byStudent.School.clear();
    byStudent.Student = QStringLiteral("XH");
    rights::ScopeColumns none;
    none.School.clear();
    rights::RegisterChangeSetTable(QStringLiteral("SYS_YD_SP_FZX"), ConfigRight(), bySchool, CheckLevelRow);
    rights::RegisterChangeSetTable(QStringLiteral("SYS_YD_SP_ZX"), ConfigRight(), bySchool, CheckLevelRow);
    rights::RegisterChangeSetTable(QStringLiteral("SYS_PJ_BL"), ConfigRight(), bySchool, CheckShareRow);
    rights::RegisterChangeSetTable(QStringLiteral("XS_JBXX_CONFIG_ZS"), ConfigRight(), bySchool, CheckLimitRow);
    rights::RegisterChangeSetTable(QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), PermissionRight(), bySchool, CheckAddDeleteRow);
    rights::RegisterChangeSetTable(QStringLiteral("XS_JBXX_CONFIG_EDIT"), PermissionRight(), bySchool, CheckFieldRightRow);
    rights::RegisterChangeSetTable(QStringLiteral("XS_JBXX_CONFIG_ZP"), PermissionRight(), byStudent, CheckPhotoRightRow);
    rights::RegisterChangeSetTable(QStringLiteral("XS_SZ_ITEM"), ConfigRight(), none, CheckItemRow);
}

} // namespace server::procs::admin
