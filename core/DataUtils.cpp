/*
 * Moves values between client datasets row by row and keeps the cursor and controls steady around
 * whole-dataset walks. The append routines and UpdateMatchingRecords step through the source and
 * hand each row to CopyRecordFields or CopySelectedFields, which write only to a target already in
 * an editing state, so Append or Edit has to come first. Walks that return to the former row pair
 * SaveBookmark with RestoreBookmark, at the price of the sort order. The rest turns values into
 * text, rebuilds dataset structure and manages lists that own their key objects.
 */
#include "core/DataUtils.h"

#include "core/WaitCursor.h"
#include "platform/dataset/AppError.h"

#include <QLocale>

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

const QString SelectField = QStringLiteral("SELECT");

bool InEditModes(const TClientDataSet& dataSet)
{
    const TDataSetState state = dataSet.State();
    return state == dsInsert || state == dsEdit || state == dsSetKey;
}

// Fields a copy may write: stored ones the user could also edit.
TField* WritableTarget(TClientDataSet& target, const QString& name)
{
    // A name the target lacks gives null here, so the copy passes over it, whereas FieldByName on
    // a source raises.
    TField* field = target.FindField(name);
    if (field == nullptr || field->ReadOnly())
        return nullptr;
    return (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) ? field : nullptr;
}

// Enables the dataset's controls again on every path out of a walk.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TClientDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~TControlsDisabled() { m_dataSet.EnableControls(); }
    // A copy would run EnableControls a second time for a single DisableControls.
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TClientDataSet& m_dataSet;
};

AppError FieldCountMismatch() { return AppError(QStringLiteral("字段长度不匹配!")); }

} // namespace

QString ValueText(const QVariant& value)
{
    // Tested before the type, so a typed null such as an empty QDateTime gives "" and never
    // reaches the date formatting.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return TDateTime::FromDate(value.toDate()).DateText();
    case QMetaType::QDateTime:
        return TDateTime::FromDateTime(value.toDateTime()).DateTimeText();
    case QMetaType::QTime:
        return TDateTime::FromTime(value.toTime()).TimeText();
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float: {
        // Shortest as a float, so 0.1f reads "0.1" and not the digits of its double widening.
        char digits[32];
        // to_chars writes no terminating zero, hence the string cut at end. Example: 0.1f becomes
        // "0.1", which strtod reads as the double 0.1; widening the float directly would print
        // 0.10000000149011612.
        const auto end = std::to_chars(digits, digits + sizeof digits, value.toFloat()).ptr;
        return QString::number(std::strtod(std::string(digits, end).c_str(), nullptr), 'g',
                               QLocale::FloatingPointShortest);
    }
    // QVariant's own text for a Boolean is lower case, so the capitalised forms are spelt out.
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QString FieldText(const TClientDataSet& dataSet, const char* name)
{
    // A closed dataset may not have its fields yet: nothing to check a name against.
    return dataSet.Active() ? dataSet.FieldByName(QLatin1String(name))->AsString() : QString();
}

void CopyRecordFields(TClientDataSet& source, TClientDataSet& target)
{
    if (!InEditModes(target))
        return;
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField* from = source.Fields(i);
        if (TField* to = WritableTarget(target, from->FieldName()))
            to->SetValue(from->Value());
    }
    // In set-key state the values form a search key, not a row, so there is nothing to post and
    // the caller goes on with the search.
    if (target.State() != dsSetKey)
        target.Post();
}

void CopySelectedFields(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames)
{
    if (!InEditModes(target))
        return;
    for (const QString& name : fieldNames) {
        // The target is asked first: a name it cannot take is skipped without looking it up in the
        // source.
        if (TField* to = WritableTarget(target, name))
            to->SetAsString(source.FieldByName(name)->AsString());
    }
}

void SetFieldValues(TClientDataSet& dataSet, const QStringList& fieldNames, const QVariantList& values)
{
    // Compared before the first write, so a mismatch leaves the row untouched.
    if (fieldNames.size() != values.size())
        throw FieldCountMismatch();
    for (int i = 0; i < fieldNames.size(); ++i) {
        // A row being inserted stays in insert state; Edit is called only from another state, and
        // not at all for empty lists.
        if (dataSet.State() != dsEdit && dataSet.State() != dsInsert)
            dataSet.Edit();
        dataSet.FieldByName(fieldNames[i])->SetAsString(ValueText(values[i]));
    }
}

void AppendAllRecords(TClientDataSet& source, TClientDataSet& target)
{
    source.First();
    while (!source.Eof()) {
        target.Append();
        CopyRecordFields(source, target);
        source.Next();
    }
}

void AppendCopySelected(TClientDataSet& source, TClientDataSet& target, const QStringList& fieldNames)
{
    source.First();
    while (!source.Eof()) {
        // Posts the row left pending by the previous round: with three source rows, two are posted
        // this way and the third stays in insert state.
        target.Append();
        CopySelectedFields(source, target, fieldNames);
        source.Next();
    }
}

void UpdateMatchingRecords(TClientDataSet& source, TClientDataSet& target, const QString& keyField,
                           const QStringList& fieldNames)
{
    source.First();
    while (!source.Eof()) {
        if (target.Locate(keyField, source.FieldByName(keyField)->AsString())) {
            // Without Edit, CopySelectedFields would find the target in browse state and do
            // nothing. Source rows without a match are skipped, not appended.
            target.Edit();
            CopySelectedFields(source, target, fieldNames);
        }
        source.Next();
    }
}

