#pragma once
// TQuery3Form: page 0 of every query function: the server to query, simple or advanced
// conditions, the term and student groups, and the statistics page (fields to count by). The
// domain forms only name their domain (QueryDomains.h).
#include "query/QryItems.h"
#include "query/QueryData.h"
#include "query/QueryDomains.h"
#include "shell/NormalFrm.h"

#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCcEdit;
class TCcHintWnd;
class TDataSource;

class TQuery3Form : public TNormalForm {
    Q_OBJECT
public:
    TQuery3Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TQuery3Form() override;

    // The working record and the domain's own (set by the domain form before AfterOpen).
    TQueryData QueryData;
    TQueryData* DomainData = nullptr;
    QString BaseViewName;
    bool UsesTermGroup = false, UsesStudentGroup = false, UserScoped = false, SchoolScoped = false, Paged = false;
    QryItems::TFieldList FieldList;

    QComboBox* cobDistrict = nullptr;
    QTabWidget* pgcMain = nullptr;      // condition page, statistics page
    QTabWidget* pgcCondition = nullptr; // simple, advanced
    QLabel* lblHint = nullptr;
    QLabel* lblHint2 = nullptr;
    // Simple page: XXMC, SFZ, XM, XJFH.
    QComboBox* cobSimple[4] = {};
    QLineEdit* cedtSimple[4] = {};
    QPushButton* spdXXMC = nullptr;
    // Advanced rows 1..6 (index 0..5); cobAnd[0] is unused.
    QComboBox* cobAnd[6] = {};
    QComboBox* cobField[6] = {};
    QComboBox* cobOp[6] = {};
    // Code-bound for a coded field: its code table's hint window while typing, the region
    // drill-down for a region field.
    TCcEdit* cedtValue[6] = {};
    QPushButton* spdBtn[6] = {};
    QGroupBox* grbXQ = nullptr;
    QRadioButton* rabDQXQ = nullptr; // 当前学期
    QRadioButton* rabDQXN = nullptr; // 当前学年
    QRadioButton* rabSYXN = nullptr; // 所有学年
    QGroupBox* grbXS = nullptr;
    QRadioButton* rabZX = nullptr;  // 在校学生
    QRadioButton* rabLX = nullptr;  // 离校生
    QRadioButton* rabBYS = nullptr; // 毕业年份
    QComboBox* cobBYXN = nullptr;
    QComboBox* cobBYXD = nullptr;
    QListWidget* lbAll = nullptr;
    QListWidget* lbToView = nullptr;
    QAction* actQuery = nullptr;
    QAction* actStat = nullptr;
    QAction* actNextStat = nullptr;
    QAction* actPriorStat = nullptr;
    QAction* actClear = nullptr;
    QAction* actNull = nullptr;

    virtual void UpdateCaption();
    virtual QString BuildWhere();
    virtual QString GetViewName();

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

    void LoadServerList();
    void LoadFieldCatalog(const QString& ViewName);
    void CheckServerChosen();
    void ResolveServer(const QString& Code, QString& Address, QString& AppId);
    static int GetQueryPageSize();
    QString BuildStatSelect();
    QString BuildGroupBy();
    void ExecuteQuery();
    void RunStatistics(const QString& Select, const QString& Where, const QString& GroupBy);

    void actQueryExecute();
    void actStatExecute();
    void actNextStatExecute();
    void actNullExecute();
    void actClearExecute();
    void MoveStatFields(bool toView, bool all);
    // "显示靠前" (-1) and "显示靠后" (+1): moves the current chosen field one place in the order.
    void ShiftStatField(int by);
    void UpdateStatButtons();
    // "选择" of advanced row `row` (0..5): the pick dialog of the row's field type, on the chosen
    // server; a confirmed pick becomes the row's value.
    void spdBtnClick(int row);
    // "选择" beside the simple page's school name: a school of the chosen server.
    void spdXXMCClick();

    TClientDataSet* ResultData() const;

protected:
    // Remembers the value edit that last had the focus ("插入空值"); entering another condition
    // control forgets it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FieldChosen(int row);
    void RowChanged();
    // The picked text for a field, or false when the user cancelled.
    bool PickValue(const QryItems::TFieldItem& Item, QString& Text);
    virtual void StudentGroupClicked();
    // The domain's result dataset and its code tables.
    std::unique_ptr<TClientDataSet> m_result;
    QStringList m_declaredOrder; // the result's fields as declared: a statistic reorders them
    std::unique_ptr<TDataSource> m_source;
    QList<TClientDataSet*> m_codeTables;
    QList<QPair<QPushButton*, std::function<bool()>>> m_statButtons;
    std::unique_ptr<TClientDataSet> m_catalogue;
    std::unique_ptr<TClientDataSet> m_scratch;
    void BindValueCodes(int row);
    int m_lastField[6] = {-1, -1, -1, -1, -1, -1};
    // The code table of each advanced row's coded field: its texts are offered as the value is
    // typed, and the value is sent as its code.
    std::unique_ptr<TClientDataSet> m_valueCodes[6];
    TCcHintWnd* m_valueHint = nullptr;
    QLineEdit* m_lastValueEdit = nullptr;
    bool m_ready = false;

    // The domain form's part of after-open: the domain of this function, its dataset and flags.
    void OpenDomain();
};

// The domain forms: each names its domain by the function that opened it.
class TQuerySysForm : public TQuery3Form {
    Q_OBJECT
public:
    TQuerySysForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
class TQueryXxForm : public TQuery3Form {
    Q_OBJECT
public:
    TQueryXxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
class TQueryXsJbxxForm : public TQuery3Form {
    Q_OBJECT
public:
    TQueryXsJbxxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    QString GetViewName() override;

protected:
    void StudentGroupClicked() override;
};
class TQueryStuForm : public TQuery3Form {
    Q_OBJECT
public:
    TQueryStuForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
class TQueryYdForm : public TQuery3Form {
    Q_OBJECT
public:
    TQueryYdForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
class TQueryByForm : public TQuery3Form {
    Q_OBJECT
public:
    TQueryByForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
