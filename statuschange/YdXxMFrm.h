#pragma once
// TYdXxManForm: the suspension (休学) registration of page 1. A suspension because of illness
// needs the sick-leave fields the bureau's settings ask for; for any other reason they are emptied.
#include "statuschange/YdBMFrm.h"

class TYdXxManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    // "SF_INPUT_XX_BXBZ", "SF_INPUT_XX_BXJYYY", "SF_INPUT_XX_BXBS"; each asked for while empty.
    QString SettingBXBZ, SettingBXJYYY, SettingBXBS;
    void LoadXxSettings();
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    // The sick-leave edits carry the required mark "*" while the reason is "患病" and the setting
    // asks for them.
    void MarkSickLeaveFields();

private:
    void CheckSickLeave(TClientDataSet& DataSet);
};
