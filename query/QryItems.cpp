/*
 * Prepares a query's field catalogue and turns the user's choices into the text of an SQL
 * condition. NormalizeFieldCatalog fits the catalogue rows to the columns of the actual result,
 * and TFieldList loads the rows that still have a display field. The type numbers settled there
 * decide which operators OperatorsFor offers and how a value is written as a literal.
 * BuildWhereText joins the user's own condition with the year, school, user and student limits.
 * The catalogue must be normalised before it is loaded, since that step blanks the rows the load
 * leaves out. The dataset functions move the cursors of the datasets they are given.
 */
#include "query/QryItems.h"

#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QRegularExpression>

namespace QryItems {

// The list owns its items, so pointers obtained from Items() are dead after a Clear or a reload.
void TFieldList::Clear()
{
    qDeleteAll(m_items);
    m_items.clear();
}

// An index out of range, -1 for no selection included, gives nullptr, so callers must test the
// result.
TFieldItem* TFieldList::Items(int Index) const
{
    return Index >= 0 && Index < m_items.size() ? m_items[Index] : nullptr;
}

bool TFieldList::HasField(const QString& Name) const
{
    for (const TFieldItem* i : m_items) {
        if (i->FieldName.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Replaces the whole list. Rows with an empty DISPLAY_FIELD_NAME are passed over, so an item's
// index need not be its row's number in the dataset.
void TFieldList::LoadFromDataSet(TClientDataSet& DataSet)
{
    Clear();
    DataSet.First();
    while (!DataSet.Eof()) {
        if (!DataSet.FieldByName(QStringLiteral("DISPLAY_FIELD_NAME"))->AsString().isEmpty()) {
            auto* item = new TFieldItem;
            const auto text = [&](const char* name) { return DataSet.FieldByName(QLatin1String(name))->AsString(); };
            // Read through text, so an empty or non-numeric field becomes 0.
            const auto number = [&](const char* name) { return DataSet.FieldByName(QLatin1String(name))->AsString().toInt(); };
            item->FieldNo = number("FIELD_NO");
            item->FieldName = text("FIELD_NAME");
            item->DisplayLabel = text("DISPLAY_LABEL");
            item->DisplayFieldName = text("DISPLAY_FIELD_NAME");
            item->DsName = text("DS_NAME");
            item->DisplayWidth = number("DISPLAY_WIDTH");
            item->FieldLength = number("FIELD_LENGTH");
            item->FieldType = quint8(number("FIELD_TYPE"));
            item->DataType = quint8(number("DATA_TYPE"));
            item->IsChinese = quint8(number("ISCHINESE"));
            item->UseSmValue = quint8(number("USE_SMVALUE"));
            m_items.append(item);
        }
        DataSet.Next();
    }
    DataSet.First();
}

// The operators offered for a field. Text gets equality and the three matching operators;
// text.mid(2) is just those three. Types 2 and 3 get the six comparisons, type 4 the same when its
// DataType is 1, and type 6 all nine.
QStringList OperatorsFor(int FieldType, int DataType)
{
    static const QStringList text{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("模糊等于"), QStringLiteral("左边匹配"),
                                  QStringLiteral("右边匹配")};
    static const QStringList comparison{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),
                                        QStringLiteral(">="), QStringLiteral("<"), QStringLiteral("<=")};
    switch (FieldType) {
    case 2:
    case 3: return comparison;
    case 4: return DataType == 1 ? comparison : comparison + text.mid(2);
    case 6: return comparison + text.mid(2);
    default: return text;
    }
}

} // namespace QryItems

// Works in three passes whose order matters: each row first shows its own column, then lookup
// fields take over the display of their key columns, and last the types, widths and flags are
// derived. The last pass needs the display names the first two settled.
void NormalizeFieldCatalog(TClientDataSet& Catalogue, TClientDataSet& Result)
{
    TField* name = Catalogue.FieldByName(QStringLiteral("FIELD_NAME"));
    TField* display = Catalogue.FieldByName(QStringLiteral("DISPLAY_FIELD_NAME"));
    const auto set = [&](const char* field, const QVariant& value) { Catalogue.FieldByName(QLatin1String(field))->SetValue(value); };
    const auto get = [&](const char* field) { return Catalogue.FieldByName(QLatin1String(field))->AsString(); };
    // Resets display names left from an earlier result, so that the lookup pass starts from the
    // plain columns.
    for (Catalogue.First(); !Catalogue.Eof(); Catalogue.Next()) {
        Catalogue.Edit();
        display->SetAsString(name->AsString());
        Catalogue.Post();
    }
    // A code column shown by a lookup is shown through the lookup field.
    for (int i = 0; i < Result.FieldCount(); ++i) {
        TField* f = Result.Fields(i);
        if (f->FieldKind() != fkLookup)
            continue;
        for (Catalogue.First(); !Catalogue.Eof(); Catalogue.Next()) {
            // Names are compared without regard to case. Where two lookups share one key column,
            // the later one in the result's order wins.
            if (name->AsString().compare(f->KeyFields(), Qt::CaseInsensitive) == 0) {
                Catalogue.Edit();
                display->SetAsString(f->FieldName());
                Catalogue.Post();
            }
        }
    }
    for (Catalogue.First(); !Catalogue.Eof(); Catalogue.Next()) {
        Catalogue.Edit();
        TField* f = Result.FindField(name->AsString());
        // The result lacks this column: the empty display name keeps the row in the catalogue but
        // out of TFieldList.
        if (!f) {
            display->SetAsString(QString());
            Catalogue.Post();
            continue;
        }
        const TFieldType t = f->DataType();
        const bool textField = t == ftString || t == ftWideString || t == ftFixedChar;
        set("FIELD_LENGTH", textField ? f->Size() : 0);
        // Kept in a local until the end of the row, because the rules below override one another
        // and the last that applies wins. A column matched by none keeps the catalogue's own
        // number.
        int fieldType = get("FIELD_TYPE").toInt();
        switch (t) {
        case ftInteger:
        case ftSmallint:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftAutoInc:
        case ftLargeint:
            set("DATA_TYPE", 1);
            fieldType = 4;
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            set("DATA_TYPE", 2);
            fieldType = 3;
            break;
        default: set("DATA_TYPE", 0); break;
        }
        // A width given in the catalogue is kept. Otherwise it comes from the field actually
        // shown, so a code column displayed through a lookup gets the width of the lookup's text
        // and not of its code.
        if (get("DISPLAY_WIDTH").isEmpty() || get("DISPLAY_WIDTH") == QLatin1String("0")) {
            TField* shown = name->AsString() == display->AsString() ? f : Result.FindField(display->AsString());
            if (shown)
                set("DISPLAY_WIDTH", shown->DisplayWidth());
        }
        // The rules by label and name run after those by data type and so override them: an
        // integer column whose label contains 学年 gets type 4 above and ends as 6, while its
        // DATA_TYPE stays 1.
        const QString fieldName = name->AsString().toUpper();
        if (get("DISPLAY_LABEL").contains(QStringLiteral("学年")))
            fieldType = 6;
        if (fieldName.contains(QLatin1String("BJMC")))
            fieldType = 8;
        if (fieldName.contains(QLatin1String("XXMC")))
            fieldType = 7;
        if (fieldName == QLatin1String("HKSZDSM") || fieldName == QLatin1String("JTHKSZDSM"))
            fieldType = 9;
        if (fieldName == QLatin1String("XZSM") || fieldName == QLatin1String("JTXZSM"))
            fieldType = 10;
        // Derived from the type as it stands here, before the DS_NAME rule below can turn it into
        // 2. A value already in the catalogue is kept.
        if (get("ISCHINESE").isEmpty()) {
            static const QList<int> chinese{1, 5, 7, 8, 9, 10};
            set("ISCHINESE", chinese.contains(fieldType) ? QStringLiteral("1") : QStringLiteral("0"));
        }
        const QString ds = get("DS_NAME");
        // Fields on these tables are flagged with USE_SMVALUE 1, which makes ComparesCode answer
        // false for them although their type becomes 2.
        for (const char* textValued : {"dsPD", "dsXQ", "dsJFDJ", "dsSGTZPJ"}) {
            if (ds.compare(QLatin1String(textValued), Qt::CaseInsensitive) == 0) {
                set("USE_SMVALUE", QStringLiteral("1"));
                fieldType = 2;
            }
        }
        set("FIELD_TYPE", fieldType);
        Catalogue.Post();
    }
    Catalogue.First();
}

bool QryItems::ComparesCode(const TFieldItem& Field)
{
    return Field.FieldType == 2 && Field.UseSmValue != 1 && !Field.DsName.isEmpty();
}

// Accepts either a code or its text and returns the code. A matching code wins at once, even when
// earlier rows matched by text, so text matches are only collected until the whole table is read.
// If codes 01 and 07 share the typed text, the error lists both and the user must enter one. A
// table that is closed or has fewer than two columns ends in the "not found" error.
QString QryItems::CodeOfTypedValue(const TFieldItem& Field, const QString& Typed, TClientDataSet& CodeTable)
{
    const QString value = Typed.trimmed();
    QStringList named;
    if (CodeTable.Active() && CodeTable.FieldCount() >= 2) {
        for (CodeTable.First(); !CodeTable.Eof(); CodeTable.Next()) {
            const QString code = CodeTable.Fields(0)->AsString().trimmed();
            if (code.compare(value, Qt::CaseInsensitive) == 0)
                return code;
            if (CodeTable.Fields(1)->AsString().trimmed().compare(value, Qt::CaseInsensitive) == 0)
                named << code;
        }
    }
    if (named.size() > 1)
        throw AppError(QStringLiteral("%1的代码表中有%2个\"%3\"(代码%4)，请输入要查询的代码!")
                           .arg(Field.DisplayLabel)
                           .arg(named.size())
                           .arg(value, named.join(QStringLiteral("、"))));
    if (named.size() == 1)
        return named.first();
    throw AppError(QStringLiteral("%1的代码表中没有\"%2\"，请从列表中选择!").arg(Field.DisplayLabel, value));
}

// The reverse of CodeOfTypedValue, for display: an unknown code or an unusable table gives an
// empty text instead of an exception.
QString QryItems::TextOfCode(TClientDataSet& CodeTable, const QString& Code)
{
    if (!CodeTable.Active() || CodeTable.FieldCount() < 2)
        return QString();
    for (CodeTable.First(); !CodeTable.Eof(); CodeTable.Next())
        if (CodeTable.Fields(0)->AsString().trimmed() == Code.trimmed())
            return CodeTable.Fields(1)->AsString().trimmed();
    return QString();
}

// The three matching operators all become LIKE; where the wildcards go is decided by
// QuoteByOperator, so both must be given the same operator. The blanks around "like" are needed
// because AdvancedCondition joins field, operator and literal without any.
QString SqlOperator(const QString& Operator)
{
    const QString op = Operator.trimmed();
    if (op == QStringLiteral("模糊等于") || op == QStringLiteral("左边匹配") || op == QStringLiteral("右边匹配"))
        return QStringLiteral(" like ");
    return op;
}

// Places the wildcards for the operator: with 左边匹配 the value 张 becomes '张%', with 右边匹配 '%张' and
// with 模糊等于 '%张%'. Any other operator gives the plain quoted value.
QString QuoteByOperator(const QString& Value, const QString& Operator)
{
    // Quotes inside the value are doubled: the value stays one literal of the condition.
    const QString v = QString(Value).replace(u'\'', QStringLiteral("''"));
    const QString op = Operator.trimmed();
    if (op == QStringLiteral("模糊等于"))
        return QStringLiteral("'%") + v + QStringLiteral("%'");
    if (op == QStringLiteral("左边匹配"))
        return u'\'' + v + QStringLiteral("%'");
    if (op == QStringLiteral("右边匹配"))
        return QStringLiteral("'%") + v + u'\'';
    return u'\'' + v + u'\'';
}

namespace {

// The entry that stands for "no value" in both pages; it is compared as an exact text, before any
// trimming.
const QString kNull = QStringLiteral("(空)");

// A typed date as the import reads one: year, month and day with one separator ("/", "-" or
// "."), month and day with one digit or two.
QDate ConditionDate(const QString& text)
{
    static const QRegularExpression date(QStringLiteral("^(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})$"));
    const QRegularExpressionMatch m = date.match(NormaliseServerDate(text));
    // Group 2 is the separator, hence 1, 3 and 4. A text such as 2023-02-30 fits the pattern but
    // gives an invalid QDate, so callers check isValid() for both kinds of failure.
    return m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt()) : QDate();
}

QString SimpleCondition(const TWhereInput& In)
{
    QStringList pieces;
    for (const TWhereInput::SimpleRow& r : In.Simple) {
        if (!r.Enabled || r.Value.isEmpty())
            continue;
        const bool null = r.Value == kNull;
        const QString value = QuoteByOperator(null ? QString() : r.Value, r.Operator);
        // All three arguments go into one arg call, which substitutes them together: a "%1" typed
        // inside the value is not taken for a placeholder.
        pieces << QString::fromLatin1(null ? "AND ISNULL(%1,'') %2 %3" : "AND %1 %2 %3").arg(r.FieldName, SqlOperator(r.Operator), value);
    }
    QString s = pieces.join(u' ');
    while (s.startsWith(u' '))
        s.remove(0, 1);
    // Each piece starts with "AND", so the first three characters of the joined text are the
    // surplus connector. One row gives "AND XM = '张三'" and leaves " XM = '张三'"; no rows leave an
    // empty text.
    return s.mid(3);
}

// Joins the rows from left to right without brackets, so SQL's precedence applies: A or B and C
// means A or (B and C). An incomplete or unknown entry throws instead of being skipped, since
// dropping a row would silently change the result.
QString AdvancedCondition(const TWhereInput& In)
{
    QString s;
    for (int n = 0; n < In.Advanced.size(); ++n) {
        const TWhereInput::AdvancedRow& r = In.Advanced[n];
        QString connector;
        if (n > 0) {
            // The first row's connector is ignored. On later rows an empty one ends the condition,
            // and whatever is filled in below it is not read.
            const QString c = r.Connector.trimmed();
            if (c.isEmpty())
                break;
            if (c == QStringLiteral("与"))
                connector = QStringLiteral(" and ");
            else if (c == QStringLiteral("或"))
                connector = QStringLiteral(" or ");
            else
                throw AppError(QStringLiteral("请选择正确的逻辑运算符!"));
        }
        if (!r.Field || r.Operator.trimmed().isEmpty() || r.Value.isEmpty())
            throw AppError(QStringLiteral("您所选择的条件不完整!"));
        if (!r.Operators.contains(r.Operator.trimmed()))
            throw AppError(QStringLiteral("请选择正确的条件运算符!"));
        const QString field = r.Field->FieldName;
        const QString op = SqlOperator(r.Operator);
        const QString value = r.Value == kNull ? QString() : r.Value.trimmed();
        // Reached by the (空) entry and also by a value of blanks only, which passes the
        // completeness check above. Text columns treat NULL and the empty string alike through
        // ISNULL; for other types, = and <> become IS NULL and IS NOT NULL.
        if (value.isEmpty()) {
            if (r.Field->DataType == 0)
                s += connector + QStringLiteral("ISNULL(%1,'') %2 %3").arg(field, op, QuoteByOperator(QString(), r.Operator));
            else if (op == QLatin1String("="))
                s += connector + field + QStringLiteral(" IS NULL");
            else if (op == QLatin1String("<>"))
                s += connector + field + QStringLiteral(" IS NOT NULL");
            else
                s += connector + QStringLiteral("%1 %2 NULL").arg(field, op);
            continue;
        }
        QString literal;
        if (r.Field->DataType == 2 || r.Field->FieldType == 3) {
            const QDate d = ConditionDate(value);
            if (!d.isValid())
                throw AppError(QStringLiteral("日期格式不正确!"));
            // The date is rewritten in ISO form, so 2020/9/1 is sent as 2020-09-01 whichever
            // separator was typed.
            literal = QStringLiteral("CONVERT(DateTime, '%1')").arg(d.toString(Qt::ISODate));
        } else if (r.Field->DataType == 1) {
            literal = value;
        } else {
            literal = QuoteByOperator(value, r.Operator);
        }
        s += connector + field + op + literal;
    }
    return s;
}

// Adds a limit with AND, or starts the condition with it when there is none yet. Blank pieces are
// dropped, so callers may pass a limit that turned out empty.
void AppendPiece(QString& condition, const QString& piece)
{
    if (piece.trimmed().isEmpty())
        return;
    condition = condition.isEmpty() ? piece : condition + QStringLiteral(" AND ") + piece;
}

} // namespace

// Returns the condition without the word WHERE, empty when nothing limits the query. The brackets
// around the user's part matter: without them, in A or B AND XXDM='1' the school limit would bind
// to B alone.
QString BuildWhereText(const TWhereInput& In)
{
    QString condition;
    if (In.SimplePage)
        condition = SimpleCondition(In);
    else if (!In.Advanced.isEmpty() && (In.Advanced[0].Field || !In.Advanced[0].Value.isEmpty()))
        condition = AdvancedCondition(In);
    // The user's own condition stays one term, whatever pieces follow.
    if (!condition.trimmed().isEmpty())
        condition = u'(' + condition + u')';
    else
        condition.clear();
    // Choice 0 limits by year and, if the catalogue has XQ, by term; choice 1 by year alone; any
    // other value sets no limit. Without an XN column neither limit is added.
    if (In.TermGroup && (In.TermChoice == 0 || In.TermChoice == 1) && In.CatalogueHasXN) {
        QString term = QStringLiteral(" AND XN ='%1'").arg(In.SchoolYear);
        if (In.TermChoice == 0 && In.CatalogueHasXQ)
            term += QStringLiteral(" AND XQ ='%1'").arg(In.Term);
        // The term text starts with " AND". With no condition before it, trimming and cutting
        // three characters leaves "XN ='2020/2021'".
        condition = condition.isEmpty() ? term.trimmed().mid(3).trimmed() : condition + term;
    }
    if (!In.SchoolCode.isEmpty())
        AppendPiece(condition, QStringLiteral("XXDM='%1'").arg(In.SchoolCode));
    if (!In.UserId.isEmpty())
        AppendPiece(condition, QStringLiteral("USER_ID='%1'").arg(In.UserId));
    if (In.StudentGroup) {
        QString student;
        if (In.StudentChoice == 0) {
            student = QStringLiteral(" XSZT = '01'");
        } else if (In.StudentChoice == 1) {
            student = QStringLiteral(" XSZT <> '01'");
        } else {
            const bool year = !In.GraduationYear.isEmpty() && In.GraduationYear != QStringLiteral("所有");
            // The chosen year is the one the school year ends in: 2021 becomes '2020/2021'. The
            // entry 所有 sets no limit, and when both year and stage are unlimited the piece stays
            // empty and AppendPiece drops it.
            if (year) {
                const int y = In.GraduationYear.toInt();
                student = QStringLiteral(" BYXN ='%1/%2'").arg(y - 1).arg(y);
            }
            // The AND is written only when a year limit stands before it; otherwise XDM is the
            // first term of the piece.
            if (!In.GraduationStage.isEmpty() && In.GraduationStage != QStringLiteral("所有"))
                student += QStringLiteral("  %1 XDM ='%2'").arg(year ? QStringLiteral("AND") : QString(), In.GraduationStage);
        }
        AppendPiece(condition, student);
    }
    return condition;
}
