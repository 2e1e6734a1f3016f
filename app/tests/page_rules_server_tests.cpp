// Every rule a record page holds of a value before it saves, the server holds for any caller: a
// modified client that skips the page's checks is refused with a message naming the field, and
// the rightful value beside it is stored. The test opens every registered page as an account
// that may write it, reads from its edits and grid columns what each field must hold (filled, a
// key set, a length, one line, a code of its code table, a date from the edit's first year and,
// where the edit asks it, not after today) and sends the server the value the page
// refuses as a change set of the page's table. A page whose rows are merged for display, or whose
// table takes no change set, is tried on the road its own save takes: the stored row its change
// set names, or its procedure call with the value in its place. Pages come from the registry, so
// a page added later is covered without a change here.
#include "app/tests/page_walk.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DBCtrls.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Packet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/GridPickList.h"
#include "protocol/Shell.h"
#include "core/ProcCall.h"
#include "server/core/Schema.h"
#include "server/procedures/Procedures.h"
#include "shell/ManBaseNormalFrm.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace page_rules_server_tests {

namespace {

// The pages are dealt round the shards by name, so that each shard stays well inside the time a
// test may take.
constexpr int kShards = 16;

// A page saving rows merged for display tries its own save on so many nodes an account shows.
constexpr int kMostOwnSaves = 4;
// The saves a page is given on one node to find the road of each field.
constexpr int kMostSaveTries = 16;

enum class Rule { Required,
                  KeySet,
                  Length,
                  OneLine,
                  Code,
                  DateFloor,
                  DateToday };

const char* RuleName(Rule r)
{
    switch (r) {
    case Rule::Required:
        return "required";
    case Rule::KeySet:
        return "key set";
    case Rule::Length:
        return "length";
    case Rule::OneLine:
        return "one line";
    case Rule::Code:
        return "code";
    case Rule::DateFloor:
        return "date floor";
    case Rule::DateToday:
        return "date after today";
    }
    return "";
}

// A value the server takes from another road than the page, where the road allows what the page
// refuses: the field (TABLE.FIELD), the rule, the road, and why that road may write it.
struct Allowed {
    const char* Field;
    Rule Kind;
    const char* Road;
    const char* Why;
};
const std::vector<Allowed> kAllowedByAnotherRoad = {
    {"XS_ZHSJ_XF.PJ", Rule::OneLine, "批量设评价 of the credit recognition",
     "its evaluation is typed in the memo 评语方式(200字内) of the batch dialog, which takes lines"},
    {"XS_BYXX.BZ", Rule::OneLine, "结业转毕业 of the bureau",
     "a completed pupil turned graduate keeps his remark, then a line break, the day and 补发毕业证书"},
};

// Refusals in the words a page's save gives them, which name the value's kind, not the field: the
// table, its fields, the words, and where they are given.
struct PageWords {
    const char* Table;
    const char* Fields;
    const char* Words;
    const char* Why;
};
const PageWords kPageWords[] = {
    {"XS_PJ_LDJN_TYJSCP", "NR_FXWT NR_ZDFA NR_GZTY NR_ZZMX NR_JSBG", "通用技术项目测评等第只能是'N','M','未达M'",
     "the content levels are checked with the item's level in these words by the page and the server"},
    {"XS_PJ_YDJK_TNCS", "CJ", "的格式应为\"分'秒\"", "a timed item's result is checked in these words with the item's name by the page and the server"},
};

// Rules a page holds that the server does not hold yet: "PAGE TABLE.FIELD rule". Each run prints
// them, and the entries the server holds by now, which are to be taken out.
const QSet<QString> kNotYetHeld = {};

// Pages that save a table and still cannot be opened here, with the reason.
const std::map<QString, QString> kNotOpened = {
    {QStringLiteral("TCjBkManForm"),
     QStringLiteral("its save of a changed make-up score asks for the score's type (补, 缓 or 缺考) set with it, which a change of one field does not "
                    "give, so its own save shows no road")},
    {QStringLiteral("TBYGZManForm"),
     QStringLiteral("its save takes a class only after 初始化 has given every pupil a graduation state, date and certificate number, and no "
                    "graduating class of the demo has them yet")},
    {QStringLiteral("TByXCManForm"),
     QStringLiteral("its save takes a class only after 初始化 has given every pupil a graduation state, date and certificate number, and no "
                    "graduating class of the demo has them yet")},
    {QStringLiteral("TByBFManForm"), QStringLiteral("its rows come only from the user's search for a former pupil by a school year and a typed name")},
    {QStringLiteral("TByJYManForm"), QStringLiteral("its rows are the pupils who completed in the school year its selector asks for in a dialog; the demo's completed pupils are of last year, which no node of its index chooses")},
    {QStringLiteral("THKBKSjSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKBKXXSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKKsZcSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKKsZrSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKKsxxSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKScxxSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("THKSjydSBManForm"), QStringLiteral("its grid is read-only: it copies the county's rows up to the upper exam server, whose table this county's server has not")},
    {QStringLiteral("TMkDf1ManForm"), QStringLiteral("its grid starts empty on a school and is filled only by the user's extraction of a number range or room")},
    {QStringLiteral("TMkDf2ManForm"), QStringLiteral("its grid starts empty on a school and is filled only by the user's extraction of a number range or room")},
    {QStringLiteral("TMkHdManForm"), QStringLiteral("its rows (the totals' proportions) come only when the user asks for them, and the cut-offs it saves are plain edits, not fields of a dataset")},
    {QStringLiteral("TUserXsManForm"), QStringLiteral("its accounts change only in its dialogs (增加用户, 修改登录信息) through procedures: its grid is read-only and no edit is bound to the table")},
    {QStringLiteral("TYdFxManForm"), QStringLiteral("it edits resumptions in approval, which are begun from its list of suspended pupils; the demo holds none (XS_YD_FX_TMP is empty)")},
    {QStringLiteral("TYdXsJbxxManForm"), QStringLiteral("it is shown only by a registration list's hand-over of a pupil joining the roll, whose record its save registers: there is no stored row to change")},
};

// Refusals of a whole row or table, whatever its values: the page saves it another way (a
// procedure), or the row is not the caller's to change.
const char* const kClosedRoads[] = {"不允许保存数据表", "不接受客户端保存", "记录没有找到或被其它用户更改了", "不能删除或修改", "无权", "这里只能修改"};

// A place in a procedure call: the procedure, its values, the value's place in them (and in a
// list of rows' values, or -1).
struct Place {
    QString Proc;
    QVariantList Params;
    int ParamAt = -1;
    int ListAt = -1;
    bool Exec = false;
};

struct Case {
    QString Page;
    QString Table;
    QString Field;
    QString Caption; // the edit's caption or the column's title; empty: the field's label
    Rule Kind;
    QString Bad;
    QString Good;
    QStringList KeyColumns;
    QStringList KeyValues;
    QString Old;                                     // the field's value as the page loaded it
    int Row = 0;                                     // the row's place in the page's dataset
    std::function<QString(const QString&)> MakeGood; // the rightful value beside old
    Place Via;                                       // a field the page saves through a procedure: the call its save made
    bool AsNew = false;                              // a field set only while a row is added: tried on a copy of the row
};

using pagewalk::Trimmed;

// The caption without the unit it ends in ("身高(cm)"): how a message names the field.
QString WithoutUnit(const QString& caption)
{
    static const QRegularExpression unit(QStringLiteral("[(（][^()（）]*[)）]$"));
    const QString bare = QString(caption).remove(unit).trimmed();
    return bare.size() >= 2 ? bare : caption;
}

// A text in the key set made of the filler, longer than the field: one past the length.
QString Padded(const QString& old, int size, TKeySet keySet)
{
    const QChar filler = keySet == ksNone ? QChar(u'A') : (AllCharsInSet(QStringLiteral("1"), keySet) ? QChar(u'1') : QChar(u'A'));
    QString text = old.left(size);
    while (text.size() <= size)
        text += filler;
    return text;
}

// Characters outside the key set: letters where digits are asked.
std::optional<QString> OutsideKeySet(TKeySet keySet)
{
    for (const char* text : {"ab", "12", "\xE4\xB8\xAD", "#"})
        if (!AllCharsInSet(QString::fromUtf8(text), keySet))
            return QString::fromUtf8(text);
    return std::nullopt;
}

// A rightful value beside old of its shape (a postcode, a mail address, a name): old with its last
// digit or letter changed; fallback when old is empty.
QString SameShape(const QString& old, const QString& fallback)
{
    QString text = old;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            text[i] = c == u'9' ? u'0' : QChar(c.unicode() + 1);
            return text;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            text[i] = c == u'z' ? u'a' : c == u'Z' ? u'A'
                                                   : QChar(c.unicode() + 1);
            return text;
        }
    }
    return old.trimmed().isEmpty() ? fallback : old;
}

// Whether two texts name the same value: equal, or the same day however each writes it (the page
// shows "2015/03/01", a store answers "2015-03-01" or a time with it).
bool SameValueText(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const auto day = [](QString text) {
        text = text.trimmed().left(10);
        text.replace(u'-', u'/');
        return QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    };
    return day(a).isValid() && day(a) == day(b);
}

// A code of the table's width that it lacks.
QString AbsentCode(TClientDataSet& table, const QString& codeField, const QString& sample)
{
    TField* f = table.FindField(codeField);
    QSet<QString> codes;
    if (f)
        for (int r = 0; r < table.RowCount(); ++r)
            codes << table.TextAt(r, f->Index());
    const int width = qMax(1, int(sample.size()));
    for (const QChar c : {u'9', u'8', u'Z', u'X'}) {
        const QString code(width, c);
        if (!codes.contains(code))
            return code;
    }
    return QStringLiteral("Z9Z9").left(width);
}

// Another code of the table than old: the rightful value a user could choose instead.
QString OtherCode(TClientDataSet& table, const QString& codeField, const QString& old)
{
    TField* f = table.FindField(codeField);
    if (!f)
        return old;
    for (int r = 0; r < table.RowCount(); ++r) {
        const QString code = table.TextAt(r, f->Index());
        if (!code.isEmpty() && code != old)
            return code;
    }
    return old;
}

class PageRules : public pagewalk::PageWalk, public ::testing::WithParamInterface<int> {
protected:
    QStringList notes;    // pages not covered and why (printed)
    QStringList faults;   // what fails the test
    QStringList heldLate; // not-yet-held entries whose rule the server holds now
    QSet<QString> missed; // pages not covered
    QStringList notHeld;  // findings on the not-yet-held list (printed)

