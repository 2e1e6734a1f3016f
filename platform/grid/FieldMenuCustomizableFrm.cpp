/*
 * Builds a dialog with a tickable list beside a column of hints and buttons. The opener adds the
 * lines through AddField, and once the dialog has closed reads them back by position, each line
 * giving its tick and the field index stored with it. The ticks live only in the list items, so
 * cancelling does not put them back.
 */
#include "platform/grid/FieldMenuCustomizableFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFieldMenuCustomizableFrm::TFieldMenuCustomizableFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("自定义显示列"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CheckListBoxFields = new QListWidget(this);
    CheckListBoxFields->setObjectName(QStringLiteral("CheckListBoxFields"));
    ButtonSelect = new QPushButton(QStringLiteral("全选"), this);
    ButtonUnSelect = new QPushButton(QStringLiteral("反选"), this);
    ButtonOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    ButtonSelect->setObjectName(QStringLiteral("ButtonSelect"));
    ButtonUnSelect->setObjectName(QStringLiteral("ButtonUnSelect"));
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* hints = new QVBoxLayout;
    hints->addWidget(new QLabel(QStringLiteral("提示："), this));
    hints->addWidget(new QLabel(QStringLiteral("1、打勾的行表示该列为显示"), this));
    hints->addWidget(new QLabel(QStringLiteral("2、没有打勾的,表示该列不显示"), this));
    // The stretch takes up the spare height, which keeps the hints at the top and the buttons at
    // the bottom.
    hints->addStretch();
    hints->addWidget(ButtonSelect);
    hints->addWidget(ButtonUnSelect);
    hints->addWidget(ButtonOk);
    hints->addWidget(ButtonCancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CheckListBoxFields, 1);
    layout->addLayout(hints);

    connect(ButtonSelect, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < CheckListBoxFields->count(); ++i) CheckListBoxFields->item(i)->setCheckState(Qt::Checked);
    });
    // Flips each line on its own: ticks on, off, on become off, on, off.
    connect(ButtonUnSelect, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < CheckListBoxFields->count(); ++i) {
            QListWidgetItem* item = CheckListBoxFields->item(i);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    // Both buttons end in reject(), so the dialog's result code is Rejected either way; the
    // caption, set before the click, is what tells a confirmed choice from a cancelled one.
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        setWindowTitle(QStringLiteral("OK"));
        ButtonCancel->click();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFieldMenuCustomizableFrm::AddField(const QString& displayLabel, int fieldIndex, bool checked)
{
    // Passing the list as parent appends the item as the last line and makes the list its owner.
    auto* item = new QListWidgetItem(displayLabel, CheckListBoxFields);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Stored apart from the line's position: a first line added with index 5 makes FieldIndexAt(0)
    // return 5.
    item->setData(Qt::UserRole, fieldIndex);
}

int TFieldMenuCustomizableFrm::FieldCount() const { return CheckListBoxFields->count(); }

// line must lie in 0..FieldCount() - 1; outside that range item() returns null, and the result is
// used unchecked. The same holds for CheckedAt.
int TFieldMenuCustomizableFrm::FieldIndexAt(int line) const
{
    return CheckListBoxFields->item(line)->data(Qt::UserRole).toInt();
}

bool TFieldMenuCustomizableFrm::CheckedAt(int line) const
{
    return CheckListBoxFields->item(line)->checkState() == Qt::Checked;
}
