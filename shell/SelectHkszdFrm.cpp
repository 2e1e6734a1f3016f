/*
 * Lets the user pick a village from a tree of townships, whose villages are fetched when a
 * township is first clicked, or from a flat grid of all villages, fetched when the box is first
 * ticked. Both views write the name into the same read-only line, which OK checks and SelectHkszd
 * returns. The fetched rows also stay in datasets, where tree clicks look up names by code. The
 * constructor leaves the tree empty, so LoadTownships has to run before the dialog is shown.
 */
#include "shell/SelectHkszdFrm.h"

#include "shell/PickTree.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEh.h"
#include "core/MBDataIntf.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

TSelectHkszdForm::TSelectHkszdForm(const QString& Address, const QString& AppId, const QString& CountyCode, QWidget* parent)
    : TDialogForm(parent), dsHkszdAll(&cdsHkszdAll), m_address(Address), m_appId(AppId), m_county(CountyCode)
{
    setWindowTitle(QStringLiteral("村/居委会选择"));
    resize(420, 460);
    lblNote = new QLabel(QStringLiteral("请选中一个村/居委会，选中后双击或按确定返回。当前所选村/居委会如下："), Body());
    lblNote->setWordWrap(true);
    edtHKSZD = new QLineEdit(Body());
    edtHKSZD->setObjectName(QStringLiteral("edtHKSZD"));
    edtHKSZD->setReadOnly(true);
    ckbALL = new QCheckBox(QStringLiteral("显示所有村/居委会"), Body());
    m_pages = new QStackedWidget(Body());
    tvData = new TPickTree(m_pages);
    dbgHkszdAll = new TDBGridEh(m_pages);
    dbgHkszdAll->SetReadOnly(true);
    dbgHkszdAll->SetShowRecNo(true);
    dbgHkszdAll->SetDataSource(&dsHkszdAll);
    m_pages->addWidget(tvData);
    m_pages->addWidget(dbgHkszdAll);
    BodyLayout()->addWidget(lblNote);
    BodyLayout()->addWidget(edtHKSZD);
    BodyLayout()->addWidget(ckbALL);
    BodyLayout()->addWidget(m_pages, 1);

    connect(tvData, &TPickTree::NodeClicked, this, [this](QTreeWidgetItem* node) { UiSeams::Guard([&] { tvDataClick(node); }); });
    // A double click counts as OK just where OK is enabled, so one on a township, which clears
    // m_villageChosen, does not close the dialog.
    connect(tvData, &TPickTree::NodeDoubleClicked, this, [this] {
        if (actOk->isEnabled())
            UiSeams::Guard([this] { actOkExecute(); });
    });
    connect(ckbALL, &QCheckBox::toggled, this, [this] { UiSeams::Guard([this] { ckbALLClick(); }); });
    connect(dbgHkszdAll, &QAbstractItemView::doubleClicked, this, [this] {
        if (actOk->isEnabled())
            UiSeams::Guard([this] { actOkExecute(); });
    });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    // The box is tested because the grid's dataset keeps its rows while the tree is shown; its
    // scrolling must not overwrite a name chosen in the tree.
    cdsHkszdAll.AfterScroll = [this](TClientDataSet& ds) {
        if (ckbALL->isChecked() && ds.Active() && !ds.IsEmpty())
            edtHKSZD->setText(ds.FieldByName(QStringLiteral("HKSZDSM"))->AsString());
        UpdateActions();
    };
    EnableWhen(actOk, [this] { return ckbALL->isChecked() ? cdsHkszdAll.Active() && !cdsHkszdAll.IsEmpty() : m_villageChosen; });
    FollowRules();
}

QByteArray TSelectHkszdForm::CallQueryTree(int Op, const QString& Code1, const QString& Code2)
{
    return CallQueryTreeProc(m_address, m_appId, Op, Code1, Code2);
}

void TSelectHkszdForm::LoadTownships(const QString& TownshipCode)
{
    tvData->clear();
    cdsXZ.SetData(CallQueryTree(41, m_county, TownshipCode));
    QTreeWidgetItem* open = nullptr;
    for (cdsXZ.First(); !cdsXZ.Eof(); cdsXZ.Next()) {
        const QString code = cdsXZ.FieldByName(QStringLiteral("XZM"))->AsString();
        QTreeWidgetItem* node = TPickTree::AddNode(
            tvData, nullptr, code + QLatin1Char('-') + cdsXZ.FieldByName(QStringLiteral("XZSM"))->AsString(), code, 0);
        // The township named by the caller gets its villages at once, the others wait for a click;
        // an empty code opens none. LoadVillages works on cdsHkszd and not on cdsXZ, so this loop
        // keeps its place.
        if (!TownshipCode.isEmpty() && code == TownshipCode) {
            LoadVillages(node);
            open = node;
        }
    }
    if (open)
        open->setExpanded(true);
}

