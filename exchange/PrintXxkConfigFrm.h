#pragma once
// TPrintXxkConfigForm: prints the one-dataset student documents (information card, basic
// information, compulsory-education card, exam admission ticket) for the chosen students.
#include "exchange/PrintConfigBaseFrm.h"

class TPrintXxkConfigForm : public TPrintConfigBaseForm {
    Q_OBJECT
public:
    using TPrintConfigBaseForm::TPrintConfigBaseForm;
    void actOkExecute() override;
};

// Creates the dialog with these values, shows it modally and frees it.
void ShowPrintXxkConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                        const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                        const QString& StudentXH, const QString& ClassCode, const QString& ClassName);
