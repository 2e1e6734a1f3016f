#pragma once
// TYdSpViewForm: which upper levels must approve each kind of status change of a school, per grade
// group ("open_sys_yd_sp_view": op 1 the school's grade groups, op 2 the settings of one group).
#include "core/forms/DialogFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QComboBox;
class TDBGridEhVorendEx;

class TYdSpViewForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYdSpViewForm(QWidget* parent = nullptr);
    ~TYdSpViewForm() override;

    QComboBox* cobNJ = nullptr; // text NJSM, data NJM
    TDBGridEhVorendEx* dbgSP = nullptr;
    TClientDataSet cdsSPView;
    TDataSource dsSPView{&cdsSPView};
    QString SchoolCode;

    // The school's grade groups into cobNJ, the group of AGradeCode selected (the only one when
    // there is one).
    void LoadGrades(const QString& AGradeCode);
    void cobNJSelect();
};

void ShowYdSpViewForm(const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode);
