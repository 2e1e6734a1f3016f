#include "exchange/RecordTabs.h"

#include "core/widgets/CcDBImage.h"
#include "exchange/XsZHQueryDm.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

void TRecordTabs::Build(QTabWidget* pages)
{
    for (int i = 0; i < TXsZHQueryDataModule::TabCount; ++i) {
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("tab") + TXsZHQueryDataModule::TabDataName(i).mid(3));
        auto* layout = new QVBoxLayout(tab);
        auto* grid = new TDBGridEhVorendEx(tab);
        grid->setObjectName(QStringLiteral("dbg") + TXsZHQueryDataModule::TabDataName(i).mid(3));
        grid->SetReadOnly(true);
        if (i == TabMain) {
            // The basic record beside the photo, the learning history below.
            auto* top = new QHBoxLayout;
            top->addWidget(grid, 1);
            dbiZP = new TCcDBImage(tab);
            dbiZP->setObjectName(QStringLiteral("dbiZP"));
            dbiZP->setFixedSize(120, 160);
            top->addWidget(dbiZP, 0, Qt::AlignTop);
            layout->addLayout(top, 1);
            dbgXXJL = new TDBGridEhVorendEx(tab);
            dbgXXJL->setObjectName(QStringLiteral("dbgXXJL"));
            dbgXXJL->SetReadOnly(true);
            layout->addWidget(new QLabel(QStringLiteral("学习经历"), tab));
            layout->addWidget(dbgXXJL, 1);
        } else {
            layout->addWidget(grid, 1);
        }
        if (i == TabXF) {
            auto* totals = new QHBoxLayout;
            auto label = [tab](const char* name) {
                auto* l = new QLabel(tab);
                l->setObjectName(QLatin1String(name));
                return l;
            };
            lblMk = label("lblMk");
            lblZHSJ = label("lblZHSJ");
            lblMkDetail = label("lblMkDetail");
            totals->addWidget(new QLabel(QStringLiteral("模块学分"), tab));
            totals->addWidget(lblMk);
            totals->addWidget(lblMkDetail);
            totals->addWidget(new QLabel(QStringLiteral("综合实践学分"), tab));
            totals->addWidget(lblZHSJ);
            totals->addStretch(1);
            layout->addLayout(totals);
        }
        Tabs << tab;
        Grids << grid;
        pages->addTab(tab, TXsZHQueryDataModule::TabCaption(i));
    }
}

void TRecordTabs::Bind(TXsZHQueryDataModule& dm)
{
    QList<TDataSource*> sources;
    TDataSource* photo = nullptr;
    TDataSource* history = nullptr;
    dm.GetSources(sources, photo, history);
    // The tabs' columns come with their data, later: the grids keep automatic columns, which
    // follow the fields (and the lookups' places) on every open, rather than fixing the columns
    // of a closed dataset now.
    for (int i = 0; i < Grids.size(); ++i) {
        Grids[i]->SetDataSource(sources[i]);
        Grids[i]->LoadStyle();
    }
    dbiZP->SetDataSource(photo);
    dbiZP->SetDataField(QStringLiteral("ZP"));
    dbgXXJL->SetDataSource(history);
    dbgXXJL->LoadStyle();
}

void TRecordTabs::Unbind()
{
    for (TDBGridEhVorendEx* g : Grids)
        g->SetDataSource(nullptr);
    if (dbiZP)
        dbiZP->SetDataSource(nullptr);
    if (dbgXXJL)
        dbgXXJL->SetDataSource(nullptr);
}

void TRecordTabs::ShowCredits(TClientDataSet& credits)
{
    const TCreditTotals totals = CreditTotals(credits);
    lblMk->setText(QString::number(totals.Modules()));
    lblZHSJ->setText(QString::number(totals.Practice));
    lblMkDetail->setText(totals.Detail());
}
