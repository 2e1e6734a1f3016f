// The template editor's property panel: one form per kind of selection (report, page, band,
// object, several objects). Each editor applies its value at once through the document, so every
// change is undoable and the canvas follows.
#include "platform/report/ReportDesigner.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportDesignCanvas.h"
#include "platform/report/ReportUi.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds editors into a form; each calls apply with the new value.
class Builder {
public:
    // The edit callback receives an editor's name and a change to run on the template. Each form
    // method passes its own callback, which puts a prefix for the page, band or object before the
    // name and runs Edit inside Guard, so the builder itself knows nothing of what is selected.
    Builder(QFormLayout* form, std::function<void(const QString&, const std::function<void(TReportTemplate&)>&)> edit)
        : m_form(form), m_edit(std::move(edit))
    {
    }

    // Every setter receives the whole template, not a pointer to the object being edited. The
    // object is looked up again at each change, because an address taken while the form was built
    // need not survive later changes to the document.
    template <class T>
    using Setter = std::function<void(TReportTemplate&, const T&)>;

    // Applies on editingFinished, that is on Enter or when the field loses focus, so half-typed
    // names and expressions never reach the template.
    QLineEdit* Text(const QString& label, const char* name, const QString& value, Setter<QString> set,
                    const QString& placeholder = QString())
    {
        auto* edit = new QLineEdit(value);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        const QString key = QLatin1String(name);
        // The handler copies m_edit, key and set because the Builder is a local of the form method
        // and is gone when the signal fires. With the editor itself as context, the connection
        // ends when the editor is destroyed.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit_ = m_edit, edit, key, set] {
            const QString v = edit->text();
            // The change holds v by reference, so it has to run before edit_ returns. Storing it
            // for later would leave it pointing at a dead local. The same holds for the other
            // editors of this class.
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        });
        m_form->addRow(label, edit);
        return edit;
    }

    // A length in 0.1 mm shown in millimetres.
    QDoubleSpinBox* Length(const QString& label, const char* name, int value, int min, int max, Setter<int> set)
    {
        // min, max and value come in template units of 0.1 mm and are divided by 10 for display: a
        // PaperWidth of 2100 shows as 210.0, and a range of 100 to 20000 becomes 10.0 to 2000.0.
        auto* spin = new QDoubleSpinBox;
        spin->setObjectName(QLatin1String(name));
        spin->setDecimals(1);
        // Decimals and range must be set before the value. A fresh spin box stops at 99.99, so a
        // width of 210.0 would be cut down if setValue came first.
        spin->setRange(min / 10.0, max / 10.0);
        spin->setSingleStep(0.5);
        spin->setSuffix(QStringLiteral(" 毫米"));
        // Without keyboard tracking, typing 210 reports one change when the entry is finished,
        // instead of passing through 2 and 21 and changing the template at each digit.
        spin->setKeyboardTracking(false);
        spin->setValue(value / 10.0);
        const QString key = QLatin1String(name);
        // Connected only after setValue, so showing the stored value is not taken for an edit.
        // This order is kept in the other editors too.
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [edit_ = m_edit, key, set](double v) {
            // Rounds instead of cutting off, since v * 10 in floating point can land just below
            // the whole number: 12.3 has to become 123, never 122.
            const int units = int(std::lround(v * 10));
            edit_(key, [&](TReportTemplate& t) { set(t, units); });
        });
        m_form->addRow(label, spin);
        return spin;
    }

    // Unlike Length, the value passes through unscaled and with a chosen number of decimals. A
    // caller whose field uses another unit converts it both when passing the value and in its
    // setter, as the frame width does.
    QDoubleSpinBox* Real(const QString& label, const char* name, double value, double min, double max, int decimals,
                         Setter<double> set, const QString& suffix = QString())
    {
        auto* spin = new QDoubleSpinBox;
        spin->setObjectName(QLatin1String(name));
        spin->setDecimals(decimals);
        spin->setRange(min, max);
        spin->setSuffix(suffix);
        spin->setKeyboardTracking(false);
        spin->setValue(value);
        const QString key = QLatin1String(name);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [edit_ = m_edit, key, set](double v) {
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        });
        m_form->addRow(label, spin);
        return spin;
    }

    // For plain counts and numbers. As in Length, the range goes in before the value, because a
    // new QSpinBox accepts only 0 to 99 and a stored row count of 500 would be clamped.
    QSpinBox* Int(const QString& label, const char* name, int value, int min, int max, Setter<int> set)
    {
        auto* spin = new QSpinBox;
        spin->setObjectName(QLatin1String(name));
        spin->setRange(min, max);
        spin->setKeyboardTracking(false);
        spin->setValue(value);
        const QString key = QLatin1String(name);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [edit_ = m_edit, key, set](int v) {
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        });
        m_form->addRow(label, spin);
        return spin;
    }

    // With a row given, the box is only appended to that layout, and the caller must add the row
    // to the form afterwards. Without one the box gets a form row of its own with an empty label,
    // which lines it up with the other editors.
    QCheckBox* Check(const QString& text, const char* name, bool value, Setter<bool> set, QHBoxLayout* row = nullptr)
    {
        auto* box = new QCheckBox(text);
        box->setObjectName(QLatin1String(name));
        box->setChecked(value);
        const QString key = QLatin1String(name);
        QObject::connect(box, &QCheckBox::toggled, box, [edit_ = m_edit, key, set](bool v) {
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        });
        if (row) row->addWidget(box);
        else m_form->addRow(QString(), box);
        return box;
    }

    // Choices: (caption, value) pairs; an editable combo also takes typed text.
    QComboBox* Choice(const QString& label, const char* name, const QList<std::pair<QString, QString>>& items,
                      const QString& value, Setter<QString> set, bool editable = false)
    {
        // The caption is what the user reads, and the value, kept as item data, is what goes to
        // the setter. Enumerations pass their number as text, so "1" comes back and is converted
        // in the setter.
        auto* combo = new QComboBox;
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(editable);
        for (const auto& [caption, v] : items) combo->addItem(caption, v);
        int index = combo->findData(value);
        // A stored value outside the list gets an item of its own in an editable combo, so opening
        // the form shows it instead of some other choice. This covers a font name beyond those
        // offered, and also an empty field name, which shows as blank rather than as the first
        // field.
        if (index < 0 && editable) {
            combo->addItem(value, value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(std::max(index, 0));
        const QString key = QLatin1String(name);
        const auto apply = [edit_ = m_edit, combo, key, set, editable] {
            // Typed text wins when it differs from the caption of the current item; otherwise the
            // item's data is used. Picking "自定义" thus yields "Custom", while a name typed over a
            // listed one yields the typed name.
            const QString v = editable && combo->currentText() != combo->itemText(combo->currentIndex())
                                  ? combo->currentText()
                                  : combo->currentData().toString();
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        };
        // activated comes only from a choice made by the user, not from setCurrentIndex, so code
        // may set the index without causing an edit.
        QObject::connect(combo, &QComboBox::activated, combo, apply);
        // Text that is typed without picking an item is taken on Enter or when the field is left.
        if (editable) QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [edit_ = m_edit, combo, key, set] {
            const QString v = combo->currentText();
            edit_(key, [&](TReportTemplate& t) { set(t, v); });
        });
        m_form->addRow(label, combo);
        return combo;
    }

    // A colour by name ("#f2f2f2"); empty for none when allowed.
    QLineEdit* Color(const QString& label, const char* name, const QColor& value, bool allowNone, Setter<QColor> set)
    {
        auto* row = new QHBoxLayout;
        // An invalid QColor stands for "no colour" and shows as an empty field; a valid one is
        // written as "#rrggbb".
        auto* edit = new QLineEdit(value.isValid() ? value.name() : QString());
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(allowNone ? QStringLiteral("无") : QString());
        auto* pick = new QToolButton;
        pick->setText(QStringLiteral("…"));
        row->addWidget(edit, 1);
        row->addWidget(pick);
        const QString key = QLatin1String(name);
        const auto apply = [edit_ = m_edit, edit, key, set, allowNone] {
            const QString text = edit->text().trimmed();
            const QColor c = text.isEmpty() ? QColor() : QColor(text);
            // Empty text passes only when allowNone is set, and then the setter gets an invalid
            // QColor. Text that is no colour is dropped silently: the template keeps its old
            // colour and the field keeps what was typed.
            if ((!c.isValid() && !(allowNone && text.isEmpty()))) return;
            edit_(key, [&](TReportTemplate& t) { set(t, c); });
        };
        QObject::connect(edit, &QLineEdit::editingFinished, edit, apply);
        QObject::connect(pick, &QToolButton::clicked, edit, [edit, apply] {
            const QColor c = QColorDialog::getColor(QColor(edit->text()), edit);
            // Cancelling the colour dialog returns an invalid colour, which must not be mistaken
            // for choosing none.
            if (!c.isValid()) return;
            // setText does not emit editingFinished, so apply is called by hand. It reads the
            // field again, which gives the dialog and the keyboard one common path.
            edit->setText(c.name());
            apply();
        });
        m_form->addRow(label, row);
        return edit;
    }

    void Row(const QString& label, QLayout* layout) { m_form->addRow(label, layout); }
    void Row(const QString& label, QWidget* widget) { m_form->addRow(label, widget); }
    void Title(const QString& text)
    {
        // The label shows HTML because of the bold tags, so the caption is escaped to keep any <
        // or & in it readable as text.
        auto* l = new QLabel(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
        m_form->addRow(l);
    }

private:
    QFormLayout* m_form;
    // Handlers take copies of this function and never touch the Builder itself, whose lifetime
    // ends with the form method that created it.
    std::function<void(const QString&, const std::function<void(TReportTemplate&)>&)> m_edit;
};

// Spells a band's place as its page followed by the indexes of its path: page 0 with path 2, 1
// gives "0.2.1". The forms add ":" and the editor name for a band, or "/", the object's index and
// ":" for an object, so "0.2.1:propHeight" and "0.2.1/3:propHeight" stay distinct.
QString RefKey(const TBandRef& ref)
{
    QString key = QString::number(ref.Page);
    for (int i : ref.Path) key += QLatin1Char('.') + QString::number(i);
    return key;
}

} // namespace

