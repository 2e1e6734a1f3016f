#pragma once
// TMkCjDrManForm ("免考成绩导入"): an exempt school imports a subject's final scores from the
// first worksheet of a workbook (.xls or .xlsx; titles in row 1, then 考号, 客观成绩, 主观成绩,
// 总分) straight into the first entry, marked proofread. A number already stored is updated and
// keeps its first recorder; any other must be a registered candidate. The first failing row
// stops the import; the rows before it stay unsaved in the grid.
#include "exam/MkStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class TMkCjDrManForm : public TMkStepForm {
    Q_OBJECT
public:
    TMkCjDrManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsDF;    // the subject's rows of HK_MK_FS1
    TClientDataSet cdsHkKs;   // the registered candidates (kh, xm)

    void actInsertExecute() override;
    // The rows of a workbook into the grid (the import without its file dialog).
    void ImportFile(const QString& AFileName);
    void SaveData() override;

protected:
    void CloseStepData() override;
    void LoadSubject() override;
};
