#pragma once
// TYdLjManForm: the repeat (留级) registration of page 14, which moves a student of the school into
// another class the server offers for the kind ("open_xs_yd" op 23). The class is taken only from
// that list: a typed name must match one of its classes.
#include "statuschange/YdBMFrm.h"
#include "core/CcClientDataSet.h"
#include "platform/dataset/DataSource.h"

namespace yd {
// The kind of a move into another class of the school: AWord "留级" or "跳级" with its op codes.
TYdKind ClassMoveKind(const char* AWord, int AOpPending, int AInsertOp, int ADeleteOp, const char* AInfo);
} // namespace yd

class TYdLjManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdLjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TCcClientDataSet cdsBJ; // BJBH, BJMC
    TDataSource dsBj{&cdsBJ};
    TCcDBEdit* cdbeXBJ = nullptr;

    // The target classes for the selected node into cdsBJ.
    void OpenClassList();
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void InsertRegistration(TClientDataSet& DataSet) override;

protected:
    // The grade skip's form: its kind and its op of the target classes.
    TYdLjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TYdKind* AKind, int AClassOp);

private:
    int m_classOp;
};