// The one way from the panel's property editors into the document. The flag m_editingProps is true
// exactly while Modify runs, which lets the rest of the class tell a change made in this panel
// from one made elsewhere. The key carries the target and the editor name, such as
// "page0:propLeftMargin".
void TReportDesigner::Edit(const QString& key, const std::function<void(TReportTemplate&)>& change)
{
    m_editingProps = true;
    try {
        m_doc.Modify(key, change);
    } catch (...) {
        // The flag must drop on failure as well; left set, it would make later changes look as if
        // they came from the panel. The exception then travels on, and each caller in the panel
        // has Guard around Edit.
        m_editingProps = false;
        throw;
    }
    m_editingProps = false;
    // A paper by name sets its size: the panel shows the new figures once the editor is left.
    if (key.endsWith(QLatin1String("propPaper"))) QTimer::singleShot(0, this, [this] { RebuildProps(); });
}

// Finds an editor by the object name its builder gave it, searching nested widgets too. Names such
// as propName and propHeight occur in several forms, which works because the panel holds a single
// form at a time. Returns nullptr before the first form is built and when the current form lacks
// that editor.
QWidget* TReportDesigner::PropertyEditor(const QString& name) const
{
    return m_propsWidget ? m_propsWidget->findChild<QWidget*>(name) : nullptr;
}

