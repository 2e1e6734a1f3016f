#include "statuschange/YdSpNoFrm.h"

#include "core/forms/UiSeams.h"
#include "protocol/StatusChange.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

TYdSpNoForm::TYdSpNoForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("学籍变更审核意见"));
    auto* grid = new QGridLayout;
    const char* captions[] = {"学生姓名:", "所在学校:", "变更类型:"};
    QLabel** values[] = {&lblXM, &lblXX, &lblYD};
    const char* names[] = {"lblXM", "lblXX", "lblYD"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i])), i, 0);
        *values[i] = new QLabel;
        (*values[i])->setObjectName(QLatin1String(names[i]));
        grid->addWidget(*values[i], i, 1);
    }
    BodyLayout()->addLayout(grid);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("不同意原因(100字以内，如不写原因，则自动设置为“不同意”):")));
    memoResult = new QPlainTextEdit(Body());
    memoResult->setObjectName(QStringLiteral("memoResult"));
    BodyLayout()->addWidget(memoResult);
    ckbSame = new QCheckBox(QStringLiteral("对选中的学生采用相同的意见并不再提示"), Body());
    ckbSame->setObjectName(QStringLiteral("ckbSame"));
    BodyLayout()->addWidget(ckbSame);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TYdSpNoForm::actOkExecute()
{
    // The reason goes as typed: a cut one could say something else than the user meant.
    const QString opinion = memoResult->toPlainText();
    if (protocol::OpinionTooLong(opinion)) {
        UiSeams::MessageDlg(QString::fromUtf8(protocol::kOpinionTooLongText).arg(protocol::GbkBytes(opinion.trimmed())),
                            CcUi::mtWarning, QMessageBox::Ok);
        memoResult->setFocus();
        return;
    }
    accept();
}

int ShowYdSpNoForm(const QString& StudentName, const QString& SchoolName, const QString& KindText, QString& Opinion,
                   bool& SameForAll)
{
    TYdSpNoForm form;
    form.lblXM->setText(StudentName);
    form.lblXX->setText(SchoolName);
    form.lblYD->setText(KindText);
    form.ckbSame->setChecked(SameForAll);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        Opinion = form.memoResult->toPlainText();
        SameForAll = form.ckbSame->isChecked();
    } else {
        Opinion.clear();
        SameForAll = false;
    }
    return result;
}
