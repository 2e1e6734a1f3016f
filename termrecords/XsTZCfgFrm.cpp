/*
 * Lets a school pick one fitness item per selection group and grade by editing the caller's
 * configuration rows directly. The constructor builds a page per grade from the group table and
 * encodes item, grade and sex in each radio button's name. Showing a page reads the rows and
 * checks the matching buttons, while a click goes the other way and rewrites the row that held the
 * group's former choice. Saving sends the pending changes, and closing asks first when there are
 * any. ShowXsTZConfig hides the stages the school lacks and fills the first page before the dialog
 * runs.
 */
#include "termrecords/XsTZCfgFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Fitness.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace pf = protocol::fitness;

// The first digit is the stage and the second the grade within it, so "22" is 初二. ShowStages
// depends on that first digit, and the rows' NJM is compared with the whole code.
const char* const kGradeNames[][2] = {{"11", "一年级"}, {"12", "二年级"}, {"13", "三年级"}, {"14", "四年级"},
                                      {"15", "五年级"}, {"16", "六年级"}, {"21", "初一"},   {"22", "初二"},
                                      {"23", "初三"},   {"31", "高一"},   {"32", "高二"},   {"33", "高三"}};

// The group a radio button stands in: kept on the button, so that a click finds its alternatives.
const char* const kGroupProperty = "fitnessGroup";

// Code M50, grade 11 and sex "*" give "rabM50_11"; with sex "1" the name is "rabM50_11_1".
// pgcTZChange builds the same name from a row and ChoiceClicked takes it apart, so the three must
// change together.
QString ButtonName(const char* code, const QString& grade, const char* sex)
{
    QString name = QStringLiteral("rab%1_%2").arg(QLatin1String(code), grade);
    if (qstrcmp(sex, "*") != 0)
        name += QLatin1Char('_') + QLatin1String(sex);
    return name;
}

// Page names are "tab" plus the two-digit grade: "tab21" gives "21". Without a page the result is
// empty, which pgcTZChange takes as nothing to show.
QString Grade(const QWidget* page) { return page ? page->objectName().mid(3, 2) : QString(); }

// BS and ISSEND of a changed row: a row unchanged so far becomes modified, an empty one inserted.
QString Changed(const QString& flag)
{
    if (flag == QLatin1String("0"))
        return QStringLiteral("2");
    if (flag.isEmpty())
        return QStringLiteral("1");
    // A row already marked as inserted or modified keeps its mark, so changing an inserted row
    // again does not turn it into a modified one.
    return flag;
}

} // namespace

TXsTZConfigForm::TXsTZConfigForm(TClientDataSet& AConfig, QWidget* parent) : TDialogForm(parent), m_config(AConfig)
{
    setWindowTitle(QStringLiteral("体育健康选测项目设置"));
    pgcTZ = new QTabWidget(Body());
    pgcTZ->setObjectName(QStringLiteral("pgcTZ"));
    // The grades are a row of buttons over the page, the chosen one pressed in.
    pgcTZ->setDocumentMode(true);
    pgcTZ->setStyleSheet(QStringLiteral("QTabBar::tab { border: 2px outset palette(mid); padding: 3px 10px; margin: 2px; }"
                                        "QTabBar::tab:selected { border-style: inset; background: palette(midlight); }"));
    for (const auto& [grade, caption] : kGradeNames) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("tab") + QLatin1String(grade));
        auto* layout = new QVBoxLayout(page);
        for (int g = 0; g < int(std::size(pf::kGroups)); ++g) {
            const pf::Group& group = pf::kGroups[g];
            if (!pf::GroupHasGrade(group, grade))
                continue;
            // Radio buttons exclude each other within one parent, so each group needs its own box;
            // with a shared parent, choosing in one group would clear another.
            auto* box = new QGroupBox(QString::fromUtf8(group.Caption), page);
            auto* row = new QHBoxLayout(box);
            for (const pf::Choice& c : group.Choices) {
                // Choices has a fixed size, and an entry without a code ends the used part.
                if (!c.Code)
                    break;
                auto* button = new QRadioButton(QString::fromUtf8(c.Caption), box);
                button->setObjectName(ButtonName(c.Code, QLatin1String(grade), group.Sex));
                button->setProperty(kGroupProperty, g);
                // The signal clicked is sent for the user's clicks but not for setChecked, so
                // filling a page from the rows does not write to them.
                connect(button, &QRadioButton::clicked, this, [this, button] { UiSeams::Guard([this, button] { ChoiceClicked(button); }); });
                row->addWidget(button);
            }
            row->addStretch(1);
            layout->addWidget(box);
        }
        layout->addStretch(1);
        pgcTZ->addTab(page, QString::fromUtf8(caption));
    }
    BodyLayout()->addWidget(pgcTZ);
    connect(pgcTZ, &QTabWidget::currentChanged, this, [this] { pgcTZChange(); });

    actSave = new QAction(QStringLiteral("保存"), this);
    actClose = new QAction(QStringLiteral("关闭"), this);
    bbtnOk->setText(actSave->text());
    bbtnCancel->setText(actClose->text());
    // The base dialog's own connections are cut, so that saving does not close the dialog and
    // closing goes through the question about unsaved changes.
    bbtnOk->disconnect();
    bbtnCancel->disconnect();
    connect(bbtnOk, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actSaveExecute(); }); });
    connect(bbtnCancel, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actCloseExecute(); }); });
    bbtnOk->setEnabled(false);
}

