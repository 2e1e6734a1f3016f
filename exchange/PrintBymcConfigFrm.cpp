/*
 * Lets the user choose graduated classes and print options, then hands both to PrintBymc. The
 * constructor adds the radio groups and a check box to the layouts the base form provides, and
 * FormShow sets the starting stage once the base has done its own showing. School, school year and
 * stage together decide which classes are listed, so a change to one of them runs cobXNSelect,
 * which refills cdsBJ or leaves it closed. The small getters turn the checked buttons into codes
 * at the moment they are called, so the buttons are the only place the choices are kept.
 * actOkExecute accepts only an open, non-empty class list.
 */
#include "exchange/PrintBymcConfigFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintData.h"
#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A group of radio buttons in a row, the first checked.
QGroupBox* Group(QWidget* parent, const char* caption, std::initializer_list<std::pair<QRadioButton**, const char*>> buttons,
                 std::initializer_list<const char*> names)
{
    // The box is the parent of its buttons, and Qt makes radio buttons exclusive per parent, so a
    // choice in one group leaves the other groups alone.
    auto* box = new QGroupBox(*caption ? U(caption) : QString(), parent);
    auto* layout = new QHBoxLayout(box);
    // Names are taken in step with the buttons and without a bounds check, so each call must pass
    // at least as many names as buttons.
    auto name = names.begin();
    for (const auto& [button, text] : buttons) {
        *button = new QRadioButton(U(text), box);
        (*button)->setObjectName(QLatin1String(*name++));
        layout->addWidget(*button);
    }
    layout->addStretch(1);
    (*buttons.begin()->first)->setChecked(true);
    return box;
}

} // namespace

TPrintBymcConfigForm::TPrintBymcConfigForm(QWidget* Owner, int Kind, const QString& Title,
                                           const QString& ASchoolCode, const QString& AStage,
                                           const QString& AVocational, int ANavId, const QString& APresetStage)
    : TPrintGraduatesBaseForm(Owner, Kind, Title, ASchoolCode, AStage, AVocational, ANavId,
                              "提示：只有班级毕业后才能打印毕业名册。", "选择要打印的毕业班级",
                              {{"SELECT", "选择"}, {"BJMC", "班级名称"}, {"BJLXLook", "班级类型"}, {"BZRM", "班主任"},
                               {"XN", "毕业学年"}}),
      PresetStageCode(APresetStage), cdsBJ(cdsSelection)
{
    // The class type column shows BJLXSM, found by matching the row's BJLXM in cdsMbBJLX, which
    // FormShow fills.
    teqa::addLookup(cdsBJ, "BJLXLook", "BJLXM", &cdsMbBJLX, "BJLXM", "BJLXSM", 20)->SetDisplayLabel(U("班级类型"));
    ckbKB = new QCheckBox(U("打印空表"), ButtonRow());
    ckbKB->setObjectName(QStringLiteral("ckbKB"));
    static_cast<QHBoxLayout*>(ButtonRow()->layout())->addWidget(ckbKB);
    GeneralLayout->addWidget(Group(tabGeneral, "", {{&rabXX, "小学"}, {&rabCZ, "初中"}, {&rabGZ, "高中"}},
                                   {"rabXX", "rabCZ", "rabGZ"}),
                             3, 0, 1, 3);
    auto* other = static_cast<QVBoxLayout*>(tabOther->layout());
    other->addWidget(Group(tabOther, "成绩来源(小学、初中和职高)",
                           {{&rabBYCJ, "毕业成绩"}, {&rabQMCJ, "期末成绩(最后一个学期)"}, {&rabHKCJ, "会考成绩"}, {&rabZKCJ, "中考成绩"}},
                           {"rabBYCJ", "rabQMCJ", "rabHKCJ", "rabZKCJ"}));
    other->addWidget(Group(tabOther, "成绩类型(小学、初中和职高)", {{&rabFS, "考试成绩"}, {&rabZP, "总评(等第)成绩"}},
                           {"rabFS", "rabZP"}));
    other->addWidget(Group(tabOther, "名册范围",
                           {{&rabAll, "全部学生"}, {&rabBY, "达到毕业标准的学生名单"}, {&rabJY, "未达到毕业标准的学生名单"}},
                           {"rabAll", "rabBY", "rabJY"}));
    other->addWidget(Group(tabOther, "排序规则", {{&rabXJFH, "学籍辅号"}, {&RadioButton2, "班级名称"}},
                           {"rabXJFH", "RadioButton2"}));
    other->addStretch(1);

    // Both activated and clicked fire on user action only. Code that calls setCurrentIndex or
    // setChecked must run cobXNSelect itself to refresh the classes, as PresetStage does.
    connect(cobXN, qOverload<int>(&QComboBox::activated), this, [this] { UiSeams::Guard([this] { cobXNSelect(); }); UpdateActions(); });
    for (QRadioButton* r : {rabXX, rabCZ, rabGZ})
        connect(r, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { cobXNSelect(); }); UpdateActions(); });
}

