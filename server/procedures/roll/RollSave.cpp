// What the server decides itself when a student record is created, changed or deleted: the new
// student's numbers (op 3, kept as issued until a record uses them), the checks of every row of
// the register's change sets, and the deletion of a student with everything recorded about him
// (op 11).
#include "server/procedures/roll/IdCardNumber.h"
#include "server/core/Guid.h"
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Roll.h"
#include "protocol/StudentRecordRules.h"
#include "protocol/SystemSettings.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>

namespace server::procs::roll {

namespace {

const QString kNoAddRight = QStringLiteral("您没有在该年级增加学生的权限");
const QString kNoDeleteRight = QStringLiteral("您没有删除该年级学生的权限");

// A row side of a change set or a record put together from one.
template <typename Values>
QString Value(const Values& row, const char* column)
{
    return TextOf(row.value(QLatin1String(column)));
}

// The birth date a record would hold: a day from 1900 to today, as the date edit and the import
// take it (a date filled from the identity number included); required where the register asks it.
void RequireBirthDate(const QVariant& value, bool required)
{
    QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
    if (!date.isValid() && !TextOf(value).trimmed().isEmpty()) {
        QString text = TextOf(value).trimmed().left(10);
        text.replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
        date = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
        if (!date.isValid())
            throw AppError(QStringLiteral("出生日期“%1”不是有效的日期").arg(TextOf(value).trimmed()));
    }
    if (!date.isValid()) {
        if (required)
            throw AppError(QStringLiteral("出生日期不能为空!"));
        return;
    }
    if (const QString fault = protocol::NamedDateFault(QStringLiteral("出生日期"), date, QDate::currentDate()); !fault.isEmpty())
        throw AppError(fault);
}

struct ClassInfo {
    QString Njm;
    QString Bjmc;
    QString Bjlxm;
};

// The class of the school in the current term; AppError when there is none.
ClassInfo RequireClass(Store& db, const QString& xxdm, const QString& bjbh)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT NJM, BJMC, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                {xxdm, bjbh, Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("班级%1不是该学校本学期的班级").arg(Shown(bjbh)));
    return {TextOf(rows[0][0]), TextOf(rows[0][1]), TextOf(rows[0][2])};
}

// The four-digit year in which the students of a grade entered its stage.
QString EntryYear(Store& db, const QString& njm)
{
    const int first = Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4).toInt();
    const int grade = njm.mid(1, 1).toInt();
    return first > 0 && grade > 0 ? QString::number(first - grade + 1) : QString();
}

// Mainland holders of the number in one register of the county, other than exceptXh there:
// every pupil the roll keeps, and the children still in kindergarten.
int MainlandHolders(Store& db, const QString& sfz, const QString& exceptXh, Register in)
{
    QString sql = in == Register::Pupils
                      ? QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE SFZ IN (?, ?) AND (GATQM IS NULL OR GATQM IN ('', '0'))")
                      : QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE SFZ IN (?, ?) AND (GATQM IS NULL OR GATQM IN ('', '0')) "
                                       "AND YEZT = '01'");
    QVariantList binds{sfz.toUpper(), sfz.toLower()};
    if (!exceptXh.isEmpty()) {
        sql += QStringLiteral(" AND XH <> ?");
        binds.append(exceptXh);
    }
    return db.Scalar(sql, binds).toInt();
}

void RequireUniqueMainland(Store& db, const QString& sfz, const QString& exceptXh, Register in = Register::Pupils)
{
    if (sfz.isEmpty())
        return;
    if (const int count = MainlandHolders(db, sfz, in == Register::Pupils ? exceptXh : QString(), Register::Pupils); count > 0)
        throw AppError(SfzCountText(count, sfz));
    if (const int count = MainlandHolders(db, sfz, in == Register::Children ? exceptXh : QString(), Register::Children); count > 0)
        throw AppError(QStringLiteral("经检查，在本县区的幼儿园内已有%1名幼儿使用身份证号码(%2)！").arg(count).arg(Shown(sfz)));
}

// The next free number of prefix + digits serial in a column of the students and of the
// numbers issued; empty when prefix is.
QString NextNumber(Store& db, const QString& column, const QString& prefix, int digits)
{
    // The range keeps the search to the prefix's own numbers in the column's index; the length
    // then picks those of the number's size. (A LIKE pattern said the same, but a statement with
    // LIKE on a value is compiled again each time the value is bound, once per student imported.)
    const QString above = prefix + QString::fromUcs4(U"\U0010FFFF");
    const int length = int(prefix.toUcs4().size()) + digits;
    int last = 0;
    for (const char* table : {kStudents, kIssuedNumbers}) {
        const QString max = TextOf(db.Scalar(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %1 >= ? AND %1 < ? AND LENGTH(%1) = ?")
                                                 .arg(column, QLatin1String(table)),
                                             {prefix, above, length}));
        last = std::max(last, max.right(digits).toInt());
    }
    int limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    if (last + 1 >= limit)
        throw AppError(QStringLiteral("该校该年级的编号已用完，请与教育局联系"));
    return prefix + QStringLiteral("%1").arg(last + 1, digits, 10, QLatin1Char('0'));
}

} // namespace

