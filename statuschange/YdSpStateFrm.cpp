#include "statuschange/YdSpStateFrm.h"

#include "core/forms/UiSeams.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A caption and its value label in row of grid at column pair.
QLabel* AddLevel(QGridLayout* grid, int row, int column, const QString& caption, const char* name)
{
    grid->addWidget(new QLabel(caption), row, column, Qt::AlignRight);
    auto* value = new QLabel;
    value->setObjectName(QLatin1String(name));
    value->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
    grid->addWidget(value, row, column + 1);
    return value;
}

// "1" waiting, "2" refused, "3" agreed; any other character leaves the label as it is.
void SetLevel(QLabel* label, QChar state)
{
    if (state == QLatin1Char('1'))
        label->setText(QStringLiteral("待审核"));
    else if (state == QLatin1Char('2'))
        label->setText(QStringLiteral("不同意"));
    else if (state == QLatin1Char('3'))
        label->setText(QStringLiteral("已同意"));
}

} // namespace

TYdSpStateForm::TYdSpStateForm(QWidget* parent) : TDialogForm(parent)
{
    BodyLayout()->addWidget(new QLabel(QStringLiteral("说明：如果需要审核的部门有一个没通过，则学籍变更失败。")));
    pnlZX = new QWidget(Body());
    pnlZX->setObjectName(QStringLiteral("pnlZX"));
    auto* two = new QGridLayout(pnlZX);
    two->addWidget(new QLabel(QStringLiteral("转出方")), 0, 0, 1, 2, Qt::AlignCenter);
    two->addWidget(new QLabel(QStringLiteral("转入方")), 0, 2, 1, 2, Qt::AlignCenter);
    lblZcXX = AddLevel(two, 1, 0, QStringLiteral("学校："), "lblZcXX");
    lblZcZXX = AddLevel(two, 2, 0, QStringLiteral("转出方中心校："), "lblZcZXX");
    lblZcXQ = AddLevel(two, 3, 0, QStringLiteral("县(市、区)教育局："), "lblZcXQ");
    lblZcDS = AddLevel(two, 4, 0, QStringLiteral("地市教育局："), "lblZcDS");
    lblZrXX = AddLevel(two, 1, 2, QStringLiteral("学校："), "lblZrXX");
    lblZrZXX = AddLevel(two, 2, 2, QStringLiteral("转入方中心校："), "lblZrZXX");
    lblZrXQ = AddLevel(two, 3, 2, QStringLiteral("县(市、区)教育局："), "lblZrXQ");
    lblZrDS = AddLevel(two, 4, 2, QStringLiteral("地市教育局："), "lblZrDS");
    BodyLayout()->addWidget(pnlZX);
    pnlFZX = new QWidget(Body());
    pnlFZX->setObjectName(QStringLiteral("pnlFZX"));
    auto* one = new QGridLayout(pnlFZX);
    lblZXX = AddLevel(one, 0, 0, QStringLiteral("中心校："), "lblZXX");
    lblXQ = AddLevel(one, 1, 0, QStringLiteral("本县(市、区)教育局："), "lblXQ");
    lblDS = AddLevel(one, 2, 0, QStringLiteral("本地市教育局："), "lblDS");
    BodyLayout()->addWidget(pnlFZX);
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
}

void TYdSpStateForm::ShowState(const QString& AState)
{
    const bool oneSided = AState.mid(4, 4) == QLatin1String("0000");
    pnlFZX->setVisible(oneSided);
    pnlZX->setVisible(!oneSided);
    QLabel* twoSided[] = {lblZcXX, lblZcZXX, lblZcXQ, lblZcDS, lblZrXX, lblZrZXX, lblZrXQ, lblZrDS};
    for (int i = 0; i < 8; ++i)
        SetLevel(twoSided[i], AState.at(i));
    SetLevel(lblZXX, AState.at(1));
    SetLevel(lblXQ, AState.at(2));
    SetLevel(lblDS, AState.at(3));
}

void ShowYdSpStateForm(const QString& Caption, const QString& State)
{
    if (State.size() != 8)
        return;
    TYdSpStateForm form;
    form.setWindowTitle(Caption);
    form.ShowState(State);
    UiSeams::ExecModal(form);
}
