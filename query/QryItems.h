#pragma once
// The query engine's field catalogue (one row per queryable column of a view) and the condition
// text the conditions page sends: the catalogue completed against the domain's result dataset,
// the operator lists per input kind, and the condition built from the user's choices. The
// condition is written only in the forms the server's condition grammar reads; values are quoted
// with their quotes doubled, so a typed value stays one literal.
#include <QList>
#include <QString>
#include <QStringList>

class TClientDataSet;

namespace QryItems {

class TFieldItem {
public:
    int FieldNo = 0;
    QString FieldName;
    QString DisplayLabel;
    QString DisplayFieldName;
    QString DsName;
    int DisplayWidth = 0;
    int FieldLength = 0;
    quint8 FieldType = 1;
    quint8 DataType = 0;
    quint8 IsChinese = 0;
    quint8 UseSmValue = 0;
};

class TFieldList {
public:
    TFieldList() = default;
    TFieldList(const TFieldList&) = delete;
    TFieldList& operator=(const TFieldList&) = delete;
    ~TFieldList() { Clear(); }

    void Clear();
    int Count() const { return int(m_items.size()); }
    TFieldItem* Items(int Index) const; // nullptr outside 0..Count-1
    bool HasField(const QString& Name) const;
    // One item per catalogue row with a display field, in row order.
    void LoadFromDataSet(TClientDataSet& DataSet);

private:
    QList<TFieldItem*> m_items;
};

// The operators offered for an input kind (FIELD_TYPE) and data type.
QStringList OperatorsFor(int FieldType, int DataType);

// A coded field (FIELD_TYPE 2) whose conditions compare the code, not the code table's text.
bool ComparesCode(const TFieldItem& Field);
// The code a typed value of such a field stands for: the row of the code table (code in field 0,
// text in field 1) whose code, else whose only text, equals it without regard to case. AppError
// naming the field when no row does (a value the table lacks would match nothing, and the empty
// result would look like an answer) and when several rows share the text (two regions of one
// name): the query would silently take one of them.
QString CodeOfTypedValue(const TFieldItem& Field, const QString& Typed, TClientDataSet& CodeTable);
// The text of the code in the code table (code first, text second); empty when it lacks the code.
QString TextOfCode(TClientDataSet& CodeTable, const QString& Code);

} // namespace QryItems

// Completes the catalogue against the domain's result dataset (display fields, lengths, data and
// input kinds, the Chinese input flag, code tables compared by their text).
void NormalizeFieldCatalog(TClientDataSet& Catalogue, TClientDataSet& Result);

// A text value quoted for its operator: "模糊等于" '%v%', "左边匹配" 'v%', "右边匹配" '%v', else 'v'.
QString QuoteByOperator(const QString& Value, const QString& Operator);
// The operator as sent: the three matching words become " like ".
QString SqlOperator(const QString& Operator);

// What BuildWhere reads from the conditions page.
struct TWhereInput {
    struct SimpleRow {
        QString FieldName; // XXMC, SFZ, XM, XJFH
        bool Enabled = true;
        QString Operator;
        QString Value; // "(空)" for the empty value; the code for a code edit
    };
    struct AdvancedRow {
        QString Connector; // rows 2..6: "与", "或" or empty (ends the condition)
        const QryItems::TFieldItem* Field = nullptr;
        QString Operator;
        QStringList Operators; // the operator combo's list
        QString Value;         // "(空)" for the empty value; the code of a code field
    };
    bool SimplePage = true;
    QList<SimpleRow> Simple;
    QList<AdvancedRow> Advanced;
    // Term group: 0 current term, 1 current school year, 2 all.
    bool TermGroup = false;
    int TermChoice = 2;
    bool CatalogueHasXN = false, CatalogueHasXQ = false;
    QString SchoolYear, Term;
    // School piece (school-scoped domain and a school user), user piece.
    QString SchoolCode, UserId;
    // Student group: 0 in school, 1 left school, 2 graduation year; years "所有" or empty: all.
    bool StudentGroup = false;
    int StudentChoice = 0;
    QString GraduationYear, GraduationStage;
};

// The condition text without the word WHERE; AppError with the page's messages for an incomplete row.
QString BuildWhereText(const TWhereInput& In);
