#include "statuschange/YdListUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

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
