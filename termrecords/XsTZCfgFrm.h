#pragma once
// TXsTZConfigForm ("体育健康选测项目设置"): a school's choice of one item per selection group and
// grade. One page per grade of the school's stages, one box per group, one radio button per item,
// all built from the table the server checks the choices against. The dialog edits the caller's
// configuration rows in place: a choice moves the group's chosen row to the clicked item; "保存"
// sends the change set, and leaving without saving can undo every choice made.
#include "core/forms/DialogFrm.h"

class QAction;
class QRadioButton;
class QTabWidget;
class TClientDataSet;

class TXsTZConfigForm : public TDialogForm {
    Q_OBJECT
public:
    TXsTZConfigForm(TClientDataSet& AConfig, QWidget* parent = nullptr);

    QTabWidget* pgcTZ = nullptr;
    QAction* actSave = nullptr;
    QAction* actClose = nullptr;
    bool Saved = false;

    // The radio button of an item in a grade's group ("rab" + item + "_" + grade, and "_" + sex
    // for the boys' and girls' groups); nullptr when the dialog has none.
    QRadioButton* Choice(const QString& AName) const;
    // The stages the school runs: the pages of the others are hidden.
    void ShowStages(bool APrimary, bool AJunior, bool ASenior);
    void pgcTZChange();
    void ChoiceClicked(QRadioButton* AButton);
    void actSaveExecute();
    void actCloseExecute();
    bool CanSave() const;
    void reject() override; // Escape and the close box ask as "关闭" does

private:
    TClientDataSet& m_config;
};

// Shows the dialog on the school's configuration rows, on the grade's page; true when it saved.
bool ShowXsTZConfig(TClientDataSet& AConfig, const QString& ASchoolCode, const QString& ASchoolName, const QString& AGradeCode);
