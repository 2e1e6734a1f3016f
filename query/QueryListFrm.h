#pragma once
// TQueryListForm: page 1 of every query function. Shows one page of the result at a time by the
// "PageIndex = n" filter and fetches a page from the record server only when it is first needed.
#include "query/QueryData.h"
#include "shell/QueryListBaseFrm.h"

#include <functional>

class TQueryListForm : public TQueryListBaseForm {
    Q_OBJECT
public:
    TQueryListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TQueryData QueryData;
    QAction* actDetail = nullptr;
    QAction* actOrder = nullptr;
    QAction* actPrior = nullptr;
    QAction* actNext = nullptr;
    QAction* actLocal = nullptr;
    QAction* actServer = nullptr;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    QString ExportNote() const override;

    void actNextExecute();
    void actPriorExecute();
    void actLocalExecute();
    void actServerExecute();
    void actDetailExecute();
    void actOrderExecute();
    void actReturnExecute() override;

    // Fetches one page of the query into the result (a seam: tests count and fail fetches).
    static void SetPageFetcher(std::function<QByteArray(const TQueryData&, int page)> fetcher);

private:
    void FetchPage(int page);
    bool AllPagesShown() const; // every page fetched and none filtered out: no next page to go to
    void ShowPage(int page);
    bool m_busy = false; // "全部" is fetching
};
