#pragma once
// TMkDfBaseManForm: one of the two independent score entries of an exempt school (免考登分). On a
// school node it extracts candidates of the subject chosen on the selector (a window after a
// start number, the room of a number, or a room) and shows their scores of its entry table; a
// save writes only the rows whose scores changed. The two members differ only in the table:
// TMkDf1ManForm the first entry (HK_MK_FS1), TMkDf2ManForm the second (HK_MK_FS2).
#include "exam/MkSelectFrm.h"
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QSet>

class QLabel;
class QLineEdit;
class QRadioButton;

class TMkDfBaseManForm : public THKStepForm {
    Q_OBJECT
public:
    TMkDfBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const char* ATableName);

    TMKData MKData;
    QString SubjectName, SubjectCode, SubjectCategory;
    int MaxTotal = 100;

    TClientDataSet& cdsMkDf;   // the grid: one row per candidate extracted
    TClientDataSet cdsHkKs;    // the candidates fetched
    TClientDataSet cdsStored;  // the stored rows of the entry table for them

    QLabel* lblKskm = nullptr;
    QRadioButton* radbQSKH = nullptr;
    QRadioButton* radbKH = nullptr;
    QRadioButton* radbSC = nullptr;
    QLineEdit* cedtQSKH = nullptr;
    QLineEdit* cedtKSS = nullptr;
    QLineEdit* cedtKH = nullptr;
    QLineEdit* cedtSC = nullptr;
    QRadioButton* rabZF = nullptr;  // 仅登总分
    QRadioButton* rabDTF = nullptr; // 登主客观分
    QRadioButton* rabROW = nullptr; // Enter: next row
    QRadioButton* rabGRID = nullptr; // Enter: next cell
    QAction* ActTQ = nullptr;
    QAction* actDeleteAll = nullptr;
    QAction* actReturn = nullptr;

    bool TotalOnly() const;
    bool EnterToNextRow() const;

    void AfterOpen() override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void ActTQExecute();
    void actDeleteAllExecute();
    void actReturnExecute();

    // The Enter-key mode of the settings ("1" next row, anything else next cell; missing "1").
    static QString ReadEnterMode();
    static void WriteEnterMode(const QString& AMode);

protected:
    // The subject chosen on the selector and the Enter-key mode of the settings; then the panel.
    void IndexRebuilt() override;
    QString CaptionFor() const override { return NodeCaption + QStringLiteral("-") + MKData.StepCaption; }
    void CloseStepData() override;
    void LoadNode() override;
    void UpdatePanelState() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QByteArray OpenEntry(int AOp, const QString& ANumber, const QString& ATable = QString());
    void ExtractionModeChanged();
    void ScoreModeChanged();
    void EnterModeChanged(bool AToRow);
    // Moves to the next row that is not held (absent), the total column current.
    void NextOpenRow();
    // The score texts of the current row checked and the total derived, as the row check does.
    void CheckRow(TClientDataSet& DataSet);
    // An absent candidate's row and, for a school user, another user's score stay as they are.
    void CheckEditable(TClientDataSet& DataSet);
    QList<QLineEdit*> ModeEdits() const;
    QString m_entryTable;
};

class TMkDf1ManForm : public TMkDfBaseManForm {
    Q_OBJECT
public:
    TMkDf1ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TMkDf2ManForm : public TMkDfBaseManForm {
    Q_OBJECT
public:
    TMkDf2ManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
