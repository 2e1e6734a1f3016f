#include "statuschange/YdListUtils.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QWidget>

TDBGridEhVorendEx* NewYdGrid(const char* AName, const QList<TYdColumn>& AColumns, TDataSource* ASource)
{
    auto* grid = new TDBGridEhVorendEx;
    grid->setObjectName(QLatin1String(AName));
    grid->SetShowRecNo(true);
    grid->SetReadOnly(true);
    for (const TYdColumn& c : AColumns)
        grid->AddColumn(QLatin1String(c.Field), QString::fromUtf8(c.Caption));
    grid->SetDataSource(ASource);
    return grid;
}

TDBGridEhVorendEx* NewYdGrid(const char* AName, std::initializer_list<TYdColumn> AColumns, TDataSource* ASource)
{
    return NewYdGrid(AName, QList<TYdColumn>(AColumns), ASource);
}

void AddYdLookup(TClientDataSet& ADataSet, const char* AName, const char* AKeyField, TClientDataSet* ATable, const char* ACodeField,
                 const char* ATextField)
{
    TField* f = ADataSet.AddField(QLatin1String(AName), ftString, 100, fkLookup);
    f->SetKeyFields(QLatin1String(AKeyField));
    f->SetLookupDataSet(ATable);
    f->SetLookupKeyFields(QLatin1String(ACodeField));
    f->SetLookupResultField(QLatin1String(ATextField));
}

QString Text(TClientDataSet& ds, const char* name)
{
    TField* field = ds.FindField(QLatin1String(name));
    return field ? field->AsString() : QString();
}

bool HasRows(const TClientDataSet& ds) { return ds.Active() && ds.RecordCount() > 0; }

QWidget* NewYdYearBar(QWidget* AParent, QWidget* AQueryButton, QComboBox*& AYears)
{
    auto* bar = new QWidget(AParent);
    auto* row = new QHBoxLayout(bar);
    row->addWidget(new QLabel(QStringLiteral("学年"), bar));
    AYears = new QComboBox(bar);
    AYears->setObjectName(QStringLiteral("cobXN"));
    row->addWidget(AYears);
    row->addWidget(AQueryButton);
    row->addStretch(1);
    return bar;
}
