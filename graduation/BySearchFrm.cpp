#include "graduation/BySearchFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// The first year the records hold graduates of.
const int kFirstYear = 2005;
} // namespace

TBySearchForm::TBySearchForm(QWidget* parent, const QString& SchoolName) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("设置查找条件(%1)").arg(SchoolName));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：根据学生毕(结)业的年份和姓名查找学生。"), Body()));
    auto* grid = new QGridLayout;
    cobXN = new QComboBox(Body());
    cobXN->setObjectName(QStringLiteral("cobXN"));
    for (int year = SysInfo.XN.left(4).toInt(); year >= kFirstYear; --year)
        cobXN->addItem(QString::number(year));
    cobXN->setCurrentIndex(cobXN->count() > 0 ? 0 : -1);
    grid->addWidget(new QLabel(QStringLiteral("毕(结)业年份"), Body()), 0, 0);
    grid->addWidget(cobXN, 0, 1);
    cedtXM = new QLineEdit(Body());
    cedtXM->setObjectName(QStringLiteral("cedtXM"));
    grid->addWidget(new QLabel(QStringLiteral("姓名"), Body()), 1, 0);
    grid->addWidget(cedtXM, 1, 1);
    BodyLayout()->addLayout(grid);
    cobXN->setFocus();
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { bbtnOkClick(); }); });
}

void TBySearchForm::bbtnOkClick()
{
    CheckAndRaise(cobXN->currentText().isEmpty(), QStringLiteral("毕(结)业年份不能为空！"), cobXN);
    CheckAndRaise(cedtXM->text().trimmed().isEmpty(), QStringLiteral("学生姓名不能为空！"), cedtXM);
    accept();
}

int ShowBySearchForm(const QString& ImeName, const QString& SchoolName, QString& Year, QString& Name)
{
    TBySearchForm form(QApplication::activeWindow(), SchoolName);
    form.SetFormIme(ImeName);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        Year = form.cobXN->currentText();
        Name = form.cedtXM->text().trimmed();
    }
    return result;
}
