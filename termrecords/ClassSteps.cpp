#include "termrecords/ClassSteps.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "platform/dataset/ClientDataSet.h"

void ForEachStudent(TClientDataSet& AStudents, const QString& AHint, const std::function<void(const QString& AXh)>& AStep)
{
    struct Hide {
        ~Hide() { ProgressForm->ProgressHide(); }
    } hide;
    ProgressForm->ProgressStart(AStudents.RecordCount(), false);
    for (AStudents.First(); !AStudents.Eof(); AStudents.Next()) {
        ProgressForm->ProgressStep(AStudents.RecNo(), AHint.arg(FieldText(AStudents, "XM")));
        AStep(FieldText(AStudents, "XH"));
    }
}
