#pragma once
// TTermRecordRowForm: a per-term record kept once per student and term (the end-of-term comment,
// the attendance). The entry sheet shows no list: one working row for the chosen student, built
// anew on every load from his stored record (or from the class's first record when he has none)
// and counting as unchanged until the user types. A save copies the working row onto the stored
// record and sends that as the change set; the query sheet lists a class's records of a chosen
// term. The description's open procedure takes the values of "open_xs_kq" and answers its ops 1
// (the stored record), 2 (the class's records of the term) and the page's query op.
#include "termrecords/TermRecordFrm.h"

#include "platform/dataset/ClientDataSet.h"

// A one-record kind's fields: its own, then the flags, the grade and county, the entering school,
// the student columns (calculated on the entry sheet, the query sheet's own) and the stamps.
std::vector<teqa::FieldDesc> termRowFields(std::vector<teqa::FieldDesc> AOwn);

class TTermRecordRowForm : public TTermRecordForm {
    Q_OBJECT
public:
    // The student's stored record of the current term (none or one row), and the class's records
    // of the term whose first row presets a new record.
    TClientDataSet StoredRecord;
    TClientDataSet TermDefaults;
    QAction* actReturn = nullptr;

    void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm) override;
    void ReloadData() override;
    void pgcMainChange() override;
    // The working row onto the stored record, sent as the change set; the working row is then
    // unchanged.
    void SaveData() override;
    // Asks, deletes the stored record on the server and loads the empty working row.
    void actDeleteExecute() override;

protected:
    // AQueryOp: the query sheet's op; ADeleteQuestion: asked before the stored record goes.
    TTermRecordRowForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                       const QString& AImportCaption, int ADetailPage, int AQueryOp, const QString& ADeleteQuestion);
    // The working row, in edit state, before the stored values are copied onto it: AStored tells
    // whether the student has a stored record; without one TermDefaults holds the class's records.
    virtual void PresetRow(TClientDataSet& ARow, bool AStored) = 0;
    QString NodePanelCaption() const override;
    bool ViewedStudent(QString& AXh, QString& AName) const override;
    // The caption while the entry sheet shows no student, also the start of the node's caption.
    virtual QString CaptionText() const;

private:
    QByteArray OpenTerm(int AOp, const QString& ASchoolYear, const QString& ATerm) const;
    int m_queryOp = 0;
    QString m_deleteQuestion;
};