// The auxiliary numbers of a grade: compulsory stage "X", county digits 3-6, primary entry year
// (2), the school's sort number (3), serial (3); senior stage entry year (2), the school's exam
// code (6), serial (4). An empty prefix when the school's numbering base is incomplete.
NumberPrefix AuxiliaryBase(Store& db, const QString& xxdm, const QString& njm)
{
    const QString entryYear = EntryYear(db, njm);
    const QList<QVariantList> base = db.Rows(
        QStringLiteral("SELECT PXH, QTDM, YJNZM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm});
    if (base.isEmpty() || entryYear.size() != 4)
        return {};
    const QString pxh = TextOf(base[0][0]);
    const QString qtdm = TextOf(base[0][1]);
    const QString yjnzm = TextOf(base[0][2]);
    const QChar stage = njm.isEmpty() ? QChar() : njm.at(0);
    if (stage == QLatin1Char('1') || stage == QLatin1Char('2')) {
        const QString county = Setting(db, QLatin1String(core::kCfgCounty));
        if (pxh.size() != 3 || county.size() != 6)
            return {};
        const int primaryYears = yjnzm == QLatin1String("2") ? 5 : 6;
        const int primaryEntry = entryYear.toInt() - (stage == QLatin1Char('2') ? primaryYears : 0);
        return {QLatin1Char('X') + county.mid(2, 4) + QString::number(primaryEntry).right(2) + pxh, 3};
    }
    if (stage == QLatin1Char('3') && qtdm.size() == 6)
        return {entryYear.right(2) + qtdm, 4};
    return {};
}

bool CompulsoryRuleInForce(Store& db)
{
    return Flag(db, protocol::SystemSetting::SortNumbersLocked) || !Flag(db, protocol::SystemSetting::NoCompulsoryAuxiliaryNumber);
}

namespace {

// The auxiliary number of a new student, of the compulsory stage only while that rule is in
// force; empty when the school's numbering base is incomplete.
QString NewAuxiliaryNumber(Store& db, const QString& xxdm, const QString& njm)
{
    const NumberPrefix base = AuxiliaryBase(db, xxdm, njm);
    const bool compulsory = njm.startsWith(QLatin1Char('1')) || njm.startsWith(QLatin1Char('2'));
    if (base.Prefix.isEmpty() || (compulsory && !CompulsoryRuleInForce(db)))
        return QString();
    return NextNumber(db, QStringLiteral("XJFH"), base.Prefix, base.Digits);
}

// The card number a compulsory-stage student gets with his auxiliary number.
QString CardNumberOf(const QString& njm, const QString& xjfh)
{
    if (xjfh.isEmpty() || !(njm.startsWith(QLatin1Char('1')) || njm.startsWith(QLatin1Char('2'))))
        return QString();
    return QLatin1Char('Y') + xjfh.mid(1, 12);
}

// Columns a change set never changes: the numbers, the place in the school and the record's
// state are the server's and the status-change functions'.
const QList<QPair<const char*, const char*>>& FixedColumns()
{
    static const QList<QPair<const char*, const char*>> c{
        {"XH", "学号"},     {"XXDM", "学校"},   {"NJM", "年级"},     {"BJBH", "班级"},     {"BJMC", "班级名称"},
        {"XJFH", "学籍辅号"}, {"XNBH", "义教卡号"}, {"XSZT", "学生状态"}, {"JYJSXM", "建档县区"}, {"SFZR", "是否转入"},
    };
    return c;
}

bool EmptyValue(const QVariant& v)
{
    // Most values are texts: a null text is empty too, so the costlier null test is left to others.
    if (v.typeId() == QMetaType::QString)
        return static_cast<const QString*>(v.constData())->isEmpty();
    return v.isNull();
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    // Two texts (most of a row) compare as texts; an unchanged one often shares its data.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const auto* x = static_cast<const QString*>(a.constData());
        const auto* y = static_cast<const QString*>(b.constData());
        return x->isEmpty() ? y->isEmpty() : *x == *y;
    }
    const bool emptyA = EmptyValue(a);
    const bool emptyB = EmptyValue(b);
    if (emptyA || emptyB)
        return emptyA == emptyB;
    return a == b;
}

const QString kSettingsTable = QLatin1String(core::kConfigTable);

// The required fields of the stage that are empty in the record (only those in `only` when given).
void RequireFields(Store& db, const ChangeRow& row, const QString& njm, const QString& bjlxm, const RowValues& record,
                   const QStringList* only)
{
    const QString stage = njm.left(1);
    const bool vocational = IsVocationalClass(njm, bjlxm);
    // Kept as the list: splitting the setting on every row cost more than reading it.
    static const QStringList tables{kSettingsTable};
    const QStringList required =
        Remembered<QStringList>(row, {QStringLiteral("roll:required"), stage, vocational ? Yes() : QString()}, tables,
                                [&] { return RequiredFields(db, stage, vocational).split(QLatin1Char(','), Qt::SkipEmptyParts); });
    for (const QString& field : required) {
        if ((!only || only->contains(field)) && TextOf(record.value(field)).isEmpty())
            throw AppError(QStringLiteral("%1不能为空!").arg(FieldLabel(field)));
    }
}

// The number check of the record, with sex and birth date when the county asks for them.
void RequireValidNumber(Store& db, const ChangeRow& row, const RowValues& record)
{
    const bool withSexBirth = Remembered<bool>(row, QStringLiteral("roll:sfz-sex-birth"), {kSettingsTable}, [&] {
        return Flag(db, protocol::SystemSetting::SameSexBirth);
    });
    const IdCardVerdict verdict =
        CheckIdCardNumber(Value(record, "GATQM"), Value(record, "SFZ"), Value(record, "XM"),
                          withSexBirth ? Value(record, "XBM") : QString(),
                          withSexBirth ? record.value(QStringLiteral("CSRQ")).toDate() : QDate());
    if (!verdict.Passed())
        throw AppError(verdict.Message);
}

// The text of textField in code table "MB_<table>" on the row whose keyField holds value; the table
// and columns are the record rules' own, never a request's.
QString CodeTableText(Store& db, const char* table, const char* keyField, const char* textField, const QString& value)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT MIN(%1) FROM MB_%2 WHERE %3 = ?")
                                .arg(QLatin1String(textField), QLatin1String(table), QLatin1String(keyField)),
                            {value}));
}

