/*
 * Makes buttons that mirror a QAction and fills year lists.
 */
#include "exchange/ExchangeUi.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

QPushButton* ActionButton(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    // Drops the action's first three characters: actSave gives btnSave.
    b->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    b->setEnabled(action->isEnabled());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // b as context ends this connection with the button.
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

void FillYearCombo(QComboBox* combo, int first, int last)
{
    combo->clear();
    // First below last leaves the combo empty.
    for (int year = first; year >= last; --year)
        combo->addItem(QString::number(year), QString::number(year));
}
