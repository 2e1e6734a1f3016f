#pragma once
// TQueryListBaseForm: a read-only result grid (row numbers, local sort by title click) with
// "导出" through the dataset writers and "打印预览", the list written to a workbook and opened for
// its print preview. Result pages of every area hand it their data source.
#include "shell/NormalFrm.h"

class QAction;
class QToolBar;
class TDataSource;
class TDBGridEhVorendEx;

class TQueryListBaseForm : public TNormalForm {
    Q_OBJECT
public:
    TQueryListBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TQueryListBaseForm() override;

    QToolBar* tlbTool = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction* actExport = nullptr;
    QAction* actReturn = nullptr;
    QAction* actDY = nullptr;

    void SetDataSource(TDataSource* Source);
    TDataSource* DataSource() const { return m_source; }
    TClientDataSet* ResultData() const;

    virtual QString GetExportFileName() const;
    // What the export's message adds about rows the file does not hold (none here).
    virtual QString ExportNote() const { return QString(); }
    // A title row the exported workbook carries above the column titles; empty: none.
    virtual QString ExportCaption() const { return QString(); }
    // The sheet "Report3.xls" as the writers fill it: a row of labels, then the rows' texts.
    virtual QString ExportToExcel(bool Preview, const QString& FileName);

    void actExportExecute();
    // A page whose "打印预览" is another (the statistics' report) gives its own.
    virtual void actDYExecute();
    virtual void actReturnExecute() {}
    // Enables the actions by the dataset and the progress window.

    void AfterOpen() override;
    void ShowDataSetState(TClientDataSet* DataSet) override;

protected:
    // The grid's print preview, for a page whose "打印预览" prints its grid (its own Part says so).
    void PreviewGrid();
    QAction* AddTool(const char* name, const QString& caption, const QString& hint, void (TQueryListBaseForm::*handler)());
    QString m_caption; // the page's caption as last set

private:
    TDataSource* m_source = nullptr;
};