struct RecordSettings {
    QString XzSelect;
    QString HkszdSelect;
    QString SelectRegion;
};

RecordSettings ReadRecordSettings(Store& db, const ChangeRow& row)
{
    return Remembered<RecordSettings>(row, QStringLiteral("roll:record-settings"), {kSettingsTable}, [&] {
        return RecordSettings{protocol::FlagText(Flag(db, protocol::SystemSetting::TownsPicked)),
                              protocol::FlagText(Flag(db, protocol::SystemSetting::CommunitiesPicked)),
                              Setting(db, QLatin1String(core::kCfgSelectRegion))};
    });
}

// The record's coded fields that it has (a field `value` answers), each held to its code table
// where the settings hold it; only those in `only` when given.
void RequireCodedFields(Store& db, const ChangeRow& row, const std::function<QString(const char*)>& value, const RecordSettings& settings,
                        const QStringList* only, const QStringList& lacking = {})
{
    namespace rules = protocol::student;
    for (const rules::CodedField& f : rules::CodedFields()) {
        if (lacking.contains(QLatin1String(f.Field)))
            continue;
        const QString v = value(f.Field).trimmed();
        if (v.isEmpty() || (only && !only->contains(QLatin1String(f.Field))) || !rules::IsHeld(f, settings.XzSelect, settings.HkszdSelect))
            continue;
        const QString key = QLatin1String(f.Table) + (f.ByText ? QLatin1String("SM") : QLatin1String("M"));
        const bool known = Remembered<bool>(row, MemoKey({QStringLiteral("roll:code"), QLatin1String(f.Table), key, v}), {}, [&] {
            return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_%1 WHERE %2 = ?").arg(QLatin1String(f.Table), key), {v}).toInt() > 0;
        });
        if (!known)
            throw AppError(rules::NotInCodeTable(f, v));
    }
}

// The record's coded fields hold values of their code tables, and its relations hold as the pages
// check them (only the fields in `only`, and the relations that read them, when given). The
// bureau's import may waive what its option waives on the page (checksEnabled false).
void RequireRecordRules(Store& db, const SessionContext& s, const ChangeRow& row, const std::function<QString(const char*)>& value,
                        const QString& njm, const QString& bjlxm, bool checksEnabled, const QStringList* only = nullptr)
{
    namespace rules = protocol::student;
    const RecordSettings settings = ReadRecordSettings(db, row);
    RequireCodedFields(db, row, value, settings, only);
    if (!only || only->contains(QStringLiteral("SXZF")))
        if (const QString m = rules::EntryScoreFault(value("SXZF"), value("XM")); !m.isEmpty())
            throw AppError(m);
    rules::RelationInput in;
    in.Value = value;
    in.Code = [&](const char* table, const char* key, const char* text, const QString& v) {
        return CodeTableText(db, table, key, text, v);
    };
    in.Grade = njm;
    in.ClassType = bjlxm;
    in.XzSelect = settings.XzSelect;
    in.HkszdSelect = settings.HkszdSelect;
    in.OwnCounty = s.SXM;
    in.SelectRegion = settings.SelectRegion;
    in.ProvincePrefix = s.SXM.left(2);
    in.ChecksEnabled = checksEnabled;
    if (only)
        in.Asks = [only](std::initializer_list<const char*> fields) {
            return std::any_of(fields.begin(), fields.end(), [only](const char* f) { return only->contains(QLatin1String(f)); });
        };
    if (const rules::Fault f = rules::RelationFault(in))
        throw AppError(f.Message);
}

