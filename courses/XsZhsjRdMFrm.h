#pragma once
// TXsZhsjRdManForm: a senior class's practice credits of a kind for the school year, one row per
// student (credit, evaluation, remark, the number of his records of the kind, who recognised and
// reviewed it); only changed rows are written, a new credit stamped with its recogniser.
// TXsZhsjShManForm, its review form, sets the reviewed flag and stamps the reviewer.
// TInitEdit2Form sets the evaluation of the marked students.
#include "core/forms/DialogFrm.h"
#include "courses/XsZhsjSFrm.h"
#include "shell/ManBase4Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QRadioButton;

class TXsZhsjRdManForm : public TManBase4Form {
    Q_OBJECT
public:
    TXsZhsjRdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXsZhsjRdManForm() override;

    TZHSJData ZHSJData;
    TClientDataSet cdsZhsjXF;     // the rows shown, one per student
    TClientDataSet ClassStudents; // op 4
    TClientDataSet StoredCredits; // op 40 + t: what is saved
    TClientDataSet cdsDetail;     // op 30 + t: the records of the kind
    TClientDataSet cdsXNQuery;    // op 50 + t
    TClientDataSet cdsQuery;      // op 60 + t
    TDataSource dsZhsjXF{&cdsZhsjXF};
    TDataSource dsDetail{&cdsDetail};
    TDataSource dsXNQuery{&cdsXNQuery};
    TDataSource dsQuery{&cdsQuery};
    QRadioButton* rbXN = nullptr; // "按学年"
    QRadioButton* rbXS = nullptr; // "按学生"
    QComboBox* cobXS = nullptr;   // the class's students, each carrying his number
    TDBGridEhVorendEx* dbgDetail = nullptr;
    QLabel* pnlInfo = nullptr;
    QMenu* MenuXF = nullptr;
    bool ShowDuplicateHint = true;

    QAction* actXSInfo = nullptr;
    QAction* actInit = nullptr;
    QAction* actPJ = nullptr;

    void ReloadData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void actQueryExecute() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void actXSInfoExecute();
    void actInitExecute();
    void rbXNClick();
    void rbXSClick();
    void actPJExecute();
    // The batch credit: every row not reviewed gets AValue.
    void SetAllCredits(int AValue);
    // The highest credit of the kind a year.
    int MaxCredits() const;

    // "open_xs_zhsj" for the node's class.
    QByteArray OpenPractice(int AOp, const QString& ASchoolYear, const QString& ATerm, const QString& AXh = QString());

protected:
    // The review form's grid ticks its flag beside the credit.
    TXsZhsjRdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool AReview);
    // Entered from the selector: the kind's detail columns and credits; the entry sheet shown.
    std::array<int, 5> IndexLevelsFor() const override { return {108, 208, 308, 0, 0}; }
    QString CaptionFor() const override { return ZHSJData.Caption; }
    void CloseForHandOver() override;
    void ApplyNode() override;
    QString NodePanelCaption() const override;
    // The review form stamps where the recognition form locks.
    virtual void BeforeRowPost(TClientDataSet& DataSet);
    bool m_building = false; // rows made by the page, not by the user

private:
    TDBGridEhVorendEx* NewDetailGrid();
};

class TXsZhsjShManForm : public TXsZhsjRdManForm {
    Q_OBJECT
public:
    TXsZhsjShManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QAction* actSelect = nullptr;   // "全审核"
    QAction* actUnSelect = nullptr; // "全不审核"

protected:
    void BeforeRowPost(TClientDataSet& DataSet) override;
};

class TInitEdit2Form : public TDialogForm {
    Q_OBJECT
public:
    TInitEdit2Form(TClientDataSet* ATarget, TClientDataSet* AStudents, QWidget* parent = nullptr);

    TClientDataSet cdsStudent;
    TDataSource dsStudent{&cdsStudent};
    QRadioButton* rbPY = nullptr; // 评语
    QRadioButton* rbDJ = nullptr; // 等级
    QPlainTextEdit* memoPY = nullptr;
    QComboBox* cobInit = nullptr;
    QPushButton* btnDJLX = nullptr; // "等级类型选择"
    QPushButton* btnInit = nullptr; // "开始初始化"

    void rbPYClick();
    void rbDJClick();
    void SelectLevelType();
    void Initialise();

private:
    TClientDataSet* m_target;
};

void ShowInitEdit2(const QString& ACaption, TClientDataSet* ATarget, TClientDataSet* AStudents);