// Throws the whole form away and builds the one that fits the selection. m_focus decides first, so
// report or page focus hides any object selection. Then come a single object, several objects, the
// selected band, and a hint when nothing is selected; selected objects therefore win over a
// selected band.
void TReportDesigner::RebuildProps()
{
    if (m_propsWidget) {
        m_propsWidget->hide();
        m_propsWidget->deleteLater(); // an editor of it may be the one whose signal brought us here
    }
    // Created without a parent; the scroll area takes it over at the end, once the form is filled.
    m_propsWidget = new QWidget;
    m_propsWidget->setObjectName(QStringLiteral("pnlProps"));
    auto* column = new QVBoxLayout(m_propsWidget);
    auto* form = new QFormLayout;
    // Lets line edits and combos use the full width of the panel instead of staying at their
    // preferred size.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(form);
    column->addStretch(1); // the rows stay together at the top
    const std::vector<TObjectRef>& objects = Canvas->SelectedObjects();
    if (m_focus == Focus::Report) ReportProps(form);
    else if (m_focus == Focus::Page) PageProps(form, Canvas->PageIndex());
    else if (objects.size() == 1) ObjectProps(form, objects[0]);
    else if (objects.size() > 1) {
        form->addRow(new QLabel(QStringLiteral("已选中 %1 个对象，以第一个为准：").arg(objects.size())));
        // objects refers to the canvas's own list, which changes with the selection. The buttons
        // live longer than this call, so they keep a copy of the references.
        const std::vector<TObjectRef> refs = objects;
        // Makes one button that runs f on every selected object but the first, handing it the
        // first as the model. f may change only its first argument, the object being moved or
        // resized.
        const auto align = [this, refs, form](const QString& caption, const char* name,
                                              std::function<void(TReportObject&, const TReportObject&)> f) {
            auto* button = new QPushButton(caption);
            button->setObjectName(QLatin1String(name));
            connect(button, &QPushButton::clicked, this, [this, refs, f] {
                Guard([&] {
                    // The loop sits inside a single Modify, so aligning ten objects is one change
                    // to the document and not nine. Modify is called directly here, leaving
                    // m_editingProps alone, since no property editor holds the new value.
                    m_doc.Modify(QString(), [&](TReportTemplate& t) {
                        // A copy, so the measures used as the model stay fixed while the loop
                        // writes to the template.
                        const TReportObject first = *TReportDesignDoc::ObjectOf(t, refs[0]);
                        for (size_t i = 1; i < refs.size(); ++i)
                            if (TReportObject* o = TReportDesignDoc::ObjectOf(t, refs[i])) f(*o, first);
                    });
                });
            });
            form->addRow(button);
        };
        align(QStringLiteral("左边对齐"), "btnAlignLeft", [](TReportObject& o, const TReportObject& a) { o.Left = a.Left; });
        // Works from the right edge: a model with Left 100 and Width 300 ends at 400, so an object
        // 120 wide gets Left 280. The width is kept, and an object wider than that edge allows
        // gets a negative Left.
        align(QStringLiteral("右边对齐"), "btnAlignRight",
              [](TReportObject& o, const TReportObject& a) { o.Left = a.Left + a.Width - o.Width; });
        align(QStringLiteral("顶端对齐"), "btnAlignTop", [](TReportObject& o, const TReportObject& a) { o.Top = a.Top; });
        // The same sum downwards: a model with Top 50 and Height 40 ends at 90, so an object 25
        // high gets Top 65.
        align(QStringLiteral("底端对齐"), "btnAlignBottom",
              [](TReportObject& o, const TReportObject& a) { o.Top = a.Top + a.Height - o.Height; });
        align(QStringLiteral("相同宽度"), "btnSameWidth", [](TReportObject& o, const TReportObject& a) { o.Width = a.Width; });
        align(QStringLiteral("相同高度"), "btnSameHeight", [](TReportObject& o, const TReportObject& a) { o.Height = a.Height; });
    } else if (Canvas->SelectedBand().Valid()) {
        BandProps(form, Canvas->SelectedBand());
    } else {
        form->addRow(new QLabel(QStringLiteral("在画布或左侧结构中选择对象、数据带或页面。")));
    }
    sbxProps->setWidget(m_propsWidget);
}

// Edits what belongs to the template as a whole: its name and its variables. The variable table is
// handled outside the Builder, because one edit there concerns the list and not a single value.
void TReportDesigner::ReportProps(QFormLayout* form)
{
    Builder b(form, [this](const QString& k, const auto& f) { Guard([&] { Edit(QStringLiteral("report:") + k, f); }); });
    b.Title(QStringLiteral("报表"));
    b.Text(QStringLiteral("名称"), "propReportName", m_doc.Template().Name, [](TReportTemplate& t, const QString& v) { t.Name = v; });

    auto* table = new QTableWidget(0, 2);
    table->setObjectName(QStringLiteral("propVariables"));
    table->setHorizontalHeaderLabels({QStringLiteral("变量"), QStringLiteral("表达式")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // The rows are filled before itemChanged is connected, so loading the table does not write the
    // list back to the document.
    for (const TReportVariable& v : m_doc.Template().Variables) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(v.Name));
        table->setItem(row, 1, new QTableWidgetItem(v.Expression));
    }
    // Rebuilds the complete list from the table at each change, in row order, instead of tracking
    // which cell changed. Cells may have no item and then count as empty. Names are trimmed,
    // expressions are kept as typed.
    const auto apply = [this, table] {
        std::vector<TReportVariable> vars;
        for (int r = 0; r < table->rowCount(); ++r) {
            TReportVariable v;
            v.Name = table->item(r, 0) ? table->item(r, 0)->text().trimmed() : QString();
            v.Expression = table->item(r, 1) ? table->item(r, 1)->text() : QString();
            // Rows without a name are left out of the template but stay in the table, so a row
            // just added is stored only once it has been given a name.
            if (!v.Name.isEmpty()) vars.push_back(v);
        }
        Guard([&] { Edit(QStringLiteral("variables"), [&](TReportTemplate& t) { t.Variables = vars; }); });
    };
    connect(table, &QTableWidget::itemChanged, this, apply);
    form->addRow(new QLabel(QStringLiteral("报表变量（在文本中写作 [变量名]）：")));
    form->addRow(table);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加变量"));
    auto* remove = new QPushButton(QStringLiteral("删除变量"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    form->addRow(buttons);
    connect(add, &QPushButton::clicked, table, [table] {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem);
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("''")));
        // Opens the name cell for typing at once, since the row is not stored while its name is
        // blank.
        table->editItem(table->item(row, 0));
    });
    connect(remove, &QPushButton::clicked, table, [table, apply] {
        // currentRow is -1 when no cell is current.
        if (table->currentRow() < 0) return;
        table->removeRow(table->currentRow());
        // Removing a row does not emit itemChanged, so the shortened list has to be applied
        // explicitly.
        apply();
    });
}