// The grade's add right, asked once a change set for each school and grade.
bool GradeAddAllowed(Store& db, const SessionContext& s, const ChangeRow& row, const QString& xxdm, const QString& njm)
{
    static const QStringList tables{QStringLiteral("XS_JBXX_CONFIG_ADDDEL")};
    return Remembered<bool>(row, {QStringLiteral("roll:grade-add"), xxdm, njm}, tables,
                            [&] { return GradeAllows(db, s, xxdm, njm, GradeAction::Add); });
}

// checksEnabled: the stage's required fields and the relations the bureau's import may waive are
// held (every change set holds them).
void CheckInsert(Store& db, const SessionContext& s, const ChangeRow& change, bool checksEnabled = true)
{
    const RowValues& row = change.NewValues;
    const QString xh = Value(row, "XH");
    const QString xxdm = Value(row, "XXDM");
    const ClassInfo cls = RequireClass(db, xxdm, Value(row, "BJBH"));
    if (Value(row, "NJM") != cls.Njm || Value(row, "BJMC") != cls.Bjmc)
        throw AppError(QStringLiteral("新学生的年级和班级名称必须与所在班级相同"));
    if (!GradeAddAllowed(db, s, change, xxdm, cls.Njm))
        throw AppError(kNoAddRight);

    const QList<QVariantList> issued =
        db.Rows(QStringLiteral("SELECT XJFH FROM XS_JBXX_NEWXH WHERE XH = ? AND XXDM = ?"), {xh, xxdm});
    if (issued.isEmpty())
        throw AppError(QStringLiteral("学号%1不是服务器为该学校新分配的学号，保存被拒绝").arg(Shown(xh)));
    const QString xjfh = Value(row, "XJFH");
    if (TextOf(issued[0][0]) != xjfh)
        throw AppError(QStringLiteral("学籍辅号%1不是服务器为该学生分配的号码，保存被拒绝").arg(Shown(xjfh)));
    const QString xnbh = Value(row, "XNBH");
    if (!xnbh.isEmpty() && xnbh != CardNumberOf(cls.Njm, xjfh))
        throw AppError(QStringLiteral("新学生的义教卡号只能由学籍辅号生成"));
    const QString state = Value(row, "XSZT");
    const QString transferred = Value(row, "SFZR");
    const QString county = Value(row, "JYJSXM");
    if ((!state.isEmpty() && state != QLatin1String("01")) || (!transferred.isEmpty() && transferred != QStringLiteral("否"))
        || (!county.isEmpty() && county != s.SXM))
        throw AppError(QStringLiteral("新学生的学生状态、是否转入或建档县区不正确，保存被拒绝"));

    if (checksEnabled)
        RequireFields(db, change, cls.Njm, cls.Bjlxm, row, nullptr);
    RequireBirthDate(row.value(QStringLiteral("CSRQ")), false);
    RequireValidNumber(db, change, row);
    RequireRecordRules(db, s, change, [&](const char* c) { return Value(row, c); }, cls.Njm, cls.Bjlxm, checksEnabled);
    if (IsMainland(Value(row, "GATQM")))
        RequireUniqueMainland(db, Value(row, "SFZ"), xh);
    // The number is used from now on.
    db.ExecCount(QStringLiteral("DELETE FROM XS_JBXX_NEWXH WHERE XH = ?"), {xh});
}

// The record rules a modified record must keep where the row changes what they read: the record
// as it would be stored, the stored values with the row's changes.
void RequireChangedRecordRules(Store& db, const SessionContext& s, const ChangeRow& row, const QStringList& changed,
                               const QString& njm, const QString& bjlxm)
{
    static const QStringList read{QStringLiteral("XM"),      QStringLiteral("SXZF"),   QStringLiteral("JTYM"),    QStringLiteral("HKSXM"),     QStringLiteral("SXM"),
                                  QStringLiteral("XZSM"),    QStringLiteral("JTXZSM"), QStringLiteral("HKSZDSM"),   QStringLiteral("JTHKSZDSM"),
                                  QStringLiteral("RXFSSM"),  QStringLiteral("GATQM"),  QStringLiteral("TJM"),       QStringLiteral("XBM"),
                                  QStringLiteral("MZM"),     QStringLiteral("ZZMMM"),  QStringLiteral("HKLBM"),     QStringLiteral("SFZS"),
                                  QStringLiteral("SFXQJY"),  QStringLiteral("BNBH")};
    // The name alone asks no rule: it only names the student in the messages. (Each changed
    // column is looked up: a row changes a few of these.)
    static const QSet<QString> rules(read.begin() + 1, read.end());
    if (std::none_of(changed.begin(), changed.end(), [&](const QString& c) { return rules.contains(c); }))
        return;
    const auto value = [&](const char* c) {
        const QString column = QLatin1String(c);
        return TextOf(changed.contains(column) ? row.NewValues.value(column) : row.OldValues.value(column));
    };
    RequireRecordRules(db, s, row, value, njm, bjlxm, true, &changed);
}

