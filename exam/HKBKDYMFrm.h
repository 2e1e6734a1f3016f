#pragma once
// The make-up exam's seated candidates of one subject, as the rooms hold them: the county's list
// exported to Excel and DBF ("补考名单导出成Excel/DBF", THKBKDCManForm), and the room labels and
// desk labels printed from it by the county (THKBKDYXManForm) and by a school for its own
// candidates (THKBKDYManForm), laid out by the main exam's label templates.
#include "exam/HKBKSFrm.h"
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QHash>

class THKBKMdBaseForm : public THKStepForm {
    Q_OBJECT
public:
    THKBKMdBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const std::array<int, 5>& ALevels);

    TClientDataSet& cdsMd; // XXMC, KH, XM, SFZ, KD, SCBH, ZWH, XKSM; in room and seat order

    void NodeChanged(const TNaviNode* ANode, int AParam) override;

    // The room labels (XXMC, XKSM, SCBH, QSH, JSH, SC, KHLB, a row a room) and their seats two a row
    // (SCBH, KH, SCXH, XM, KH2, XM2, SCXH2), from the seated rows of the list.
    void BuildRoomLabels(TClientDataSet& ALabels, TClientDataSet& APairs);
    // A desk label a seated candidate (SCBH, SCXH, SJLX, XM, KH, XXMC, BJMC).
    void BuildDeskLabels(TClientDataSet& ALabels);
    void actDYSCBTExecute();
    void actDYZTExecute();

protected:
    void HandedOver() override;
    // The node of a make-up subject, its code and its name.
    virtual bool SubjectSelected() const = 0;
    virtual QString SubjectCode() const = 0;
    virtual QString SubjectName() const = 0;
    // Appends the subject's registrations to the list (opened empty).
    virtual void LoadRows() = 0;
    void AddRow(const QStringList& AValues); // in the field order of cdsMd
    bool HasSeats() const;
    void AddLabelActions();
    QString SXM2;
    // A room as the county arranged it, where the list holds only some of its candidates (a
    // school's): its first and last exam numbers and its place among the subject's rooms.
    struct TCountyRoom {
        QString First, Last;
        int Number = 0;
    };
    QHash<QString, TCountyRoom> CountyRooms; // by SCBH; empty: the list holds whole rooms
};

// The county (990002, page 5): the list of every school's candidates, exported.
class THKBKDCManForm : public THKBKMdBaseForm {
    Q_OBJECT
public:
    THKBKDCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    QAction* actDC = nullptr;
    // Writes the list as name.xlsx and name.dbf side by side.
    void actDCExecute();

protected:
    // The county's list with its labels' actions in place of the export.
    THKBKDCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool ALabels);
    bool SubjectSelected() const override;
    QString SubjectCode() const override;
    QString SubjectName() const override;
    void LoadRows() override;
};

// The county (990002, page 6): the labels of every room of the subject.
class THKBKDYXManForm : public THKBKDCManForm {
    Q_OBJECT
public:
    THKBKDYXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

// A school (990001, page 5): the labels of its own candidates, by the rooms they sit in.
class THKBKDYManForm : public THKBKMdBaseForm {
    Q_OBJECT
public:
    THKBKDYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    bool SubjectSelected() const override;
    QString SubjectCode() const override;
    QString SubjectName() const override;
    void LoadRows() override;
};
