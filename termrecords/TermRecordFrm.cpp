/*
 * Holds what the pages of per-term student records share: the common tail of their field lists,
 * the node scope and caption of one-record-per-student pages, and the import and student view
 * actions. A derived form supplies the kind's caption and detail page through the constructor and
 * names the student to show through ViewedStudent. The scope and caption helpers are free
 * functions taking the page, and both turn on which sheet is shown.
 */
#include "termrecords/TermRecordFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/ImportStuFrm.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QLayout>
#include <QPushButton>

// AOwn is taken by value and extended, so the kind's own fields come first and the shared ones
// follow in the order below. The audit fields are added last, by auditFields.
std::vector<teqa::FieldDesc> termRecordFields(std::vector<teqa::FieldDesc> AOwn)
{
    using teqa::ffCalculated;
    using teqa::ffHidden;
    // NJSMLook gets its text by looking NJM up in NJ, so NJM has to stay in the list although it
    // is hidden.
    const std::vector<teqa::FieldDesc> tail = {{"XN", "学年", ftString, 9},
                                                {"XQ", "学期", ftString, 2},
                                                {"NJM", "", ftString, 2, ffHidden},
                                                {"NJSMLook", "年级", ftString, 20, teqa::ffLookup, -1, "NJ", "NJM"},
                                                {"SXM", "", ftString, 6, ffHidden},
                                                {"BS", "", ftString, 1, ffHidden},
                                                {"ISSEND", "", ftString, 1, ffHidden},
                                                {"GUID_ID", "", ftString, 36, ffHidden},
                                                {"LRXXMC", "录入学校名称", ftString, 60},
                                                {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                                {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                                {"BNBHCalc", "班内编号", ftString, 30, ffCalculated | ffHidden},
                                                {"XMCalc", "姓名", ftString, 30, ffCalculated},
                                                {"BNBH", "班内编号"},
                                                {"XM", "姓名"},
                                                {"SFZ", "学籍主号"},
                                                {"XJFH", "学籍辅号"}};
    AOwn.insert(AOwn.end(), tail.begin(), tail.end());
    return teqa::auditFields(std::move(AOwn));
}

// Depends on the sheet shown at the moment of the call, so it has to run again after each change
// of sheet and before the records are loaded.
void setOneRecordScope(TManBase4Form& APage)
{
    if (APage.QuerySheetShown()) {
        APage.DataLevels = TManBaseNormalForm::nlClass | TManBaseNormalForm::nlStudent;
        APage.ReloadScope = TManBaseNormalForm::rsClass;
    } else {
        APage.DataLevels = TManBaseNormalForm::nlStudent;
        APage.ReloadScope = TManBaseNormalForm::rsEveryNode;
    }
}

// With the caption C, a student node (level 3) on the entry sheet gives "C(student)" and a class
// node there plain C. On the query sheet levels 2 and 3 both give "C(class)", since the class's
// records are listed either way.
QString oneRecordCaption(const TManBase4Form& APage, const QString& ACaption)
{
    if (APage.QuerySheetShown())
        return APage.CurNode.Level >= 2 ? QStringLiteral("%1(%2)").arg(ACaption, APage.GetLevel2Name()) : ACaption;
    return APage.CurNode.Level == 3 ? QStringLiteral("%1(%2)").arg(ACaption, APage.GetLevel3Name()) : ACaption;
}

TTermRecordForm::TTermRecordForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                 const QString& AImportCaption, int ADetailPage)
    : TManBase4Form(AControlForm, AIndex, ASheet, ADesc), m_importCaption(AImportCaption), m_detailPage(ADetailPage)
{
    // On the entry sheet while its records are loaded and nothing is unsaved: the wizard saves on
    // the server itself, and the reload after it would drop unsaved rows.
    actImport = AddPageAction(QStringLiteral("导入"), QString(), &TTermRecordForm::actImportExecute, [this] {
        TClientDataSet* ds = EditDataSet();
        return ds && ds->Active() && !QuerySheetShown() && !IsModified();
    }, OnFuncPanel);
    actImport->setObjectName(QStringLiteral("actImport"));
    // Each kind says when it has a student to show (EnableWhen).
    actHistory = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看历史数据"), &TTermRecordForm::actHistoryExecute,
                               {}, OnFuncPanel);
    actHistory->setObjectName(QStringLiteral("actHistory"));
}

void TTermRecordForm::actImportExecute()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds)
        return;
    // The two wizards share one signature, so the choice is only which function to call. A false
    // result means there is nothing new to load, and the shown records stay open.
    const auto wizard = TermCommentImport ? &ShowImportPYKQForm : &ShowImportStuForm;
    if (!wizard(ImeName, m_importCaption, TableName, QStringLiteral("xsimport3.xls"), DescribedData(), GetLevel1Code(),
                GetLevel1Name(), NodeId))
        return;
    // Closed, the shown sheet loads the node's records again, the imported ones among them.
    ds->Close();
    pgcMainChange();
}

void TTermRecordForm::actHistoryExecute()
{
    QString xh, name;
    // Without a student no window opens, whatever the state of the action.
    if (!ViewedStudent(xh, name))
        return;
    // The name goes before the student's code here, the reverse of ViewedStudent's order; both are
    // QString, so the compiler would not notice a swap.
    ShowXsInfo(m_detailPage, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               name, xh, QString());
}


// Level 3 is the student level of the node tree. On false neither output is touched, so callers
// must test the result before using them.
bool TTermRecordForm::NodeStudent(QString& AXh, QString& AName) const
{
    if (CurNode.Level != 3)
        return false;
    AXh = GetLevel3Code();
    AName = GetLevel3Name();
    return true;
}
