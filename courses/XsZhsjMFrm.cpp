/*
 * Drives three kinds of student practice records, research study, social practice and community
 * service, with one page class and tables of constants. A PageDesc gives a kind its fields,
 * editors, grids and query, and a TZhsjKindPage its number and texts; three small classes at the
 * end pair them up. Loading goes through OpenRecords, which reads the review states into cdsXFSH
 * before the records of the entry page, and DataSetBeforePost looks there to refuse changes for
 * approved students. Copying to classmates builds new records in a separate dataset, saves them
 * directly on the server and reloads the page.
 */
#include "courses/XsZhsjMFrm.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "exchange/ImportStuFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/Modules.h"
#include "protocol/PracticeRecords.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QSet>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffRequired;
namespace zhsj = protocol::open_xs_zhsj;
namespace pt = protocol::practice_texts;

// The kind's own fields, then what every practice record carries.
std::vector<teqa::FieldDesc> PracticeFields(std::vector<teqa::FieldDesc> AOwn)
{
    std::vector<teqa::FieldDesc> fields = {{"ID", "序号", ftAutoInc, 0, ffHidden}, {"XH", "学号", ftString, 21, ffHidden}};
    fields.insert(fields.end(), AOwn.begin(), AOwn.end());
    // PJ and BZ take the social practice's sizes for all three kinds. pt::kSocial is an argument
    // of the size lookup, not the page description kSocial further down. The Calc fields are
    // calculated on the client; BNBH and XM beside them come with the data, and ReloadData marks
    // them as not to be saved.
    const std::vector<teqa::FieldDesc> tail = {{"PJ", "评价", ftString, pt::Size(pt::kSocial, "PJ"), 0, 0},
                                                {"BZ", "备注", ftString, pt::Size(pt::kSocial, "BZ"), 0, 0},
                                                {"XN", "学年", ftString, 9},
                                                {"XQ", "学期", ftString, 2},
                                                {"NJM", "", ftString, 2, ffHidden},
                                                {"SXM", "", ftString, 6, ffHidden},
                                                {"BS", "", ftString, 1, ffHidden},
                                                {"ISSEND", "", ftString, 1, ffHidden},
                                                {"GUID_ID", "", ftString, 36, ffHidden},
                                                {"LRXXMC", "录入学校名称", ftString, 60},
                                                {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                                {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                                {"BNBHCalc", "班内编号", ftString, 30, ffCalculated},
                                                {"XMCalc", "姓名", ftString, 30, ffCalculated},
                                                {"BNBH", "班内编号"},
                                                {"XM", "姓名"}};
    fields.insert(fields.end(), tail.begin(), tail.end());
    return teqa::auditFields(std::move(fields));
}

// Stands before the page descriptions that use it, as such constants of one file are initialised
// in the order they are written.
const std::vector<Arg> kOpenArgs{Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade, Arg::Empty};

// The entry grid shows the calculated BNBHCalc and XMCalc and the lookup SFSHLooK, the query grid
// the fields BNBH, XM and SFSH of the queried data itself. SFSHLooK is not listed in the Fields
// here because TXsZhsjManForm's constructor adds it, so the spelling has to match the one there.
// Of the two dates only KTRQ is required.
const teqa::PageDesc kResearch = {
    .DataSet = "cdsYJXXX",
    .TableName = "XS_ZHSJ_YJXXX",
    .Fields = PracticeFields({{"KTMC", "课题名称", ftString, pt::Size(pt::kResearch, "KTMC"), 0, 0},
                              {"KTCY", "课题成员", ftString, pt::Size(pt::kResearch, "KTCY"), 0, 0},
                              {"CDRW", "承担任务", ftString, pt::Size(pt::kResearch, "CDRW"), 0, 0},
                              {"CGXS", "成果形式", ftString, pt::Size(pt::kResearch, "CGXS"), 0, 0},
                              {"KTRQ", "开题日期", ftDate, 0, ffRequired, 3},
                              {"WCRQ", "完成日期", ftDate, 0, 0, 3}}),
    .Edits = {{"cdbeKTMC", "KTMC", "课题名称", EditKind::Text, "", 0, 0, 2},
              {"cdbeKTCY", "KTCY", "课题成员", EditKind::Text, "", 1, 0, 2},
              {"cdbeCDRW", "CDRW", "承担任务", EditKind::Text, "", 2, 0},
              {"cdbeCGXS", "CGXS", "成果形式", EditKind::Text, "", 2, 1},
              {"cdatKTRQ", "KTRQ", "开题日期", EditKind::Date, "", 3, 0},
              {"cdatWCRQ", "WCRQ", "完成日期", EditKind::Date, "", 3, 1},
              {"dmoPJ", "PJ", "评价", EditKind::Memo, "", 4, 0, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 5, 0, 2}},
    .Columns = {{"BNBHCalc"}, {"XMCalc"}, {"KTMC"}, {"KTCY"}, {"CDRW"}, {"CGXS"}, {"KTRQ"}, {"WCRQ"}, {"PJ"}, {"SFSHLooK"}, {"BZ"}},
    .QueryColumns = {{"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH"}, {"XM"}, {"XN"}, {"XQ"}, {"KTMC"}, {"KTCY"}, {"CDRW"}, {"CGXS"}, {"KTRQ"}, {"WCRQ"},
                     {"PJ"}, {"SFSH", "审核状态"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"LRXXMC"}},
    .Open = {&zhsj::Proc, kOpenArgs},
    .IndexLevels = {108, 208, 308, 401, 0},
    .Caption = "研究性学习登记",
};
// The two numbers equal the operations OpenRecords works out for KindNo 1: 1 for page 1, and 10 +
// 1 = 11 otherwise. The entries of the other two kinds follow the same rule.
const teqa::DescribedPageEntry kResearchPage("TXsYjxxxManForm", kResearch, {1, 11});

const teqa::PageDesc kSocial = {
    .DataSet = "cdsSHSJ",
    .TableName = "XS_ZHSJ_SHSJ",
    .Fields = PracticeFields({{"SJNR", "实践内容", ftString, pt::Size(pt::kSocial, "SJNR"), 0, 0},
                              {"SJDD", "实践地点", ftString, pt::Size(pt::kSocial, "SJDD"), 0, 0},
                              {"SJDW", "实践单位", ftString, pt::Size(pt::kSocial, "SJDW"), 0, 0},
                              {"SJRQ", "实践时间", ftDate, 0, ffRequired, 3},
                              {"SJSJ", "实践天数", ftString, pt::Size(pt::kSocial, "SJSJ"), 0, 0}}),
    .Edits = {{"cdbeSJNR", "SJNR", "实践内容", EditKind::Text, "", 0, 0, 2},
              {"cdbeSJDD", "SJDD", "实践地点", EditKind::Text, "", 1, 0},
              {"cdbeSJDW", "SJDW", "实践单位", EditKind::Text, "", 1, 1},
              {"cdatSJRQ", "SJRQ", "实践时间", EditKind::Date, "", 2, 0},
              {"cdbeSJSJ", "SJSJ", "实践天数", EditKind::Text, "", 2, 1},
              {"dmoPJ", "PJ", "评价", EditKind::Memo, "", 3, 0, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 4, 0, 2}},
    .Columns = {{"BNBHCalc"}, {"XMCalc"}, {"SJNR"}, {"SJDD"}, {"SJDW"}, {"SJRQ"}, {"SJSJ"}, {"PJ"}, {"SFSHLooK"}, {"BZ"}},
    .QueryColumns = {{"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH"}, {"XM"}, {"XN"}, {"XQ"}, {"SJNR"}, {"SJDD"}, {"SJDW"}, {"SJRQ"}, {"SJSJ"},
                     {"PJ"}, {"SFSH", "审核状态"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"LRXXMC"}},
    .Open = {&zhsj::Proc, kOpenArgs},
    .IndexLevels = {108, 208, 308, 401, 0},
    .Caption = "社会实践登记",
};
const teqa::DescribedPageEntry kSocialPage("TXsShsjManForm", kSocial, {2, 12});

const teqa::PageDesc kService = {
    .DataSet = "cdsSQFW",
    .TableName = "XS_ZHSJ_SQFW",
    .Fields = PracticeFields({{"FWNR", "服务内容", ftString, pt::Size(pt::kService, "FWNR"), 0, 0},
                              {"FWDD", "服务地点", ftString, pt::Size(pt::kService, "FWDD"), 0, 0},
                              {"JNDW", "接纳单位", ftString, pt::Size(pt::kService, "JNDW"), 0, 0},
                              {"FWRQ", "服务时间", ftDate, 0, ffRequired, 3},
                              {"FWSJ", "服务天数", ftString, pt::Size(pt::kService, "FWSJ"), 0, 0}}),
    .Edits = {{"cdbeFWNR", "FWNR", "服务内容", EditKind::Text, "", 0, 0, 2},
              {"cdbeFWDD", "FWDD", "服务地点", EditKind::Text, "", 1, 0},
              {"cdbeJNDW", "JNDW", "接纳单位", EditKind::Text, "", 1, 1},
              {"cdatFWRQ", "FWRQ", "服务时间", EditKind::Date, "", 2, 0},
              {"cdbeFWSJ", "FWSJ", "服务天数", EditKind::Text, "", 2, 1},
              {"dmoPJ", "PJ", "评价", EditKind::Memo, "", 3, 0, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 4, 0, 2}},
    // The community service's entry grid names no student.
    .Columns = {{"BNBHCalc"}, {"FWNR"}, {"FWDD"}, {"JNDW"}, {"FWRQ"}, {"FWSJ"}, {"PJ"}, {"SFSHLooK"}, {"BZ"}},
    .QueryColumns = {{"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"}, {"BNBH"}, {"XM"}, {"XN"}, {"XQ"}, {"FWNR"}, {"FWDD"}, {"JNDW"}, {"FWRQ"}, {"FWSJ"},
                     {"PJ"}, {"SFSH", "审核状态"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"LRXXMC"}},
    .Open = {&zhsj::Proc, kOpenArgs},
    .IndexLevels = {108, 208, 308, 401, 0},
    .Caption = "社区服务登记",
};
const teqa::DescribedPageEntry kServicePage("TXsSqfwManForm", kService, {3, 13});

// %1 stands for the student's name in the refusal and, in the copy hint, for the text of the field
// named just before it, here KTMC. A record with KTMC "X" is thus announced as "课题名称：X".
const TZhsjKindPage kResearchKind{1,
                                  "研究性学习登记",
                                  "%1同学本学年研究性学习已经认定并审核通过,不可以修改",
                                  "KTMC",
                                  "课题名称：%1\r\n请选择要复制给哪些学生，选中后按确定返回。",
                                  "复制研究性学习给其他学生",
                                  "确实要把当前学生的研究性学习复制给选中的本班学生吗?",
                                  "普高研究性学习",
                                  13};
const TZhsjKindPage kSocialKind{2,
                                "社会实践登记",
                                "%1同学本学年社会实践项目已经认定并审核通过,不可以修改",
                                "SJNR",
                                "实践名：%1\r\n请选择要复制给哪些学生，选中后按确定返回。",
                                "复制社会实践给其他学生",
                                "确实要把当前学生的社会实践复制给选中的本班学生吗?",
                                "普高社会实践",
                                15};
// The last number, passed to ShowXsInfo, does not follow the kind: kind 2 has 15 and kind 3 has
// 14, so it cannot be derived from KindNo.
const TZhsjKindPage kServiceKind{3,
                                 "社区服务登记",
                                 "%1同学本学年社区服务项目已经认定并审核通过,不可以修改",
                                 "FWNR",
                                 "服务内容：%1\r\n请选择要复制给哪些学生，选中后按确定返回。",
                                 "复制社区服务给其他学生",
                                 "确实要把当前学生的社区服务复制给选中的本班学生吗?",
                                 "普高社区服务",
                                 14};

} // namespace

TXsZhsjManForm::TXsZhsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                               const TZhsjKindPage& AKind)
    : TManBase4Form(AControlForm, AIndex, ASheet, ADesc), m_kind(AKind)
{
    // The table of review states gets its two fields and is opened empty here, so the lookup
    // SFSHLooK has something to refer to before OpenRecords first fills it. XH is 21 wide, as in
    // PracticeFields.
    cdsXFSH.FieldDefs().Add(QStringLiteral("XH"), ftString, 21);
    cdsXFSH.FieldDefs().Add(QStringLiteral("SFSH"), ftString, 2);
    cdsXFSH.CreateDataSet();
    teqa::addLookup(*DescribedData(), "SFSHLooK", "XH", &cdsXFSH, "XH", "SFSH", 2)->SetDisplayLabel(QStringLiteral("审核状态"));
    // The days of a social practice or a community service are a number: digits and spaces only.
    for (const char* name : {"cdbeSJSJ", "cdbeFWSJ"})
        if (auto* days = findChild<TCcDBEdit*>(QLatin1String(name)))
            days->SetKeySet(ksNumber);

    // Copying and importing both load the page again when they succeed, so they are offered only
    // while no edit is unsaved. The pointer is tested first, as the other two tests need a
    // dataset.
    const auto saved = [this] { return EditDataSet() && EditDataSet()->Active() && !IsModified(); };
    const auto entry = [this, saved] { return saved() && !QuerySheetShown(); };
    // A record of an earlier term, found on the query sheet, is copied to classmates as well.
    actCopyTo = AddPageAction(QStringLiteral("复制到..."), QStringLiteral("把当前学生的记录复制给班里其他学生"), &TXsZhsjManForm::actCopyToExecute,
                              [this, saved] { return saved() && !EditDataSet()->IsEmpty(); }, OnFuncPanel);
    actImport = AddPageAction(QStringLiteral("导入"), QString(), &TXsZhsjManForm::actImportExecute, entry, OnFuncPanel);
    actHistroy = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看历史数据"), &TXsZhsjManForm::actHistroyExecute,
                               [this] { return CurNode.Level == 3; }, OnFuncPanel);
    AddReturnAction();
}

