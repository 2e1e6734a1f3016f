/*
 * Registers a move into another class of the same school, with the repeat as the kind defined
 * here. ClassMoveKind turns a word and a few op codes into the page description the base form
 * works from, and the protected constructor lets another kind reuse the form. On insert the form
 * loads the classes offered and binds them to the class edit; before posting it turns the chosen
 * name into its code; InsertRegistration then sends name and code together. That order matters,
 * because XBJBH has no edit of its own and is filled only in the posting step.
 */
#include "statuschange/YdLjMFrm.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/StatusChange.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

using teqa::EditKind;
using teqa::ffHidden;

namespace yd {

// The repeat's and the grade skip's kind: they differ in their words and op codes.
TYdKind ClassMoveKind(const char* AWord, int AOpPending, int AInsertOp, int ADeleteOp, const char* AInfo)
{
    // The word is handled as bytes. A Chinese character here takes three in UTF-8, so for 留级
    // left(3) below cuts out 留 and the edit's title becomes *留往班级.
    const QByteArray w(AWord);
    // The kind's texts live for the run, as the page descriptions do.
    auto text = [](const QByteArray& t) { return qstrdup(t.constData()); };
    // AOpPending does more than choose the list: comparing it with RepeatsPending decides the data
    // set's name and whether SPBZ gets a title, and adding one gives the completed list's op. A
    // new kind therefore needs its two op codes next to each other.
    return TYdKind{
        .Word = AWord,
        .Page = {.DataSet = text("cdsXs" + QByteArray(AOpPending == protocol::open_xs_yd::RepeatsPending ? "Lj" : "Tj")),
                 .TableName = "XS_YD_ZX_TMP",
                 .Fields = yd::Fields(text(w + "日期"), text(w + "前班级"),
                                      {{"XBJ", text(w + "后班级"), ftString, 80},
                                       {"ZXYY", text(w + "原因"), ftString, 100},
                                       {"XXXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                       {"XBJBH", "", ftString, 8, ffHidden},
                                       {"YSXM", "", ftString, 6, ffHidden},
                                       {"XSXM", "", ftString, 6, ffHidden},
                                       {"ZXLXM", "", ftString, 2, ffHidden},
                                       {"XJFH2", "新学籍辅号", ftString, 20}}),
                 .Edits = yd::Edits({{"cdatYDRQ", "YDRQ", text(w + "日期"), EditKind::Date, "", 1, 0},
                                     {"cdbeXBJ", "XBJ", text("*" + w.left(3) + "往班级"), EditKind::CodeHelp, "", 1, 1},
                                     {"cdbeZXYY", "ZXYY", text(w + "原因"), EditKind::Text, "", 2, 0, 2}},
                                    3),
                 .IndexLevels = {101, 201, 301, 401, 0},
                 .Caption = text("学生" + w + "登记"),
                 .Info = AInfo},
        .MainTab = text(w + "登记"),
        .QueryTab = text("已" + w + "查询"),
        .TermShown = false,
        .OpPending = AOpPending,
        .OpCompleted = AOpPending + 1,
        .InsertProc = &protocol::open_xs_yd_zx_insert_ljtj::Proc,
        .InsertOp = AInsertOp,
        .DeleteProc = &protocol::open_xs_yd_zx_delete::Proc,
        .DeleteOp = ADeleteOp,
        .DeleteNodeClass = true,
        .Print = TYdKind::PrintHidden,
        // The grade skip's completed list has no approval remarks.
        .QueryLabels = {{"SPBZ", AOpPending == protocol::open_xs_yd::RepeatsPending ? "审核情况" : ""}},
    };
}

} // namespace yd

namespace {

// Kept at file scope because the form hands the base a pointer to it, so it must outlive every
// form built on it.
const TYdKind kLj = yd::ClassMoveKind("留级", protocol::open_xs_yd::RepeatsPending, protocol::open_xs_yd_zx_insert_ljtj::Repeat,
                                     protocol::open_xs_yd_zx_delete::Repeat, "提示: 学生留级后将删除当前学年和上一学年的成绩等数据。");

} // namespace

TYdLjManForm::TYdLjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdLjManForm(AControlForm, AIndex, ASheet, &kLj, protocol::open_xs_yd::RepeatClasses)
{
}

TYdLjManForm::TYdLjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TYdKind* AKind, int AClassOp)
    : TYdBaseManForm(AControlForm, AIndex, ASheet, AKind), m_classOp(AClassOp)
{
    // Finds the edit by the name given to it in ClassMoveKind. findChild yields null if the names
    // part ways, which is why the later uses test the pointer.
    cdbeXBJ = pnlData->findChild<TCcDBEdit*>(QStringLiteral("cdbeXBJ"));
}

