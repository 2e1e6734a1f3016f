#pragma once
// TCjGzBaseForm: what the module grade entry and the credit review share. Per class and module a
// row per student holds his grade, study record and credit side by side; the class comes from an
// index of modules by administrative class (compulsory and elective IA modules) or by teaching
// class (the electives the students choose). The module node's code carries the course, the
// module and its credit type.
//
// A load reads the class's students and credits, then each student's grade and study record of
// the module; a record whose module name is not the node's is left out, and a save deletes on the
// server only what it loaded and no row carries any more (a student's second record of a kind,
// or a student no longer listed), never another module's.
#include "courses/CjSFrm.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QStringList>

#include <functional>
#include <QVariantMap>

class QAction;

class TCjGzBaseForm : public TManBase3Form {
    Q_OBJECT
public:
    TCjGzBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);

    TClientDataSet& Rows;       // the grid's rows
    TClientDataSet StudentRows; // the class's students with the module's credits
    TClientDataSet CreditRows;  // the three kinds of stored records, as loaded
    TClientDataSet GradeRows;
    TClientDataSet StudyRows;

    TXSCJData XSCJData;
    bool ElectiveMode = false;
    bool ShowRequiredHint = true;
    bool ShowElectiveHint = true;
    bool ShowNoStudentHint = true;
    // The module node's parts.
    QString Xkm, Xksm, Mkm, Xflxm;

    QAction* actMK = nullptr;
    QAction* actXX = nullptr;
    QAction* actXFLX = nullptr;
    QAction* actHistroy = nullptr;
    QAction* actReturn = nullptr;

    void SetEntryMode(bool AElective);
    void ParseModuleNode();
    // "open_xs_cj_gz" for the node's class and module; the current term when AXn is empty.
    QByteArray OpenModuleData(int AOp, const QString& AXh = QString(), const QString& AXn = QString(),
                              const QString& AXq = QString());
    // "open_xs_cj_gz_save" with the values named (by their declared names); the rest empty.
    void SaveModuleRecord(int AOp, const QVariantMap& AValues);
    // The head of every save: the student's ids, his term (the current one when empty), the
    // module and the stamps.
    QVariantMap RowValues(TClientDataSet& ARow) const;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void LoadData(const TNaviNode* ANode) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    // Calls ASend on each changed row (a reviewed one passed over when ASkipReviewed), with its
    // progress and the grid and hooks off; a failing row stops the loop, those before it sent.
    void SendChangedRows(bool ASkipReviewed, const std::function<void()>& ASend);
    // Deletes (op 2) the loaded records no row refers to; AKeepCredits is sent as the credits.
    void DeleteOrphanRecords(const QString& AKeepCredits);
    // The module's credit type changed for the unreviewed rows of the class or the current row.
    void ChangeCreditType(const QString& ACaptionSuffix);

protected:
    // Entered from the selector the page starts by administrative class, the hints shown again.
    void DatumTaken() override;
    // Modules by administrative class, or by teaching class in the elective mode.
    std::array<int, 5> IndexLevelsFor() const override;
    void CloseForHandOver() override;
    void IndexRebuilt() override { UpdatePanelState(); }
    // The captions of the panel on a class node and elsewhere.
    virtual QString ClassCaption() const = 0;
    virtual QString IdleCaption() const = 0;
    // Before the class node's load (the review reads the credit requirement).
    virtual void ClassArriving() {}
    virtual void NodeLeft() {}
    // The fields each kind of stored record gives the row.
    virtual QStringList CreditFields() const = 0;
    virtual QStringList GradeFields() const = 0;
    virtual QStringList StudyFields() const;
    // A new row's own defaults beyond the student's.
    virtual void FillRow() {}
    bool Idle() const;
    bool Listed() const;

private:
    void MergeModuleRecords(TClientDataSet& ASource, const QStringList& AFields, const char* AIdField);
    void AppendRecords(TClientDataSet& ATarget, int AOp, const QString& AXh, const QString& AXn, const QString& AXq);
};

// The row's text of a field; "0" for an id never stored.
QString ModuleRowId(TClientDataSet& ARow, const char* AField);
// The name a school gives a course (code table XK); empty when the table is not loaded.
QString ModuleCourseName(const QString& ASchool, const QString& AXkm);