QByteArray TXsZhsjManForm::OpenPractice(int AOp, const QString& ASchoolYear, const QString& ATerm)
{
    return teqa::openProc(zhsj::Proc, AOp, protocol::Values<zhsj::Proc>{
                                               {"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                                               {"year", ASchoolYear}, {"term", ATerm}, {"grade", CurNode.GradeCode}});
}

void TXsZhsjManForm::OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm)
{
    // The operation number is the kind plus an offset: for kind 2, page 1 reads the states with 22
    // and the records with 2, and any other page reads with 12 and leaves the states as they are.
    // The states come first, so the lookup finds them when the records arrive.
    const int t = m_kind.KindNo;
    if (APageNo == 1) {
        // The review states are read again with every load.
        cdsXFSH.SetData(OpenPractice(20 + t, ASchoolYear, ATerm));
    }
    AData = OpenPractice(APageNo == 1 ? t : 10 + t, ASchoolYear, ATerm);
}

void TXsZhsjManForm::ReloadData()
{
    TManBase4Form::ReloadData();
    // The student's name and number come with the records; they are not the records' to save.
    if (TClientDataSet* ds = EditDataSet())
        for (const char* joined : {"XM", "BNBH"})
            if (TField* f = ds->FindField(QLatin1String(joined)))
                f->SetClientOnly(true);
}

// The state belongs to the student, not to one record, so a "是" in cdsXFSH refuses the post of any
// of his records. A student without a row there gives an empty text and is not held back.
void TXsZhsjManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase4Form::DataSetBeforePost(DataSet);
    const QVariant sfsh = cdsXFSH.Lookup(QStringLiteral("XH"), FieldText(DataSet, "XH"), QStringLiteral("SFSH"));
    Check(sfsh.toString() == QStringLiteral("是"), U(m_kind.LockMessage).arg(FieldText(DataSet, "XMCalc")), nullptr);
}

void TXsZhsjManForm::actCopyToExecute()
{
    TClientDataSet& ds = *EditDataSet();
    const QString self = FieldText(ds, "XH");
    cdsStudent.SetData(OpenPractice(zhsj::ClassStudents, CurrentSchoolYear(), CurrentTerm()));
    // The student himself is taken off the list, or he could get a second copy of his own record.
    // Merging the change log afterwards makes this shortened list the unmodified state.
    if (cdsStudent.Locate(QStringLiteral("XH"), self))
        cdsStudent.Delete();
    cdsStudent.MergeChangeLog();
    for (const auto& [field, label] : {std::pair{"SELECT", "选择"}, {"BNBH", "班内编号"}, {"XM", "姓名"}, {"BJMC", "班级"}})
        cdsStudent.FieldByName(QLatin1String(field))->SetDisplayLabel(U(label));
    for (const char* hidden : {"XH", "SFZ"})
        if (TField* f = cdsStudent.FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    if (ShowSelectMore(&cdsStudent, 0, U(m_kind.CopyCaption), U(m_kind.CopyHint).arg(FieldText(ds, m_kind.CopyField)),
                       QStringLiteral("请先选择学生"))
        != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(U(m_kind.CopyQuestion), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The copies: the record's stored columns, each a new record of its student. The query sheet's
    // record carries the student's numbers and review beside them, which are not the table's.
    QSet<QString> stored;
    for (const teqa::FieldDesc& f : Desc()->Fields)
        if (!(f.Flags & (teqa::ffCalculated | teqa::ffLookup)))
            stored.insert(QLatin1String(f.Name));
    TClientDataSet copies;
    // A column goes into the copies if the record stores it and the description lists it. In the
    // research records KTMC passes, while XMCalc fails as calculated and SFSHLooK as a lookup. ID
    // is left out because it is an auto-increment number, and XM and BNBH because they are joined
    // from the student.
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        if (f->FieldKind() == fkData && stored.contains(f->FieldName()) && f->FieldName() != QLatin1String("ID")
            && f->FieldName() != QLatin1String("XM") && f->FieldName() != QLatin1String("BNBH"))
            copies.FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    copies.CreateDataSet();
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        if (!Ticked(cdsStudent))
            continue;
        copies.Append();
        // First the source's values, then those that must differ. In the other order the copy
        // could get back the source student's XH and the GUID of the original record.
        CopyRecordFields(ds, copies);
        // The names and the values are matched by position: XH takes the classmate's number,
        // GUID_ID a fresh GUID for this copy, and so on. A name added to the first list needs its
        // value at the same place in the second.
        SetFieldValues(copies, {QStringLiteral("XH"), QStringLiteral("LRR"), QStringLiteral("LRRQ"), QStringLiteral("LRXXMC"), QStringLiteral("GUID_ID"),
                                QStringLiteral("BS")},
                       {FieldText(cdsStudent, "XH"), SysInfo.UserName, SysInfo.ServerDate, CurNode.Level1Name,
                        NewGuidString(), QStringLiteral("1")});
        copies.Post();
    }
    // The copies go to the server in one call and not through the page's own dataset, which is why
    // the page is reloaded at the end. The message counts the copies: three ticked students give
    // 3.
    RemoteServerDataModule->SaveClientData(TableName, copies, SysInfo.AppId, true, QString());
    UiSeams::MessageDlg(QStringLiteral("已成功复制%1位学生!").arg(copies.RecordCount()), CcUi::mtInformation, QMessageBox::Yes);
    ReloadData();
}

void TXsZhsjManForm::actImportExecute()
{
    if (!ShowImportStuForm(ImeName, U(m_kind.ImportCaption), TableName, QStringLiteral("xsimport3.xls"), DescribedData(), GetLevel1Code(),
                           GetLevel1Name(), NodeId))
        return;
    // The dataset still holds what was loaded before the import, so it is closed before
    // pgcMainChange runs. An import form that returns false ends the method above and leaves the
    // dataset open.
    EditDataSet()->Close();
    pgcMainChange();
}

// m_kind.DetailPage picks the page to show; the student is the node itself, given by the name and
// code of level 3.
void TXsZhsjManForm::actHistroyExecute()
{
    ShowXsInfo(m_kind.DetailPage, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), GetLevel3Name(),
               GetLevel3Code(), QString());
}

// The description and the kind have to belong together: kResearch is registered with 1 and 11, and
// the number 1 in kResearchKind leads OpenRecords to the same operations. The class name is also
// written as text in kResearchPage.
TXsYjxxxManForm::TXsYjxxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TXsZhsjManForm(AControlForm, AIndex, ASheet, &kResearch, kResearchKind)
{
}

TXsShsjManForm::TXsShsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TXsZhsjManForm(AControlForm, AIndex, ASheet, &kSocial, kSocialKind)
{
}

TXsSqfwManForm::TXsSqfwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TXsZhsjManForm(AControlForm, AIndex, ASheet, &kService, kServiceKind)
{
}
