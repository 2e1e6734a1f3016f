#pragma once
// TXxXXCodeManForm: the bureau's list of its schools: code, type, sort number, exam code and the
// kinds of classes each school may keep. A new school gets its administrator on the server; the
// sort numbers and exam codes can be locked county-wide once complete.
#include "protocol/SchoolCodeLocks.h"
#include "shell/ManBase3Frm.h"

class TXxXXCodeManForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxXXCodeManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXxXxCode;
    bool NewSchool = false;
    QString SortNumbersLocked = QStringLiteral("否");
    QString ExamCodesLocked = QStringLiteral("否");
    QAction* actLock = nullptr;
    QAction* actLockQTDM = nullptr;
    QAction* actInitPXH = nullptr;
    QAction* actChange = nullptr;

    void AfterOpen() override;
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actLockExecute();
    void actLockQTDMExecute();
    void actInitPXHExecute();

    // Which class-type boxes the school type allows: enables the ten boxes.
    void UpdateClassTypeBoxes();
    // The boxes a school type allows, by field name (SFYEB ...); empty for an unlisted type.
    static QStringList AllowedClassTypes(const QString& AType);
    void CheckSortNumbers();
    void CheckExamCodes();

private:
    void OpenSchoolCodes();
    void SaveSchoolCode(int AOp);
    bool Browsing() const;
    // Every school of the list, as the lock rules read it (moves the current row).
    QList<protocol::school::CodeRow> CodeRows();
};
