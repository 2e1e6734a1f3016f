#pragma once
// TMbRxfsManForm: the admission methods of the code tables (a code, its text and the school
// stages it applies to, kept in XD as three "1"/"0" and edited as three ticks). The destinations'
// editor is the same page over its own table.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

// What tells the two single-table editors apart.
struct TMbStageTable {
    const char* Code;        // the code-table code ("RXFS")
    int Op;                  // "open_mb_code"'s op that lists it
    const char* Caption;     // the panel caption
    const char* LengthName;  // the code's name in the length message
    const char* TextCaption; // the text's caption (also in the duplicate message)
    int PinyinBytes;         // the text's bytes the pinyin initials are made of
};

class TMbRxfsManForm : public TManBase3Form {
    Q_OBJECT
public:
    TMbRxfsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsMb;

    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    // The code edit follows the row: a system code is read-only.
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void SaveData() override;
    void actDeleteExecute() override;
    // Loads the table again.
    void LoadList();

protected:
    QString CaptionFor() const override;
    void HandedOver() override;
    TMbRxfsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                   const TMbStageTable& ATable);

private:
    const TMbStageTable& m_table;
    QString Field(const char* ASuffix) const;
};
