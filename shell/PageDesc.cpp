#include "shell/PageDesc.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/CcMaskEdit.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/DBCtrls.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"

#include <QLabel>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace teqa {

namespace {

using G = PanelGrid;
constexpr int kMemoRows = 2;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QString LookupKey(const FieldDesc& f)
{
    return *f.KeyField ? QString::fromLatin1(f.KeyField) : QString::fromLatin1(f.Lookup) + QLatin1Char('M');
}

TField* AddLookupField(TClientDataSet& dataSet, const QString& name, TFieldType type, int size, const QString& keyField,
                       TClientDataSet* table, const QString& codeField, const QString& textField)
{
    TField* field = dataSet.AddField(name, type, size, fkLookup);
    field->SetKeyFields(keyField);
    field->SetLookupDataSet(table);
    field->SetLookupKeyFields(codeField);
    field->SetLookupResultField(textField);
    return field;
}

QRect Cell(const PageDesc& desc, const EditDesc& e, int firstRow, int rows = 1)
{
    return cellRect(firstRow + e.Row, e.Column, e.Span, rows).translated(desc.LabelRoom, 0);
}

const FieldDesc* FindField(const PageDesc& desc, const char* name)
{
    for (const FieldDesc& f : desc.Fields)
        if (qstrcmp(f.Name, name) == 0)
            return &f;
    return nullptr;
}

QString EditCaption(const PageDesc& desc, const EditDesc& e)
{
    const FieldDesc* field = FindField(desc, e.Field);
    const bool required = field && (field->Flags & ffRequired);
    return required ? QLatin1Char('*') + Utf8(e.Caption) : Utf8(e.Caption);
}

// A memo or a combo box has no label of its own: its caption stands in the label column at its
// first line, wrapped when long, and follows the control when a page moves or hides it.
void LabelMemo(QWidget* memo, const QString& caption)
{
    const QString name = memo->objectName() + QStringLiteral("Label");
    if (caption.isEmpty() || memo->parentWidget()->findChild<TBoundLabel*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* label = new TBoundLabel(memo);
    label->setObjectName(name);
    label->SetCaption(caption);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setContentsMargins(0, 4, 0, 0);
    label->SetSpacing(4);
    label->resize(G::Left - 12, memo->height());
    label->UpdatePlacement();
}

template <class T>
T* Reuse(QWidget* panel, const char* name)
{
    // The base's own edits (the memo) are placed, not made twice.
    if (auto* existing = panel->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return existing;
    auto* made = new T(panel);
    made->setObjectName(QLatin1String(name));
    made->show();
    return made;
}

// The grid's own columns so far: its first own column drops the automatic ones.
int OwnColumns(const TDBGridEh* grid) { return grid->Model()->CustomColumns() ? grid->ColumnCount() : 0; }

bool HasKind(const std::vector<ColumnDesc>& columns, ColumnKind kind)
{
    return std::any_of(columns.begin(), columns.end(), [kind](const ColumnDesc& c) { return c.Kind == kind; });
}

// The grid's columns from first on were made from columns, in order; with closed, a plain column
// takes no input either.
void SetColumnKinds(TDBGridEh* grid, int first, const std::vector<ColumnDesc>& columns, bool closed)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnKind kind = columns[i].Kind;
        if (kind == ColumnKind::ReadOnly || (closed && kind == ColumnKind::Plain))
            grid->Column(first + int(i))->ReadOnly = true;
    }
}

void MakeColumns(TDBGridEh* grid, const std::vector<ColumnDesc>& columns, bool closed)
{
    const int first = OwnColumns(grid);
    QList<TDBGridEh::TColumnSpec> specs;
    for (const ColumnDesc& c : columns)
        specs.append({QLatin1String(c.Field), Utf8(c.Caption), c.Width});
    grid->AddColumns(specs);
    SetColumnKinds(grid, first, columns, closed);
}

} // namespace

void addDescribedFields(const PageDesc& desc, TClientDataSet& dataSet,
                        const std::function<TClientDataSet*(const QString& code)>& codeTable)
{
    for (const FieldDesc& f : desc.Fields) {
        if (!(f.Flags & (ffCalculated | ffLookup)) || dataSet.FindField(QLatin1String(f.Name)))
            continue;
        if (f.Flags & ffCalculated) {
            dataSet.AddField(QLatin1String(f.Name), f.Type, f.Width, fkCalculated);
            continue;
        }
        const QString code = QString::fromLatin1(f.Lookup);
        AddLookupField(dataSet, QLatin1String(f.Name), f.Type, f.Width, LookupKey(f), codeTable(code),
                       code + QLatin1Char('M'), code + QStringLiteral("SM"));
    }
}