    // The cases of one page: its edits and editable grid columns bound to a writable column of
    // its table.
    static QList<Case> CasesOf(const QString& className, TManBaseNormalForm& page, QString& why)
    {
        QList<Case> cases;
        TClientDataSet* ds = page.EditDataSet();
        const server::TableDef* table = server::ServerSchema()->Table(page.TableName);
        if (!table) {
            why = QStringLiteral("its table %1 is not the server's").arg(page.TableName);
            return cases;
        }
        // Rows merged for display lack the table's key: their cases get it from the page's save.
        const bool keyed = std::all_of(table->PrimaryKey.begin(), table->PrimaryKey.end(), [ds](const QString& key) { return ds->FindField(key); });
        const auto column = [&](const QString& field) -> const server::ColumnDef* {
            for (const server::ColumnDef& c : table->Columns)
                if (c.Name.compare(field, Qt::CaseInsensitive) == 0)
                    return &c;
            return nullptr;
        };
        const auto writable = [&](TField* f) {
            const server::ColumnDef* c = f ? column(f->FieldName()) : nullptr;
            return c && f->FieldKind() == fkData && !f->ClientOnly() && !f->ReadOnly() && !c->ReadOnly && !server::IsAuditColumn(c->Name)
                   && c->Type != server::ColumnType::Identity && c->Type != server::ColumnType::Blob
                   && !table->PrimaryKey.contains(c->Name, Qt::CaseInsensitive);
        };
        // The row a case changes: the first whose value is filled, else the first.
        const auto add = [&](TField* f, const QString& caption, Rule kind, const QString& bad, const std::function<QString(const QString&)>& good) {
            int row = 0;
            for (int r = 0; r < ds->RowCount(); ++r)
                if (!ds->TextAt(r, f->Index()).trimmed().isEmpty()) {
                    row = r;
                    break;
                }
            Case c;
            c.Page = className;
            c.Table = table->Name;
            c.Field = column(f->FieldName())->Name;
            c.Caption = caption;
            c.Kind = kind;
            c.Old = ds->TextAt(row, f->Index());
            c.Row = row;
            c.Bad = bad;
            c.MakeGood = good;
            c.Good = good(c.Old);
            for (const QString& key : table->PrimaryKey)
                if (keyed) {
                    c.KeyColumns << key;
                    c.KeyValues << ds->TextAt(row, ds->FindField(key)->Index());
                }
            if (c.Bad != c.Old)
                cases << c;
        };
        const auto same = [](const QString& old) { return old; };
        QSet<QString> seen; // a field shown by an edit and a column is one set of cases
        for (TCcDBEdit* edit : page.findChildren<TCcDBEdit*>()) {
            TField* f = edit->DataSource() && edit->DataSource()->DataSet() == ds ? ds->FindField(edit->DataField()) : nullptr;
            if (!writable(f) || edit->isHidden() || edit->ReadOnly())
                continue;
            const QString caption = edit->EditLabel() ? edit->EditLabel()->text() : QString();
            const QString key = f->FieldName().toUpper();
            seen << key;
            const int size = edit->MaxLength() > 0 ? edit->MaxLength() : f->Size();
            const bool code = (edit->KeyMode() == kmMB || edit->KeyMode() == kmSX) && edit->CodeTable();
            if (f->Required() || caption.trimmed().startsWith(u'*'))
                add(f, caption, Rule::Required, QString(), same);
            if (code) {
                TClientDataSet* codes = edit->CodeTable();
                const QString codeField = edit->MBFieldName();
                const QString sample = OtherCode(*codes, codeField, QString());
                add(f, caption, Rule::Code, AbsentCode(*codes, codeField, sample),
                    [codes, codeField](const QString& old) { return OtherCode(*codes, codeField, old); });
                continue;
            }
            // A code-help edit's key set is for the letters that find a text, not for the text.
            if (edit->KeySet() != ksNone && edit->KeyMode() == kmNone)
                if (const auto outside = OutsideKeySet(edit->KeySet()))
                    add(f, caption, Rule::KeySet, *outside, same);
            if (IsTextType(f->DataType())) {
                const QString filler = edit->KeySet() == ksNone ? QStringLiteral("A") : QStringLiteral("1");
                if (size > 0) {
                    const QString longest = Padded(QString(), size - 1, edit->KeySet());
                    add(f, caption, Rule::Length, Padded(QString(), size, edit->KeySet()), [longest](const QString&) { return longest; });
                }
                add(f, caption, Rule::OneLine, filler + u'\n' + filler, [filler](const QString& old) { return SameShape(old, filler); });
            }
        }
        // A field the page edits in a memo takes line breaks, in its grid too.
        for (TDBMemo* memo : page.findChildren<TDBMemo*>())
            if (memo->DataSource() && memo->DataSource()->DataSet() == ds)
                seen << memo->DataField().toUpper();
        // A date edit refuses a typed year before its first and, unless it takes dates to come, a
        // day after today; the rightful value beside them is the one the row holds.
        for (TCcDBDateEdit* edit : page.findChildren<TCcDBDateEdit*>()) {
            TField* f = edit->DataSource() && edit->DataSource()->DataSet() == ds ? ds->FindField(edit->DataField()) : nullptr;
            if (!writable(f) || edit->isHidden() || edit->ReadOnly() || seen.contains(f->FieldName().toUpper()))
                continue;
            seen << f->FieldName().toUpper();
            const QString caption = edit->EditLabel() ? edit->EditLabel()->Caption() : QString();
            if (f->Required() || caption.trimmed().startsWith(u'*'))
                add(f, caption, Rule::Required, QString(), same);
            add(f, caption, Rule::DateFloor, QDate(edit->MinYear() - 1, 12, 31).toString(QStringLiteral("yyyy/MM/dd")), same);
            if (edit->EnableToday())
                add(f, caption, Rule::DateToday, QDate::currentDate().addYears(1).toString(QStringLiteral("yyyy/MM/dd")), same);
        }
        for (TDBGridEh* grid : page.findChildren<TDBGridEh*>()) {
            if (grid->DataSet() != ds || grid->ReadOnly() || grid->isHidden())
                continue;
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                TColumnEh* col = grid->Column(i);
                TField* f = col ? col->Field() : nullptr;
                // A lookup column's drop-down sets its key field to a code of the lookup's table.
                if (f && f->FieldKind() == fkLookup && f->LookupDataSet() && !f->KeyFields().contains(u';') && col->Visible && !col->ReadOnly
                    && grid->Model()->CellEditable(0, i)) {
                    TField* key = ds->FindField(f->KeyFields());
                    TClientDataSet* codes = f->LookupDataSet();
                    const QString codeField = f->LookupKeyFields();
                    if (writable(key) && !seen.contains(key->FieldName().toUpper()) && codes->Active() && codes->RowCount() > 0) {
                        seen << key->FieldName().toUpper();
                        add(key, grid->Model()->ColumnCaption(i), Rule::Code, AbsentCode(*codes, codeField, OtherCode(*codes, codeField, QString())),
                            [codes, codeField](const QString& old) { return OtherCode(*codes, codeField, old); });
                    }
                    continue;
                }
                if (!writable(f) || !col->Visible || col->ReadOnly || !grid->Model()->CellEditable(0, i) || seen.contains(f->FieldName().toUpper()))
                    continue;
                if (!col->CheckKeys.isEmpty())
                    continue; // a tick of two texts: the user cannot type another
                seen << f->FieldName().toUpper();
                const QString caption = grid->Model()->ColumnCaption(i);
                // A column's drop-down offers the values its page takes (an evaluation level).
                const QStringList picks = PickList(grid, f->FieldName());
                const auto picked = [picks](const QString& fallback) -> std::function<QString(const QString&)> {
                    if (picks.isEmpty())
                        return [fallback](const QString& old) { return SameShape(old, fallback); };
                    return [picks](const QString& old) { return picks.first() != old || picks.size() < 2 ? picks.first() : picks[1]; };
                };
                if (f->Required())
                    add(f, caption, Rule::Required, QString(), same);
                if (IsTextType(f->DataType())) {
                    if (f->Size() > 0)
                        add(f, caption, Rule::Length, Padded(QString(), f->Size(), ksNone), picked(Padded(QString(), f->Size() - 1, ksNone)));
                    add(f, caption, Rule::OneLine, QStringLiteral("A\nA"), picked(QStringLiteral("A")));
                }
            }
        }
        return cases;
    }