// Judged by the record as stored: the resolver hands it as the old values (it refuses a row it
// does not find before the check).
void CheckModify(Store& db, const SessionContext& s, const ChangeRow& row)
{
    const QString xh = Value(row.OldValues, "XH");

    // What the row would write: the audit stamps are the server's and never taken.
    const TableDef* table = Remembered<const TableDef*>(row, QStringLiteral("roll:table"), {},
                                                        [&] { return db.GetSchema().Table(QLatin1String(kStudents)); });
    QStringList changed;
    const bool sameNames = row.NewValues.SameNames(row.OldValues);
    const auto compare = [&](qsizetype i) {
        const QString& column = row.NewValues.keyAt(i);
        // A column the row does not change shows the stored value on both sides: not made to compare.
        const bool same = sameNames ? row.NewValues.SharesValueAt(row.OldValues, i)
                                          || SameValue(row.NewValues.valueAt(i), row.OldValues.valueAt(i))
                                    : SameValue(row.NewValues.valueAt(i), row.OldValues.value(column));
        if (!same && table->IsWritable(column))
            changed.append(column);
    };
    // The stored row with its changes beside it: only the changed positions can differ.
    if (const std::optional<QList<qsizetype>> positions = row.NewValues.ChangedPositions(row.OldValues)) {
        for (const qsizetype i : *positions)
            compare(i);
    } else {
        for (qsizetype i = 0; i < row.NewValues.size(); ++i)
            compare(i);
    }
    if (changed.isEmpty())
        return;
    // The first fixed column in their order that the row changes (each changed column looked up).
    static const QHash<QString, qsizetype> fixed = [] {
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < FixedColumns().size(); ++i)
            at.insert(QLatin1String(FixedColumns()[i].first), i);
        return at;
    }();
    qsizetype firstFixed = -1;
    for (const QString& column : changed) {
        const qsizetype at = fixed.value(column, -1);
        if (at >= 0 && (firstFixed < 0 || at < firstFixed))
            firstFixed = at;
    }
    if (firstFixed >= 0)
        throw AppError(QStringLiteral("学生的%1不能修改").arg(QString::fromUtf8(FixedColumns()[firstFixed].second)));
    if (changed.contains(QStringLiteral("CSRQ")))
        RequireBirthDate(row.NewValues.value(QStringLiteral("CSRQ")), true);
    const QString xxdm = TextOf(row.OldValues.value(QStringLiteral("XXDM")));
    const QString njm = TextOf(row.OldValues.value(QStringLiteral("NJM")));
    if (!GradeAddAllowed(db, s, row, xxdm, njm)) {
        for (const QString& column : changed) {
            if (column == QLatin1String("BS") || column == QLatin1String("ISSEND"))
                continue; // the client's own row flags
            // The pinyin initials follow the name.
            const QString governing = column == QLatin1String("PY") ? QStringLiteral("XM") : column;
            const QString label = FieldLabel(governing);
            if (label == governing
                || !Remembered<bool>(row, MemoKey({QStringLiteral("roll:field"), xxdm, njm, governing}),
                                     {QStringLiteral("XS_JBXX_CONFIG_EDIT")},
                                     [&] { return FieldAllows(db, s, xxdm, njm, governing); }))
                throw AppError(QStringLiteral("您没有修改该年级学生%1的权限").arg(label));
        }
    }

    const QString bjbh = TextOf(row.OldValues.value(QStringLiteral("BJBH")));
    static const QStringList classTables{kSettingsTable, QStringLiteral("XX_BJ")};
    const QString bjlxm = Remembered<QString>(row, {QStringLiteral("roll:class-type"), xxdm, bjbh}, classTables, [&] {
        const QHash<QString, QString> term = Remembered<QHash<QString, QString>>(row, QStringLiteral("roll:term"), {kSettingsTable}, [&] {
            return Settings(db, {QLatin1String(core::kCfgSchoolYear), QLatin1String(core::kCfgTerm)});
        });
        return TextOf(db.Scalar(QStringLiteral("SELECT BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                {xxdm, bjbh, term.value(QLatin1String(core::kCfgSchoolYear)), term.value(QLatin1String(core::kCfgTerm))}));
    });
    // Only changed fields are asked for, and those the record takes from the row.
    RequireFields(db, row, njm, bjlxm, row.NewValues, &changed);
    RequireChangedRecordRules(db, s, row, changed, njm, bjlxm);
    if (changed.contains(QStringLiteral("SFZ")) || changed.contains(QStringLiteral("GATQM")) || changed.contains(QStringLiteral("XBM"))
        || changed.contains(QStringLiteral("CSRQ"))) {
        // The record as it would be stored: the number check reads fields the row may not change.
        static const QStringList columns{QStringLiteral("XXDM"), QStringLiteral("NJM"),   QStringLiteral("BJBH"),
                                         QStringLiteral("XM"),   QStringLiteral("XBM"),   QStringLiteral("CSRQ"),
                                         QStringLiteral("SFZ"),  QStringLiteral("GATQM"), QStringLiteral("XZSM"),
                                         QStringLiteral("JHRSJ"), QStringLiteral("RXFSSM")};
        QVariantMap stored;
        for (const QString& column : columns)
            stored.insert(column, row.OldValues.value(column));
        for (const QString& column : changed)
            stored.insert(column, row.NewValues.value(column));
        const RowValues r(stored);
        RequireValidNumber(db, row, r);
        if ((changed.contains(QStringLiteral("SFZ")) || changed.contains(QStringLiteral("GATQM"))) && IsMainland(Value(r, "GATQM")))
            RequireUniqueMainland(db, Value(r, "SFZ"), xh);
    }
}

// One entry of the change log for a deletion made outside a change set.
void LogDeletion(Store& db, const SessionContext& s, const QString& xh, const QString& name)
{
    WriteChangeLog(db, s, QLatin1String(kStudents), xh, QStringLiteral("D"), {{QStringLiteral("XM"), name, QVariant()}});
}

} // namespace

void CheckStudentRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    switch (row.Kind) {
    case ukInsert:
        // The register's new record has its birth date.
        RequireBirthDate(row.NewValues.value(QStringLiteral("CSRQ")), true);
        CheckInsert(db, s, row);
        return;
    case ukModify: CheckModify(db, s, row); return;
    case ukDelete: break;
    }
    // A deletion takes the student's other records with it, which only op 11 does.
    throw AppError(QStringLiteral("学生只能在学生基本信息登记中逐个删除"));
}

