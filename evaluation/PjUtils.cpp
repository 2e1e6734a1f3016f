/*
 * Merges the rows a page shows into the rows it saves, and runs the server's row checks and
 * derivations for the domains '1' to '4'. The public Validate and Derive functions pass their
 * domain to the loops Validate, ValidateYdjk and Derive, which walk the data set by its cursor and
 * send the current row through CallCheck. CallCheck takes the procedure from CheckProc and the
 * middle arguments from CheckValues, both chosen by that same character. The loops move the cursor
 * of the data set they are given and do not put it back, so a caller that needs its place must
 * keep it.
 */
#include "evaluation/PjUtils.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"
#include "protocol/Values.h"

namespace PjUtils {

namespace {

// The field's text := value when the dataset has the field; a date field takes the session's date
// as "yyyy/MM/dd".
void SetWhenPresent(TClientDataSet& ds, const char* name, const QString& value)
{
    // FindField gives null for an absent field, so one list of stamps serves data sets with
    // different columns.
    TField* field = ds.FindField(QLatin1String(name));
    if (!field)
        return;
    QString text = value;
    // The first ten characters drop the time: "2024-03-05 10:20:00" becomes "2024/03/05".
    if (!text.isEmpty() && (field->DataType() == ftDate || field->DataType() == ftDateTime))
        text = text.left(10).replace(QLatin1Char('-'), QLatin1Char('/')).replace(QLatin1Char('.'), QLatin1Char('/'));
    // An empty value makes the field null instead of storing an empty text.
    if (text.isEmpty())
        field->Clear();
    else
        field->SetAsString(text);
}

QString TextOf(TClientDataSet& ds, const char* name)
{
    // An absent field and an empty one both read as "", so callers cannot tell them apart.
    TField* field = ds.FindField(QLatin1String(name));
    return field ? field->AsString() : QString();
}

// The domain's check procedure and the levels its derive may answer.
const protocol::Procedure& CheckProc(char domain)
{
    // The last branch takes every other character, not just '4', so a wrong domain does not fail
    // here.
    return domain == '1' ? protocol::open_pj_smys_check::Proc
           : domain == '2' ? protocol::open_pj_ydjk_check::Proc
           : domain == '3' ? protocol::open_pj_ldjn_check::Proc
                           : protocol::open_pj_tjsj_check::Proc;
}

QStringList Derivable(char domain)
{
    QStringList levels = protocol::LevelsOf(protocol::LevelSet::APE);
    // The extra levels count for the whole domain, not for one item of it: Derive would accept
    // them as the answer for any item it is called with.
    if (domain == '3')
        levels << protocol::LevelsOf(protocol::LevelSet::NM);
    if (domain == '2') // 免测 is given by hand only
        levels << QStringLiteral("优秀") << QStringLiteral("合格") << QStringLiteral("不合格");
    return levels;
}

// Sends the current row to the domain's procedure. The arguments go by position: XH, XM, item, the
// kind for domain '2', the item's own values, and the level last.
void CallCheck(TClientDataSet& ds, char domain, const QString& itemCode, int op, TClientDataSet* result,
               const QString& itemKind = QString())
{
    const protocol::Procedure& proc = CheckProc(domain);
    QVariantList values{FieldText(ds, "XH"), FieldText(ds, "XM"), itemCode};
    if (domain == '2')
        values << itemKind;
    QStringList sent = CheckValues(ds, domain, itemCode, op == protocol::pj_check::Derive, itemKind);
    // XH, XM, the item (and the kind) and the level around them.
    const int count = int(proc.Values.size()) - int(values.size()) - 1;
    // Items have fewer values than the procedure has places, so empty texts keep the level in the
    // last place. If a procedure of domain '2' took 12 values, 12 - 4 - 1 = 7 would be left for
    // the item, and four sent values would get three empty ones. A longer list is not cut, so the
    // procedure must have room for the longest list of its domain.
    while (sent.size() < count)
        sent << QString();
    for (const QString& v : sent)
        values << v;
    values << TextOf(ds, "JFDJSM");
    // Validate passes no result set and so drops the answer: only an exception from this call can
    // stop its loop.
    const QByteArray answer = teqa::openProc(proc, op, values);
    if (result)
        result->SetData(answer);
}

// Tests the levels of a row locally before the server is asked about it. An exception leaves the
// cursor on the refused row, with the rows before it already rewritten and checked.
void Validate(TClientDataSet& ds, char domain, const QString& itemCode)
{
    const protocol::EvaluationItem* item = protocol::FindEvaluationItem(itemCode);
    if (!item)
        throw AppError(QStringLiteral("评价项目%1不存在").arg(itemCode));
    TProgressRun progress(ds.RecordCount() + 1);
    ds.First();
    while (!ds.Eof()) {
        const QString name = FieldText(ds, "XM");
        ProgressForm->ProgressStep(ds.RecNo(), QStringLiteral("正在检查数据(%1)...").arg(name));
        // The final level must stay first in the list, because levels[0] is written back to the
        // row below.
        QStringList levels{FieldText(ds, "JFDJSM")};
        // Item 3510 has five part levels besides the final one. They are held to the same set, but
        // are not rewritten in the set's spelling.
        if (QLatin1String(item->Code) == QLatin1String("3510"))
            for (const char* part : {"NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG"})
                levels << TextOf(ds, part);
        for (const QString& level : levels)
            if (!level.isEmpty() && protocol::LevelIn(item->Set, level).isEmpty())
                throw AppError(protocol::WrongLevelText(*item, name));
        // The level takes the spelling LevelIn answers, so a typed "p" is kept as "P". This comes
        // before CallCheck, which reads the level from the row again, and Next then posts the
        // edit.
        if (!levels[0].isEmpty()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(protocol::LevelIn(item->Set, levels[0]));
        }
        CallCheck(ds, domain, itemCode, protocol::pj_check::Validate, nullptr);
        ds.Next();
    }
}

// The sports-and-health rows: the level of the kind or item as typed, then the server's check.
void ValidateYdjk(TClientDataSet& ds, const QString& itemCode, const QString& itemKind)
{
    TProgressRun progress(ds.RecordCount() + 1);
    ds.First();
    while (!ds.Eof()) {
        const QString name = FieldText(ds, "XM");
        ProgressForm->ProgressStep(ds.RecNo(), QStringLiteral("正在检查数据(%1)...").arg(name));
        const QString level = FieldText(ds, "JFDJSM");
        // The level is tested but not written back: unlike Validate, this loop does not edit the
        // rows.
        if (!level.isEmpty() && protocol::YdjkLevelIn(itemKind, level).isEmpty())
            throw AppError(protocol::YdjkWrongLevelText(itemKind, name));
        CallCheck(ds, '2', itemCode, protocol::pj_check::Validate, nullptr, itemKind);
        ds.Next();
    }
}

// Overwrites the level of every row, also of one that had a level by hand: an answer outside the
// allowed list, or no answer, empties it.
void Derive(TClientDataSet& ds, TClientDataSet& result, char domain, const QString& itemCode, const QString& itemKind = QString())
{
    const QStringList allowed = Derivable(domain);
    TProgressRun progress(ds.RecordCount() + 1);
    ds.First();
    while (!ds.Eof()) {
        ProgressForm->ProgressStep(ds.RecNo(), QStringLiteral("正在设置等第(%1)...").arg(FieldText(ds, "XM")));
        CallCheck(ds, domain, itemCode, protocol::pj_check::Derive, &result, itemKind);
        // The answer is the first field of the result's current row. The tests before it keep a
        // closed, empty or column-less result from being read.
        const QString answer = result.Active() && !result.IsEmpty() && result.FieldCount() ? result.Fields(0)->AsString() : QString();
        QString level;
        // The match ignores case but the list's own spelling is stored, so an answer "p" gives
        // "P".
        for (const QString& l : allowed)
            if (answer.compare(l, Qt::CaseInsensitive) == 0)
                level = l;
        ds.Edit();
        ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(level);
        ds.Next(); // moving posts the row through the page's hooks
    }
}

} // namespace

void MergeEvaluationRows(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames,
                         const QString& schoolCode, const QString& schoolName, const QString& gradeCode,
                         const QString& schoolYear, const QString& term)
{
    source.First();
    while (!source.Eof()) {
        const QString xh = FieldText(source, "XH");
        // Each row is posted before the next one is looked up, so a second source row with the
        // same XH finds the row just added and its values win.
        if (target.Locate(QStringLiteral("XH"), xh)) {
            target.Edit();
        } else {
            target.Append();
            // These defaults go on a new row alone. A row that was found keeps its own entry
            // stamps and GUID_ID unless fieldNames lists them.
            SetWhenPresent(target, "SXM", SysInfo.SXM);
            SetWhenPresent(target, "XXDM", schoolCode);
            SetWhenPresent(target, "XN", schoolYear);
            SetWhenPresent(target, "XQ", term);
            SetWhenPresent(target, "NJM", gradeCode);
            SetWhenPresent(target, "LRR", SysInfo.UserName);
            SetWhenPresent(target, "LRRQ", SysInfo.ServerDate);
            SetWhenPresent(target, "ISSEND", QStringLiteral("0"));
            SetWhenPresent(target, "SFSH", QStringLiteral("否"));
            SetWhenPresent(target, "BS", QStringLiteral("1"));
            SetWhenPresent(target, "LRXXMC", schoolName);
            SetWhenPresent(target, "GUID_ID", NewGuidString());
        }
        // As text, a null staying null: an unchanged row must not reach the change set (a
        // reviewed one would be refused).
        for (const QString& name : fieldNames) {
            TField* to = target.FindField(name);
            // A listed field that the target lacks or cannot write is passed over, so pages may
            // list fields that are for display.
            if (!to || to->ReadOnly())
                continue;
            const TField* from = source.FieldByName(name);
            if (from->IsNull())
                to->Clear();
            else
                to->SetAsString(from->AsString());
        }
        target.Post();
        // A stored row keeps its review flag through the save: the display must not show a
        // reviewed row as open (a new row is not reviewed).
        QString reviewed = TextOf(target, "SFSH");
        if (reviewed.isEmpty())
            reviewed = QStringLiteral("否");
        // The display shows the stamps of a row with a level; the target took its own above.
        source.Edit();
        // The level alone decides the stamps. A row with "P" shows the user, the date, the year,
        // the term and its review flag; a row without a level shows none of them.
        const bool graded = !FieldText(source, "JFDJSM").isEmpty();
        SetWhenPresent(source, "LRR", graded ? SysInfo.UserName : QString());
        SetWhenPresent(source, "LRRQ", graded ? SysInfo.ServerDate : QString());
        SetWhenPresent(source, "XN", graded ? schoolYear : QString());
        SetWhenPresent(source, "XQ", graded ? term : QString());
        SetWhenPresent(source, "SFSH", graded ? reviewed : QString());
        // The change stamps are cleared here but not set, so a row with a level keeps the ones it
        // has.
        if (!graded) {
            SetWhenPresent(source, "XGR", QString());
            SetWhenPresent(source, "XGRQ", QString());
        }
        // The source has no Post of its own: moving on posts the edit begun above.
        source.Next();
    }
}

void SetFieldInAllRows(TClientDataSet& dataSet, const QString& fieldName, const QString& value)
{
    SetFieldForAll(dataSet, fieldName, value);
}

void DeleteRowsWithEmptyField(TClientDataSet& dataSet, const QString& fieldName)
{
    dataSet.First();
    while (!dataSet.Eof()) {
        // Delete puts the cursor on the following row, so Next must not be called after it. With
        // the values "", "", "x", a Next after the first delete would skip the second empty row.
        if (dataSet.FieldByName(fieldName)->AsString().isEmpty())
            dataSet.Delete();
        else
            dataSet.Next();
    }
}

void CheckEvaluationLimits(TClientDataSet& dataSet, const QString& schoolCode, const QString& gradeCode,
                           const QString& classCode, const QString& itemCode)
{
    // The counts come from the rows of dataSet, so it has to hold the whole class. The year and
    // term are those of SysInfo, not of the rows.
    int a = 0, e = 0;
    dataSet.First();
    while (!dataSet.Eof()) {
        const QString level = FieldText(dataSet, "JFDJSM");
        // A comparison adds 1 or 0, and ignoring case makes a typed "a" count as an A.
        a += level.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;
        e += level.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0;
        dataSet.Next();
    }
    namespace limit = protocol::open_pj_limit_check;
    // A refusal shows as the server data module gives it, with its prefix.
    teqa::execProc(limit::Proc, limit::Check, protocol::Values<limit::Proc>{
                                                  {"school", schoolCode}, {"grade", gradeCode}, {"year", SysInfo.XN},
                                                  {"term", SysInfo.XQ}, {"class", classCode}, {"item", itemCode}, {"countA", a},
                                                  {"countE", e}});
}

// Gives the texts in the order the procedure takes them, so reordering names changes what the
// server reads. An item without values gives an empty list, which CallCheck fills up.
QStringList CheckValues(TClientDataSet& ds, char domain, const QString& itemCode, bool deriving, const QString& itemKind)
{
    // A field the data set lacks still gives an empty text, which keeps the values after it in
    // their places.
    const auto values = [&](std::initializer_list<const char*> names) {
        QStringList v;
        for (const char* n : names)
            v << TextOf(ds, n);
        return v;
    };
    if (domain == '1') {
        if (itemCode == QLatin1String("1110")) {
            QString flags;
            // The three marks travel as one text: "是", empty, "是" gives "101". Anything but "是"
            // counts as 0.
            for (const char* n : {"SELECT1", "SELECT2", "SELECT3"})
                flags += TextOf(ds, n) == QStringLiteral("是") ? u'1' : u'0';
            return {flags};
        }
        if (itemCode == QLatin1String("1100") || itemCode == QLatin1String("1200"))
            return values({"DD_BX", "DD_XX", "HJQK"});
        if (itemCode == QLatin1String("1000"))
            return values({"DD_YY", "DD_MS"});
        return {};
    }
    if (domain == '2') {
        // The kind is tested before the item, so itemCode does not matter for kind "2". A score
        // shown as "78(1000米跑)" is sent as "78".
        if (itemKind == QLatin1String("2"))
            return {TextBeforeParen(TextOf(ds, "DF_XM1")), TextBeforeParen(TextOf(ds, "DF_XM2")),
                    TextBeforeParen(TextOf(ds, "DF_XM3")), TextOf(ds, "ZF")};
        if (itemCode == QLatin1String("2100") || itemCode == QLatin1String("2200") || itemCode == QLatin1String("2300"))
            return values({"TYJKKC", "TZJKBZ", "KWTYHD", "TNCSZP", "TNCSDX", "HJQK"});
        if (itemCode == QLatin1String("2000"))
            return values({"DD_31", "DD_32", "DD_33", "TNCS_33", "HJQK"});
        return {};
    }
    if (domain == '3') {
        if (itemCode == QLatin1String("3100"))
            return values({"DD_GC", "DD_JN"});
        // Items 3400 and 3500 send their values for a check but none for a derivation.
        if (itemCode == QLatin1String("3400"))
            return deriving ? QStringList() : values({"BXXF", "XXXF", "DD_HK", "HJQK"});
        if (itemCode == QLatin1String("3510"))
            return values({"NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG"});
        if (itemCode == QLatin1String("3500"))
            return deriving ? QStringList() : values({"XF", "CSSP", "HJQK"});
        if (itemCode == QLatin1String("3000"))
            return values({"DD_WL", "DD_HX", "DD_SW", "DD_XXJS", "DD_TYJS"});
        return {};
    }
    if (itemCode == QLatin1String("4000"))
        return values({"DD_YJXXX", "DD_SHSJ", "DD_SQFW", "HJQK"});
    return {};
}

// The character picks both the procedure and the branch of CheckValues, so it must belong to the
// item's domain.
void ValidateSmysRows(TClientDataSet& dataSet, const QString& itemCode) { Validate(dataSet, '1', itemCode); }
void ValidateLdjnRows(TClientDataSet& dataSet, const QString& itemCode) { Validate(dataSet, '3', itemCode); }
void ValidateTjsjRows(TClientDataSet& dataSet, const QString& itemCode) { Validate(dataSet, '4', itemCode); }

void ValidateYdjkRows(TClientDataSet& dataSet, const QString& itemCode, const QString& itemKind)
{
    ValidateYdjk(dataSet, itemCode, itemKind);
}
void DeriveYdjkGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode, const QString& itemKind)
{
    Derive(dataSet, resultSet, '2', itemCode, itemKind);
}

void DeriveSmysGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode)
{
    Derive(dataSet, resultSet, '1', itemCode);
}
void DeriveLdjnGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode)
{
    Derive(dataSet, resultSet, '3', itemCode);
}
void DeriveTjsjGrades(TClientDataSet& dataSet, TClientDataSet& resultSet, const QString& itemCode)
{
    Derive(dataSet, resultSet, '4', itemCode);
}

QString TextBeforeParen(const QString& text)
{
    // "78(1000米跑)" has the bracket at index 2 and gives "78"; "(x)" has it at 0 and a text without
    // one gives -1, and both give "".
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    return paren >= 1 ? text.left(paren) : QString();
}

void SetColumnTitle(TDBGridEh& grid, const QString& fieldName, const QString& caption)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (grid.Column(i)->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
            grid.Column(i)->Title.Caption = caption;
            grid.ColumnsChanged();
            return;
        }
    }
}

} // namespace PjUtils
