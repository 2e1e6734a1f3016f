#pragma once
// TKcXxkManForm: the students of an administrative class registered in a teaching class of an
// elective module: the unregistered on the left, the registered on the right. Every move is made
// on the server at once; a student with grades or study records of the module stays registered.
#include "courses/KcData.h"
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <memory>

class QAction;
class QLabel;
class TCcClientDataSet;
class TDBGridEhVorendEx;

class TKcXxkManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TKcXxkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TKcXxkManForm() override;

    std::unique_ptr<TCcClientDataSet> cdsXB;
    TClientDataSet cdsXxkSrc2; // not registered
    TClientDataSet cdsXxkDst2; // registered
    TClientDataSet cdsXKXS;    // every student of the teaching class
    TDataSource dsXxkSrc2{&cdsXxkSrc2};
    TDataSource dsXxkDst2{&cdsXxkDst2};
    TDataSource dsXKXS{&cdsXKXS};
    TDBGridEhVorendEx* dbgSrc = nullptr;
    TDBGridEhVorendEx* dbgDst = nullptr;
    QLabel* lblSrcCount = nullptr;
    QLabel* lblDstCount = nullptr;
    QLabel* lblSrcMK = nullptr;
    QLabel* lblDstMK = nullptr;
    TXxKCData KcData;
    QString Xkm, Mkm, Part; // from the module node
    bool ShowModuleHint = true;
    bool SuppressWarning = false; // "下次不再提示" of the students with grades

    QAction* actShowAll = nullptr;
    QAction* actSelectXS = nullptr;   // "全选" of the left list
    QAction* actUnSelectXS = nullptr; // "全不选" of the left list
    QAction* actSelectKC = nullptr;   // of the right list
    QAction* actUnSelectKC = nullptr;

    void AfterOpen() override;
    std::array<int, 5> IndexLevelsFor() const override { return {108, 208, 328, 424, 518}; }
    QString CaptionFor() const override { return KcData.Caption; }
    void CloseForHandOver() override;
    void ApplyNode() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actShowAllExecute();
    // The rows selected in AGrid: the ticked become unticked and the others ticked.
    void InvertSelectedTicks(TDBGridEhVorendEx* AGrid);

    // "open_xs_xkc_xk" for the node's class and teaching class.
    QByteArray OpenStudents(int AOp, const QString& AXh = QString());

private:
    void Load();
    void ShowCounts();
    // Moves the current row of AFrom to ATo (unticked), deleting it from AFrom.
    static void MoveStudent(TClientDataSet& AFrom, TClientDataSet& ATo);
    void Update(int AOp, const QString& AXh);
};
