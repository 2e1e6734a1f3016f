/*
 * Adapts the absences page of THKDjQkManForm to the make-up exam by overriding where its data
 * comes from. The subject is taken from the selected node, the rows come from the make-up
 * procedure, and a new row is stamped with subject, term and user. The term is read once the page
 * is handed over, before FillNewRow uses it.
 */
#include "exam/HKBKQkMFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

namespace {

using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
namespace qk = protocol::open_hk_bk_qkxx;

const teqa::PageDesc kMakeupAbsences = {
    .DataSet = "cdsQkDj",
    .TableName = "HK_BK_QKXX",
    .Fields = {{"KH", "考号", ftString, 12},
               {"XMCalc", "姓名", ftString, 30, ffCalculated},
               {"SFZCalc", "身份证", ftString, 18, ffCalculated},
               {"BJMCCalc", "班级", ftString, 60, ffCalculated},
               {"XKM", "", ftString, 3, ffHidden},
               {"XN", "", ftString, 9, ffHidden},
               {"XQ", "", ftString, 2, ffHidden},
               {"LRR", "录入人", ftString, 30},
               {"LRRQ", "录入日期", ftDateTime, 0}},
    .Edits = {{"cdbeKH", "KH", "考号", EditKind::Text, "", 0, 0},
              {"cdbeXM", "XMCalc", "姓名", EditKind::Text, "", 0, 1},
              {"cdbeSFZ", "SFZCalc", "身份证", EditKind::Text, "", 1, 0}},
    .Columns = {{"KH", "", 14 * 8}, {"XMCalc", "", 8 * 8}, {"SFZCalc", "", 19 * 8}, {"BJMCCalc", "", 12 * 8}, {"LRR", "", 10 * 8},
                {"LRRQ", "", 12 * 8}},
};


} // namespace

THKBkQkManForm::THKBkQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKDjQkManForm(AControlForm, AIndex, ASheet, &kMakeupAbsences, kHkMakeupLevels,
                     {"考号为（%1）的考生没有补考报名", "考号为(%1)的考生没有补考报名"})
{
    NameFocusOnFound = true;
    InsertByButtonOnly();
    // Page 4 of the make-up function: back to its selector, asking first about an unsaved row.
    actReturn = AddReturnAction();
}

void THKBkQkManForm::HandedOver()
{
    // The base takes over its own hand-over first; the make-up term is then added to it.
    THKDjQkManForm::HandedOver();
    GetHkMakeupTerm(MakeupYear, MakeupTerm);
}

// The subject is the node's second-level code, and OpenAbsences and FillNewRow both rely on it.
void THKBkQkManForm::TakeSubject() { SubjectCode = CurNode.Level2Code; }

QByteArray THKBkQkManForm::OpenAbsences(int AOp)
{
    return hkbk::Open(qk::Proc, AOp, {CurNode.Level1Code, ExamSchoolCode, SubjectCode});
}

// XKM, XN and XQ are hidden and have no edit on the panel, so a row gets them here or not at all.
void THKBkQkManForm::FillNewRow()
{
    SetFieldValues(cdsQkDj, {QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("LRR")},
                   {SubjectCode, MakeupYear, MakeupTerm, SysInfo.UserName});
}