// The page pointer serves only to fill in the starting values. Setters carry the page index and
// look the page up again. An index without a page leaves the form empty.
void TReportDesigner::PageProps(QFormLayout* form, int pageIndex)
{
    const TReportPage* page = m_doc.Page(pageIndex);
    if (!page) return;
    const int p = pageIndex;
    Builder b(form, [this, p](const QString& k, const auto& f) { Guard([&] { Edit(QStringLiteral("page%1:").arg(p) + k, f); }); });
    // Turns a setter on a page into one on the template, so the calls below need name only the
    // field they change. If the page no longer exists when an editor fires, nothing is written.
    const auto on = [p](auto set) {
        return [p, set](TReportTemplate& t, const auto& v) {
            if (TReportPage* pg = TReportDesignDoc::PageOf(t, p)) set(*pg, v);
        };
    };
    b.Title(QStringLiteral("页面 %1").arg(p + 1));
    QList<std::pair<QString, QString>> papers;
    for (const char* name : {"A3", "A4", "A5", "B5", "16K"}) papers.append({QLatin1String(name), QLatin1String(name)});
    papers.append({QStringLiteral("自定义"), QStringLiteral("Custom")});
    // A name that SetPaper refuses is stored as "Custom". A change of paper also makes Edit
    // rebuild this form, so that the width and height fields show the new size.
    b.Choice(QStringLiteral("纸张"), "propPaper", papers, page->Paper, on([](TReportPage& pg, const QString& v) {
                 if (!pg.SetPaper(v)) pg.Paper = QStringLiteral("Custom");
             }));
    // A width entered by hand no longer has to match the named sheet, so the paper name turns to
    // "Custom" along with it. The height does the same.
    b.Length(QStringLiteral("纸宽"), "propPaperWidth", page->PaperWidth, 100, 20000, on([](TReportPage& pg, int v) {
                 pg.PaperWidth = v;
                 pg.Paper = QStringLiteral("Custom");
             }));
    b.Length(QStringLiteral("纸高"), "propPaperHeight", page->PaperHeight, 100, 20000, on([](TReportPage& pg, int v) {
                 pg.PaperHeight = v;
                 pg.Paper = QStringLiteral("Custom");
             }));
    // Only the Landscape flag changes; PaperWidth and PaperHeight keep their values and are not
    // swapped here.
    b.Choice(QStringLiteral("方向"), "propOrientation", {{QStringLiteral("纵向"), QStringLiteral("0")}, {QStringLiteral("横向"), QStringLiteral("1")}},
             page->Landscape ? QStringLiteral("1") : QStringLiteral("0"),
             on([](TReportPage& pg, const QString& v) { pg.Landscape = v == QLatin1String("1"); }));
    b.Length(QStringLiteral("左边距"), "propLeftMargin", page->LeftMargin, 0, 5000, on([](TReportPage& pg, int v) { pg.LeftMargin = v; }));
    b.Length(QStringLiteral("上边距"), "propTopMargin", page->TopMargin, 0, 5000, on([](TReportPage& pg, int v) { pg.TopMargin = v; }));
    b.Length(QStringLiteral("右边距"), "propRightMargin", page->RightMargin, 0, 5000, on([](TReportPage& pg, int v) { pg.RightMargin = v; }));
    b.Length(QStringLiteral("下边距"), "propBottomMargin", page->BottomMargin, 0, 5000, on([](TReportPage& pg, int v) { pg.BottomMargin = v; }));
    // The minimum of 1 keeps a column count of zero out of the template, while the column width
    // below may be 0, which stands for equal shares.
    b.Int(QStringLiteral("分栏数"), "propColumns", page->Columns, 1, 20, on([](TReportPage& pg, int v) { pg.Columns = v; }));
    b.Length(QStringLiteral("栏宽（0 为平分）"), "propColumnWidth", page->ColumnWidth, 0, 20000,
             on([](TReportPage& pg, int v) { pg.ColumnWidth = v; }));
}

