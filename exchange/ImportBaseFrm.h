#pragma once
// TImportBaseForm "从Excel中导入": the modal wizard behind the imports of per-student records.
// Step 2 sets the size and position of the user's block and the keys that find each row's
// student; step 3 opens the user's workbook, copies the block into the import template (an
// in-memory sheet shown in a sheet view the user may correct, or save as .xlsx to edit elsewhere)
// and runs "保存数据": read and check the sheet, find each row's student on the server, write one
// record per row; step 4 lists what was imported, not found and found more than once.
// Subclasses replace the virtual operations their data need.
#include "exchange/ImportItems.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TClientDataSet;
class TDataSource;
class TDBGridEh;
class TImportSheetView;

class TImportBaseForm : public QDialog {
    Q_OBJECT
public:
    TImportBaseForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                    const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);
    ~TImportBaseForm() override;

    // ---- Pages and controls
    QStackedWidget* pgcMain = nullptr;
    QWidget* tabSecond = nullptr;
    QWidget* tabThird = nullptr;
    QWidget* tabFourth = nullptr;
    QTabWidget* pgcParam = nullptr; // the parameter pages; subclasses may add pages of their own
    QWidget* tabCommon = nullptr; // the parameter page subclasses add their groups to
    QLabel* lbl4 = nullptr;
    QGroupBox* grbExcel = nullptr;
    QLineEdit* cedtStartRow = nullptr;
    QLineEdit* cedtStartCol = nullptr;
    QLineEdit* cedtCount = nullptr;
    QGroupBox* grbSearchKey = nullptr;
    QCheckBox* ckbXM = nullptr;
    QCheckBox* ckbBJ = nullptr;
    QCheckBox* ckbSFZ = nullptr;
    QCheckBox* ckbBNBH = nullptr;
    QCheckBox* ckbXJFH = nullptr;
    QCheckBox* ckbXNBH = nullptr;
    QCheckBox* ckbXX = nullptr;
    QPushButton* bbtnClose2 = nullptr;
    QPushButton* fbtnSecondNext = nullptr;
    QGroupBox* grbOpen = nullptr;
    QGroupBox* grbSaveData = nullptr;
    QLabel* lblExelHint = nullptr;
    QRadioButton* rbtnCurrentSheet = nullptr;
    QRadioButton* rbtnFirstSheet = nullptr;
    QPushButton* bbtnOpen = nullptr;
    QPushButton* bbtnSave = nullptr;
    QPushButton* bbtnSaveAs = nullptr; // "另存为Excel"
    QPushButton* fbtnThirdPrior = nullptr;
    QPushButton* btnClose3 = nullptr;
    TImportSheetView* SheetView = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* bbtnClose = nullptr;
    QTabWidget* pgcResult = nullptr;
    TDBGridEh* dbgSuc = nullptr;
    TDBGridEh* dbgNotFind = nullptr;
    TDBGridEh* dbgDup = nullptr;

    // ---- Datasets
    std::unique_ptr<TClientDataSet> cdsSuc, cdsNotFind, cdsDup, cdsClass, cdsSchoolRight;
    std::unique_ptr<TDataSource> dsSuc, dsNotFind, dsDup, dsClass, dsSchoolRight;
    std::unique_ptr<TClientDataSet> FoundStudents, SaveDataSet;

    // ---- Instance data
    QString ImeName, ImportCaption, TableName, TemplateName, SchoolCode;
    TClientDataSet* TargetDataSet = nullptr;
    int NavId = 0;
    int MaxCount = 0;
    int KeyCount = 0;
    int ImportFieldCount = 0;
    bool Imported = false;
    QStringList KeyTable[4]; // titles, fields, kinds, lengths
    QList<QCheckBox*> KeyBoxes;
    int ImportFirstRow = 4, ImportFirstCol = 1, ImportLastRow = 4, ImportLastCol = 1;

    // The template sheet: open once "打开文件" filled it.
    TExcelSheet Template;
    bool TemplateOpen = false;
    // Closes the file open in the sheet view: the next "打开文件" starts afresh.
    void CloseSheet();
    // Some cell of the data block of the open file is filled.
    bool BlockHasData() const;
    // The run of "保存数据" (its field list and sheet list); set while it runs.
    std::unique_ptr<ImportItems::TImportRun> Run;

    // ---- Virtual operations, in their slot order
    virtual void BuildSearchCondition(int Row, QString& Cond);
    virtual void ImportRows();
    virtual void CheckParams();
    virtual void ResetResults();
    virtual bool IsRowSkipped(int Row);
    virtual void CheckData();
    virtual void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row);
    virtual void GetScopeSchool(QString& Code);
    virtual bool IsRequiredField(const QString& FieldName);
    virtual void FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student);
    virtual void StampModified(TClientDataSet& DataSet);
    virtual void LoadClasses(const QString& School, const QString& UserType);
    virtual TClientDataSet& GetSchoolSource(const QString& UserType);
    virtual void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool,
                              const QString& Cond, TClientDataSet& Data);
    virtual void InitSearchKeys();
    virtual void GetKeyTitles(int& Count, QString& List);
    virtual void WriteKeyTitles(int& Col);
    virtual void SetKeyTable(int Index, const QStringList& Values);
    virtual void GetTitleList(int& Count, QString& List);
    virtual void BuildFieldList();
    virtual void WriteTitles();
    virtual void AddKeyFields();
    virtual void SetDataRange();
    virtual void SetupTemplate();
    virtual void CheckKeyColumn(int Col);
    virtual void ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student);

    // ---- Other operations
    // Reads the user's workbook and copies its block into the template: by its header row's
    // names where it has one (HeaderMismatch then names the titles the template lacks).
    void OpenExcelFile(const QString& FileName);
    static QString HeaderMismatchText(int HeaderRow, int FirstCol, const ImportItems::THeaderMatch& Header);
    QString HeaderMismatch;
    // Where the template's block came from in the user's sheet: the row of its header (0: none),
    // the rows and column of its first data cell.
    int FileHeaderRow = 0, FileFirstRow = 1, FileFirstCol = 1;
    // The place in the user's file of a template cell ("Excel文件第5行C列"); empty for a cell the
    // wizard wrote (titles without a header row in the file).
    QString FilePlaceOf(int Row, int Col) const;
    // Set: 保存数据's refusals name the cells of the user's file, and a check lists every faulty
    // cell at once instead of stopping at the first.
    bool ListsFileCells = false;
    void MarkTemplate();
    bool TrySaveRow(TClientDataSet& DataSet, TClientDataSet& Student, int Row, const QString& Name);
    // A row the server refused: the user decides whether the run goes on (else SilentAbort); the
    // row is listed with the refusal.
    // Col: the sheet column whose cell the server refused, -1 when the row as a whole was.
    void ReportRowFailure(const QString& Name, int Row, const QString& Message, int Col = -1);
    // Condition true: focus the control (when given and focusable) and raise the message.
    void Check(bool Condition, const QString& Message, QWidget* Control);
    // The template file from the server, read; a subclass or a test may give its own.
    virtual TExcelSheet LoadTemplate();
    // The sheet of the user's workbook the block is taken from.
    int ChooseSheet(const QString& FileName);
    // Whether the user's sheet is a template filled earlier (its block is copied with its titles).
    virtual bool IsFilledTemplate(const TExcelSheet& Source);
    bool FilledTemplate = false;

    void actOkExecute();
    void actSaveExecute();
    void actSaveAsExecute();
    void actSecondNextExecute();
    void actThirdPriorExecute();
    void fbtnThirdNextClick();
    void dbgNotFindDblClick();
    void actCancelExecute();
    void actSaveUpdate();

protected:
    void closeEvent(QCloseEvent* event) override;
    ImportItems::TExcelList& Excel() { return Run->Excel; }
    ImportItems::TFieldList& Fields() { return Run->Fields; }
    // The run's user side: the progress window, the sheet view and the conversion dialog.
    ImportItems::TImportUi RunUi();
    void ShowCell(int row, int col);
    // A (row, column) of a result list, shown in the sheet view.
    void ShowResultCell(TClientDataSet& list);
    QVBoxLayout* CommonLayout() const { return m_commonLayout; }
    // Adds a widget below the page 常规's groups, above the space that takes what they leave.
    void AddToCommon(QWidget* widget);

private:
    void BuildPages();
    QVBoxLayout* m_commonLayout = nullptr;
    bool m_running = false;
};