QRadioButton* TXsTZConfigForm::Choice(const QString& AName) const
{
    for (QRadioButton* b : pgcTZ->findChildren<QRadioButton*>())
        if (b->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void TXsTZConfigForm::ShowStages(bool APrimary, bool AJunior, bool ASenior)
{
    for (int i = 0; i < pgcTZ->count(); ++i) {
        // The digit is the first of the grade code; anything other than 1 or 2 counts as senior.
        const QChar stage = Grade(pgcTZ->widget(i)).at(0);
        pgcTZ->setTabVisible(i, stage == QLatin1Char('1') ? APrimary : stage == QLatin1Char('2') ? AJunior : ASenior);
    }
}

bool TXsTZConfigForm::CanSave() const
{
    // A row still being edited counts as unsaved as well, because it is not yet in the change
    // count.
    return m_config.Active() && (m_config.State() == dsEdit || m_config.State() == dsInsert || m_config.ChangeCount() > 0);
}

void TXsTZConfigForm::pgcTZChange()
{
    // The chosen rows of the page's grade, read from the rows themselves, so that a choice made
    // earlier in the dialog shows when its page comes back.
    QWidget* page = pgcTZ->currentWidget();
    const QString grade = Grade(page);
    if (!m_config.Active() || grade.isEmpty())
        return;
    for (m_config.First(); !m_config.Eof(); m_config.Next()) {
        if (FieldText(m_config, "NJM") != grade || FieldText(m_config, "IsSelect") != QLatin1String("1"))
            continue;
        const QString sex = FieldText(m_config, "XBM");
        QString name = QStringLiteral("rab%1_%2").arg(FieldText(m_config, "CSXM"), grade);
        if (sex != QLatin1String("*"))
            name += QLatin1Char('_') + sex;
        for (QRadioButton* b : page->findChildren<QRadioButton*>())
            if (b->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                // The button shows what the row already holds, so its signals are held back while
                // it is checked.
                const QSignalBlocker quiet(b);
                b->setChecked(true);
            }
    }
    bbtnOk->setEnabled(CanSave());
}

void TXsTZConfigForm::ChoiceClicked(QRadioButton* AButton)
{
    // "rabM50_11_1" becomes the parts M50, 11 and 1; with two parts the group is for both sexes
    // and the sex is "*". An item code must therefore not contain an underscore.
    const QStringList parts = AButton->objectName().mid(3).split(QLatin1Char('_'));
    const QString item = parts.value(0), grade = parts.value(1);
    const QString sex = parts.size() > 2 ? parts.value(2) : QStringLiteral("*");
    const pf::Group& group = pf::kGroups[AButton->property(kGroupProperty).toInt()];
    // The row to change is found through the group's other items: the selected row of this grade
    // and sex that holds one of them is the former choice. If no such row exists, as when the
    // chosen item is clicked again, nothing is written.
    for (const pf::Choice& c : group.Choices) {
        if (!c.Code)
            break;
        if (QLatin1String(c.Code) == item)
            continue;
        for (m_config.First(); !m_config.Eof(); m_config.Next()) {
            if (FieldText(m_config, "CSXM").compare(QLatin1String(c.Code), Qt::CaseInsensitive) != 0
                || FieldText(m_config, "NJM") != grade || FieldText(m_config, "XBM") != sex
                || FieldText(m_config, "IsSelect") != QLatin1String("1"))
                continue;
            m_config.Edit();
            m_config.FieldByName(QStringLiteral("CSXM"))->SetAsString(item);
            // BS and ISSEND are marked only where the data set has them.
            for (const char* flag : {"BS", "ISSEND"})
                if (TField* f = m_config.FindField(QLatin1String(flag)))
                    f->SetAsString(Changed(f->AsString()));
            m_config.Post();
            bbtnOk->setEnabled(CanSave());
            // One row is moved per click. Leaving at once also ends the walk over a data set that
            // has just been changed.
            return;
        }
    }
}

void TXsTZConfigForm::actSaveExecute()
{
    try {
        RemoteServerDataModule->SaveClientData(QString::fromLatin1(protocol::kFitnessConfigTable), m_config, SysInfo.AppId, true,
                                               QString());
    } catch (...) {
        // Whatever went wrong, the user gets this one message. Saved is not set and the dialog
        // stays open with the choices in it.
        throw AppError(QStringLiteral("选测项目保存失败！请咨询有关人员."));
    }
    Saved = true;
    bbtnOk->setEnabled(CanSave());
}

void TXsTZConfigForm::reject()
{
    // QDialog calls reject for Escape and the close box. actCloseExecute ends with done, which
    // does not come back here, so there is no recursion.
    UiSeams::Guard([this] { actCloseExecute(); });
}

void TXsTZConfigForm::actCloseExecute()
{
    if (!CanSave()) {
        done(QDialog::Rejected);
        return;
    }
    switch (UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(windowTitle()), CcUi::mtWarning,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        // If saving throws, done is not reached and the dialog stays open.
        actSaveExecute();
        done(QDialog::Accepted);
        break;
    case QMessageBox::No:
        // The rows belong to the caller, so the pending choices have to be taken back before
        // leaving, or they would remain in the caller's data set.
        m_config.CancelUpdates();
        done(QDialog::Rejected);
        break;
    default: break;
    }
}

bool ShowXsTZConfig(TClientDataSet& AConfig, const QString& ASchoolCode, const QString& ASchoolName, const QString& AGradeCode)
{
    TXsTZConfigForm form(AConfig);
    const TSchoolInfoResult school = RemoteServerDataModule->OpenSchoolInfo(ASchoolCode);
    // For junior and senior either of two flags is enough to show the stage's pages.
    form.ShowStages(school.SFXXB, school.SFCZB || school.SFZCB, school.SFGZB || school.SFZGB);
    // An empty grade code would match every page name, since any string ends with the empty one;
    // the second test prevents that.
    for (int i = 0; i < form.pgcTZ->count(); ++i)
        if (form.pgcTZ->widget(i)->objectName().endsWith(AGradeCode) && !AGradeCode.isEmpty())
            form.pgcTZ->setCurrentIndex(i);
    form.setWindowTitle(QStringLiteral("体育健康选测项目设置(%1)").arg(ASchoolName));
    // currentChanged is not sent when the wanted page is already the current one, so the page is
    // filled explicitly.
    form.pgcTZChange();
    UiSeams::ExecModal(form);
    // The dialog result would not do: saving and then closing ends with Rejected, yet the caller
    // has to learn that something was saved.
    return form.Saved;
}