    // A change set of the case's row with the field set to value, as a client sends it; the
    // server's refusal, or nullopt when the row was stored.
    std::optional<QString> Send(const Case& c, const QString& value)
    {
        if (c.AsNew)
            return AddCopy(c, value);
        if (!c.Via.Proc.isEmpty())
            return Call(c, value);
        TClientDataSet delta;
        for (const QString& key : c.KeyColumns)
            delta.FieldDefs().Add(key, ftString, 4000);
        delta.FieldDefs().Add(c.Field, ftString, 4000);
        delta.CreateDataSet();
        delta.Append();
        for (int i = 0; i < c.KeyColumns.size(); ++i)
            delta.FieldByName(c.KeyColumns[i])->SetAsString(c.KeyValues[i]);
        if (!c.Old.isEmpty() || !StoredNull(c)) // an empty text the page shows: a null or an empty text stored
            delta.FieldByName(c.Field)->SetAsString(c.Old);
        delta.Post();
        delta.MergeChangeLog();
        delta.Edit();
        if (value.isEmpty())
            delta.FieldByName(c.Field)->Clear();
        else
            delta.FieldByName(c.Field)->SetAsString(value);
        delta.Post();
        if (delta.ChangeCount() == 0)
            return std::nullopt;
        const TRowOutcome outcome = Apply(c.Table, delta, false);
        return outcome.Applied ? std::nullopt : std::optional<QString>(outcome.Message);
    }