void applyFieldDesc(const PageDesc& desc, TClientDataSet& dataSet)
{
    for (const FieldDesc& f : desc.Fields) {
        TField* field = dataSet.FindField(QLatin1String(f.Name));
        if (!field)
            continue;
        if (*f.Label)
            field->SetDisplayLabel(Utf8(f.Label));
        field->SetVisible(!(f.Flags & ffHidden));
        field->SetReadOnly(f.Flags & ffReadOnly);
        field->SetTag(f.Import);
    }
}

QStringList describedCodeTables(const PageDesc& desc)
{
    QStringList codes;
    auto add = [&codes](const char* code) {
        if (*code && !codes.contains(QLatin1String(code)))
            codes << QString::fromLatin1(code);
    };
    for (const FieldDesc& f : desc.Fields)
        if (f.Flags & ffLookup)
            add(f.Lookup);
    for (const EditDesc& e : desc.Edits)
        if (e.Kind == EditKind::Code || e.Kind == EditKind::CodeHelp)
            add(e.Items);
    return codes;
}

int buildDescribedEdits(const PageDesc& desc, QWidget* panel, int firstRow)
{
    int bottom = panel->minimumHeight();
    for (const EditDesc& e : desc.Edits) {
        QWidget* made = nullptr;
        switch (e.Kind) {
        case EditKind::Text:
        case EditKind::Code:
        case EditKind::CodeHelp: {
            auto* edit = Reuse<TCcDBEdit>(panel, e.Name);
            if (e.Kind != EditKind::Text)
                edit->SetKeyMode(e.Kind == EditKind::Code ? kmMB : kmOther);
            edit->EditLabel()->SetCaption(EditCaption(desc, e));
            edit->SetDataField(QLatin1String(e.Field));
            edit->setGeometry(Cell(desc, e, firstRow));
            made = edit;
            break;
        }
        case EditKind::Date:
        case EditKind::AnyDate: {
            auto* edit = Reuse<TCcDBDateEdit>(panel, e.Name);
            edit->SetEnableToday(e.Kind == EditKind::Date);
            edit->EditLabel()->SetCaption(EditCaption(desc, e));
            edit->SetDataField(QLatin1String(e.Field));
            edit->setGeometry(Cell(desc, e, firstRow));
            made = edit;
            break;
        }
        case EditKind::Memo: {
            auto* memo = Reuse<TDBMemo>(panel, e.Name);
            memo->SetDataField(QLatin1String(e.Field));
            memo->setGeometry(Cell(desc, e, firstRow, e.Rows > 0 ? e.Rows : kMemoRows));
            LabelMemo(memo, EditCaption(desc, e));
            made = memo;
            break;
        }
        case EditKind::Check: {
            auto* box = Reuse<TDBCheckBox>(panel, e.Name);
            const QStringList values = Utf8(*e.Items ? e.Items : "是;否").split(QLatin1Char(';'));
            box->setText(Utf8(e.Caption));
            box->SetValueChecked(values.value(0));
            box->SetValueUnchecked(values.value(1));
            box->SetDataField(QLatin1String(e.Field));
            box->setGeometry(Cell(desc, e, firstRow));
            made = box;
            break;
        }
        case EditKind::Combo:
        case EditKind::List: {
            auto* combo = Reuse<TDBComboBox>(panel, e.Name);
            combo->SetListOnly(e.Kind == EditKind::List);
            combo->addItems(Utf8(e.Items).split(QLatin1Char(';'), Qt::SkipEmptyParts));
            combo->SetDataField(QLatin1String(e.Field));
            combo->setGeometry(Cell(desc, e, firstRow));
            LabelMemo(combo, EditCaption(desc, e));
            made = combo;
            break;
        }
        }
        bottom = std::max(bottom, made->geometry().bottom() + G::Top);
    }
    for (const SectionDesc& s : desc.Sections) {
        auto* header = Reuse<QLabel>(panel, QStringLiteral("lblSection%1").arg(s.Row).toLatin1().constData());
        header->setText(Utf8(s.Caption));
        QFont font = header->font();
        font.setBold(true);
        header->setFont(font);
        header->adjustSize();
        header->move(8, cellRect(firstRow + s.Row, 0).top() + 4);
    }
    panel->setMinimumHeight(bottom);
    return bottom;
}

