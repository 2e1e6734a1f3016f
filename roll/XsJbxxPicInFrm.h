#pragma once
// TXsJbxxPicInForm "学生照片批量导入": a folder of JPEG files named after the students; each file
// is matched to a student of the chosen classes by the naming rule chosen, checked for size and
// right, and stored as his photo. Every file that is not imported is listed with its reason and
// copied into the folder's "bak/" subfolder.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QFileInfo>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TDBGridEhVorendEx;

class TXsJbxxPicInForm : public TDialogForm {
    Q_OBJECT
public:
    // How files are named: by identity-card number, auxiliary number, in-class number or name.
    enum TNaming { nmSFZ = 0, nmXJFH = 1, nmBNBH = 2, nmXM = 3 };

    explicit TXsJbxxPicInForm(QWidget* AParent = nullptr);
    ~TXsJbxxPicInForm() override;

    QComboBox* cobXX = nullptr;
    QLineEdit* edtPath = nullptr;
    QToolButton* sbtnPath = nullptr;
    QLabel* lblCount = nullptr;
    TDBGridEhVorendEx* dbgBJ = nullptr;
    QRadioButton* rabNaming[4] = {nullptr, nullptr, nullptr, nullptr};
    QAction* actSelectAll = nullptr;
    QAction* actSelectNo = nullptr;
    QAction* actImportOk = nullptr;
    QAction* actCancel = nullptr;

    TClientDataSet cdsBJ;
    TDataSource dsBJ{&cdsBJ};
    TClientDataSet cdsError;
    TDataSource dsError{&cdsError};
    TClientDataSet GradeRights;   // XXDM, NJM, CanAdd
    TClientDataSet StudentRights; // XH, CanEditZP
    TClientDataSet WorkData;
    TClientDataSet cdsZP;
    QString Path;    // the chosen folder, with its separator
    QString BakPath; // Path + "bak/"
    QString SizeSetting;
    int ImportedCount = 0;

    // Loads the schools (op 81) for the school code and fills the school list.
    void LoadSchools(const QString& ASchoolCode, const QString& ASchoolName);
    void cobXXSelect();
    // The folder chosen: shows it and the number of files in it.
    void SetFolder(const QString& AFolder);
    void bbtnOkClick();
    TNaming Naming() const;
    // The files the import walks through, subfolders left out.
    QFileInfoList PhotoFiles() const;

private:
    struct TPhotoItem;
    // What the folder alone decides of a file: its name, size and picture header, and its bytes.
    TPhotoItem ReadFile(const QFileInfo& AFile);
    // A group of files read: their students found, rights checked and photos stored with a call
    // or two each for the whole group, and what was not imported listed in the files' order.
    void ImportGroup(QList<TPhotoItem>& AItems);
    void FindStudents(const QList<TPhotoItem*>& AItems);
    void StorePhotos(const QList<TPhotoItem*>& AItems);
    void SaveRows(QList<TPhotoItem*> AItems);
    void AddFailure(const QString& AXM, const QFileInfo& AFile, const QString& AReason);
    bool CanImportPhoto(const QString& AXH, const QString& ANJM, const QString& ABJBH);
    QStringList ChosenClasses();
    void RefreshCounts();

    QString m_school;
    QString m_lastSchool;
    QStringList m_chosen; // the classes chosen when the run started
    int m_errorNo = 0;
};

// Runs the import dialog; the rights packets (empty: none) seed its caches.
int ShowXsJbxxPicInForm(const QString& ASchoolCode, const QString& ASchoolName, TClientDataSet* AGradeRights,
                        TClientDataSet* AStudentRights);