QString NewClassAuxiliaryNumber(Store& db, const QString& xxdm, const QString& njm)
{
    return NewAuxiliaryNumber(db, xxdm, njm);
}

QString FreeClassNumber(Store& db, const QString& xxdm, const QString& bjbh, const QString& xh, const QString& wanted)
{
    QStringList held;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT BNBH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' AND XH <> ? "
                                                        "AND BNBH IS NOT NULL AND BNBH <> ''"),
                                         {xxdm, bjbh, xh}))
        held.append(r[0].toString().trimmed());
    const QString own = wanted.trimmed();
    return !own.isEmpty() && !held.contains(own) ? own : protocol::NextClassNumber(held);
}

QString IssueStudentNumber(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& bjbh)
{
    const QString entryYear = EntryYear(db, njm);
    if (entryYear.isEmpty())
        throw AppError(QStringLiteral("班级%1的年级不正确").arg(Shown(bjbh)));
    const QString xh = NextNumber(db, QStringLiteral("XH"), xxdm + entryYear, 4);
    db.Exec(QStringLiteral("INSERT INTO XS_JBXX_NEWXH (XH, XXDM, BJBH, USER_ID, LRRQ) VALUES (?, ?, ?, ?, ?)"),
            {xh, xxdm, bjbh, s.UserId, db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    return xh;
}

QString CardNumberFor(const QString& njm, const QString& xjfh)
{
    return CardNumberOf(njm, xjfh);
}

void RequireNewRecordRules(Store& db, const SessionContext& s, const QVariantMap& record, const QString& njm, const QString& bjlxm)
{
    ChangeRow row;
    row.Kind = ukInsert;
    RequireFields(db, row, njm, bjlxm, record, nullptr);
    const QVariant birth = record.value(QStringLiteral("CSRQ"));
    RequireBirthDate(birth.typeId() == QMetaType::QString ? birth : db.FromDb(ColumnType::Date, birth), false);
    RequireRecordRules(db, s, row, [&](const char* c) { return TextOf(record.value(QLatin1String(c))); }, njm, bjlxm, true);
}

void RequireChildRecordRules(Store& db, const SessionContext& s, const ChangeRow& row, const std::function<QString(const char*)>& value,
                             const QStringList* only)
{
    namespace rules = protocol::student;
    const RecordSettings settings = ReadRecordSettings(db, row);
    // A child has no native place, political status, household kind, kind of pupil, boarding,
    // preschool or family township and community.
    static const QStringList lacking{QStringLiteral("SXM"), QStringLiteral("ZZMMM"), QStringLiteral("HKLBM"), QStringLiteral("TJM"),
                                     QStringLiteral("SFZS"), QStringLiteral("SFXQJY"), QStringLiteral("JTXZSM"), QStringLiteral("JTHKSZDSM")};
    RequireCodedFields(db, row, value, settings, only, lacking);
    const auto asks = [only](std::initializer_list<const char*> fields) {
        return !only || std::any_of(fields.begin(), fields.end(), [only](const char* f) { return only->contains(QLatin1String(f)); });
    };
    rules::RelationInput in;
    in.Value = value;
    in.Code = [&](const char* table, const char* key, const char* text, const QString& v) { return CodeTableText(db, table, key, text, v); };
    in.XzSelect = settings.XzSelect;
    in.HkszdSelect = settings.HkszdSelect;
    in.OwnCounty = s.SXM;
    in.SelectRegion = settings.SelectRegion;
    in.ProvincePrefix = s.SXM.left(2);
    in.Asks = asks;
    if (const rules::Fault f = rules::ChildRecordFault(in))
        throw AppError(f.Message);
}

void RequireUniqueMainlandNumber(Store& db, const QString& sfz, const QString& exceptXh, Register in)
{
    RequireUniqueMainland(db, sfz, exceptXh, in);
}

// Op 3: the school, the class and the identity-card number typed -> one row XH, XJFH.
ProcResult NewStudentNumber(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    const ClassInfo cls = RequireClass(call.Db, xxdm, bjbh);
    if (!GradeAllows(call.Db, call.Session, xxdm, cls.Njm, GradeAction::Add))
        throw AppError(kNoAddRight);
    // The student's origin is not known yet: a number that a mainland student holds is refused,
    // the save decides for other students.
    RequireUniqueMainland(call.Db, call.Text("SFZ").trimmed(), QString());

    const QString entryYear = EntryYear(call.Db, cls.Njm);
    if (entryYear.isEmpty())
        throw AppError(QStringLiteral("班级%1的年级不正确").arg(Shown(bjbh)));
    const QString xh = NextNumber(call.Db, QStringLiteral("XH"), xxdm + entryYear, 4);
    const QString xjfh = NewAuxiliaryNumber(call.Db, xxdm, cls.Njm);
    call.Db.Exec(QStringLiteral("INSERT INTO XS_JBXX_NEWXH (XH, XJFH, XXDM, BJBH, USER_ID, LRRQ) VALUES (?, ?, ?, ?, ?, ?)"),
                 {xh, xjfh.isEmpty() ? QVariant() : QVariant(xjfh), xxdm, bjbh, call.Session.UserId,
                  call.Db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XH"), ColumnType::Text, 21), Field(QStringLiteral("XJFH"), ColumnType::Text, 20)},
                                         {ColumnType::Text, ColumnType::Text}, {{xh, xjfh}}));
}

// Op 11: the student. The delete right for his school and grade first; then his rows of
// every per-student table and his record, in the call's one transaction. Answers the class's
// remaining students.
ProcResult DeleteStudent(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, NJM, BJBH, XM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    const QString xxdm = TextOf(rows[0][0]);
    const QString bjbh = TextOf(rows[0][2]);
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    if (!GradeAllows(call.Db, call.Session, xxdm, TextOf(rows[0][1]), GradeAction::Delete))
        throw AppError(kNoDeleteRight);
    RequireNotGraduated(call.Db, xh);

    QList<QPair<QString, QString>> tables = rights::StudentRecordTables();
    for (const char* t : {kPhotos, kPhotoRights, kIssuedNumbers})
        tables.append({QLatin1String(t), QStringLiteral("XH")});
    QSet<QString> done;
    for (const auto& [table, column] : tables) {
        if (table.compare(QLatin1String(kStudents), Qt::CaseInsensitive) == 0 || done.contains(table.toUpper()))
            continue;
        done.insert(table.toUpper());
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, column), {xh});
    }
    call.Db.Exec(QStringLiteral("DELETE FROM XS_JBXX WHERE XH = ?"), {xh});
    LogDeletion(call.Db, call.Session, xh, TextOf(rows[0][3]));
    return ProcResult::FromPacket(ClassStudents(call.Db, xxdm, bjbh));
}

