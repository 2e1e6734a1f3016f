#pragma once
// THKCjTqManForm ("会考成绩提取"): the county's bureau copies a grade's exam results from the
// province's exam server into its own candidates, school by school in windows of 200 serials.
// Outside the summer and winter months only the letters (DD_) are copied; the county's server
// takes nothing but the letters and the subjects sat, whatever a window sends. "同步已完成!" is
// shown only after a whole run; a stopped or failed run is finished by extracting again.
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QComboBox;

class THKCjTqManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    THKCjTqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsNj; // the grades (njm, njsm)
    QComboBox* cobNj = nullptr;
    QLabel* lblJJ = nullptr;
    QAction* actTQ = nullptr;
    QString ProvinceAddress;
    bool CopyAllFields = false; // months 7, 8, 9, 1 and 2: every field the province row shares
    QString EntryYear;          // of the chosen grade
    bool Running = false;

    void AfterOpen() override;
    void cobNjChange();
    void actTQExecute();
    // One school's windows; a school the province holds nobody of is passed over.
    // The number of candidates whose results the province gave.
    int ExtractSchool(const QString& ASchoolCode);
    void MergeProvinceRows(TClientDataSet& AProvince, TClientDataSet& ACounty);

private:
    QByteArray OpenProvince(int AOp, const QString& ALower, const QString& AUpper, const QString& ASchool);
};
