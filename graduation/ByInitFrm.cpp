/*
 * Asks how a class's graduation is to be initialised and hands the answers back to the caller.
 * ShowByInitForm builds the dialog, runs it modally and copies mode, start number and date out on
 * acceptance. The radio buttons hold the choice: they switch the start number field on and off,
 * Mode() turns them into a number, and bbtnOkClick checks the entries they make necessary before
 * it accepts.
 */
#include "graduation/ByInitFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcMaskEdit.h"
#include "protocol/DiplomaNumbers.h"
#include "protocol/Graduation.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TByInitForm::TByInitForm(QWidget* parent, const QString& GradeCode, int RowCount)
    : TDialogForm(parent), m_rowCount(RowCount)
{
    setWindowTitle(QStringLiteral("初始化设置"));
    auto* explain = new QLabel(QStringLiteral("您可以选择以学籍辅号、义教卡号或学籍主号作为毕业证书号，也可以由程序自动生成顺序号。"), Body());
    explain->setWordWrap(true);
    BodyLayout()->addWidget(explain);
    auto* grid = new QGridLayout;
    int row = 0;
    // The row counter is captured by reference, so the start number and date land under the last
    // button. All buttons share Body() as parent, which is what makes Qt treat them as one
    // exclusive group.
    const auto radio = [&](QRadioButton*& r, const char* name, const QString& caption) {
        r = new QRadioButton(caption, Body());
        r->setObjectName(QLatin1String(name));
        grid->addWidget(r, row++, 0, 1, 2);
    };
    radio(rabXJFH, "rabXJFH", QStringLiteral("以学籍辅号作为毕业证书号"));
    radio(rabXNBH, "rabXNBH", QStringLiteral("以义教卡号作为毕业证书号"));
    radio(rabSFZ, "rabSFZ", QStringLiteral("以学籍主号作为毕业证书号"));
    radio(rabBNBH, "rabBNBH", QStringLiteral("以班内编号作为毕业证书号"));
    radio(rabBYZS, "rabBYZS", QStringLiteral("自动生成毕业证书号(最长18位)"));
    cedtBYZS = new QLineEdit(Body());
    cedtBYZS->setObjectName(QStringLiteral("cedtBYZS"));
    cedtBYZS->setMaxLength(18);
    // The pattern also lets an empty text through, so emptiness is left to bbtnOkClick, which
    // tests it for a run only.
    cedtBYZS->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cedtBYZS));
    grid->addWidget(new QLabel(QStringLiteral("证书号起点"), Body()), row, 0);
    grid->addWidget(cedtBYZS, row++, 1);
    cedtBYRQ = new TCcDateEdit(Body());
    cedtBYRQ->setObjectName(QStringLiteral("cedtBYRQ"));
    cedtBYRQ->SetEnableToday(false);
    auto* dateLabel = new QLabel(QStringLiteral("毕业日期"), Body());
    dateLabel->setBuddy(cedtBYRQ); // a refusal of the date names it by this caption
    grid->addWidget(dateLabel, row, 0);
    grid->addWidget(cedtBYRQ, row++, 1);
    BodyLayout()->addLayout(grid);

    // The primary and junior classes have the compulsory-education card.
    rabXNBH->setEnabled(GradeCode.left(1) <= QLatin1String("2"));
    rabXJFH->setChecked(true);
    const auto follow = [this] {
        const bool run = rabBYZS->isChecked();
        cedtBYZS->setEnabled(run);
        cedtBYZS->setReadOnly(!run);
    };
    for (QRadioButton* r : {rabXJFH, rabXNBH, rabSFZ, rabBNBH, rabBYZS})
        connect(r, &QRadioButton::toggled, this, follow);
    // The first button was checked before the signals were connected, so the start field gets its
    // initial disabled state from this direct call.
    follow();
    // The school year's graduation day: 2008/2009 graduates on 2009/07/01.
    cedtBYRQ->setText(SysInfo.XN.mid(5, 4) + QStringLiteral("/07/01"));
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { bbtnOkClick(); }); });
    // 取消 takes no focus: leaving the date for it would check a date that is being given up.
    bbtnCancel->setFocusPolicy(Qt::NoFocus);
}

// The numbers returned are those of the header's enum. ModeRun is the fall-through, so a further
// button needs its own test above it.
int TByInitForm::Mode() const
{
    if (rabXJFH->isChecked())
        return ModeXJFH;
    if (rabXNBH->isChecked())
        return ModeXNBH;
    if (rabSFZ->isChecked())
        return ModeSFZ;
    if (rabBNBH->isChecked())
        return ModeBNBH;
    return ModeRun;
}

void TByInitForm::bbtnOkClick()
{
    const bool run = rabBYZS->isChecked();
    CheckAndRaise(run && cedtBYZS->text().isEmpty(), QStringLiteral("%1不能为空").arg(QStringLiteral("证书号起点")), cedtBYZS);
    QString digits = cedtBYRQ->text();
    // The separators go first: 2009/07/01 becomes 20090701, and a field holding nothing but
    // separators counts as empty. An incomplete date such as 200907 doesn't fit yyyyMMdd and
    // reaches the date check as an invalid QDate.
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    CheckAndRaise(digits.isEmpty(),
                  QStringLiteral("%1不能为空").arg(QStringLiteral("毕业日期")), cedtBYRQ);
    const QString late = protocol::GraduationDateFault(QDate::fromString(digits, QStringLiteral("yyyyMMdd")), SysInfo.XN);
    CheckAndRaise(!late.isEmpty(), late, cedtBYRQ);
    // A run that wraps round within its width would give the class numbers twice.
    if (run)
        CheckAndRaise(protocol::DiplomaRunWraps(cedtBYZS->text(), m_rowCount), protocol::DiplomaRunFault(cedtBYZS->text(), m_rowCount),
                      cedtBYZS);
    accept();
}

int ShowByInitForm(const QString& Caption, const QString& GradeCode, int RowCount, int& Mode, QString& Start,
                   QString& Date)
{
    TByInitForm form(QApplication::activeWindow(), GradeCode, RowCount);
    form.setWindowTitle(Caption);
    const int result = UiSeams::ExecModal(form);
    // On any other result the caller's three variables keep their values. Start is copied in every
    // mode and may hold digits typed before another button was chosen, so it has meaning with
    // ModeRun only.
    if (result == QDialog::Accepted) {
        Mode = form.Mode();
        Start = form.cedtBYZS->text();
        Date = form.cedtBYRQ->text();
    }
    return result;
}