ProcResult ImportStudent(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    if (call.Text("kind") != s.UserKind || call.Text("id") != s.UserId)
        throw AppError(QStringLiteral("调用参数中的用户与当前登录用户不符"));
    const TableDef* table = call.Db.GetSchema().Table(QLatin1String(kStudents));
    QVariantMap row;
    // The record's fields follow the head, each by its column's name.
    const auto& decl = protocol::open_xs_jbxx_import::Proc;
    for (auto name = decl.Values.begin() + protocol::open_xs_jbxx_import::kFirstField; name != decl.Values.end(); ++name) {
        const QString text = call.Text(*name).trimmed();
        if (!text.isEmpty()) row.insert(QLatin1String(*name), text);
    }
    if (Value(row, "XM").isEmpty()) throw AppError(QStringLiteral("学生姓名不能为空!"));
    const QString xxdm = Value(row, "XXDM");
    const QString bjbh = Value(row, "BJBH");
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, s, Right(), bjbh);
    const ClassInfo cls = RequireClass(call.Db, xxdm, bjbh);
    const QString entryYear = EntryYear(call.Db, cls.Njm);
    if (entryYear.isEmpty()) throw AppError(QStringLiteral("班级%1的年级不正确").arg(Shown(bjbh)));

    // What the server decides: numbers, place, state and stamps; a value sent for them is ignored.
    const QString xh = NextNumber(call.Db, QStringLiteral("XH"), xxdm + entryYear, 4);
    const QString xjfh = NewAuxiliaryNumber(call.Db, xxdm, cls.Njm);
    for (const char* c : {"XJFH", "XNBH", "LRR", "LRRQ", "XGR", "XGRQ", "GUID_ID", "BS", "ISSEND", "XSZT", "SFZR", "JYJSXM"})
        row.remove(QLatin1String(c));
    row.insert(QStringLiteral("XH"), xh);
    // The sheet's number wins, one another pupil of the class holds too (the register only asks
    // before it keeps such a number); a pupil the sheet gives none takes the next free one.
    if (Value(row, "BNBH").isEmpty())
        row.insert(QStringLiteral("BNBH"), FreeClassNumber(call.Db, xxdm, bjbh, xh, QString()));
    if (!xjfh.isEmpty()) row.insert(QStringLiteral("XJFH"), xjfh);
    if (const QString xnbh = CardNumberOf(cls.Njm, xjfh); !xnbh.isEmpty()) row.insert(QStringLiteral("XNBH"), xnbh);
    row.insert(QStringLiteral("NJM"), cls.Njm);
    row.insert(QStringLiteral("BJMC"), cls.Bjmc);
    row.insert(QStringLiteral("XSZT"), QStringLiteral("01"));
    row.insert(QStringLiteral("SFZR"), QStringLiteral("否"));
    row.insert(QStringLiteral("JYJSXM"), s.SXM);
    row.insert(QStringLiteral("GUID_ID"), NewGuid());
    row.insert(QStringLiteral("BS"), QStringLiteral("1"));
    row.insert(QStringLiteral("ISSEND"), QStringLiteral("1"));
    if (row.contains(QStringLiteral("CSRQ"))) {
        const QString text = Value(row, "CSRQ").replace(QLatin1Char('-'), QLatin1Char('/'));
        const QDate birth = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
        if (!birth.isValid()) throw AppError(QStringLiteral("出生日期格式不正确：%1").arg(Shown(Value(row, "CSRQ"))));
        row.insert(QStringLiteral("CSRQ"), birth);
    }
    // The register's own checks of a new record, against the number just issued.
    // Kept prepared (ExecCount): an import runs these writes once per student.
    call.Db.ExecCount(QStringLiteral("INSERT INTO XS_JBXX_NEWXH (XH, XJFH, XXDM, BJBH, USER_ID, LRRQ) VALUES (?, ?, ?, ?, ?, ?)"),
                      {xh, xjfh.isEmpty() ? QVariant() : QVariant(xjfh), xxdm, bjbh, s.UserId,
                       call.Db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    // A record without a number needs sex and birth date, unless the bureau ticked its option
    // to waive the checks.
    const bool checksEnabled =
        !(protocol::IsBureau(s.UserKind) && call.Text("op").toInt() == protocol::open_xs_jbxx_import::ChecksWaived);
    if (checksEnabled) {
        const QString missing = protocol::student::MissingWithoutNumber(Value(row, "SFZ"), Value(row, "XBM"), Value(row, "CSRQ"));
        if (!missing.isEmpty())
            throw AppError(QStringLiteral("学生%1没有身份证号，%2不能为空!")
                               .arg(Value(row, "XM"), missing == QLatin1String("XBM") ? QStringLiteral("性别") : QStringLiteral("出生日期")));
    }
    ChangeRow change;
    change.Kind = ukInsert;
    change.NewValues = row;
    CheckInsert(call.Db, s, change, checksEnabled);

    // Written past the resolver: its rule of whole texts within their columns holds here too.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (const ColumnDef* c = table->Column(it.key()))
            if (const QString fault = ColumnTextFault(*c, it.value().toString()); !fault.isEmpty())
                throw AppError(fault);
    }
    const QDate today = QDate::currentDate();
    for (const char* c : {"LRR", "XGR"}) row.insert(QLatin1String(c), s.FullName);
    for (const char* c : {"LRRQ", "XGRQ"}) row.insert(QLatin1String(c), today);
    QStringList names, marks;
    QVariantList binds;
    QList<ChangeLogEntry> log;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const ColumnDef* c = table->Column(it.key());
        if (!c) continue;
        names << c->Name;
        marks << QStringLiteral("?");
        binds << call.Db.ToDb(c->Type, it.value());
        log.append({c->Name, QVariant(), it.value()});
    }
    call.Db.ExecCount(QStringLiteral("INSERT INTO XS_JBXX (%1) VALUES (%2)").arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      binds);
    WriteChangeLog(call.Db, s, QLatin1String(kStudents), xh, QStringLiteral("I"), log);
    return ProcResult::FromStrings({xh});
}

} // namespace server::procs::roll