    // The server as the signed-in client reaches it.
    static TServerTarget Target()
    {
        TServerTarget target;
        target.AppId = SysInfo.AppId;
        target.Address = QStringLiteral("127.0.0.1");
        return target;
    }

    // The change set's first row as the server answers it; a refusal of the whole set is that
    // row's, with its message.
    TRowOutcome Apply(const QString& table, TClientDataSet& delta, bool refreshId)
    {
        TRowOutcome outcome;
        try {
            const TApplyAnswer answer = DecodeApplyAnswer(gateway->SaveMidasData(Target(), table, delta.Delta(), refreshId));
            if (!answer.Rows.isEmpty())
                return answer.Rows[0];
            outcome.Message = QStringLiteral("(no answer)");
        } catch (const AppError& e) {
            outcome.Message = e.message();
        }
        return outcome;
    }

    // The page's procedure called again as a modified client would, the value in its place.
    std::optional<QString> Call(const Case& c, const QString& value)
    {
        QVariantList params = c.Via.Params;
        if (c.Via.ListAt >= 0) {
            QStringList rows = params[c.Via.ParamAt].toStringList();
            rows[c.Via.ListAt] = value;
            params[c.Via.ParamAt] = rows;
        } else {
            params[c.Via.ParamAt] = value;
        }
        try {
            if (c.Via.Exec)
                gateway->ExecMidasProc(Target(), c.Via.Proc, params);
            else
                gateway->OpenMidasProc(Target(), c.Via.Proc, params);
            return std::nullopt;
        } catch (const AppError& e) {
            return e.message();
        }
    }

