#pragma once
// TConfigJJFuncManForm: the county's basic-education statistics reports with the date each was
// last backed up; the chosen reports are backed up on the server school by school.
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"

class TDBGridEhVorendEx;

class TConfigJJFuncManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TConfigJJFuncManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsRep;
    TClientDataSet cdsIndex; // the schools of one report
    TDBGridEhVorendEx* dbgRep = nullptr;
    QAction* actAll = nullptr;
    QAction* actNone = nullptr;

    void AfterOpen() override;
    bool IsModified() override { return false; }
    void actSaveExecute() override;
    void LoadList();
    // Backs one report up, school by school; false when the user stopped it.
    bool BackupReport(int ARow, const QString& AReport, const QString& AName);

protected:
    TDBGridEh* ResultGrid() const override;
    QWidget* DataPanel() const override { return pnlMain; }

private:
    QVariantList Values(const QString& AReport, const QString& AIndex, int APosition) const;
};
