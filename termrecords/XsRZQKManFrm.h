#pragma once
// TXsRZQKManForm: the positions the students of a class held in the current term (class or
// school offices), and on the query sheet those of another term. "选择" takes a position from the
// school's own list, where the school may also add and delete positions; a record keeps the
// position's text, so a position deleted later leaves the records as they are.
#include "termrecords/TermRecordFrm.h"

class TXsRZQKManForm : public TTermRecordForm {
    Q_OBJECT
public:
    TXsRZQKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsRZQK;
    QAction* actZW = nullptr;

    void actZWExecute();

protected:
    bool ViewedStudent(QString& AXh, QString& AName) const override;
};