void bindDescribedCodeSources(const PageDesc& desc, QWidget* panel, TCcHintWnd* hintWnd,
                              const std::function<TDataSource*(const QString& code)>& source)
{
    for (const EditDesc& e : desc.Edits) {
        if (e.Kind != EditKind::Code && e.Kind != EditKind::CodeHelp)
            continue;
        if (auto* edit = panel->findChild<TCcCustomEdit*>(QLatin1String(e.Name))) {
            edit->SetCcHintWnd(hintWnd);
            BindCodeSource(edit, source(QLatin1String(e.Items)));
        }
    }
}

void buildDescribedColumns(const PageDesc& desc, const std::vector<ColumnDesc>& columns, TDBGridEh* grid)
{
    const int first = OwnColumns(grid);
    for (const ColumnDesc& c : columns) {
        QString caption = Utf8(c.Caption);
        if (caption.isEmpty())
            if (const FieldDesc* f = FindField(desc, c.Field))
                caption = Utf8(f->Label);
        grid->AddColumn(QLatin1String(c.Field), caption, c.Width);
    }
    SetColumnKinds(grid, first, columns, HasKind(columns, ColumnKind::Tick));
}

std::vector<FieldDesc> auditFields(std::vector<FieldDesc> fields)
{
    fields.insert(fields.end(), {{"LRR", "录入人", ftString, 30},
                                 {"LRRQ", "录入日期", ftDate},
                                 {"XGR", "修改人", ftString, 30},
                                 {"XGRQ", "修改日期", ftDate}});
    return fields;
}

TField* addLookup(TClientDataSet& dataSet, const char* name, const char* keyField, TClientDataSet* table,
                  const char* codeField, const char* textField, int size)
{
    return AddLookupField(dataSet, QLatin1String(name), ftString, size, QLatin1String(keyField), table,
                          QLatin1String(codeField), QLatin1String(textField));
}

void buildColumns(TDBGridEh* grid, const std::vector<ColumnDesc>& columns)
{
    MakeColumns(grid, columns, HasKind(columns, ColumnKind::Tick));
}

TDBGridEhVorendEx* newListGrid(const char* name, const std::vector<ColumnDesc>& columns, TDataSource* source)
{
    auto* grid = new TDBGridEhVorendEx;
    grid->setObjectName(QLatin1String(name));
    grid->SetShowRecNo(true);
    // A list is read, not typed in: where some column takes input, that column alone does.
    const bool input = HasKind(columns, ColumnKind::Tick) || HasKind(columns, ColumnKind::Editable);
    grid->SetReadOnly(!input);
    MakeColumns(grid, columns, input);
    grid->SetDataSource(source);
    return grid;
}

bool hasRows(const TClientDataSet& dataSet) { return dataSet.Active() && dataSet.RecordCount() > 0; }

QRect cellRect(int row, int column, int span, int rows)
{
    return QRect(G::Left + column * G::ColumnWidth, G::Top + row * G::RowHeight, G::EditWidth + (span - 1) * G::ColumnWidth,
                 rows == 1 ? G::EditHeight : rows * G::RowHeight - (G::RowHeight - G::EditHeight));
}

void placeBeside(QWidget* edit, QWidget* button)
{
    // The pair keeps to the edit's cell so that the next column's label is not covered.
    edit->resize(G::EditWidth - 26, edit->height());
    button->setGeometry(edit->x() + G::EditWidth - 24, edit->y(), 24, edit->height());
}

const protocol::Procedure& describedProc(const OpenDesc& open)
{
    if (!open.Proc)
        throw AppError(QStringLiteral("该页面没有声明读取数据的过程"));
    return *open.Proc;
}

QVariantList describedArgs(const OpenDesc& open, const TNaviNode& node, const QString& schoolYear,
                           const QString& term)
{
    QVariantList values;
    for (const Arg a : open.Args) {
        switch (a) {
        case Arg::School: values << node.Level1Code; break;
        case Arg::SchoolName: values << node.Level1Name; break;
        case Arg::Class: values << node.Level2Code; break;
        case Arg::ClassName: values << node.Level2Name; break;
        case Arg::Student: values << node.Level3Code; break;
        case Arg::StudentName: values << node.Level3Name; break;
        case Arg::SchoolYear: values << schoolYear; break;
        case Arg::Term: values << term; break;
        case Arg::Grade: values << node.GradeCode; break;
        case Arg::Empty: values << QString(); break;
        }
    }
    return values;
}

} // namespace teqa
