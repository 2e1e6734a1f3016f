#pragma once
// TXsJbxxClassForm: the roster of one class with its counts by sex, the roster print and the
// print dialogs of the class's documents.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QCheckBox;
class QMenu;
class QPushButton;
class TDBGridEhVorendEx;

class TXsJbxxClassForm : public TDialogForm {
    Q_OBJECT
public:
    TXsJbxxClassForm(TClientDataSet& DataSet, const QString& StudentNo, const QString& SchoolCode,
                     const QString& VocationalFlag, const QString& ClassName, const QString& ClassCode,
                     const QString& GradeCode, QWidget* parent = nullptr);
    ~TXsJbxxClassForm() override;

    QString StudentNo, SchoolCode, VocationalFlag, ClassName, ClassCode, GradeCode;
    TClientDataSet cdsRoster;
    TDataSource dsRoster{&cdsRoster};
    TDBGridEhVorendEx* dbgRoster = nullptr;
    QCheckBox* ckbAll = nullptr;
    QPushButton* btnPrint = nullptr;
    QMenu* pmPrint = nullptr;
    QAction* actList = nullptr; // "1 学生列表"
    QAction* actXXK = nullptr;  // "2 学生信息卡"
    QAction* actJBXX = nullptr; // "3 学生基本信息"
    QAction* actXJK = nullptr;  // "4 学籍卡"
    QAction* actCJD = nullptr;  // "5 成绩单"
    QAction* actYJK = nullptr;  // "6 义务教育卡"
    QAction* actHMC = nullptr;  // "打印花名册"
    QAction* actField = nullptr; // "设置字段显示"

    // The six columns that are always shown.
    static const QStringList& FixedColumns();
    void ckbAllClick();
    void actHMCExecute();

private:
    void PrintCard(int Kind, const QString& Title);
};

// Shows the roster of a copy of the dataset's packet.
void ShowXsJbxxClass(TClientDataSet& DataSet, const QString& StudentNo, const QString& SchoolCode,
                     const QString& VocationalFlag, const QString& ClassName, const QString& ClassCode,
                     const QString& GradeCode);
