/*
 * Uses the two-level editor of TMbXzManForm for the scoring types and the grades below each type.
 * It passes its own description of the levels to that constructor and overrides the server call,
 * the filling of a new grade and the check of a grade; loading, deleting and saving run in the
 * base.
 */
#include "admin/MbJfMFrm.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/ProcCall.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

namespace jf = protocol::open_mb_jf;
using teqa::EditKind;

const teqa::PageDesc kTypes = {
    .Edits = {{"cdbeJFLXM", "JFLXM", "计分类型码", EditKind::Text, "", 0, 0},
              {"cdbeJFLXSM", "JFLXSM", "计分类型说明", EditKind::Text, "", 0, 1}},
    .Columns = {{"JFLXM", "计分类型码"}, {"JFLXSM", "计分类型说明"}, {"PY", "拼音"}},
};
const teqa::PageDesc kGrades = {
    .Edits = {{"cdbeJFDJM", "JFDJM", "计分等级码", EditKind::Text, "", 0, 0},
              {"cdbeJFDJSM", "JFDJSM", "计分等级说明", EditKind::Text, "", 0, 1},
              {"cdbeFS", "FS", "分数", EditKind::Text, "", 1, 0},
              {"cdbeFS2", "FS2", "五分制分数", EditKind::Text, "", 1, 1}},
    .Columns = {{"JFDJM", "计分等级码"}, {"JFDJSM", "计分等级说明"}, {"PY", "拼音"}, {"FS", "分数"}, {"FS2", "五分制分数"}},
};

// Codes have two characters on both levels. Both levels also name a code table, so saving either
// one refreshes the local cache.
const TMbTwoLevels kJf{126,
                       225,
                       "计分类型和等级代码维护",
                       {"mb_jflx", "JFLX", "JFLXM", "JFLXSM", "计分类型码", 2, "计分类型说明"},
                       {"mb_jfdj", "JFDJ", "JFDJM", "JFDJSM", "计分等级码", 2, "计分等级说明"},
                       "",
                       &kTypes,
                       &kGrades};

} // namespace

TMbJfManForm::TMbJfManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMbXzManForm(AControlForm, AIndex, ASheet, kJf)
{
}

// The operation numbers are those the base passes, 1 and 2 to list, 3 and 4 to delete, but this
// procedure takes just the two codes and no user values.
QByteArray TMbJfManForm::Call(int AOp, const QString& ACode, const QString& ASubCode)
{
    return teqa::openProc(jf::Proc, AOp, {ACode, ASubCode});
}

void TMbJfManForm::InitSub(TClientDataSet& DataSet)
{
    // The new grade belongs to the type whose rows are loaded. Its own code is left for the user
    // to type.
    DataSet.FieldByName(QStringLiteral("JFLXM"))->SetAsString(LoadedNode.Level1Code);
}

void TMbJfManForm::CheckSub(TClientDataSet& DataSet)
{
    // A text that is no number counts as no points.
    for (const char* field : {"FS", "FS2"}) {
        bool ok = false;
        const double points = FieldText(DataSet, field).trimmed().toDouble(&ok);
        // 999.9 passes and 1000 is refused; an empty text leaves ok false and passes. The edit is
        // found by its field, so FS2 leads to cdbeFS2.
        Check(ok && points > 999.9, QStringLiteral("分数不能大于‘999.9’分，请重新输入！"), Edit((QByteArray("cdbe") + field).constData()));
    }
}
