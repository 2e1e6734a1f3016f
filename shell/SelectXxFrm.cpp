/*
 * Picks a school through two views of one dataset, a tree by school type and a flat grid.
 * LoadSchoolTypes fetches all the rows at once and makes the type nodes; the first click on a type
 * filters the same rows to add its schools. The check box switches the view, and edtXX shows the
 * current answer in both. SchoolCode takes the code from the grid's row or from the tree's last
 * choice, depending on that box.
 */
#include "shell/SelectXxFrm.h"

#include "shell/PickTree.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"
#include "core/MBDataIntf.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

TSelectXxForm::TSelectXxForm(const QString& Address, const QString& AppId, QWidget* parent)
    : TDialogForm(parent), dsXX(&cdsXX), m_address(Address), m_appId(AppId)
{
    setWindowTitle(QStringLiteral("学校选择"));
    resize(420, 460);
    lblNote = new QLabel(QStringLiteral("请选中一所学校，选中后双击或按确定返回。当前所选学校如下："), Body());
    lblNote->setWordWrap(true);
    edtXX = new QLineEdit(Body());
    edtXX->setObjectName(QStringLiteral("edtXX"));
    edtXX->setReadOnly(true);
    ckbALL = new QCheckBox(QStringLiteral("按列表显示"), Body());
    m_pages = new QStackedWidget(Body());
    tvData = new TPickTree(m_pages);
    dbgXX = new TDBGridEh(m_pages);
    dbgXX->SetReadOnly(true);
    dbgXX->SetShowRecNo(true);
    dbgXX->SetDataSource(&dsXX);
    m_pages->addWidget(tvData);
    m_pages->addWidget(dbgXX);
    BodyLayout()->addWidget(lblNote);
    BodyLayout()->addWidget(edtXX);
    BodyLayout()->addWidget(ckbALL);
    BodyLayout()->addWidget(m_pages, 1);

    connect(tvData, &TPickTree::NodeClicked, this, [this](QTreeWidgetItem* node) { UiSeams::Guard([&] { tvDataClick(node); }); });
    connect(ckbALL, &QCheckBox::toggled, this, [this] { UiSeams::Guard([this] { ckbALLClick(); }); });
    connect(dbgXX, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    // The check box test is needed because LoadSchoolTypes and LoadSchools also walk cdsXX while
    // the tree is shown; without it their scrolling would overwrite the name in the box.
    cdsXX.AfterScroll = [this](TClientDataSet& ds) {
        if (ckbALL->isChecked() && ds.Active() && !ds.IsEmpty())
            edtXX->setText(ds.FieldByName(QStringLiteral("XXMC"))->AsString());
    };
}

void TSelectXxForm::LoadSchoolTypes()
{
    // The list is always that of op 2: the flag is kept for the callers but chooses nothing.
    cdsXX.SetData(CallQueryTreeProc(m_address, m_appId, 2, QString(), QString()));
    cdsXX.FieldByName(QStringLiteral("XXDM"))->SetDisplayLabel(QStringLiteral("代码"));
    cdsXX.FieldByName(QStringLiteral("XXLXSM"))->SetDisplayLabel(QStringLiteral("类型"));
    cdsXX.FieldByName(QStringLiteral("XXMC"))->SetDisplayLabel(QStringLiteral("学校名称"));
    cdsXX.FieldByName(QStringLiteral("XXLXM"))->SetVisible(false);
    tvData->clear();
    QString last;
    for (cdsXX.First(); !cdsXX.Eof(); cdsXX.Next()) {
        const QString type = cdsXX.FieldByName(QStringLiteral("XXLXM"))->AsString();
        // A node is added when the type differs from the row before, so rows of one type must be
        // adjacent: types 1, 1, 2 give two nodes, but 1, 2, 1 would give three. The count test
        // lets a first row with an empty type through, since last starts empty too.
        if (tvData->topLevelItemCount() > 0 && type == last)
            continue;
        last = type;
        TPickTree::AddNode(tvData, nullptr, cdsXX.FieldByName(QStringLiteral("XXLXSM"))->AsString(), type, 0);
    }
    cdsXX.First();
}

void TSelectXxForm::LoadSchools(QTreeWidgetItem* node)
{
    // Keeps further clicks out while the shared dataset is filtered; both the normal and the
    // exception path enable the tree again.
    tvData->setEnabled(false);
    try {
        cdsXX.SetFilter(FilterEquals(QStringLiteral("XXLXM"), TPickTree::NodeCode(node)));
        cdsXX.SetFiltered(true);
        for (cdsXX.First(); !cdsXX.Eof(); cdsXX.Next()) {
            const QString code = cdsXX.FieldByName(QStringLiteral("XXDM"))->AsString();
            TPickTree::AddNode(tvData, node, code + QLatin1Char('-') + cdsXX.FieldByName(QStringLiteral("XXMC"))->AsString(), code, 2);
        }
        // Marks the type as done, so that a later click does not add its schools a second time.
        TPickTree::SetFetched(node);
        // The grid shows the same dataset and needs all the schools back.
        cdsXX.SetFiltered(false);
    } catch (...) {
        cdsXX.SetFiltered(false);
        tvData->setEnabled(true);
        throw;
    }
    tvData->setEnabled(true);
}

void TSelectXxForm::tvDataClick(QTreeWidgetItem* node)
{
    // A top-level node is a type, not an answer. Clicking it clears the text, the code and the
    // name together, so OK is refused until a school is clicked.
    if (node->parent() == nullptr) {
        if (!TPickTree::Fetched(node))
            LoadSchools(node);
        edtXX->clear();
        m_treeCode.clear();
        m_treeName.clear();
        node->setExpanded(true);
        return;
    }
    // The length of the code, not a search for the dash, finds the name: with code "12-3" the name
    // starts at position 5, even though the code holds a dash itself.
    const QString code = TPickTree::NodeCode(node);
    // The caption is the code, a dash and the name.
    m_treeName = node->text(0).mid(code.size() + 1);
    edtXX->setText(m_treeName);
    m_treeCode = code;
}

void TSelectXxForm::ckbALLClick()
{
    const bool list = ckbALL->isChecked();
    // The cast gives both branches the common type QWidget*, which the conditional needs.
    m_pages->setCurrentWidget(list ? static_cast<QWidget*>(dbgXX) : tvData);
    if (list) {
        cdsXX.SetFiltered(false);
        cdsXX.First();
        // Sets the name directly rather than relying on First() to raise a scroll event.
        if (cdsXX.Active() && !cdsXX.IsEmpty())
            edtXX->setText(cdsXX.FieldByName(QStringLiteral("XXMC"))->AsString());
    } else {
        // Back to the tree: the box shows the school the tree has chosen (none: empty), so that
        // the name and the code answered always belong to one school.
        edtXX->setText(m_treeName);
    }
}

void TSelectXxForm::actOkExecute()
{
    CheckAndRaise(edtXX->text().isEmpty() || SchoolCode().isEmpty(), QStringLiteral("请先选中一所学校"), nullptr);
    accept();
}

QString TSelectXxForm::SchoolCode() const
{
    // The cast lets this const method call FieldByName; it only reads the value.
    if (ckbALL->isChecked())
        return const_cast<TClientDataSet&>(cdsXX).FieldByName(QStringLiteral("XXDM"))->AsString();
    return m_treeCode;
}

QString TSelectXxForm::SchoolName() const { return edtXX->text(); }

int SelectXx(const QString& Address, const QString& AppId, QString& SchoolCode, bool Flag, QString& SchoolName)
{
    TSelectXxForm form(Address, AppId);
    form.Flag = Flag;
    form.LoadSchoolTypes();
    const int result = UiSeams::ExecModal(form);
    // On cancel the caller's code and name stay as they were.
    if (result == QDialog::Accepted) {
        SchoolCode = form.SchoolCode();
        SchoolName = form.SchoolName();
    }
    return result;
}
