#pragma once
// THKKJBGManForm ("第二步:核对考籍变更信息 "): a grade's empty numbers and this year's lists of
// candidates transferred out and in, one list shown at a time. Within the registration period
// the transfer lists take candidates picked from the records ("增加") and give them back
// ("移除"); the server stores each change at once, so nothing stays to be saved.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;
class TDBGridEhVorendEx;

class THKKJBGManForm : public THKStepForm {
    Q_OBJECT
public:
    THKKJBGManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    // The list modes: empty numbers, transfers out, transfers in.
    enum TListMode { lmEmpty = 1, lmOut = 2, lmIn = 3 };

    TClientDataSet cdsHKKhxx;
    TClientDataSet cdsHKZcxx;
    TClientDataSet cdsHKZrxx;
    TClientDataSet cdsHKZcInsert; // the pick lists of the dialog
    TClientDataSet cdsHKZrInsert;
    TClientDataSet cdsHKZCYY, cdsHKZCLX, cdsHKZRLX, cdsHKZRYY; // code tables of the lookups
    TDataSource dsHKKhxx, dsHKZcxx, dsHKZrxx;
    TDBGridEhVorendEx* dbgKhxx = nullptr;
    TDBGridEhVorendEx* dbgZcxx = nullptr;
    TDBGridEhVorendEx* dbgZrxx = nullptr;
    QWidget* pnlKhxx = nullptr; // each list's current row, read-only
    QWidget* pnlZcxx = nullptr;
    QWidget* pnlZrxx = nullptr;
    int ListMode = lmEmpty;

    QAction* actKHXX = nullptr;
    QAction* actZCXX = nullptr;
    QAction* actZRXX = nullptr;
    QAction* actYC = nullptr;
    QAction* actPrint = nullptr;
    QAction* actReturn = nullptr;

    void AfterOpen() override;
    void actInsertExecute() override;
    void actYCExecute();
    // Shows a list, loading it unless it is open from this grade.
    void ShowList(int AMode);
    void SetListMode(int AMode);

protected:
    void LoadNode() override;
    void CloseStepData() override;

private:
    struct TList {
        TClientDataSet* Data;
        TDataSource* Source;
        TDBGridEhVorendEx* Grid;
        TClientDataSet* Pick; // nullptr: no adding
        const char* Table;    // empty: no table
    };
    TList List(int AMode) const;
    QByteArray OpenList(int AOp, const QString& AKey = QString(), const QString& ATable = QString());
    bool ListsEnabled() const;
};
