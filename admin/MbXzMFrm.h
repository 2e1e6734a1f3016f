#pragma once
// TMbXzManForm: a two-level code table edited along the index tree: the county's node lists the
// first level (townships), a node of the first level lists what belongs to it (its communities).
// The scoring types and their grades are edited by the same page over their own tables.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QLineEdit;

namespace teqa {
struct PageDesc;
}

// One level of the editor.
struct TMbLevel {
    const char* Table;       // the change sets' table ("MB_XZ")
    const char* Code;        // the code-table code refreshed after a save; empty: none
    const char* CodeField;   // "XZM"
    const char* TextField;   // "XZSM"
    const char* CodeName;    // the code in the length message ("乡镇码")
    int CodeLength;
    const char* TextCaption; // the text's caption, also in the duplicate message
};

struct TMbTwoLevels {
    int Kind1, Kind2;        // the index tree's level kinds
    const char* Caption;
    TMbLevel Top, Sub;
    const char* Hint;        // empty: none
    // Each level's panel edits (named "cdbe" + field) and grid columns.
    const teqa::PageDesc* TopPanel;
    const teqa::PageDesc* SubPanel;
};

class TMbXzManForm : public TManBase3Form {
    Q_OBJECT
public:
    TMbXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsTop; // the first level
    TClientDataSet cdsSub; // the second level of the chosen node
    TDataSource dsTop, dsSub;
    QWidget* tabSub = nullptr;
    QWidget* pnlSub = nullptr;
    TDBGridEhVorendEx* dbgSub = nullptr;
    QLineEdit* edtTopCode = nullptr; // the chosen node's code and name above its list
    QLineEdit* edtTopName = nullptr;

    // True while the second level is shown.
    bool SubShown() const;

    std::array<int, 5> IndexLevelsFor() const override { return {Levels.Kind1, Levels.Kind2, 0, 0, 0}; }
    QString CaptionFor() const override { return QString::fromUtf8(Levels.Caption); }
    void CloseForHandOver() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void SaveData() override;
    void actInsertExecute() override;
    void actCancelExecute() override;
    void actDeleteExecute() override;

protected:
    TMbXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TMbTwoLevels& ALevels);
    // The editor's procedure: op 1 the first level, 2 the second of ACode, 3 and 4 the deletions.
    virtual QByteArray Call(int AOp, const QString& ACode, const QString& ASubCode);
    // The table's own rules of a row about to be posted, after the shared ones.
    virtual void CheckTop(TClientDataSet& DataSet);
    virtual void CheckSub(TClientDataSet& DataSet);
    // A new row of the second level.
    virtual void InitSub(TClientDataSet& DataSet);

    const TMbTwoLevels& Levels;
    const TMbLevel& Level() const { return SubShown() ? Levels.Sub : Levels.Top; }
    TClientDataSet& Data() { return SubShown() ? cdsSub : cdsTop; }

private:
    void Load();
    void ShowLevel(bool ASub);
};
