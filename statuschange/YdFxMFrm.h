#pragma once
// TYdFxManForm: page 8 of the status-change function, the return of suspended students (复学).
// It works on a whole school: the top list holds the school's suspended students, page 0 the
// resumptions in approval, page 1 the completed ones of a school year. A resumption is recorded
// by the server, which gives the student a new auxiliary number when it completes.
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"

#include <memory>

class QAction;
class QComboBox;
class QTabWidget;
class TCcClientDataSet;
class TDBGridEhVorendEx;

class TYdFxManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYdFxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdFxManForm() override;

    TXSYDData YdData;
    std::unique_ptr<TCcClientDataSet> cdsSPLX;
    std::unique_ptr<TClientDataSet> cdsXsXX, cdsXsFX, cdsQuery, cdsBJ;
    std::unique_ptr<TDataSource> dsXsXX, dsXsFX, dsQuery;
    TDBGridEhVorendEx* dbgXX = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TDBGridEhVorendEx* dbgQuery = nullptr;
    QTabWidget* pgcMain = nullptr;
    QComboBox* cobXN = nullptr;
    QAction* actFX = nullptr;
    QAction* actNoFx = nullptr;
    QAction* actSPView = nullptr;
    QAction* actHistory = nullptr;
    QAction* actQuery = nullptr;

    // "open_xs_yd" for the school of the node.
    QByteArray OpenFxRecords(int AOp, const QString& ASchoolYear, const QString& AGradeCode, const QString& ATerm) const;
    void LoadData();

    void actFXExecute();
    void actNoFxExecute();
    void actSPViewExecute();
    void actHistoryExecute();
    void actQueryExecute();
    void pgcMainChange();

    void AfterOpen() override;
    void ApplyNode() override;

protected:
    // Entered from the hub: the schools' index from its root, the first sheet, the current year.
    std::array<int, 5> IndexLevelsFor() const override { return {101, 201, 0, 0, 0}; }
    void CloseForHandOver() override { CloseLists(); }
    void IndexRebuilt() override;
    QString CaptionFor() const override;
    void HandedOver() override;
    // The status bar counts the list that has the focus: the suspended or the resumed students.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void LoadNode() override { LoadData(); }
    QString NodePanelCaption() const override;

private:
    void CloseLists();
};
