#pragma once
// TTjJJListForm: the report page of a statistics function. Each report number shows in one of
// the layouts (TjLayouts): a dataset cdsKVJ<n> under the grid dbgKVJ<n>. A list report counted
// now is built row by row, one server call per school of the report's index, with the total
// "合计" first; any other report is one server call.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/NormalFrm.h"
#include "statistics/TjData.h"

#include <QVariantList>

#include <map>
#include <memory>

class QStackedWidget;
class TDBGridEh;
struct TTjLayout;

class TTjJJListForm : public TNormalForm {
    Q_OBJECT
public:
    TTjJJListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TTjJJListForm() override;

    QStackedWidget* pgcKVJ = nullptr;
    QAction* actDetail = nullptr; // "报表说明"
    QAction* actPrint = nullptr;  // "打印预览"
    QAction* actReturn = nullptr; // "返回"
    TClientDataSet cdsIndex;      // the report's index rows (scratch)

    // The layout's dataset and grid (n as in TjLayouts), nullptr for an unknown name.
    TClientDataSet* KVJ(const QString& Name) const;
    TDBGridEh* Grid(const QString& Name) const;
    // The shown layout's dataset and grid.
    TClientDataSet* Shown() const;
    TDBGridEh* ShownGrid() const;
    const TTJData& Data() const { return m_data; }

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void QueryClose(bool& CanClose) override;
    void actDetailExecute();
    void actPrintExecute();
    void actReturnExecute();

private:
    struct TLayoutView {
        const TTjLayout* Layout = nullptr;
        std::unique_ptr<TClientDataSet> Data;
        std::unique_ptr<TDataSource> Source;
        TDBGridEh* Grid = nullptr;
    };
    void CreateFields(TLayoutView& v);
    void Build();
    void BuildRows();
    void AddTotals();
    QString ReportCaption() const;
    // The parameters of "open_tj_kvj" after the standard head.
    QVariantList RowParams(const QString& Code, int Position) const;

    std::map<QString, TLayoutView> m_views;
    TLayoutView* m_shown = nullptr;
    TTJData m_data;
};