QString TPrintBymcConfigForm::StageCode() const
{
    // The third stage is the fallback: with neither rabXX nor rabCZ checked the result is "3".
    return rabXX->isChecked() ? QStringLiteral("1") : rabCZ->isChecked() ? QStringLiteral("2") : QStringLiteral("3");
}

QString TPrintBymcConfigForm::ScoreSource() const
{
    // rabBYCJ, the button checked at the start, has no test of its own and yields the final "23".
    return rabQMCJ->isChecked() ? QStringLiteral("10")
         : rabHKCJ->isChecked() ? QStringLiteral("20")
         : rabZKCJ->isChecked() ? QStringLiteral("21")
                                : QStringLiteral("23");
}

QString TPrintBymcConfigForm::ScoreKind() const { return rabZP->isChecked() ? QStringLiteral("ZHPJ") : QStringLiteral("FS"); }

QString TPrintBymcConfigForm::Scope() const
{
    return rabBY->isChecked() ? U("是") : rabJY->isChecked() ? U("否") : QStringLiteral("*");
}

QString TPrintBymcConfigForm::SortOrder() const
{
    return RadioButton2->isChecked() ? QStringLiteral("BJBH;BNBH") : QStringLiteral("XJFH");
}

void TPrintBymcConfigForm::FormShow()
{
    // A failed load of the class types is swallowed when it is an AppError, so the dialog still
    // opens; other exceptions pass through.
    if (MBDataModule) {
        try {
            MBDataModule->LoadCodeTable(cdsMbBJLX, QStringLiteral("BJLX"));
        } catch (const AppError&) {
        }
    }
    TPrintGraduatesBaseForm::FormShow();
    // A vocational school is held to the third stage by disabling the other two buttons.
    if (Vocational == U("是")) {
        rabXX->setEnabled(false);
        rabCZ->setEnabled(false);
        rabGZ->setChecked(true);
    } else {
        rabXX->setChecked(true);
    }
    // Runs last so that a preset stage overrides the default just set.
    PresetStage();
}

void TPrintBymcConfigForm::PresetStage()
{
    // Without a preset the stage stays as FormShow left it and the buttons stay usable. Otherwise
    // "1" checks rabXX, "2" checks rabCZ and any other text rabGZ, and all three are then locked.
    if (PresetStageCode.isEmpty())
        return;
    (PresetStageCode == QLatin1String("1") ? rabXX : PresetStageCode == QLatin1String("2") ? rabCZ : rabGZ)->setChecked(true);
    for (QRadioButton* r : {rabXX, rabCZ, rabGZ})
        r->setEnabled(false);
    // With no years to offer the index becomes -1, and cobXNSelect then closes the class list.
    cobXN->setCurrentIndex(cobXN->count() > 0 ? 0 : -1);
    cobXNSelect();
}

void TPrintBymcConfigForm::cobXNSelect()
{
    if (ChosenSchool.isEmpty() || cobXN->currentIndex() < 0) {
        cdsBJ.Close();
        return;
    }
    OpenPrintSelect(protocol::pub_open_print_select::Classes, ChosenSchool, QString(), SchoolYearRange(), StageCode(),
                    QString(), cdsBJ);
    // An empty result is closed as well, so after this method an open cdsBJ has at least one
    // class.
    if (cdsBJ.IsEmpty())
        cdsBJ.Close();
}

void TPrintBymcConfigForm::SchoolChanged() { cobXNSelect(); }

void TPrintBymcConfigForm::actOkExecute()
{
    // Active is tested first, since cobXNSelect leaves the list closed when there is nothing to
    // choose from.
    if (!cdsBJ.Active() || cdsBJ.IsEmpty())
        throw AppError(U("请先选择班级!"));
    RequireSelection(cdsBJ, U("请先选择班级!"));
    PrintBymc(cdsBJ, PrintKind, ChosenSchool, cedtXX->text(), SchoolYearRange(), StageCode(), ScoreKind(), ScoreSource(),
              Vocational, BoolToYesNo(ckbKB->isChecked()), Scope(), SortOrder(), QString());
}

void ShowPrintBymcConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString&, const QString& StagePreset)
{
    // The form lives on the stack, so it and its choices are gone when the modal run returns; the
    // unnamed string argument is ignored.
    TPrintBymcConfigForm form(QApplication::activeWindow(), Kind, Title, SchoolCode, Stage, Vocational, NavId,
                              StagePreset);
    UiSeams::ExecModal(form);
}