// Fields shared by all bands come first, then those that depend on the kind. As with pages, the
// band is read here for its starting values and found again through ref at each edit; an invalid
// ref leaves the form empty.
void TReportDesigner::BandProps(QFormLayout* form, const TBandRef& ref)
{
    const TReportBand* band = m_doc.Band(ref);
    if (!band) return;
    Builder b(form, [this, ref](const QString& k, const auto& f) { Guard([&] { Edit(RefKey(ref) + QLatin1Char(':') + k, f); }); });
    // The counterpart of the page form's wrapper: it resolves ref in the template being changed
    // and skips the edit when no band is there.
    const auto on = [ref](auto set) {
        return [ref, set](TReportTemplate& t, const auto& v) {
            if (TReportBand* bd = TReportDesignDoc::BandOf(t, ref)) set(*bd, v);
        };
    };
    b.Title(BandKindCaption(band->Kind));
    b.Text(QStringLiteral("名称"), "propName", band->Name, on([](TReportBand& bd, const QString& v) { bd.Name = v; }));
    b.Length(QStringLiteral("高度"), "propHeight", band->Height, 0, 20000, on([](TReportBand& bd, int v) { bd.Height = v; }));
    b.Check(QStringLiteral("随内容伸展"), "propStretch", band->Stretch, on([](TReportBand& bd, bool v) { bd.Stretch = v; }));
    b.Text(QStringLiteral("打印条件"), "propVisibleExpr", band->VisibleExpr,
           on([](TReportBand& bd, const QString& v) { bd.VisibleExpr = v; }), QStringLiteral("为空时总是打印"));
    // Data set, columns, row count and outline text are offered only for bands that IsDataBand
    // accepts; other bands keep any stored values of these fields untouched.
    if (band->IsDataBand()) {
        QList<std::pair<QString, QString>> slotItems;
        for (int i = 0; i < TReportDataSets::SlotCount; ++i) {
            const QString name = TReportDataSets::SlotName(i);
            TClientDataSet* ds = m_data ? m_data->Slot(i) : nullptr;
            // A slot that is missing or not open is still offered, marked in its caption only. The
            // value stays the bare slot name, so a template can be laid out without data, even
            // when the designer was opened with none.
            slotItems.append({ds && ds->Active() ? name : name + QStringLiteral("（无数据）"), name});
        }
        b.Choice(QStringLiteral("数据集"), "propDataSet", slotItems, band->DataSet,
                 on([](TReportBand& bd, const QString& v) { bd.DataSet = v; }));
        b.Check(QStringLiteral("无数据时也打印"), "propPrintIfEmpty", band->PrintIfEmpty,
                on([](TReportBand& bd, bool v) { bd.PrintIfEmpty = v; }));
        b.Check(QStringLiteral("每行另起一页"), "propStartNewPage", band->StartNewPage,
                on([](TReportBand& bd, bool v) { bd.StartNewPage = v; }));
        b.Check(QStringLiteral("一行及其明细不跨页"), "propKeepTogether", band->KeepTogether,
                on([](TReportBand& bd, bool v) { bd.KeepTogether = v; }));
        // propColumns and propColumnWidth are also names in the page form. The key prefix,
        // "page0:" there and the band's path here, keeps the two apart.
        b.Int(QStringLiteral("横向列数"), "propColumns", band->Columns, 1, 50, on([](TReportBand& bd, int v) { bd.Columns = v; }));
        b.Length(QStringLiteral("列宽（0 为平分）"), "propColumnWidth", band->ColumnWidth, 0, 20000,
                 on([](TReportBand& bd, int v) { bd.ColumnWidth = v; }));
        b.Int(QStringLiteral("固定行数（补空行）"), "propRowCount", band->RowCount, 0, 10000,
              on([](TReportBand& bd, int v) { bd.RowCount = v; }));
        b.Text(QStringLiteral("目录文字"), "propOutline", band->OutlineText,
               on([](TReportBand& bd, const QString& v) { bd.OutlineText = v; }), QStringLiteral("如 [cdsMaster.XM]"));
    }
    if (band->Kind == TBandKind::GroupHeader)
        b.Text(QStringLiteral("分组条件"), "propCondition", band->Condition,
               on([](TReportBand& bd, const QString& v) { bd.Condition = v; }), QStringLiteral("如 cdsMaster.BJMC"));
    // Repeating on a new page is offered for these two header kinds alone.
    if (band->Kind == TBandKind::Header || band->Kind == TBandKind::GroupHeader)
        b.Check(QStringLiteral("每页重复打印"), "propReprint", band->ReprintOnNewPage,
                on([](TReportBand& bd, bool v) { bd.ReprintOnNewPage = v; }));
}

namespace {
// A cross-tab's own editors: its slot, the fields of that slot where it holds data, the sum.
void CrossTabProps(Builder& b, const TCrossTab& c, const TObjectRef& ref, const TReportDataSets* data)
{
    // The wrapper goes one step further than the object form's: it finds the object and hands its
    // Cross part to the setter. c is read only for the starting values and is not kept by the
    // handlers.
    const auto on = [ref](auto set) {
        return [ref, set](TReportTemplate& t, const auto& v) {
            if (TReportObject* ob = TReportDesignDoc::ObjectOf(t, ref)) set(ob->Cross, v);
        };
    };
    QList<std::pair<QString, QString>> slotItems, fields;
    for (int i = 0; i < TReportDataSets::SlotCount; ++i) {
        const QString name = TReportDataSets::SlotName(i);
        TClientDataSet* ds = data ? data->Slot(i) : nullptr;
        slotItems.append({ds && ds->Active() ? name : name + QStringLiteral("（无数据）"), name});
    }
    // Field names can be listed only while the slot is open. Otherwise the list stays empty, and
    // the field combos below are editable so that names can still be typed.
    if (TClientDataSet* ds = data ? data->Slot(TReportDataSets::SlotIndex(c.DataSet)) : nullptr; ds && ds->Active())
        for (int i = 0; i < ds->FieldCount(); ++i)
            fields.append({ds->Fields(i)->FieldName(), ds->Fields(i)->FieldName()});
    b.Choice(QStringLiteral("数据集"), "propCrossDataSet", slotItems, c.DataSet,
             on([](TCrossTab& x, const QString& v) { x.DataSet = v; }));
    // Typed names are trimmed, because a stray blank would make a different field name.
    b.Choice(QStringLiteral("行字段"), "propRowField", fields, c.RowField,
             on([](TCrossTab& x, const QString& v) { x.RowField = v.trimmed(); }), true);
    b.Choice(QStringLiteral("列字段"), "propColumnField", fields, c.ColumnField,
             on([](TCrossTab& x, const QString& v) { x.ColumnField = v.trimmed(); }), true);
    // The item values are the numbers of TCrossFunction as text, cast back in the setter. They
    // must follow the enumeration if its values ever change.
    b.Choice(QStringLiteral("汇总方式"), "propFunction", {{QStringLiteral("求和"), QStringLiteral("0")}, {QStringLiteral("计数"), QStringLiteral("1")}},
             QString::number(int(c.Function)), on([](TCrossTab& x, const QString& v) { x.Function = TCrossFunction(v.toInt()); }));
    b.Choice(QStringLiteral("汇总字段"), "propCellField", fields, c.CellField,
             on([](TCrossTab& x, const QString& v) { x.CellField = v.trimmed(); }), true);
    b.Text(QStringLiteral("左上角文字"), "propCorner", c.Corner, on([](TCrossTab& x, const QString& v) { x.Corner = v; }));
    b.Check(QStringLiteral("合计行和合计列"), "propTotals", c.Totals, on([](TCrossTab& x, bool v) { x.Totals = v; }));
    // The smallest size for the header and the cells is 10 units, 1.0 mm, so none of them can be
    // set to zero here.
    b.Length(QStringLiteral("行标题宽"), "propRowHeaderWidth", c.RowHeaderWidth, 10, 20000,
             on([](TCrossTab& x, int v) { x.RowHeaderWidth = v; }));
    b.Length(QStringLiteral("单元格宽"), "propCellWidth", c.CellWidth, 10, 20000, on([](TCrossTab& x, int v) { x.CellWidth = v; }));
    b.Length(QStringLiteral("单元格高"), "propCellHeight", c.CellHeight, 10, 20000, on([](TCrossTab& x, int v) { x.CellHeight = v; }));
}

} // namespace

