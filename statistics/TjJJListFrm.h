#pragma once
// TTjJJListForm: the report page of a statistics function, a shared result list. Each report
// number shows in one of the layouts (TjLayouts): a dataset cdsKVJ<n> that the list's grid shows
// under its layout's titles. A list report counted now is built row by row, one server call per
// school of the report's index, with the total "合计" first; any other report is one server call.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/QueryListBaseFrm.h"
#include "statistics/TjData.h"

#include <QVariantList>

#include <map>
#include <memory>

struct TTjLayout;

class TTjJJListForm : public TQueryListBaseForm {
    Q_OBJECT
public:
    TTjJJListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TTjJJListForm() override;

    QAction* actDetail = nullptr; // "报表说明"
    QAction* actPrint = nullptr;  // the list's "打印预览"
    TClientDataSet cdsIndex;      // the report's index rows (scratch)

    // The layout's dataset (n as in TjLayouts), nullptr for an unknown name.
    TClientDataSet* KVJ(const QString& Name) const;
    // The shown layout's dataset.
    TClientDataSet* Shown() const;
    const TTJData& Data() const { return m_data; }

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void QueryClose(bool& CanClose) override;
    void actDetailExecute();
    // "打印预览": the report is printed from its grid, titles of every level included.
    void actDYExecute() override;
    void actReturnExecute() override;
    // The report's title heads its workbook, as it heads the page.
    QString ExportCaption() const override { return ReportCaption(); }

private:
    struct TLayoutView {
        const TTjLayout* Layout = nullptr;
        std::unique_ptr<TClientDataSet> Data;
        std::unique_ptr<TDataSource> Source;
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