void UpdateMappedRecords(TClientDataSet& source, TClientDataSet& target, const QString& keyField,
                         const QStringList& targetFields, const QStringList& sourceFields)
{
    if (targetFields.size() != sourceFields.size())
        throw FieldCountMismatch();
    source.First();
    while (!source.Eof()) {
        if (target.Locate(keyField, source.FieldByName(keyField)->AsString())) {
            for (int i = 0; i < targetFields.size(); ++i) {
                // Each Post ends the edit state, so Edit is repeated per field: three field pairs
                // mean three edit-and-post cycles on the matching row.
                target.Edit();
                target.FieldByName(targetFields[i])->SetAsString(source.FieldByName(sourceFields[i])->AsString());
                target.Post();
            }
        }
        source.Next();
    }
}

void SetFieldForAll(TClientDataSet& dataSet, const QString& fieldName, const QString& value)
{
    if (!dataSet.Active())
        return;
    teqa::WaitCursor wait; // the hourglass while the loop walks the dataset
    TControlsDisabled disabled(dataSet);
    // Dropping the sort order matters to the walk too: changing a sorted column would move rows
    // under the cursor, and Next could skip or repeat some.
    const TBookmark bookmark = SaveBookmark(dataSet);
    try {
        dataSet.First();
        while (!dataSet.Eof()) {
            dataSet.Edit();
            dataSet.FieldByName(fieldName)->SetAsString(value);
            dataSet.Next();
        }
        // The last row is posted here, not left to whoever moves the cursor next.
        dataSet.CheckBrowseMode();
    } catch (...) {
        // RestoreBookmark swallows its own errors, so the exception rethrown below is still the
        // one that stopped the walk.
        RestoreBookmark(dataSet, bookmark);
        throw;
    }
    RestoreBookmark(dataSet, bookmark);
}

void ClearIndexes(TClientDataSet& dataSet)
{
    dataSet.IndexDefs().Clear();
    dataSet.IndexDefs().Update();
    // Either property can select an order, so both are emptied.
    dataSet.SetIndexName(QString());
    dataSet.SetIndexFieldNames(QString());
}

void RecreateClientDataSet(TClientDataSet& dataSet)
{
    dataSet.Close();
    ClearIndexes(dataSet);
    // Cleared while the dataset is closed, so that CreateDataSet takes its shape from the fields
    // and not from earlier definitions.
    dataSet.FieldDefs().Clear();
    dataSet.CreateDataSet();
}

void AddFieldDefIfMissing(TFieldDefs& fieldDefs, const QString& name, TFieldType dataType, int size)
{
    if (fieldDefs.IndexOf(name) >= 0)
        return;
    // A size of 20 stays 20 for ftString and becomes 0 for ftInteger.
    fieldDefs.Add(name, dataType, dataType == ftString ? size : 0);
}

TBookmark SaveBookmark(TClientDataSet& dataSet)
{
    // RestoreBookmark does not bring the order back; a caller that needs it must set it again.
    ClearIndexes(dataSet);
    return dataSet.GetBookmark();
}

void RestoreBookmark(TClientDataSet& dataSet, const TBookmark& bookmark)
{
    try {
        // If a test fails, the cursor stays where the walk left it.
        if (!dataSet.IsEmpty() && !bookmark.isEmpty() && dataSet.BookmarkValid(bookmark))
            dataSet.GotoBookmark(bookmark);
    } catch (...) {
        // Going back is a courtesy to the user; it must never turn a success into a failure.
    }
}

void RequireSelection(TClientDataSet& dataSet, const QString& message)
{
    bool found = false;
    {
        // The inner block ends before the message is raised, so the row is restored and the
        // controls work again by then.
        TControlsDisabled disabled(dataSet);
        const TBookmark bookmark = SaveBookmark(dataSet);
        try {
            // Looked up inside the try, so a dataset without the column also gets its row back.
            TField* select = dataSet.FieldByName(SelectField);
            dataSet.First();
            while (!dataSet.Eof() && !found) {
                found = select->AsInteger() == 1;
                dataSet.Next();
            }
        } catch (...) {
            RestoreBookmark(dataSet, bookmark);
            throw;
        }
        RestoreBookmark(dataSet, bookmark);
    }
    if (!found && !message.isEmpty())
        throw AppError(message);
}

int CountSelected(TClientDataSet& dataSet)
{
    TControlsDisabled disabled(dataSet);
    // One lookup serves the whole walk, since the field reads whichever row is current. No
    // bookmark is taken here, so the sort order survives.
    TField* select = dataSet.FieldByName(SelectField);
    int count = 0;
    dataSet.First();
    while (!dataSet.Eof()) {
        if (select->AsInteger() == 1)
            ++count;
        dataSet.Next();
    }
    return count;
}

void CopyNaviNode(TNaviNode& dest, const TNaviNode* source)
{
    dest = source != nullptr ? *source : TNaviNode();
}

QVariantList ParamsToVarArray(std::initializer_list<QVariant> values) { return QVariantList(values); }

TStrings::~TStrings() { ClearStringsObjects(this); }

// Both lists grow together, null objects included, so one index addresses a text and its key. The
// object must come from new and be added only once, as each entry is deleted separately.
int TStrings::Add(const QString& text, TString* object)
{
    m_texts.append(text);
    m_objects.append(object);
    return int(m_texts.size()) - 1;
}

void ClearStringsObjects(TStrings* strings)
{
    if (strings == nullptr)
        return;
    // Taken by reference so that the list's own pointer is reset; deleting a null entry does
    // nothing, so items without a key need no test.
    for (TString*& object : strings->m_objects) {
        delete object;
        object = nullptr;
    }
    strings->m_objects.clear();
    strings->m_texts.clear();
}