void TSelectHkszdForm::LoadVillages(QTreeWidgetItem* node)
{
    const QString township = TPickTree::NodeCode(node);
    // Disabled during the call so that a further click cannot start a second load; both ways out
    // enable it again.
    tvData->setEnabled(false);
    try {
        const QByteArray packet = CallQueryTree(42, m_county, township);
        // The first packet opens the dataset and later ones are appended. The search by township
        // keeps its rows from being added twice when a load is repeated.
        if (!cdsHkszd.Active())
            cdsHkszd.SetData(packet);
        else if (!cdsHkszd.Locate(QStringLiteral("XZM"), township))
            cdsHkszd.AppendData(packet);
        // A dataset of its own for this packet, since cdsHkszd also holds the villages of
        // townships opened earlier.
        TClientDataSet villages;
        villages.SetData(packet);
        for (villages.First(); !villages.Eof(); villages.Next()) {
            const QString code = villages.FieldByName(QStringLiteral("HKSZDM"))->AsString();
            // The label shows three characters of the code from the fourth on: "101205" gives
            // "205-" and the name. The node itself keeps the whole code for VillageName.
            TPickTree::AddNode(tvData, node, code.mid(3, 3) + QLatin1Char('-') + villages.FieldByName(QStringLiteral("HKSZDSM"))->AsString(),
                               code, 2);
        }
        // Marked after the last node is in, so a call that throws leaves the township to be
        // fetched by the next click.
        TPickTree::SetFetched(node);
    } catch (...) {
        tvData->setEnabled(true);
        throw;
    }
    tvData->setEnabled(true);
}

QString TSelectHkszdForm::TownshipName(const QString& Code)
{
    QString name;
    LookupField(&cdsXZ, QStringLiteral("XZM"), name, QStringLiteral("XZSM"), Code);
    return name;
}

QString TSelectHkszdForm::VillageName(const QString& Code)
{
    QString name;
    LookupField(&cdsHkszd, QStringLiteral("HKSZDM"), name, QStringLiteral("HKSZDSM"), Code);
    return name;
}

void TSelectHkszdForm::tvDataClick(QTreeWidgetItem* node)
{
    const QString code = TPickTree::NodeCode(node);
    if (node->parent() == nullptr) {
        if (!TPickTree::Fetched(node))
            LoadVillages(node);
        // The node's text has the code in front, so the plain name is looked up in cdsXZ.
        edtHKSZD->setText(TownshipName(code));
        // A township's name is shown but is no valid choice, so OK goes off even if a village was
        // chosen before.
        m_villageChosen = false;
        node->setExpanded(true);
    } else {
        edtHKSZD->setText(VillageName(code));
        m_villageChosen = true;
    }
    UpdateActions();
}

void TSelectHkszdForm::ckbALLClick()
{
    const bool list = ckbALL->isChecked();
    // Fetched once; later ticks show the same rows again.
    if (list && !cdsHkszdAll.Active()) {
        cdsHkszdAll.SetData(CallQueryTree(43, m_county, QString()));
        cdsHkszdAll.FieldByName(QStringLiteral("HKSZDM"))->SetDisplayLabel(QStringLiteral("代码"));
        cdsHkszdAll.FieldByName(QStringLiteral("HKSZDSM"))->SetDisplayLabel(QStringLiteral("村/居委会"));
        cdsHkszdAll.FieldByName(QStringLiteral("XZSM"))->SetDisplayLabel(QStringLiteral("乡镇说明"));
        cdsHkszdAll.FieldByName(QStringLiteral("XZM"))->SetVisible(false);
    }
    m_pages->setCurrentWidget(list ? static_cast<QWidget*>(dbgHkszdAll) : tvData);
    // Showing the list again does not scroll the dataset, so the current row's name is written
    // here and not left to AfterScroll.
    if (list && cdsHkszdAll.Active() && !cdsHkszdAll.IsEmpty())
        edtHKSZD->setText(cdsHkszdAll.FieldByName(QStringLiteral("HKSZDSM"))->AsString());
    UpdateActions();
}

void TSelectHkszdForm::actOkExecute()
{
    CheckAndRaise(edtHKSZD->text().isEmpty(), QStringLiteral("请先选中一个村/居委会"), nullptr);
    accept();
}

int SelectHkszd(const QString& Address, const QString& AppId, const QString& Caption, QString& PlaceName,
                const QString& TownshipCode, const QString& CountyCode)
{
    TSelectHkszdForm form(Address, AppId, CountyCode);
    if (!Caption.isEmpty())
        form.setWindowTitle(Caption);
    form.LoadTownships(TownshipCode);
    // Called for its effect on page and buttons: the box starts unticked, so this shows the tree
    // and fetches nothing.
    form.ckbALLClick();
    const int result = UiSeams::ExecModal(form);
    // On cancel the caller's PlaceName stays as it was.
    if (result == QDialog::Accepted)
        PlaceName = form.edtHKSZD->text();
    return result;
}
