#pragma once
// TXsJbxxCheckForm: what the two number-check dialogs share: the check object (a class, a grade,
// a school, ...) in a read-only edit above a row of buttons, the result grid, the scratch
// datasets, the calls of the dialog's own procedure with its eleven values, the class and grade
// pickers, and the buttons' enabling after every action.
#include "core/forms/DialogFrm.h"
#include "protocol/Procedure.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QMap>
#include <QString>

#include <functional>
#include <tuple>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class TDBGridEhVorendEx;

class TXsJbxxCheckForm : public TDialogForm {
    Q_OBJECT
public:
    TXsJbxxCheckForm(const protocol::Procedure& AProc, const QString& ACaption, QWidget* parent = nullptr);
    ~TXsJbxxCheckForm() override;

    int Mode = 0;
    QString SchoolCode, SchoolName, ClassCode, ClassName, GradeCode, GradeName;

    QLineEdit* cedtCheckObject = nullptr;
    TClientDataSet cdsResult;
    TDataSource dsResult{&cdsResult};
    TDBGridEhVorendEx* dbgResult = nullptr;
    TClientDataSet cdsTJ;
    TDataSource dsTJ{&cdsTJ};
    TClientDataSet cdsMulti;
    TDataSource dsMulti{&cdsMulti};
    TClientDataSet ListData;
    TClientDataSet StudentData;

    // The object under test as the caller hands it.
    void SetObject(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                   const QString& AClassName, const QString& AGradeCode, const QString& AGradeName);
    // The dialog's procedure with the values by their names; the year and term are the session's,
    // a value not given is empty.
    QByteArray Proc(int AOp, const QMap<QString, QString>& AValues) const;
    // A button of the top row, enabled by AEnabled (the dialog's rule list: after every button's
    // work, the user's input, and when the dialog asks).
    QPushButton* AddButton(const char* AName, const char* ACaption, std::function<void()> ARun,
                           std::function<bool()> AEnabled = {});
    QCheckBox* AddCheck(const char* AName, const char* ACaption);
    // A picked class or grade; false when the picker was cancelled. A school user picks a class
    // from op 1 of the own school, a school administrator a grade from op 2; the others pick
    // from the county's tree.
    bool PickClass(const QString& AHint);
    bool PickGrade(const QString& AHint);
    // The result list anew from its fields (name, type, size, label; an empty label hides).
    static void MakeList(TClientDataSet& AList, const QList<std::tuple<const char*, TFieldType, int, const char*>>& AFields);
    // Captions for a list the server filled (field, label; an empty label hides the column): the
    // packet names its columns only.
    static void LabelList(TClientDataSet& AList, const QList<std::pair<const char*, const char*>>& ALabels);
    bool ProgressShowing() const;
    // Refuses to close while a progress window shows.
    void reject() override;

protected:
    QHBoxLayout* ButtonRow() const { return m_buttons; }
    QHBoxLayout* CheckRow() const { return m_checks; }

private:
    const protocol::Procedure& m_proc;
    QHBoxLayout* m_buttons = nullptr;
    QHBoxLayout* m_checks = nullptr;
};