    // A new row like the case's stored one with the field set to value, as a page adds it; what
    // the server stored is taken away again, so that the next copy does not meet it.
    std::optional<QString> AddCopy(const Case& c, const QString& value)
    {
        const server::TableDef* table = server::ServerSchema()->Table(c.Table);
        const QString key = table->PrimaryKey.size() == 1 ? table->PrimaryKey.first() : QString();
        const server::ColumnDef* keyColumn = key.isEmpty() ? nullptr : table->Column(key);
        // A new row gets a new key: a number the server gives, or a new GUID.
        if (!keyColumn || (keyColumn->Type != server::ColumnType::Identity && keyColumn->Size < 36))
            return QStringLiteral("(no copy: its key %1 is no number or GUID)").arg(table->PrimaryKey.join(u','));
        QStringList names;
        for (const server::ColumnDef& col : table->Columns)
            if (col.Type != server::ColumnType::Identity && col.Type != server::ColumnType::Blob && !col.ReadOnly && !server::IsAuditColumn(col.Name))
                names << col.Name;
        QStringList where;
        for (const QString& k : c.KeyColumns)
            where << k + QStringLiteral(" = ?");
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(names.join(u','), c.Table, where.join(QStringLiteral(" AND "))),
            QVariantList(c.KeyValues.begin(), c.KeyValues.end()));
        if (rows.isEmpty())
            return QStringLiteral("(no copy: the row is gone)");
        TClientDataSet delta;
        for (const QString& name : names)
            delta.FieldDefs().Add(name, ftString, 4000);
        delta.CreateDataSet();
        delta.Append();
        QString guid;
        for (int i = 0; i < names.size(); ++i) {
            TField* f = delta.FieldByName(names[i]);
            if (names[i].compare(QLatin1String("GUID_ID"), Qt::CaseInsensitive) == 0 || names[i].compare(key, Qt::CaseInsensitive) == 0) {
                const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                f->SetAsString(fresh);
                if (names[i].compare(key, Qt::CaseInsensitive) == 0)
                    guid = fresh;
            } else if (names[i].compare(c.Field, Qt::CaseInsensitive) == 0) {
                if (!value.isEmpty())
                    f->SetAsString(value);
            } else if (!rows[0][i].isNull()) {
                f->SetAsString(rows[0][i].toString());
            }
        }
        delta.Post();
        const TRowOutcome outcome = Apply(c.Table, delta, true);
        if (!outcome.Applied)
            return outcome.Message;
        QVariant made = guid;
        for (auto it = outcome.RefreshedValues.begin(); it != outcome.RefreshedValues.end(); ++it)
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                made = it.value();
        gateway->Db().Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(c.Table, key), {made});
        return std::nullopt;
    }

    bool StoredNull(const Case& c)
    {
        QStringList where;
        for (const QString& key : c.KeyColumns)
            where << key + QStringLiteral(" = ?");
        return gateway->Db()
                   .Scalar(QStringLiteral("SELECT CASE WHEN %1 IS NULL THEN 1 ELSE 0 END FROM %2 WHERE %3").arg(c.Field, c.Table, where.join(QStringLiteral(" AND "))),
                           QVariantList(c.KeyValues.begin(), c.KeyValues.end()))
                   .toInt()
               != 0;
    }

    QString Stored(const Case& c)
    {
        QStringList where;
        for (const QString& key : c.KeyColumns)
            where << key + QStringLiteral(" = ?");
        QVariantList binds;
        for (const QString& v : c.KeyValues)
            binds << v;
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(c.Field, c.Table, where.join(QStringLiteral(" AND "))), binds)
            .toString();
    }

    // What the server made of the case: empty when it holds the rule. A row the change-set road
    // does not take even with the rightful value (a table saved through a procedure, a row locked
    // by its state) tells nothing of the rule: unknown is set to why.
    QString Judge(TManBaseNormalForm& page, const Case& c, const QString& label, QString& unknown, bool& roadClosed)
    {
        const QString caption = Trimmed(c.Caption);
        const auto names = [&](const QString& message) {
            for (const PageWords& w : kPageWords)
                if (c.Table == QLatin1String(w.Table) && QString::fromLatin1(w.Fields).split(u' ').contains(c.Field)
                    && message.contains(QString::fromUtf8(w.Words)))
                    return true;
            return message.contains(c.Field, Qt::CaseInsensitive) || (!caption.isEmpty() && message.contains(WithoutUnit(caption)))
                   || (!label.isEmpty() && message.contains(label));
        };
        const std::optional<QString> good = Send(c, c.Good);
        // A field the server lets be set only on a new row ("…请删除后重新增加") is tried on a copy.
        if (good && !c.AsNew && c.Via.Proc.isEmpty() && good->contains(QStringLiteral("请删除后重新增加"))) {
            Case added = c;
            added.AsNew = true;
            return Judge(page, added, label, unknown, roadClosed);
        }
        if (good) {
            // Refused for the field: the value the test made is not rightful there (a number with
            // its check digit); else for the row or the table.
            unknown = good->simplified();
            roadClosed = !names(*good) && std::any_of(std::begin(kClosedRoads), std::end(kClosedRoads), [&](const char* m) {
                return good->contains(QString::fromUtf8(m));
            });
            return QString();
        }
        // A procedure's row is its own to find: that it took the value is what shows.
        if (c.Via.Proc.isEmpty() && !c.AsNew && !SameValueText(Stored(c), c.Good))
            return QStringLiteral("the rightful \"%1\" was taken and not stored (\"%2\")").arg(c.Good, Stored(c));
        if (c.Good != c.Old && !c.AsNew) {
            Case back = c;
            back.Old = c.Good;
            Send(back, c.Old);
        }
        const std::optional<QString> refusal = Send(c, c.Bad);
        const QString shown = QString(c.Bad).replace(u'\n', QStringLiteral("\\n"));
        if (!refusal) {
            Case back = c;
            back.Old = c.Bad;
            Send(back, c.Old);
            return QStringLiteral("stored \"%1\"").arg(shown);
        }
        if (!names(*refusal) && PageRefusal(page, c) != refusal->simplified())
            return QStringLiteral("refused \"%1\" without naming the field: %2").arg(shown, refusal->simplified());
        return QString();
    }

    // The page's own refusal of the case's value in its row, as its check before a post words it;
    // empty when the page takes it. The server speaking the page's words names the field as the
    // page does (its postcode rule names the postcode, whatever the edit's caption).
    QString PageRefusal(TManBaseNormalForm& page, const Case& c)
    {
        TClientDataSet* ds = page.EditDataSet();
        TField* f = ds ? ds->FindField(c.Field) : nullptr;
        if (!f || ds->ChangeCount() > 0 || ds->State() != dsBrowse)
            return QString();
        const qsizetype shown = messages.size();
        QString refusal;
        try {
            ds->SetRecNo(c.Row + 1);
            ds->Edit();
            if (c.Bad.isEmpty())
                f->Clear();
            else
                f->SetAsString(c.Bad);
            ds->Post();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        if (ds->State() != dsBrowse)
            ds->Cancel();
        ds->CancelUpdates();
        if (refusal.isEmpty() && messages.size() > shown)
            refusal = messages.last();
        return refusal.simplified();
    }

    static bool AllowedElsewhere(const Case& c)
    {
        for (const Allowed& a : kAllowedByAnotherRoad)
            if (a.Kind == c.Kind && QString::fromLatin1(a.Field) == c.Table + u'.' + c.Field)
                return true;
        return false;
    }

    // Covers the page as the signed-in account; false when it showed no rows and another account
    // that opens it is still to try (lastAccount false).
    bool Cover(const QString& className, int nodeId, bool lastAccount)
    {
        QString why;
        messages.clear();
        bool noRows = false;
        // The cases are read where the page shows rows; a page whose rows are merged for display
        // is ready only where its own save names a stored row behind them.
        QList<Case> cases;
        QString casesWhy;
        int ownSaves = 0;   // nodes showing stored values where the page's own save was tried
        int blindSaves = 0; // and nodes showing none (a save may add the stored row)
        const Ready ready = [&](TManBaseNormalForm& shown) {
            if (!HasRows(shown))
                return false;
            if (shown.TableName.isEmpty())
                return true;
            const QString lastWhy = casesWhy;
            casesWhy.clear();
            cases = CasesOf(className, shown, casesWhy);
            if (!casesWhy.isEmpty() || cases.isEmpty() || !cases.first().KeyColumns.isEmpty())
                return true;
            if (StoredValuesShown(shown, cases) ? ownSaves++ >= kMostOwnSaves : blindSaves++ >= 1) {
                casesWhy = lastWhy;
                return false;
            }
            return ByOwnSave(shown, cases, casesWhy);
        };
        TManBaseNormalForm* page = Show(className, nodeId, why, noRows, ready);
        if (noRows && !lastAccount)
            return false;
        if (!page || page->TableName.isEmpty() || !page->EditDataSet()) {
            notes << QStringLiteral("%1: saves no table (%2)").arg(className, why.isEmpty() ? QStringLiteral("no table") : why);
            return true;
        }
        if (!why.isEmpty()) {
            Missing(className, casesWhy.isEmpty() ? why : casesWhy);
            return true;
        }
        why = casesWhy;
        // Cases whose rightful value changes the row go first: they find a road the change sets
        // cannot take, which the others (the rightful value the one stored) would not show.
        std::stable_partition(cases.begin(), cases.end(), [](const Case& c) { return c.Good != c.Old; });
        if (!why.isEmpty()) {
            Missing(className, why);
            return true;
        }
        if (cases.isEmpty()) {
            notes << QStringLiteral("%1: no field of %2 the user changes with a rule").arg(className, page->TableName);
            return true;
        }
        bool ownRoad = false; // the cases go the road of the page's own save
        int otherRows = 0;    // rows the cases went on to
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case c = cases[i];
            TField* f = page->EditDataSet()->FindField(c.Field);
            QString unknown;
            bool roadClosed = false;
            const QString fault = Judge(*page, c, f ? f->DisplayLabel() : QString(), unknown, roadClosed);
            if (roadClosed) {
                // A row locked by its state (a code of the system's own): the cases go on to the
                // next rows of the page.
                TClientDataSet* shown = page->EditDataSet();
                const bool keyedRows = !c.KeyColumns.isEmpty() && std::all_of(c.KeyColumns.begin(), c.KeyColumns.end(), [shown](const QString& key) {
                    return shown->FindField(key);
                });
                if (c.Via.Proc.isEmpty() && !c.AsNew && keyedRows && otherRows < 3 && c.Row + 1 < shown->RowCount()) {
                    ++otherRows;
                    TClientDataSet* ds = page->EditDataSet();
                    for (qsizetype j = i; j < cases.size(); ++j) {
                        Case& k = cases[j];
                        if (!k.Via.Proc.isEmpty() || k.AsNew)
                            continue;
                        k.Row = c.Row + 1;
                        k.KeyValues.clear();
                        for (const QString& key : k.KeyColumns)
                            k.KeyValues << ds->TextAt(k.Row, ds->FindField(key)->Index());
                        k.Old = ds->TextAt(k.Row, ds->FindField(k.Field)->Index());
                        k.Good = k.MakeGood(k.Old);
                    }
                    --i;
                    continue;
                }
                // The server takes no change set of these rows: the page saves them another way,
                // which its own save shows.
                QList<Case> rest = cases.mid(i);
                QString own;
                if (!ownRoad && c.Via.Proc.isEmpty() && ByOwnSave(*page, rest, own)) {
                    ownRoad = true;
                    cases = cases.mid(0, i) + rest;
                    --i;
                    continue;
                }
                Missing(className, QStringLiteral("the server takes no change set of its rows (%1), and %2").arg(unknown, own));
                return true;
            }
            if (!unknown.isEmpty()) {
                notes << QStringLiteral("%1 %2.%3 %4: the rightful \"%5\" refused: %6")
                             .arg(c.Page, c.Table, c.Field, QLatin1String(RuleName(c.Kind)), c.Good, unknown);
                continue;
            }
            const QString key = QStringLiteral("%1 %2.%3 %4").arg(c.Page, c.Table, c.Field, QLatin1String(RuleName(c.Kind)));
            if (fault.isEmpty()) {
                if (kNotYetHeld.contains(key))
                    heldLate << key;
            } else if (AllowedElsewhere(c)) {
                continue;
            } else if (kNotYetHeld.contains(key)) {
                notHeld << key + QStringLiteral(": ") + fault;
            } else {
                faults << QStringLiteral("%1 (%2): %3").arg(key, Trimmed(c.Caption), fault);
            }
        }
        return true;
    }

    // Whether some row shows a stored value of a case's field (else its rows may be merged ones
    // with nothing stored behind them).
    static bool StoredValuesShown(TManBaseNormalForm& page, const QList<Case>& cases)
    {
        TClientDataSet* ds = page.EditDataSet();
        for (const Case& c : cases)
            if (TField* f = ds->FindField(c.Field))
                for (int r = 0; r < ds->RowCount(); ++r)
                    if (!ds->TextAt(r, f->Index()).trimmed().isEmpty())
                        return true;
        return false;
    }

    // The key of the first row of the change set that the server stored, or empty.
    static QStringList StoredKey(const navitest::CountingGateway::TSave& save, const server::TableDef& table, QStringList& fields)
    {
        const TDeltaPacket delta = DecodeDelta(save.Delta);
        const TApplyAnswer answer = DecodeApplyAnswer(save.Answer);
        fields.clear();
        for (const TFieldDef& def : delta.Fields)
            fields << def.Name.toUpper();
        for (const TDeltaRow& row : delta.Rows) {
            const auto outcome = std::find_if(answer.Rows.begin(), answer.Rows.end(), [&](const TRowOutcome& o) { return o.ChangeId == row.ChangeId; });
            if (row.UpdateKind == ukDelete || outcome == answer.Rows.end() || !outcome->Applied)
                continue;
            QStringList keys;
            for (const QString& key : table.PrimaryKey) {
                const qsizetype at = fields.indexOf(key.toUpper());
                QVariant value = at < 0 ? QVariant() : (row.UpdateKind == ukInsert ? row.NewValues : row.OldValues).value(at);
                for (auto it = outcome->RefreshedValues.begin(); it != outcome->RefreshedValues.end(); ++it)
                    if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                        value = it.value();
                keys << value.toString();
            }
            if (std::none_of(keys.begin(), keys.end(), [](const QString& k) { return k.isEmpty(); }))
                return keys;
        }
        return {};
    }

    // Where the calls and change sets kept so far end.
    struct Marks {
        qsizetype Saves = 0, Opened = 0, Executed = 0;
    };
    Marks Mark() const { return {calls->Saves.size(), calls->Opened.size(), calls->Executed.size()}; }

    // The page's field in row r given value and the page's save run as its button runs it (its
    // questions answered yes); what it said. What it did not save is dropped.
    QStringList SaveOnPage(TManBaseNormalForm& page, TField& f, int r, const QString& value)
    {
        TClientDataSet* ds = page.EditDataSet();
        const qsizetype shown = messages.size(), failed = failures.size();
        try {
            ds->SetRecNo(r + 1);
            ds->Edit();
            f.SetAsString(value);
            ds->Post();
            answers.assign(4, QMessageBox::Yes); // "save it all the same?"
            page.actSave->trigger();
        } catch (const AppError& e) {
            messages << e.message();
        }
        ReturnToLoop();
        answers.clear();
        if (ds->State() != dsBrowse)
            ds->Cancel();
        if (ds->ChangeCount() > 0)
            ds->CancelUpdates(); // what the page refused to save is not left for the next node
        return messages.mid(shown) + failures.mid(failed);
    }

    // The places of the calls since from that carry value: a text, or an entry of a list of texts
    // (a number in a call is its operation or a count).
    QList<Place> Carrying(const Marks& from, const QString& value) const
    {
        QList<Place> places;
        const auto scan = [&](const QList<QPair<QString, QVariantList>>& list, qsizetype first, bool exec) {
            for (qsizetype i = first; i < list.size(); ++i)
                for (int at = 0; at < list[i].second.size(); ++at) {
                    const QVariant& param = list[i].second[at];
                    const bool isList = param.typeId() == QMetaType::QStringList || param.typeId() == QMetaType::QVariantList;
                    const int listAt = isList ? int(param.toStringList().indexOf(value)) : -1;
                    if (isList ? listAt >= 0 : param.typeId() == QMetaType::QString && param.toString() == value)
                        places << Place{list[i].first, list[i].second, at, listAt, exec};
                }
        };
        scan(calls->Opened, from.Opened, false);
        scan(calls->Executed, from.Executed, true);
        return places;
    }

    // A second rightful value beside value: another number, or the text with its last letter changed.
    static QString Variant(const QString& value)
    {
        bool number = false;
        const double n = value.toDouble(&number);
        if (number)
            return QString::number(n >= 1 ? n - 1 : n + 1);
        return value.left(value.size() - 1) + (value.endsWith(u'A') ? u'B' : u'A');
    }

    // The road of a page's own save, for rows merged for display (without the table's key) or a
    // table the server takes no change set of. The page is given a rightful change of a case in
    // a row and saves it. A change set of the table naming a stored row: that row is where every
    // case whose field the change set carries is tried. A procedure call carrying the value: the
    // cases of that field are tried by calling it again with their values in its place. False
    // with the reason when the saves showed neither.
    bool ByOwnSave(TManBaseNormalForm& page, QList<Case>& cases, QString& why)
    {
        TClientDataSet* ds = page.EditDataSet();
        const server::TableDef* table = server::ServerSchema()->Table(page.TableName);
        // The rows the most of whose fields are filled: a stored row behind them, which a save sends.
        QList<int> rows;
        QMap<int, int> filled;
        for (int r = 0; r < ds->RowCount(); ++r) {
            for (const Case& c : cases)
                if (TField* f = ds->FindField(c.Field); f && !ds->TextAt(r, f->Index()).trimmed().isEmpty())
                    ++filled[r];
            rows << r;
        }
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return filled.value(a) > filled.value(b); });
        QList<Case> byProcedure;
        QSet<QString> found; // fields whose road is known
        int tries = 0;
        for (const Case& c : cases) {
            TField* f = ds->FindField(c.Field);
            if (!f || found.contains(c.Field))
                continue;
            // The case's rightful value, or another number where a number stands (a score).
            QList<QPair<int, QString>> tried;
            for (int r : rows.mid(0, 2)) {
                const QString old = ds->TextAt(r, f->Index());
                bool number = false;
                old.toDouble(&number);
                tried << qMakePair(r, c.MakeGood(old));
                if (number)
                    tried << qMakePair(r, QString::number(old == QLatin1String("1") ? 2 : 1));
            }
            for (const auto& [r, good] : tried) {
                const QString old = ds->TextAt(r, f->Index());
                if (good == old || good.isEmpty() || found.contains(c.Field) || tries++ >= kMostSaveTries)
                    continue;
                const Marks before = Mark();
                const QStringList said = SaveOnPage(page, *f, r, good);
                QStringList tables;
                for (qsizetype i = before.Saves; i < calls->Saves.size(); ++i) {
                    const navitest::CountingGateway::TSave& save = calls->Saves[i];
                    tables << save.Table;
                    QStringList fields;
                    const QStringList keys = save.Table.compare(table->Name, Qt::CaseInsensitive) == 0 ? StoredKey(save, *table, fields) : QStringList();
                    if (keys.isEmpty())
                        continue;
                    QList<Case> keyed;
                    for (Case k : cases) {
                        if (!fields.contains(k.Field.toUpper()))
                            continue; // shown beside the stored fields, not saved with them
                        k.KeyColumns = table->PrimaryKey;
                        k.KeyValues = keys;
                        k.Old = Stored(k);
                        k.Good = k.MakeGood(k.Old);
                        if (k.Bad != k.Old)
                            keyed << k;
                    }
                    cases = keyed;
                    why.clear();
                    return true;
                }
                // The place in a procedure call that carried the value, and a second value saved
                // after it (a value could stand in a call by chance: a flag, another field).
                QList<Place> places = Carrying(before, good);
                if (!places.isEmpty()) {
                    const Marks again = Mark();
                    SaveOnPage(page, *f, r, Variant(good));
                    const QList<Place> second = Carrying(again, Variant(good));
                    places.removeIf([&](const Place& p) {
                        return std::none_of(second.begin(), second.end(), [&](const Place& q) {
                            return q.Proc == p.Proc && q.Exec == p.Exec && q.ParamAt == p.ParamAt && q.ListAt == p.ListAt;
                        });
                    });
                }
                if (!places.isEmpty()) {
                    const Place& place = places.last();
                    for (Case k : cases)
                        if (k.Field == c.Field) {
                            k.Via = place;
                            k.Row = r;
                            k.Old = old;
                            k.Good = k.MakeGood(old);
                            if (k.Bad != k.Old)
                                byProcedure << k;
                        }
                    found << c.Field;
                    // The page's row back as it was, through the same call.
                    if (!byProcedure.isEmpty())
                        Call(byProcedure.last(), old);
                    break;
                }
                why = QStringLiteral("its own save of %1 sent %2 no change set naming a stored row of %3 and no procedure call with the value (messages: %4)")
                          .arg(c.Field, tables.isEmpty() ? QStringLiteral("nothing,") : tables.join(u',') + u',', table->Name, said.join(u'|'));
            }
        }
        if (byProcedure.isEmpty()) {
            if (why.isEmpty())
                why = QStringLiteral("no rightful change of its fields to save");
            return false;
        }
        cases = byProcedure;
        why.clear();
        return true;
    }

    void Missing(const QString& className, const QString& why)
    {
        missed << className;
        const auto known = kNotOpened.find(className);
        if (known != kNotOpened.end())
            notes << QStringLiteral("%1: not opened, %2 (%3)").arg(className, known->second, why);
        else
            faults << QStringLiteral("%1: could not be covered: %2").arg(className, why);
    }
};