// Asks for the classes of the current node, year and term with the op the constructor was given,
// so a derived kind gets its own offer without overriding this method.
void TYdLjManForm::OpenClassList()
{
    cdsBJ.SetData(teqa::openProc(protocol::open_xs_yd::Proc, m_classOp,
                                 protocol::Values<protocol::open_xs_yd::Proc>{
                                     {"school", GetLevel1Code()}, {"grade", CurNode.GradeCode}, {"class", GetLevel2Code()},
                                     {"classname", GetLevel2Name()}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}}));
}

// Runs after the base has set up the new row. The list is fetched anew for each insert, so it
// matches the node the student was picked from.
void TYdLjManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TYdBaseManForm::DataSetAfterInsert(DataSet);
    OpenClassList();
    if (cdbeXBJ)
        BindCodeSource(cdbeXBJ, &dsBj);
    // These hidden fields have no edit, so the user cannot fill them. Both county codes get the
    // same value because the student does not leave the county.
    for (const char* name : {"YSXM", "XSXM"})
        if (TField* field = DataSet.FindField(QLatin1String(name)))
            field->SetAsString(SysInfo.SXM);
    if (TField* field = DataSet.FindField(QStringLiteral("XXXDM")))
        field->SetAsString(LoadedNode.Level1Code);
}

void TYdLjManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TYdBaseManForm::DataSetBeforePost(DataSet);
    // The class is the server's offer: a name not in the list is not sent.
    const QString name = DataSet.FieldByName(QStringLiteral("XBJ"))->AsString();
    // A list that is not open gives an invalid value, just as an unknown name does, so both end in
    // the same message below.
    const QVariant code = cdsBJ.Active() ? cdsBJ.Lookup(QStringLiteral("BJMC"), name, QStringLiteral("BJBH")) : QVariant();
    // Drops the leading asterisk that marks a required edit: *留往班级 appears in the message as 留往班级.
    const QString caption = cdbeXBJ ? cdbeXBJ->EditLabel()->Caption().mid(1) : QString();
    Check(!code.isValid() || code.toString().isEmpty(), QStringLiteral("请从下拉框中选择%1!").arg(caption), cdbeXBJ);
    // Reached only after the check, so the stored code belongs to the class name in the row.
    DataSet.FieldByName(QStringLiteral("XBJBH"))->SetAsString(code.toString());
}

// Old and new school are both taken from the current node and old and new county both from
// SysInfo, so only the class differs between the two sides. Entry and change carry the same user
// and server date, since a registration is new when it is sent.
void TYdLjManForm::InsertRegistration(TClientDataSet& DataSet)
{
    auto row = [&DataSet](const char* name) { return DataSet.FieldByName(QLatin1String(name))->AsString(); };
    teqa::execProc(*Kind.InsertProc, Kind.InsertOp,
                   protocol::Values<protocol::open_xs_yd_zx_insert_ljtj::Proc>{
                       {"school", GetLevel1Code()}, {"schoolname", GetLevel1Name()}, {"XM", GetLevel3Name()}, {"XH", row("XH")},
                       {"XN", row("XN")}, {"XQ", row("XQ")}, {"NJM", row("NJM")}, {"YDRQ", row("YDRQ")},
                       {"LRRQ", SysInfo.ServerDate}, {"LRR", SysInfo.UserName}, {"XGRQ", SysInfo.ServerDate},
                       {"XGR", SysInfo.UserName}, {"YSXM", SysInfo.SXM}, {"YXXDM", GetLevel1Code()}, {"YBJBH", row("YBJBH")},
                       {"YBJ", row("YBJ")}, {"XSXM", SysInfo.SXM}, {"XXXDM", GetLevel1Code()}, {"XBJBH", row("XBJBH")},
                       {"XBJ", row("XBJ")}, {"ZXYY", row("ZXYY")}, {"BZ", row("BZ")}, {"GUID_ID", row("GUID_ID")}});
}
