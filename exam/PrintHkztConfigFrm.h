#pragma once
// TPrintHkztConfigForm ("会考桌贴打印选择"): the desk labels of one room of a subject at the
// school's exam school. The room box lists the subject's rooms; a room's students come all chosen
// and are printed with or without photos and the A/B marks. The dialog stays open for the next
// room; "取消" (the dialog's own button) closes it.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TDBGridEhVorendEx;

// What the page hands the dialog.
struct THkztContext {
    QString SchoolCode;
    QString SchoolName;
    QString ExamSchoolCode;
    QString EntryYear;
    QString SubjectCode;
    QString GradeCode;
    QString SubjectCategory;
};

class TPrintHkztConfigForm : public TDialogForm {
    Q_OBJECT
public:
    TPrintHkztConfigForm(const THkztContext& AContext, QWidget* parent = nullptr);

    THkztContext Context;
    TClientDataSet cdsSC; // the rooms (SCBH)
    TClientDataSet cdsStudent;
    TDataSource dsStudent;
    QTabWidget* pgcMain = nullptr;
    QComboBox* cobSC = nullptr;
    QLineEdit* edtXX = nullptr;
    TDBGridEhVorendEx* dbgStudent = nullptr;
    QRadioButton* rbNoAB = nullptr;
    QRadioButton* rbAB = nullptr;
    QRadioButton* rbNoPhoto = nullptr;
    QRadioButton* rbPhoto = nullptr;
    QAction* actAll = nullptr;
    QAction* actNotAll = nullptr;

    // The room list, none chosen.
    void FormShow();
    // The chosen room's students (closed without a school or a room, or for an empty answer).
    void cobSCSelect();
    void actOkExecute();

private:
    QByteArray OpenRooms(int AOp, const QString& ARoom);
};

// The dialog titled ATitle + "打印选择" with the input method AImeName, shown modally.
void ShowPrintHkztConfig(const QString& ATitle, const THkztContext& AContext, const QString& AImeName);