TEST_P(PageRules, TheServerHoldsWhatEachPageRefuses)
{
    const int shard = GetParam();
    const QStringList covered = WalkPages(shard, kShards, [this](const QString& c, int nodeId, bool lastAccount) {
        try {
            return Cover(c, nodeId, lastAccount);
        } catch (const AppError& e) {
            Missing(c, QStringLiteral("raised \"%1\"").arg(e.message().simplified()));
        }
        return true;
    });
    for (const QString& c : Unreached(shard, kShards))
        Missing(c, QStringLiteral("no demo account holds a function that opens it"));
    QStringList classes = ::Pages().registeredNames();
    std::sort(classes.begin(), classes.end());
    for (const QString& entry : kNotYetHeld)
        if (classes.indexOf(entry.section(u' ', 0, 0)) % kShards == shard && !notHeld.join(u'\n').contains(entry)
            && !heldLate.contains(entry) && covered.contains(entry.section(u' ', 0, 0)))
            heldLate << entry + QStringLiteral(" (not met)");
    std::cout << "Not opened or saving nothing:\n  " << notes.join(QStringLiteral("\n  ")).toStdString() << "\n";
    std::cout << "Not yet held by the server (" << notHeld.size() << "):\n  " << notHeld.join(QStringLiteral("\n  ")).toStdString() << "\n";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " rules the server does not hold:\n"
                                  << faults.join(u'\n').toStdString();
    std::cout << "Held by now, to be taken off the not-yet-held list:\n  " << heldLate.join(QStringLiteral("\n  ")).toStdString()
              << "\n";
    QStringList openedLate;
    for (const auto& [page, why] : kNotOpened)
        if (covered.contains(page) && !missed.contains(page))
            openedLate << page;
    std::cout << "Opened by now, to be taken off the not-opened list:\n  " << openedLate.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, PageRules, ::testing::Range(0, kShards));

} // namespace

} // namespace page_rules_server_tests
