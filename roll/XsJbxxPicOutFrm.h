#pragma once
// TXsJbxxPicOutForm "学生照片按班导出": writes the stored photos of chosen students of one class
// into a folder as ".jpg" files, named by the key the user picks.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class TDBGridEhVorendEx;

class TXsJbxxPicOutForm : public TDialogForm {
    Q_OBJECT
public:
    enum TNaming { nmXM = 0, nmSFZ = 1, nmXJFH = 2, nmBNBH = 3 };

    explicit TXsJbxxPicOutForm(QWidget* AParent = nullptr);
    ~TXsJbxxPicOutForm() override;

    QComboBox* cobXX = nullptr;
    QComboBox* cobBJ = nullptr;
    QRadioButton* rabNaming[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* ckbBJ = nullptr;
    QLabel* lblCount = nullptr;
    TDBGridEhVorendEx* dbgStudent = nullptr;
    QAction* actAll = nullptr;
    QAction* actNoAll = nullptr;
    QAction* actExport = nullptr;
    QAction* actClose = nullptr;
    TClientDataSet cdsStudent;
    TDataSource dsStudent{&cdsStudent};
    TClientDataSet WorkData;
    QString ClassToSelect;

    void LoadSchools(const QString& ASchoolCode, const QString& ASchoolName);
    void cobXXSelect();
    void cobBJSelect();
    void actExportExecute();
    // The current student's file name, without the folder.
    QString PhotoFileName() const;
    // The file of that name in the folder: separators and characters a file name cannot hold are
    // replaced, and a name that would still leave the folder is refused.
    static QString PhotoFilePath(const QString& AFolder, const QString& AName);

private:
    QString m_lastSchool = QStringLiteral("-1");
    QString m_lastClass = QStringLiteral("-1");
};

int ShowXsJbxxPicOutForm(const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassName);
