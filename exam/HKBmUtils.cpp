/*
 * Turns stored candidate states into a grid of 是/否 ticks and carries the ticks back into the
 * stored rows. BuildCheckColumns lays out the columns hidden, and ShowSubjectColumns reveals those
 * of one exam and fills AFields, the list that SatBeforeMessage and WriteTicks both work from.
 * SatBeforeMessage has to clear a row before WriteTicks sees it, because a tick is written
 * whatever state was stored. No state is kept here: the callers own the datasets, whose cursors
 * these functions move, and WriteTicks changes AStored only in memory.
 */
#include "exam/HKBmUtils.h"

#include "core/DataUtils.h"
#include "exam/HKUnit.h"
#include "protocol/ExamRules.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"

#include <QApplication>
#include <QPalette>

namespace hkbm {

namespace {

// The tick columns' check values; the code below counts a subject as ticked only on an exact 是, so
// null and empty text read as unticked.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kState999 = QStringLiteral("KSCS_999");

// One grid column; Tick separates the editable check boxes from the read-only columns.
struct TCheckColumn {
    const char* Field;
    const char* Caption;
    bool Tick;
};
const TCheckColumn kColumns[] = {
    {"KH", "考号", false},           {"XMLook", "姓名", false},         {"BJMCLook", "班级名称", false},
    {"XH", "学号", false},           {"SFZR", "是否转入", false},       {"SFZC", "是否转出", false},
    {"SFKH", "是否空号", false},     {"BZ", "备注", false},             {"XXMC", "学校名称", false},
    {"KSCS_014", "思想政治", true},  {"KSCS_020", "语文", true},        {"KSCS_030", "数学", true},
    {"KSCS_041", "英语", true},      {"KSCS_050", "历史", true},        {"KSCS_060", "地理", true},
    {"KSCS_073", "物理", true},      {"KSCS_074", "化学", true},        {"KSCS_075", "生物", true},
    {"KSCS_101", "信息技术", true},  {"KSCS_103", "通用技术", true},    {"KSCS_997", "人文与社会领域", true},
    {"KSCS_998", "科学领域", true},  {"KSCS_999", "自选综合", true}};

// A stored state as the rules read it: null and empty are 0.
int StateOf(TClientDataSet& AStored, const QString& AField)
{
    // A field the dataset lacks also reads as 0, and so does text that is no number.
    const TField* f = AStored.FindField(AField);
    return f && !f->IsNull() && !f->AsString().trimmed().isEmpty() ? f->AsString().toInt() : 0;
}

bool Open(int AState) { return protocol::hkrules::StateOpen(AState); }

// Sets a stored value only where it differs, putting the row in edit first.
void Put(TClientDataSet& AStored, const QString& AField, const QString& AValue)
{
    TField* f = AStored.FieldByName(AField);
    if (!f->IsNull() && f->AsString() == AValue)
        return;
    // A null text field already stands for the empty value, so the row need not enter edit.
    if (f->IsNull() && AValue.isEmpty() && f->DataType() == ftString)
        return;
    // Several Puts on one row share a single edit, which the caller has to post.
    if (AStored.State() != dsEdit)
        AStored.Edit();
    if (AValue.isEmpty())
        f->Clear();
    else
        f->SetAsString(AValue);
}

} // namespace

// For subjects 020 and 030, state 3 and entry year 23, the normal view gives "(left(kh,2)='23' or
// ( (isnull(kscs_020,0)=3)or (isnull(kscs_030,0)=3)))", and the special view joins the same
// bracket with "and  left(kh,2)<'23'". AEntryYear must be two characters to match left(kh,2).
// Without subjects the special view keeps its year condition alone, while the normal view returns
// an empty text.
QString BuildCandidateFilter(const QStringList& ASubjects, const QString& AEntryYear, bool ASpecial, int AState)
{
    QString text;
    for (const QString& xkm : ASubjects)
        text += QStringLiteral("or (isnull(kscs_%1,0)=%2)").arg(xkm).arg(AState);
    // Each part begins with "or"; dropping the first two characters leaves a valid condition, and
    // an empty list stays empty.
    text = text.mid(2);
    if (!text.isEmpty())
        text = QStringLiteral("(") + text + QStringLiteral(")");
    if (ASpecial)
        return text + (text.isEmpty() ? QStringLiteral(" ") : QStringLiteral("and  ")) + QStringLiteral("left(kh,2)<'") + AEntryYear
               + QStringLiteral("'");
    if (!text.isEmpty())
        text = QStringLiteral("(left(kh,2)='") + AEntryYear + QStringLiteral("' or ") + text + QStringLiteral(")");
    return text;
}

void BuildCheckColumns(TDBGridEh& AGrid)
{
    const QColor grey = QApplication::palette().color(QPalette::Button);
    for (const TCheckColumn& c : kColumns) {
        TColumnEh* column = AGrid.AddColumn(QLatin1String(c.Field), QString::fromUtf8(c.Caption));
        column->Visible = false;
        column->ReadOnly = !c.Tick;
        // The first key is the checked value, the second the unchecked one.
        if (c.Tick)
            column->CheckKeys = {kYes, kNo};
        else
            column->Color = grey;
    }
    AGrid.ColumnsChanged();
}

void AddStudentLookups(TClientDataSet& AGrid, TClientDataSet* AStudents)
{
    // Both lookups need XH filled in the grid row; SatBeforeMessage takes the student's name from
    // XMLook.
    teqa::addLookup(AGrid, "XMLook", "XH", AStudents, "XH", "XM", 30);
    teqa::addLookup(AGrid, "BJMCLook", "XH", AStudents, "XH", "BJMC", 30);
}

void HideAllColumns(TDBGridEh& AGrid)
{
    for (int i = 0; i < AGrid.ColumnCount(); ++i)
        AGrid.Column(i)->Visible = false;
    AGrid.ColumnsChanged();
}

// Subjects 020 语文 and 999 自选综合 give AFields = KSCS_020, KSCS_999, 语文, 自选综合, and the visible tick
// columns KSCS_020, KSCS_997 and KSCS_998. KSCS_999 itself stays hidden, though AFields carries it
// as the stored field. A closed or empty ASubjects leaves AFields empty and shows just the
// candidate's own columns.
void ShowSubjectColumns(TDBGridEh& AGrid, TClientDataSet& ASubjects, QStringList& AFields)
{
    const int count = ASubjects.Active() ? ASubjects.RecordCount() : 0;
    AFields = QStringList();
    QStringList names;
    QStringList shown{QStringLiteral("KH"), QStringLiteral("XMLook"), QStringLiteral("BJMCLook"), QStringLiteral("SFZR")};
    if (count > 0) {
        for (ASubjects.First(); !ASubjects.Eof(); ASubjects.Next()) {
            const QString xkm = FieldText(ASubjects, "xkm");
            AFields << QStringLiteral("KSCS_") + xkm;
            names << FieldText(ASubjects, "xksm");
            if (xkm == QLatin1String("999"))
                shown << QStringLiteral("KSCS_997") << QStringLiteral("KSCS_998");
            else
                shown << QStringLiteral("KSCS_") + xkm;
        }
        ASubjects.First();
    }
    // Names go in after all the fields, so the name of field i sits at i + count; the readers take
    // half the list's size as count.
    AFields << names;
    for (int i = 0; i < AGrid.ColumnCount(); ++i)
        AGrid.Column(i)->Visible = shown.contains(AGrid.Column(i)->FieldName);
    AGrid.ColumnsChanged();
}

QString SatBeforeMessage(TClientDataSet& AGrid, TClientDataSet& AStored, const QStringList& AFields)
{
    const int count = AFields.size() / 2;
    // A candidate without a stored row has nothing to conflict with, so the row may post. Locate
    // leaves AStored on the candidate's row.
    if (count == 0 || !AStored.Active() || !AStored.Locate(QStringLiteral("KH"), FieldText(AGrid, "KH")))
        return QString();
    for (int i = 0; i < count; ++i) {
        const QString& field = AFields[i];
        // 自选综合 is ticked in its categories.
        const bool ticked = field == kState999 ? FieldText(AGrid, "KSCS_997") == kYes || FieldText(AGrid, "KSCS_998") == kYes
                                               : AGrid.FieldByName(field)->AsString() == kYes;
        // The first conflict in subject order is reported; later ones show up once it is cleared.
        if (ticked && !Open(StateOf(AStored, field)))
            return protocol::hkrules::SatBefore(FieldText(AGrid, "XMLook"), AFields[i + count]);
    }
    return QString();
}

void WriteTicks(TClientDataSet& AGrid, TClientDataSet& AStored, const QStringList& AFields)
{
    const int count = AFields.size() / 2;
    for (AGrid.First(); !AGrid.Eof(); AGrid.Next()) {
        // Grid rows without a stored row are skipped; none is added here.
        if (!AStored.Locate(QStringLiteral("KH"), FieldText(AGrid, "KH")))
            continue;
        for (int i = 0; i < count; ++i) {
            const QString& field = AFields[i];
            const int stored = StateOf(AStored, field);
            if (field != kState999) {
                // A tick becomes 3 without a look at the stored state, whereas a missing tick
                // resets only an open state, so a result sat before survives an unticked box.
                if (AGrid.FieldByName(field)->AsString() == kYes)
                    Put(AStored, field, QStringLiteral("3"));
                else if (Open(stored))
                    Put(AStored, field, QStringLiteral("0"));
                continue;
            }
            const bool humanities = FieldText(AGrid, "KSCS_997") == kYes;
            const bool science = FieldText(AGrid, "KSCS_998") == kYes;
            if (humanities && science) {
                // Changes already made to this row are posted first, so AStored isn't left in edit
                // when the exception leaves. Earlier rows keep their new states, and the grid
                // stays on the offending row.
                if (AStored.State() == dsEdit)
                    AStored.Post();
                throw AppError(QStringLiteral("人文与社会领域和科学领域，最多只能选一门考！"));
            }
            // Moving a registered candidate from 人文与社会领域 to 科学领域 leaves KSCS_999 at 3 and changes
            // only ZXZHLB, from 1 to 2.
            if (humanities || science) {
                Put(AStored, field, QStringLiteral("3"));
                Put(AStored, QStringLiteral("ZXZHLB"), humanities ? QStringLiteral("1") : QStringLiteral("2"));
            } else if (Open(stored)) {
                // A 自选综合 sat before keeps its state and category.
                Put(AStored, field, QStringLiteral("0"));
                Put(AStored, QStringLiteral("ZXZHLB"), QString());
            }
        }
        // One post per changed row; a row whose values all matched never entered edit.
        if (AStored.State() == dsEdit)
            AStored.Post();
    }
    AGrid.First();
}

} // namespace hkbm
