#pragma once
// TImportChangeForm "数据转换": the import engine's question when a code column's cell holds a
// text that is neither a code nor a text of its list. The user picks the right entry and converts
// this cell or all equal cells of the column, keeps the text where the list allows free text, or
// ends the import.
#include "core/forms/DialogFrm.h"
#include "exchange/ImportItems.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TClientDataSet;
class TDBGridEh;
class TDataSource;

// The modal results of the dialog (the values the rest of the client knows them by).
enum TImportChangeResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrYes = 6 };

class TImportChangeForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TImportChangeForm(QWidget* parent = nullptr);

    QLabel* lblWarning = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblOld = nullptr;
    QLabel* dbtNew = nullptr; // the text (field 1) of the list's current row
    TDBGridEh* dbgNew = nullptr;
    QRadioButton* rabSM = nullptr;
    QRadioButton* rabDM = nullptr;
    QLineEdit* edtSM = nullptr;
    QLineEdit* edtDM = nullptr;
    QPushButton* bbtnSearch = nullptr;
    QPushButton* bbtnChange = nullptr;
    QPushButton* bbtnOk2 = nullptr; // "全部转换"
    QPushButton* bbtnCancel2 = nullptr; // "不转换"
    QPushButton* bbtnAbort = nullptr;

    void Bind(TDataSource* source);
    // Puts the list on the first entry whose text begins with the cell's text; where none does,
    // nothing is proposed: 转换 waits for the user's choice in the list.
    void Propose(const QString& oldValue);
    bool Chosen() const { return m_chosen; }
    void bbtnSearch2Click();
    void rabSMClick();
    void rabDMClick();

private:
    void ShowCurrent();
    void Choose();
    TDataSource* m_source = nullptr;
    bool m_chosen = true;
};

// Shows the dialog for the cell holding oldValue (place: where the user finds it, "Excel文件第6行B列")
// over the list of source (field 0 the code, field 1 the text). OK or Yes: code and text of the
// chosen row; Cancel: its code and the old text; anything else: both empty. Answers the modal result.
int ShowImportChange(const QString& imeName, const QString& place, QString& text, QString& code, const QString& oldValue,
                     TDataSource* source);

// The engine's question through the dialog: its answer as the engine takes it.
ImportItems::TConvertResult AskImportChange(const ImportItems::TConvertRequest& request);
