/*
 * Asks for the reason of a refusal for one student, showing his name and two schools above the
 * memo. ShowZsShNoForm fills the labels and the check box, runs the dialog through
 * UiSeams::ExecModal and returns the reason and the check box through its reference parameters.
 * The memo accepts longer text, so CutReason shortens it once the dialog has been accepted.
 */
#include "graduation/ZsShNoFrm.h"

#include "core/forms/UiSeams.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

TZsShNoForm::TZsShNoForm(QWidget* parent) : TDialogForm(parent)
{
    auto* grid = new QGridLayout;
    const char* captions[] = {"学生姓名:", "毕业学校:", "录取学校:"};
    // Holds the addresses of the label members, so that the loop can store each new label in its
    // member; the three arrays must keep the same order.
    QLabel** values[] = {&lblXM, &lblBYXX, &lblLQXX};
    const char* names[] = {"lblXM", "lblBYXX", "lblLQXX"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i])), i, 0);
        *values[i] = new QLabel;
        (*values[i])->setObjectName(QLatin1String(names[i]));
        grid->addWidget(*values[i], i, 1);
    }
    BodyLayout()->addLayout(grid);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("原因(100个字以内):")));
    memoReason = new QPlainTextEdit(Body());
    memoReason->setObjectName(QStringLiteral("memoReason"));
    memoReason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BodyLayout()->addWidget(memoReason);
    ckbSame = new QCheckBox(QStringLiteral("对选中的学生采用相同的意见并不再提示"), Body());
    ckbSame->setObjectName(QStringLiteral("ckbSame"));
    BodyLayout()->addWidget(ckbSame);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

QString CutReason(const QString& AText)
{
    QString cut;
    int characters = 0;
    // Here characters counts whole characters while i walks UTF-16 units: 99 letters followed by
    // two surrogate pairs give 100 characters in 101 units, and the second pair is dropped.
    for (int i = 0; i < AText.size() && characters < 100; ++i, ++characters) {
        cut.append(AText.at(i));
        if (AText.at(i).isHighSurrogate() && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate())
            cut.append(AText.at(++i));
    }
    return cut;
}

int ShowZsShNoForm(const QString& ACaption, const QString& AName, const QString& AGraduationSchool, const QString& AAdmittingSchool,
                   QString& AReason, bool& ASameForAll)
{
    TZsShNoForm form;
    form.setWindowTitle(ACaption);
    form.lblXM->setText(AName);
    form.lblBYXX->setText(AGraduationSchool);
    form.lblLQXX->setText(AAdmittingSchool);
    form.ckbSame->setChecked(ASameForAll);
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted) {
        AReason = CutReason(form.memoReason->toPlainText());
        ASameForAll = form.ckbSame->isChecked();
    } else {
        AReason.clear();
        ASameForAll = false;
    }
    return result;
}
