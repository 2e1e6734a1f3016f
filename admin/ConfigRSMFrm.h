#pragma once
// TConfigRSManForm: the largest number of pupils each school may hold in a grade this school
// year (-1 no limit, 0 none may be added), for senior grades apart for general and vocational
// pupils, within the county's totals the city sets. The save checks what the server checks again.
#include "admin/CfgData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;
class QLabel;

class TConfigRSManForm : public TManBase3Form {
    Q_OBJECT
public:
    TConfigRSManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsSysZS;
    TClientDataSet cdsMbXX;
    TCfgData CfgData;
    QLabel* lblHint = nullptr;
    QLabel* lblCount = nullptr;
    QAction* actInit0 = nullptr;
    QAction* actInit1 = nullptr;
    int CountyLimit = -1;
    int CountyLimitZG = -1;
    // The column the next initialisation of a senior grade sets: the vocational one first.
    bool VocationalNext = true;

    QString CaptionFor() const override { return CfgData.Caption; }
    void SaveData() override;
    void actInit0Execute();
    void actInit1Execute();

    // A grade code beginning above "2": the senior stage.
    static bool IsSeniorGrade(const QString& ANjm) { return !ANjm.isEmpty() && ANjm.at(0) > QLatin1Char('2'); }

protected:
    void DatumTaken() override;
    void HandedOver() override;
    void LoadNode() override;
    QString NodePanelCaption() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Senior() const { return IsSeniorGrade(CurNode.Level1Code); }
    void ShowGradeColumns();
    // A school's cell refused when empty or no whole number, naming the school and the column; -1
    // (no limit) is taken only where the city sets none (ACountyLimit < 0).
    void CheckLimitField(const char* AField, const QString& ACaption);
    // A school's limit below the grade's pupils it has now is saved only when the user says so.
    void AskLimitsBelowPupils();
    // The column the initialising actions set next: the general one, or on a senior grade the
    // vocational and the general one in turn (each column set passes the turn).
    const char* NextColumn() const;
    void SetColumn(const char* AField, int AValue);
    QVariantList Values() const;
};