// Builds the form from groups chosen by the object's kind: name and position for all, then text,
// font, picture, check mark or cross-tab fields, then frame, fill and print settings. The object
// is found again through ref at each edit, and an invalid ref leaves the form empty.
void TReportDesigner::ObjectProps(QFormLayout* form, const TObjectRef& ref)
{
    const TReportObject* o = m_doc.Object(ref);
    if (!o) return;
    Builder b(form, [this, ref](const QString& k, const auto& f) {
        // Page 0, band path 2, 1 and object 3 give keys like "0.2.1/3:propLeft".
        Guard([&] { Edit(RefKey(ref.Band) + QLatin1Char('/') + QString::number(ref.Index) + QLatin1Char(':') + k, f); });
    });
    const auto on = [ref](auto set) {
        return [ref, set](TReportTemplate& t, const auto& v) {
            if (TReportObject* ob = TReportDesignDoc::ObjectOf(t, ref)) set(*ob, v);
        };
    };
    const bool line = o->Kind == TObjectKind::Line;
    b.Title(ObjectKindCaption(o->Kind));
    b.Text(QStringLiteral("名称"), "propName", o->Name, on([](TReportObject& ob, const QString& v) { ob.Name = v; }));
    b.Length(QStringLiteral("左"), "propLeft", o->Left, -20000, 20000, on([](TReportObject& ob, int v) { ob.Left = v; }));
    b.Length(QStringLiteral("上"), "propTop", o->Top, -20000, 20000, on([](TReportObject& ob, int v) { ob.Top = v; }));
    // A line may have a negative width or height, down to -2000.0 mm, which lets it run left or up
    // from its start. Other kinds stop at 0.
    b.Length(QStringLiteral("宽"), "propWidth", o->Width, line ? -20000 : 0, 20000, on([](TReportObject& ob, int v) { ob.Width = v; }));
    b.Length(QStringLiteral("高"), "propHeight", o->Height, line ? -20000 : 0, 20000, on([](TReportObject& ob, int v) { ob.Height = v; }));

    const bool rich = o->Kind == TObjectKind::RichText;
    if (o->Kind == TObjectKind::CrossTab) CrossTabProps(b, o->Cross, ref, m_data);
    if (o->Kind == TObjectKind::Memo || rich) {
        auto* text = new QPlainTextEdit(o->Text);
        text->setObjectName(QStringLiteral("propText"));
        text->setFixedHeight(rich ? 140 : 90);
        text->setToolTip(rich ? QStringLiteral("HTML 格式的文本，如 <b>粗体</b>、<font color=\"red\">红字</font>；"
                                               "方括号中的是表达式，如 [cdsMaster.XM]")
                              : QStringLiteral("方括号中的是表达式，如 [cdsMaster.XM]；[[ 表示一个 ["));
        // The Builder has no multi-line editor, so this key is put together by hand in the same
        // form as the others, ending in ":text".
        const QString key = RefKey(ref.Band) + QLatin1Char('/') + QString::number(ref.Index) + QStringLiteral(":text");
        // Unlike the single-line fields, this one applies on every keystroke, so the template
        // follows the typing. All these edits share one key.
        connect(text, &QPlainTextEdit::textChanged, this, [this, text, ref, key] {
            const QString v = text->toPlainText();
            Guard([&] {
                Edit(key, [&](TReportTemplate& t) {
                    if (TReportObject* ob = TReportDesignDoc::ObjectOf(t, ref)) ob->Text = v;
                });
            });
        });
        form->addRow(rich ? QStringLiteral("格式文本") : QStringLiteral("文本"), text);
    }
    if (o->Kind == TObjectKind::Memo || rich || o->Kind == TObjectKind::CrossTab) {
        QList<std::pair<QString, QString>> fonts;
        for (const char* f : {"宋体", "黑体", "楷体", "仿宋", "微软雅黑"}) fonts.append({QString::fromUtf8(f), QString::fromUtf8(f)});
        // Blank input is ignored, so the object always keeps a font family.
        b.Choice(QStringLiteral("字体"), "propFont", fonts, o->Font.Family,
                 on([](TReportObject& ob, const QString& v) { if (!v.trimmed().isEmpty()) ob.Font.Family = v.trimmed(); }), true);
        b.Real(QStringLiteral("字号"), "propSize", o->Font.Size, 1, 200, 1, on([](TReportObject& ob, double v) { ob.Font.Size = v; }),
               QStringLiteral(" 磅"));
        // The three boxes share one form row. They are added to the layout first and get their
        // parent widget when the row joins the form.
        auto* style = new QHBoxLayout;
        b.Check(QStringLiteral("粗体"), "propBold", o->Font.Bold, on([](TReportObject& ob, bool v) { ob.Font.Bold = v; }), style);
        b.Check(QStringLiteral("斜体"), "propItalic", o->Font.Italic, on([](TReportObject& ob, bool v) { ob.Font.Italic = v; }), style);
        b.Check(QStringLiteral("下划线"), "propUnderline", o->Font.Underline,
                on([](TReportObject& ob, bool v) { ob.Font.Underline = v; }), style);
        b.Row(QStringLiteral("字形"), style);
        b.Color(QStringLiteral("文字颜色"), "propColor", o->Font.Color, false, on([](TReportObject& ob, const QColor& v) { ob.Font.Color = v; }));
    }
    if (o->Kind == TObjectKind::CrossTab)
        b.Text(QStringLiteral("显示格式"), "propFormat", o->DisplayFormat,
               on([](TReportObject& ob, const QString& v) { ob.DisplayFormat = v.trimmed(); }), QStringLiteral("如 number:0.0"));
    if (o->Kind == TObjectKind::Gradient) {
        // Holds just the second colour of the gradient; the first is Fill, edited further down
        // under its own caption. Neither may be empty.
        b.Color(QStringLiteral("结束颜色"), "propEndColor", o->EndColor, false,
                on([](TReportObject& ob, const QColor& v) { ob.EndColor = v; }));
        b.Choice(QStringLiteral("方向"), "propGradientStyle",
                 {{QStringLiteral("从左到右"), QStringLiteral("0")}, {QStringLiteral("从上到下"), QStringLiteral("1")}},
                 QString::number(int(o->GradientStyle)),
                 on([](TReportObject& ob, const QString& v) { ob.GradientStyle = TGradientStyle(v.toInt()); }));
    }
    if (o->Kind == TObjectKind::Memo) {
        // Here and in the choices below, the item values are the enumeration's numbers as text and
        // are cast back in the setter, so they have to agree with the enumeration.
        b.Choice(QStringLiteral("水平对齐"), "propAlign",
                 {{QStringLiteral("左"), QStringLiteral("0")}, {QStringLiteral("居中"), QStringLiteral("1")}, {QStringLiteral("右"), QStringLiteral("2")}},
                 QString::number(int(o->HAlign)), on([](TReportObject& ob, const QString& v) { ob.HAlign = THAlign(v.toInt()); }));
        b.Choice(QStringLiteral("垂直对齐"), "propVAlign",
                 {{QStringLiteral("上"), QStringLiteral("0")}, {QStringLiteral("居中"), QStringLiteral("1")}, {QStringLiteral("下"), QStringLiteral("2")}},
                 QString::number(int(o->VAlign)), on([](TReportObject& ob, const QString& v) { ob.VAlign = TVAlign(v.toInt()); }));
        b.Check(QStringLiteral("自动换行"), "propWrap", o->WordWrap, on([](TReportObject& ob, bool v) { ob.WordWrap = v; }));
        // Stored in degrees, not as a position in the list; the choices are 0, 90 and 270.
        b.Choice(QStringLiteral("旋转"), "propRotation",
                 {{QStringLiteral("0°"), QStringLiteral("0")}, {QStringLiteral("90°"), QStringLiteral("90")}, {QStringLiteral("270°"), QStringLiteral("270")}},
                 QString::number(o->Rotation), on([](TReportObject& ob, const QString& v) { ob.Rotation = v.toInt(); }));
        b.Text(QStringLiteral("显示格式"), "propFormat", o->DisplayFormat,
               on([](TReportObject& ob, const QString& v) { ob.DisplayFormat = v.trimmed(); }), QStringLiteral("number:0.00 或 date:yyyy-mm-dd"));
        b.Choice(QStringLiteral("伸展"), "propStretchMode",
                 {{QStringLiteral("固定高度"), QStringLiteral("0")}, {QStringLiteral("按内容伸展"), QStringLiteral("1")},
                  {QStringLiteral("与数据带同高"), QStringLiteral("2")}},
                 QString::number(int(o->Stretch)), on([](TReportObject& ob, const QString& v) { ob.Stretch = TStretchMode(v.toInt()); }));
    }
    if (o->Kind == TObjectKind::Picture) {
        QList<std::pair<QString, QString>> fields{{QStringLiteral("（嵌入的图片）"), QString()}};
        // Without data the loop ends at once and only the entry for the embedded picture remains.
        // With data, the blob fields of every open slot are listed, written as slot name, dot,
        // field name.
        for (int slot = 0; m_data && slot < TReportDataSets::SlotCount; ++slot) {
            TClientDataSet* ds = m_data->Slot(slot);
            if (!ds || !ds->Active()) continue;
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->IsBlob()) {
                    const QString f = TReportDataSets::SlotName(slot) + QLatin1Char('.') + ds->Fields(i)->FieldName();
                    fields.append({f, f});
                }
        }
        b.Choice(QStringLiteral("照片字段"), "propDataField", fields, o->DataField,
                 on([](TReportObject& ob, const QString& v) { ob.DataField = v.trimmed(); }), true);
        b.Choice(QStringLiteral("缩放"), "propPictureMode",
                 {{QStringLiteral("保持比例"), QStringLiteral("0")}, {QStringLiteral("拉伸"), QStringLiteral("1")}},
                 QString::number(int(o->PictureMode)), on([](TReportObject& ob, const QString& v) { ob.PictureMode = TPictureMode(v.toInt()); }));
        auto* row = new QHBoxLayout;
        auto* load = new QPushButton(QStringLiteral("载入图片…"));
        auto* clear = new QPushButton(QStringLiteral("清除图片"));
        row->addWidget(load);
        row->addWidget(clear);
        b.Row(QString(), row);
        connect(load, &QPushButton::clicked, this, [this, ref] {
            Guard([&] {
                const QString file = TReportUi::Current().OpenFileName(this, QStringLiteral("载入图片"),
                                                                       QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
                // An empty name means the file dialog was cancelled, so the picture stays as it is
                // and no change is recorded.
                if (file.isEmpty()) return;
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("无法读取文件：%1").arg(file));
                const QByteArray bytes = f.readAll();
                // Decoding serves only as a check. What is stored are the file's own bytes, so a
                // JPEG stays a JPEG and is not compressed again. The test runs before Modify, so a
                // bad file leaves the document untouched.
                if (QImage::fromData(bytes).isNull()) throw AppError(QStringLiteral("文件“%1”不是图片").arg(file));
                m_doc.Modify(QString(), [&](TReportTemplate& t) { TReportDesignDoc::ObjectOf(t, ref)->Picture = bytes; });
            });
        });
        connect(clear, &QPushButton::clicked, this, [this, ref] {
            Guard([&] { m_doc.Modify(QString(), [&](TReportTemplate& t) { TReportDesignDoc::ObjectOf(t, ref)->Picture.clear(); }); });
        });
    }
    if (o->Kind == TObjectKind::CheckBox) {
        b.Text(QStringLiteral("勾选条件"), "propExpression", o->Expression,
               on([](TReportObject& ob, const QString& v) { ob.Expression = v; }), QStringLiteral("如 cdsMaster.SFZS = '是'"));
        b.Choice(QStringLiteral("样式"), "propCheckStyle", {{QStringLiteral("勾"), QStringLiteral("0")}, {QStringLiteral("叉"), QStringLiteral("1")}},
                 QString::number(int(o->CheckStyle)), on([](TReportObject& ob, const QString& v) { ob.CheckStyle = TCheckStyle(v.toInt()); }));
    }
    // Lines and shapes have one pen, so width and colour suffice. Other kinds can switch each of
    // the four sides on its own, and width and colour then apply to the sides together.
    if (line || o->Kind == TObjectKind::Shape) {
        // Frame.Width counts in 0.1 mm, so it is divided by 10 to show and multiplied by 10 to
        // store: 0.5 mm is stored as 5. Real is used instead of Length because pens need two
        // decimals; 0.25 mm could not be entered with one.
        b.Real(QStringLiteral("线宽"), "propFrameWidth", o->Frame.Width / 10.0, 0, 10, 2,
               on([](TReportObject& ob, double v) { ob.Frame.Width = v * 10; }), QStringLiteral(" 毫米"));
        b.Color(QStringLiteral("线色"), "propFrameColor", o->Frame.Color, false, on([](TReportObject& ob, const QColor& v) { ob.Frame.Color = v; }));
    } else {
        auto* sides = new QHBoxLayout;
        b.Check(QStringLiteral("左"), "propFrameLeft", o->Frame.Left, on([](TReportObject& ob, bool v) { ob.Frame.Left = v; }), sides);
        b.Check(QStringLiteral("上"), "propFrameTop", o->Frame.Top, on([](TReportObject& ob, bool v) { ob.Frame.Top = v; }), sides);
        b.Check(QStringLiteral("右"), "propFrameRight", o->Frame.Right, on([](TReportObject& ob, bool v) { ob.Frame.Right = v; }), sides);
        b.Check(QStringLiteral("下"), "propFrameBottom", o->Frame.Bottom, on([](TReportObject& ob, bool v) { ob.Frame.Bottom = v; }), sides);
        b.Row(QStringLiteral("边框"), sides);
        b.Real(QStringLiteral("边框线宽"), "propFrameWidth", o->Frame.Width / 10.0, 0, 10, 2,
               on([](TReportObject& ob, double v) { ob.Frame.Width = v * 10; }), QStringLiteral(" 毫米"));
        b.Color(QStringLiteral("边框颜色"), "propFrameColor", o->Frame.Color, false,
                on([](TReportObject& ob, const QColor& v) { ob.Frame.Color = v; }));
    }
    // One field, Fill, under three captions: the start of a gradient, the header background of a
    // cross-tab, or the plain fill. It may be emptied except for a gradient, which needs both of
    // its colours. Lines have no area to fill and get no such editor.
    if (!line)
        b.Color(o->Kind == TObjectKind::Gradient   ? QStringLiteral("起始颜色")
                : o->Kind == TObjectKind::CrossTab ? QStringLiteral("表头底色")
                                                   : QStringLiteral("填充色"),
                "propFill", o->Fill, o->Kind != TObjectKind::Gradient,
                on([](TReportObject& ob, const QColor& v) { ob.Fill = v; }));
    b.Int(QStringLiteral("Tag（套打为 1）"), "propTag", o->Tag, -1000000, 1000000, on([](TReportObject& ob, int v) { ob.Tag = v; }));
    // This is a fixed switch, while the condition below is an expression; the two are stored
    // separately, and changing one does not touch the other.
    b.Check(QStringLiteral("可见"), "propVisible", o->Visible, on([](TReportObject& ob, bool v) { ob.Visible = v; }));
    b.Text(QStringLiteral("打印条件"), "propVisibleExpr", o->VisibleExpr,
           on([](TReportObject& ob, const QString& v) { ob.VisibleExpr = v; }), QStringLiteral("为空时总是打印"));
}
