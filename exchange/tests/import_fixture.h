#pragma once
// The import wizards' tests: a wizard over the template the server would hand out, a user's
// workbook written from rows of cells, and the wizard's steps as the user clicks them.
#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "platform/office/ExcelFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace importtest {

template <class TForm>
class WithTemplate : public TForm {
public:
    using TForm::TForm;
    TExcelSheet LoadTemplate() override
    {
        TExcelSheet t;
        t.SetCell(1, 2, U("学生数据导入"));
        return t;
    }
};

// The rows from the sheet's first cell on, saved as an .xlsx at path.
inline QString WriteWorkbook(const QString& path, const QList<QStringList>& rows)
{
    TXlsxBook book;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            book.Sheet().SetCell(r + 1, c + 1, rows[r][c]);
    book.SaveAs(path);
    return path;
}

// The wizard's steps from the count to the save, the file dialog answering with the workbook.
template <class TForm>
void RunWizard(TForm& form, const QString& workbook)
{
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    UiSeams::SetFileDialogHook([workbook](const UiSeams::TFileDialogRequest&) { return workbook; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    UiSeams::Guard([&] { form.actSaveExecute(); });
}

} // namespace importtest
