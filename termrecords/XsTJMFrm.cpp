/*
 * Shows and edits a student's health examination of a school year, with a query sheet listing a
 * class's records beside the entry sheet. The kExamination description supplies the fields, edits
 * and columns; the form adds helper buttons, rating actions, import and printing. Its own requests
 * for records, defaults and ratings go through OpenTzjk, with the codes of the selected node.
 * ReloadData brings the stored row or builds one of defaults, UpdatePanelState decides what may be
 * typed, and SaveData checks the row, sends it as one positional list and loads it again.
 * m_loading keeps a reload from raising the missing-sex message.
 */
#include "termrecords/XsTJMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "exchange/ImportTJFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Fitness.h"
#include "protocol/HealthRules.h"
#include "protocol/Values.h"
#include "shell/DescribedPages.h"
#include "shell/ManBase2Frm.h"
#include "shell/NaviDm.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserOneFrm.h"
#include "termrecords/ClassSteps.h"
#include "termrecords/TermRecordFrm.h"
#include "termrecords/XsTjMouthFrm.h"
#include "termrecords/XsTjSgtzFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include <tuple>

namespace {

namespace tj = protocol::open_xs_tzjk;
namespace tjEdit = protocol::open_xs_tzjk_edit;
using teqa::Arg;
using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;

const char* const kTjCaption = "体格检查";

// Import kinds: 4 a number of at most one decimal, 0 no check; the rest is not imported.
const teqa::PageDesc kExamination = {
    .DataSet = "cdsXsTJ",
    .TableName = "XS_TZJK",
    .Fields = teqa::auditFields({{"ID", "", ftInteger, 0, ffHidden},
                                 {"XH", "学号", ftString, 21, ffHidden},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"XN", "学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2, ffHidden},
                                 {"SXM", "", ftString, 6, ffHidden},
                                 {"ShengGaoS", "身高(cm)上学期", ftString, 10, 0, 4},
                                 {"TiZhongS", "体重(Kg)上学期", ftString, 10, 0, 4},
                                 {"ShengGaoX", "身高(cm)下学期", ftString, 10, 0, 4},
                                 {"TiZhongX", "体重(Kg)下学期", ftString, 10, 0, 4},
                                 {"XiongWei", "胸围(cm)", ftString, 10, 0, 0},
                                 {"LuoYanLeftS", "左裸视上学期", ftString, 10, 0, 0},
                                 {"JiaoZhengLeftS", "左矫正视力上学期", ftString, 10, 0, 0},
                                 {"JiaoZhengDSLeftS", "左矫正度数上学期", ftString, 10, 0, 0},
                                 {"LuoYanRightS", "右裸视上学期", ftString, 10, 0, 0},
                                 {"JiaoZhengRightS", "右矫正视力上学期", ftString, 10, 0, 0},
                                 {"JiaoZhengDSRightS", "右矫正度数上学期", ftString, 10, 0, 0},
                                 {"LuoYanLeftX", "左裸视下学期", ftString, 10, 0, 0},
                                 {"JiaoZhengLeftX", "左矫正视力下学期", ftString, 10, 0, 0},
                                 {"JiaoZhengDSLeftX", "左矫正度数下学期", ftString, 10, 0, 0},
                                 {"LuoYanRightX", "右裸视下学期", ftString, 10, 0, 0},
                                 {"JiaoZhengRightX", "右矫正视力下学期", ftString, 10, 0, 0},
                                 {"JiaoZhengDSRightX", "右矫正度数下学期", ftString, 10, 0, 0},
                                 {"TingLiLeft", "听力左", ftString, 20, 0, 0},
                                 {"TingLiRight", "听力右", ftString, 20, 0, 0},
                                 {"ShaYan", "砂眼", ftString, 20, 0, 0},
                                 {"SeJue", "色觉", ftString, 20, 0, 0},
                                 {"BiBing", "鼻病", ftString, 20, 0, 0},
                                 {"KouQiang", "口腔", ftString, 30, 0, 0},
                                 {"BianTaoTi", "扁桃体", ftString, 20, 0, 0},
                                 {"XinZang", "心脏", ftString, 20, 0, 0},
                                 {"Fei", "肺", ftString, 20, 0, 0},
                                 {"GanPi", "肝脾", ftString, 20, 0, 0},
                                 {"WeiChang", "胃肠", ftString, 20, 0, 0},
                                 {"XiongTou", "胸透", ftString, 20, 0, 0},
                                 {"SiZhi", "四肢", ftString, 20, 0, 0},
                                 {"PiFu", "皮肤", ftString, 20, 0, 0},
                                 {"JiZhu", "脊柱", ftString, 20, 0, 0},
                                 {"PingZu", "平足", ftString, 20, 0, 0},
                                 {"ChuanRanBing", "传染病", ftString, 20, 0, 0},
                                 {"FeiHuoLiang", "肺活量(ml)", ftString, 10, 0, 0},
                                 {"XueYa", "血压(mmHg)", ftString, 12, 0, 0},
                                 {"MeiBo", "脉搏(次)", ftString, 10, 0, 0},
                                 {"FYSM", "发育及营养状况", ftString, 20, 0, 0},
                                 {"JWBS", "既往病史", ftString, 200, 0, 0},
                                 {"BZ", "备注", ftString, 200, 0, 0},
                                 {"Doctor", "校医", ftString, 30, 0, 0},
                                 {"LRXXMC", "录入学校名称", ftString, 60},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                 {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                 {"BNBHCalc", "班内编号", ftString, 30, ffCalculated | ffHidden},
                                 {"XMCalc", "姓名", ftString, 30, ffCalculated | ffHidden},
                                 {"XBCalc", "性别", ftString, 4, ffCalculated | ffHidden},
                                 {"BNBH", "班内编号"},
                                 {"XM", "姓名"},
                                 {"SFZ", "学籍主号"},
                                 {"XJFH", "学籍辅号"}}),
    .Edits = {{"cdbeShengGaoS", "ShengGaoS", "身高(cm)", EditKind::Text, "", 1, 0},
              {"cdbeTiZhongS", "TiZhongS", "体重(Kg)", EditKind::Text, "", 1, 1},
              {"cdbeXiongWei", "XiongWei", "胸围(cm)", EditKind::Text, "", 1, 2},
              {"cdbeLuoYanLeftS", "LuoYanLeftS", "左裸视", EditKind::Text, "", 2, 0},
              {"cdbeJiaoZhengLeftS", "JiaoZhengLeftS", "左矫正视力", EditKind::Text, "", 2, 1},
              {"cdbeJiaoZhengDSLeftS", "JiaoZhengDSLeftS", "左矫正度数", EditKind::Text, "", 2, 2},
              {"cdbeLuoYanRightS", "LuoYanRightS", "右裸视", EditKind::Text, "", 3, 0},
              {"cdbeJiaoZhengRightS", "JiaoZhengRightS", "右矫正视力", EditKind::Text, "", 3, 1},
              {"cdbeJiaoZhengDSRightS", "JiaoZhengDSRightS", "右矫正度数", EditKind::Text, "", 3, 2},
              {"cdbeShengGaoX", "ShengGaoX", "身高(cm)", EditKind::Text, "", 5, 0},
              {"cdbeTiZhongX", "TiZhongX", "体重(Kg)", EditKind::Text, "", 5, 1},
              {"cdbeLuoYanLeftX", "LuoYanLeftX", "左裸视", EditKind::Text, "", 6, 0},
              {"cdbeJiaoZhengLeftX", "JiaoZhengLeftX", "左矫正视力", EditKind::Text, "", 6, 1},
              {"cdbeJiaoZhengDSLeftX", "JiaoZhengDSLeftX", "左矫正度数", EditKind::Text, "", 6, 2},
              {"cdbeLuoYanRightX", "LuoYanRightX", "右裸视", EditKind::Text, "", 7, 0},
              {"cdbeJiaoZhengRightX", "JiaoZhengRightX", "右矫正视力", EditKind::Text, "", 7, 1},
              {"cdbeJiaoZhengDSRightX", "JiaoZhengDSRightX", "右矫正度数", EditKind::Text, "", 7, 2},
              {"cdbeFeiHuoLiang", "FeiHuoLiang", "肺活量(ml)", EditKind::Text, "", 9, 0},
              {"cdbeMeiBo", "MeiBo", "脉搏(次)", EditKind::Text, "", 9, 1},
              {"cdbeXueYa", "XueYa", "血压(mmHg)", EditKind::Text, "", 9, 2},
              {"cdbeTingLiLeft", "TingLiLeft", "听力 左", EditKind::Text, "", 10, 0},
              {"cdbeTingLiRight", "TingLiRight", "听力 右", EditKind::Text, "", 10, 1},
              {"cobFY", "FYSM", "发育及营养状况", EditKind::List, "", 10, 2},
              {"cobShaYan", "ShaYan", "砂眼", EditKind::Combo, "正常;I';II';III'", 11, 0},
              {"cobSeJue", "SeJue", "色觉", EditKind::Combo, "正常;色弱;色肓", 11, 1},
              {"cobBiBing", "BiBing", "鼻病", EditKind::Combo, "正常;鼻炎;鼻息肉", 11, 2},
              {"cobKouQiang", "KouQiang", "口腔", EditKind::Combo, "正常", 12, 0},
              {"cobBianTaoTi", "BianTaoTi", "扁桃体", EditKind::Combo, "正常;I';II';III'", 12, 1},
              {"cobXinZang", "XinZang", "心脏", EditKind::Combo,
               "正常;窦性心动过速;窦性心动过缓;偶发早搏;频发早搏;收缩期杂音;奔马率;收缩期隆隆样杂音;枪击音;吹风样杂音;其它", 12, 2},
              {"cobFei", "Fei", "肺", EditKind::Combo, "正常;干性啰音;湿性啰音", 13, 0},
              {"cobGanPi", "GanPi", "肝脾", EditKind::Combo, "正常;肝肿大;脾肿大", 13, 1},
              {"cobWeiChang", "WeiChang", "胃肠", EditKind::Combo, "正常;压痛;反跳痛;肿块", 13, 2},
              {"cobSiZhi", "SiZhi", "四肢", EditKind::Combo, "正常;缺陷", 14, 0},
              {"cobPiFu", "PiFu", "皮肤", EditKind::Combo, "正常;皮疹", 14, 1},
              {"cobJiZhu", "JiZhu", "脊柱", EditKind::Combo, "正常;胸左侧弯;胸右侧弯;腰左侧弯;腰右侧弯;S型弯", 14, 2},
              {"cobPingZu", "PingZu", "平足", EditKind::Combo, "正常;I';II';III'", 15, 0},
              {"cobChuanRanBing", "ChuanRanBing", "传染病", EditKind::Combo, "无", 15, 1},
              {"cobXiongTou", "XiongTou", "胸透", EditKind::Combo, "正常", 15, 2},
              {"cdbeDoctor", "Doctor", "校医", EditKind::Text, "", 16, 0},
              {"cdbeJWBS", "JWBS", "既往病史", EditKind::Text, "", 16, 1, 2},
              {"dmoMemo", "BZ", "备注", EditKind::Memo, "", 17, 0, 3}},
    .Sections = {{"上学期  形态、视力", 0}, {"下学期  形态、视力", 4}, {"其他", 8}},
    .QueryColumns = {{"BNBH"}, {"XM"}, {"XN"}, {"ShengGaoS"}, {"TiZhongS"}, {"ShengGaoX"}, {"TiZhongX"}, {"XiongWei"},
                     {"LuoYanLeftS"}, {"JiaoZhengLeftS"}, {"JiaoZhengDSLeftS"}, {"LuoYanRightS"}, {"JiaoZhengRightS"},
                     {"JiaoZhengDSRightS"}, {"LuoYanLeftX"}, {"JiaoZhengLeftX"}, {"JiaoZhengDSLeftX"}, {"LuoYanRightX"},
                     {"JiaoZhengRightX"}, {"JiaoZhengDSRightX"}, {"TingLiLeft"}, {"TingLiRight"}, {"ShaYan"}, {"SeJue"},
                     {"BiBing"}, {"KouQiang"}, {"BianTaoTi"}, {"XinZang"}, {"Fei"}, {"GanPi"}, {"WeiChang"}, {"XiongTou"},
                     {"SiZhi"}, {"PiFu"}, {"JiZhu"}, {"PingZu"}, {"ChuanRanBing"}, {"FeiHuoLiang"}, {"XueYa"}, {"MeiBo"},
                     {"FYSM"}, {"JWBS"}, {"BZ"}, {"Doctor"}, {"LRXXMC"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}, {"XJFH"},
                     {"SFZ"}},
    .Open = {&tj::Proc,
             {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Student, Arg::Grade, Arg::Empty, Arg::Empty, Arg::Empty,
              Arg::Empty}},
    .Caption = kTjCaption,
};
// Has to stay below kExamination: objects of one file are built in the order they are defined, so
// placed above it the entry would be handed a description not yet built.
const teqa::DescribedPageEntry kExaminationPage("TXsTJManForm", kExamination, {tj::Record, tj::Class});

// The two texts SaveData sends for ckbAutoFY, telling the server whether to calculate the growth
// rating with the save.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

} // namespace

// cdsXsTJ is a reference to the data set the base makes from kExamination, not a second one, so
// the base must be built first. The body looks up controls by the names in that description, such
// as cdbeDoctor or cobKouQiang; renaming one there means renaming it here as well.
TXsTJManForm::TXsTJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase4Form(AControlForm, AIndex, ASheet, &kExamination), cdsXsTJ(*DescribedData())
{
    StoredRecord.SetName(QStringLiteral("StoredRecord"));
    TermDefaults.SetName(QStringLiteral("TermDefaults"));
    FitnessValues.SetName(QStringLiteral("FitnessValues"));
    pgcMain->setTabText(1, QStringLiteral("按学年查询"));
    // A record holds both terms of its year side by side, so a query by year leaves no term to
    // choose.
    cobXQ->hide();
    bbtnQuery->setToolTip(QStringLiteral("按学年查询"));

    // One record per student and year: the scroll box in place of the entry grid.
    dbgResult->hide();
    // The panel leaves the sheet's layout before the scroll area takes it over as its child, and
    // the scroll area goes into the first place with stretch 1, so it receives the free height.
    auto* scroll = new QScrollArea(tabMain);
    scroll->setObjectName(QStringLiteral("sbxData"));
    scroll->setWidgetResizable(true);
    auto* layout = static_cast<QBoxLayout*>(tabMain->layout());
    layout->removeWidget(pnlData);
    scroll->setWidget(pnlData);
    layout->insertWidget(0, scroll, 1);
    // The scroll area resizes the panel to fit but not below this width, so a window narrower than
    // three columns gets a scroll bar instead of squeezed edits.
    pnlData->setMinimumWidth(teqa::PanelGrid::Left + 3 * teqa::PanelGrid::ColumnWidth);
    // The sex is a calculated field without an entry in the description's edits, so its control is
    // made by hand. UpdatePanelState finds it by this object name to keep it locked.
    auto* sex = new TCcDBEdit(pnlData);
    sex->setObjectName(QStringLiteral("cdbeXB"));
    sex->EditLabel()->SetCaption(QStringLiteral("性别"));
    sex->SetDataField(QStringLiteral("XBCalc"));
    sex->setGeometry(teqa::cellRect(0, 2));

    // Measures take the keys of their kind as typed (the degrees of correction may be negative and
    // keep every key; the save checks their range).
    for (const char* term : {"S", "X"}) {
        // The names are put together from prefix, field and term: "cdbe", "ShengGao" and "S" give
        // cdbeShengGaoS. Six fields in two terms make twelve edits.
        for (const char* field : {"ShengGao", "TiZhong", "LuoYanLeft", "JiaoZhengLeft", "LuoYanRight", "JiaoZhengRight"})
            Edit((QByteArray("cdbe") + field + term).constData())->SetKeySet(ksReal);
    }
    // The chest measure is taken once a year and has no term suffix, so it stands outside the
    // loop.
    Edit("cdbeXiongWei")->SetKeySet(ksReal);
    // The blood pressure, cdbeXueYa, is given no key set here and so is not limited by this form.
    for (const char* digits : {"cdbeFeiHuoLiang", "cdbeMeiBo"})
        Edit(digits)->SetKeySet(ksNumber);

    // The user neither adds nor removes rows: ReloadData supplies the one row a student lacks, and
    // a save stores it.
    HideBaseActions({actInsert, actDelete}, TBaseKey::Off);
    // Levels of the tree as the requests use them: 1 the school, 2 the class, 3 the student.
    // Actions that need one particular student are enabled by this test.
    const auto atStudent = [this] { return CurNode.Level == 3; };

    // Needs a row on the entry sheet, because the action writes the dialog's text into the current
    // row.
    actMouth = AddPageAction(QStringLiteral("..."), QStringLiteral("设置牙齿"), &TXsTJManForm::actMouthExecute,
                             [this] { return !QuerySheetShown() && teqa::hasRows(cdsXsTJ); });
    actMouth->setObjectName(QStringLiteral("actMouth"));
    QPushButton* mouth = ActionButton(actMouth, pnlData);
    teqa::placeBeside(findChild<QWidget*>(QStringLiteral("cobKouQiang")), mouth);
    actDoctor = AddPageAction(QStringLiteral("..."), QStringLiteral("选择校医"), &TXsTJManForm::actDoctorExecute,
                              [this] { return !QuerySheetShown() && teqa::hasRows(cdsXsTJ) && CurNode.Level == 3; });
    actDoctor->setObjectName(QStringLiteral("actDoctor"));
    QPushButton* doctor = ActionButton(actDoctor, pnlData);
    doctor->setObjectName(QStringLiteral("btnDoctor"));
    teqa::placeBeside(findChild<QWidget*>(QStringLiteral("cdbeDoctor")), doctor);

    // "设置": the fitness test's values of a term, or its lung capacity, as the user ticks them.
    const std::tuple<const char*, const char*, const char*, const char*> copies[] = {
        {"actSGTZ", "设置上学期身高体重", "cdbeTiZhongS", "S"},
        {"actSGTZX", "设置下学期身高体重", "cdbeTiZhongX", "X"},
        {"actFHL", "设置肺活量", "cdbeFeiHuoLiang", nullptr}};
    // A null term marks the lung capacity, which is stored once a year. Each button follows the
    // read-only state of a height edit, so actSGTZX is off whenever UpdatePanelState has locked
    // cdbeShengGaoX.
    for (const auto& [name, hint, beside, term] : copies) {
        // A lambda cannot capture a structured binding before C++20, hence the plain copy. The
        // pointer outlives the local array because it points to a string literal.
        const char* termName = term;
        // The lung capacity has no height of its own and borrows cdbeShengGaoS to learn whether
        // the panel is open for entry.
        const QByteArray height = QByteArray("cdbeShengGao") + (term ? term : "S");
        QAction* action = AddPageAction(QStringLiteral("设置"), QString::fromUtf8(hint), [this, termName] { CopyFitness(termName); },
                                        [this, height] { return CurNode.Level == 3 && teqa::hasRows(cdsXsTJ) && !Edit(height)->ReadOnly(); });
        action->setObjectName(QLatin1String(name));
        QPushButton* button = ActionButton(action, pnlData);
        button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
        teqa::placeBeside(Edit(beside), button);
    }

    // Ticked at the start. While it is on, a save must also pass AutoRatingFault.
    ckbAutoFY = new QCheckBox(QStringLiteral("自动计算发育"), pnlFunc);
    ckbAutoFY->setObjectName(QStringLiteral("ckbAutoFY"));
    ckbAutoFY->setChecked(true);
    pnlFunc->layout()->addWidget(ckbAutoFY);

    // Blocked while there are unsaved changes: the rating is requested from the server by the
    // student's code, without the typed values, and the reload that follows would replace them.
    const auto calcEnabled = [this] { return !QuerySheetShown() && teqa::hasRows(cdsXsTJ) && !IsModified(); };
    // This action only opens the menu. pmFY is created further down, which works because the
    // lambda reads the member when it is clicked, not here.
    actCalcFy = AddPageAction(QStringLiteral("重新计算发育"), QStringLiteral("计算当前学生或全班学生发育"),
                              [this] { pmFY->popup(QCursor::pos()); }, calcEnabled, OnFuncPanel);
    actCalcFy->setObjectName(QStringLiteral("actCalcFy"));
    // The whole class can be rated from a class node, a single student only with that student
    // selected, so this one adds the level test.
    actFyOne = AddPageAction(QStringLiteral("计算当前学生"), QStringLiteral("计算当前学生发育情况"), &TXsTJManForm::actFyOneExecute,
                             [calcEnabled, atStudent] { return calcEnabled() && atStudent(); });
    actFyOne->setObjectName(QStringLiteral("actFyOne"));
    actFyAll = AddPageAction(QStringLiteral("计算全班学生"), QStringLiteral("计算全班学生发育情况"), &TXsTJManForm::actFyAllExecute,
                             calcEnabled);
    actFyAll->setObjectName(QStringLiteral("actFyAll"));
    pmFY = new QMenu(this);
    pmFY->addAction(actFyOne);
    pmFY->addAction(actFyAll);
    // With nothing unsaved: the wizard stores on the server, and the reload after it would drop it.
    actImport = AddPageAction(QStringLiteral("导入"), QStringLiteral("从Excel中导入数据"), &TXsTJManForm::actImportExecute,
                              calcEnabled, OnFuncPanel);
    actImport->setObjectName(QStringLiteral("actImport"));
    actPrint = AddPageAction(QStringLiteral("表格打印"), QStringLiteral("打印健康检查表"), &TXsTJManForm::actPrintExecute,
                             atStudent, OnFuncPanel);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actHistory = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看学生历史数据"), &TXsTJManForm::actHistoryExecute,
                               atStudent, OnFuncPanel);
    actHistory->setObjectName(QStringLiteral("actHistory"));
    // The button row is full: a hint squeezed beside it would wrap into a tall column.
    lblInfo->hide();
    // Cancel is offered only where there is something to take back, on the entry sheet with
    // changes.
    EnableWhen(actCancel, [this] { return !QuerySheetShown() && IsModified(); });
}

// AOp selects what is asked for, and the other values are passed by name. School, class, grade and
// term come from the current node and term at the moment of the call, so the node must be set
// before. An empty AStudent asks for no particular student. For tj::Rate callers ignore the
// returned data and want only the effect on the server.
QByteArray TXsTJManForm::OpenTzjk(int AOp, const QString& ASchoolYear, const QString& AStudent)
{
    return teqa::openProc(tj::Proc, AOp,
                          protocol::Values<tj::Proc>{{"school", GetLevel1Code()}, {"class", GetLevel2Code()},
                                                     {"year", ASchoolYear}, {"term", CurrentTerm()}, {"student", AStudent},
                                                     {"grade", CurNode.GradeCode}});
}

// Page 1 is the entry sheet and asks for one student's record. The other sheet asks for the class,
// narrowed to the selected student at level 3; at a class node the student stays empty and the
// whole class is meant.
void TXsTJManForm::OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString&)
{
    AData = APageNo == 1 ? OpenTzjk(tj::Record, ASchoolYear, GetLevel3Code())
                         : OpenTzjk(tj::Class, ASchoolYear, CurNode.Level == 3 ? GetLevel3Code() : QString());
}

// The scope is set before the base handles the change, so that the base already works with the one
// that fits the sheet now shown. actImportExecute calls this too, as its way to load again.
void TXsTJManForm::pgcMainChange()
{
    // The entry sheet shows a student's record, the query sheet a class's records of a year.
    setOneRecordScope(*this);
    TManBase4Form::pgcMainChange();
}

// The rating list is filled before the base goes on opening the page, so the combo has its entries
// by then. Without MBDataModule the list is left unfilled and the page opens all the same.
void TXsTJManForm::AfterOpen()
{
    m_fy.SetName(QStringLiteral("cdsFY"));
    if (MBDataModule) {
        MBDataModule->LoadShownCodeTable(m_fy, QStringLiteral("FY"));
        if (auto* cob = findChild<QComboBox*>(QStringLiteral("cobFY")))
            FillComboFromDataSet(cob, m_fy, QStringLiteral("FYSM"), QString(), QStringLiteral("FYM"));
    }
    TManBase4Form::AfterOpen();
}

// Leaves the entry sheet with exactly one row to edit when nothing is stored. The query sheet
// keeps the base's behaviour, as an empty result there is a proper answer.
void TXsTJManForm::ReloadData()
{
    if (QuerySheetShown()) {
        TManBase4Form::ReloadData();
        return;
    }
    // The stored record, or one row of defaults that counts as unchanged until the user types.
    m_loading = true;
    // Clears m_loading on every way out: the early return for a stored record, the normal end and
    // an exception. A flag left set would silence the missing-sex message for good.
    struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{m_loading};
    TManBase4Form::ReloadData();
    // A read of its own, kept apart from cdsXsTJ: it stays empty when the server has no record,
    // even after the default row is appended below, so stored and default rows can be told apart.
    StoredRecord.SetData(OpenTzjk(tj::Record, CurrentSchoolYear(), GetLevel3Code()));
    if (!cdsXsTJ.IsEmpty())
        return;
    // Unhooked while the defaults go in, so the form's handlers do not take them for the user's
    // typing. The base's insert handler is therefore called by hand after the Append.
    UnhookDataSet(&cdsXsTJ);
    cdsXsTJ.Append();
    TManBase4Form::DataSetAfterInsert(cdsXsTJ);
    // The base's defaults are of the node shown before; this row is the arriving student's.
    cdsXsTJ.FieldByName(QStringLiteral("XH"))->SetAsString(GetLevel3Code());
    cdsXsTJ.FieldByName(QStringLiteral("NJM"))->SetAsString(CurNode.GradeCode);
    cdsXsTJ.FieldByName(QStringLiteral("LRXXMC"))->SetAsString(GetLevel1Name());
    // Runs before the Post, since it sets fields of the row still being inserted.
    FillNewRecord(cdsXsTJ);
    cdsXsTJ.Post();
    // Hooked up again only after the Post; from here on a change counts as the user's.
    RehookDataSet(&cdsXsTJ, true);
}

// Expects ADataSet in insert or edit state. The defaults come from three places: the doctor and
// the fitness test's values from the server, and the fixed texts for the findings. A request that
// returns no rows leaves its fields as they are.
void TXsTJManForm::FillNewRecord(TClientDataSet& ADataSet)
{
    TermDefaults.SetData(OpenTzjk(tj::Doctor, CurrentSchoolYear(), GetLevel3Code()));
    if (teqa::hasRows(TermDefaults))
        ADataSet.FieldByName(QStringLiteral("Doctor"))->SetAsString(FieldText(TermDefaults, "Doctor"));
    FitnessValues.SetData(OpenTzjk(tj::FitnessOfTerm, CurrentSchoolYear(), GetLevel3Code()));
    if (teqa::hasRows(FitnessValues)) {
        // The first term, "上", fills ShengGaoS and TiZhongS; any other term fills ShengGaoX and
        // TiZhongX. The fitness data uses the same field names as the record, so one name serves
        // for reading and writing.
        const QString suffix = CurrentTerm() == QStringLiteral("上") ? QStringLiteral("S") : QStringLiteral("X");
        for (const QString& name : {QStringLiteral("ShengGao") + suffix, QStringLiteral("TiZhong") + suffix})
            ADataSet.FieldByName(name)->SetAsString(FitnessValues.FieldByName(name)->AsString());
        ADataSet.FieldByName(QStringLiteral("FeiHuoLiang"))->SetAsString(FieldText(FitnessValues, "FHL"));
    }
    // Every name in tj::kFindings must be a field of the data set, because the result of
    // FieldByName is used directly.
    for (const char* name : tj::kFindings)
        ADataSet.FieldByName(QLatin1String(name))->SetAsString(QString::fromUtf8(tj::FindingDefault(name)));
}

// Needs a row and a class or student node; at the school's level the sheet is for reading only.
bool TXsTJManForm::EntrySheetEditable() const
{
    return !QuerySheetShown() && teqa::hasRows(cdsXsTJ) && (CurNode.Level == 2 || CurNode.Level == 3);
}

// Works from the whole to the part: first decides whether the panel is open at all, then sets all
// its controls, and last locks single ones. The query sheet has no entry panel to set.
void TXsTJManForm::UpdatePanelState()
{
    if (QuerySheetShown())
        return;
    bool editable = EntrySheetEditable();
    QString missingSex;
    if (editable && NaviDataModule && NaviDataModule->GetStudentXbm(FieldText(cdsXsTJ, "XH")).isEmpty()) {
        // Without a sex the growth rating and the fitness items cannot be right: no entry.
        if (cdsXsTJ.State() == dsEdit || cdsXsTJ.State() == dsInsert)
            cdsXsTJ.Cancel();
        // Kept for the message at the end; a name here also stands for the reason the panel is
        // closed. Any edit under way has been cancelled first.
        missingSex = FieldText(cdsXsTJ, "XMCalc");
        editable = false;
    }
    auto* sex = findChild<QWidget*>(QStringLiteral("cdbeXB"));
    // Sets the whole panel, so the single locks must come after it; set earlier, they would be
    // opened again.
    TManBase2Form::SetStudentPanelReadOnly(pnlData, !editable, cdbeXH, cdbeXM);
    if (editable) {
        // The sex is shown from a calculated field and stays locked even when the rest may be
        // typed.
        QList<QObject*> locked{sex};
        // In the first term the second term's values are not measured yet.
        if (CurrentTerm() == QStringLiteral("上"))
            for (const char* name : protocol::health::kTermValues)
                locked << Edit((QByteArray("cdbe") + name + "X").constData());
        SetControlsReadOnly(locked, true);
    }
    // Comes last, so the panel is already closed when the user is told why. During ReloadData the
    // message is held back, and the next call outside it reports the missing sex.
    if (!missingSex.isEmpty() && !m_loading)
        Check(true, protocol::health::NoSexForExamination(missingSex), nullptr);
}

// All checks run before anything is sent, and a fault ends the save with the typed row still in
// place. The query sheet and a closed data set are left to the base.
void TXsTJManForm::SaveData()
{
    if (QuerySheetShown() || !cdsXsTJ.Active()) {
        TManBase4Form::SaveData();
        return;
    }
    // Posted first, so that the checks and the list sent below read the values just typed.
    if (cdsXsTJ.State() == dsEdit || cdsXsTJ.State() == dsInsert)
        cdsXsTJ.Post();
    // First the length of a height or weight, as the server checks it too.
    for (const char* term : {"S", "X"}) {
        for (const char* measure : {"ShengGao", "TiZhong"}) {
            const QByteArray field = QByteArray(measure) + term;
            const QString fault = protocol::health::ExamLengthFault(field.constData(), FieldText(cdsXsTJ, field.constData()));
            Check(!fault.isEmpty(), fault, nullptr);
        }
    }
    // An impossible value is refused at its field, by the rule the server holds too.
    for (const protocol::health::ExamNumber& n : protocol::health::kExamNumbers) {
        // A number without an edit, or with a locked one, is skipped, since the user could not
        // correct it here. In the first term this passes over the locked values of the second.
        TCcDBEdit* edit = Edit((QByteArray("cdbe") + n.Field).constData());
        if (edit == nullptr || edit->ReadOnly())
            continue;
        const QString fault = protocol::health::ExamValueFault(n.Field, FieldText(cdsXsTJ, n.Field));
        Check(!fault.isEmpty(), fault, edit);
    }
    if (ckbAutoFY->isChecked()) {
        // The rule gets a function that reads fields by name, so it needs to know nothing of the
        // data set. It matters only when the server is to calculate the rating.
        const QString fault = protocol::health::AutoRatingFault(CurrentTerm(), [this](const char* f) { return FieldText(cdsXsTJ, f); });
        Check(!fault.isEmpty(), fault, nullptr);
    }
    // The values go by position, so their order must be that of tjEdit::Proc.Values. These eleven
    // take positions 0 to 10. An ID that is empty is sent as 0, because toInt gives 0 for text
    // that is no number.
    QVariantList values{0, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, GetLevel1Code(), ckbAutoFY->isChecked() ? kYes : kNo,
                        FieldText(cdsXsTJ, "ID").toInt(), FieldText(cdsXsTJ, "XH"), CurNode.GradeCode, CurrentSchoolYear(),
                        CurrentTerm()};
    // Counts through all the names and adds values only from kFirstField on. The list lines up
    // only while kFirstField equals the eleven values above; adding one there means moving it too.
    // From that position each name must also be a field of cdsXsTJ.
    int i = 0;
    for (const char* name : tjEdit::Proc.Values)
        if (i++ >= tjEdit::kFirstField)
            values << FieldText(cdsXsTJ, name);
    teqa::openWhole(tjEdit::Proc, values);
    // Reads the record back, so that the row shows what the server stored, with its ID and rating,
    // and StoredRecord matches it.
    ReloadData();
    ShowBrowseState(&cdsXsTJ);
    // m_loading is off again here, so a missing sex is reported now if the reload kept quiet about
    // it.
    UpdatePanelState();
}

void TXsTJManForm::actMouthExecute()
{
    QString text;
    if (ShowXsTjMouth(ImeName, text) != QDialog::Accepted)
        return;
    // An edit already under way is continued, so other typed values stay. The text is only put
    // into the row and reaches the server with the next save.
    if (cdsXsTJ.State() != dsEdit && cdsXsTJ.State() != dsInsert)
        cdsXsTJ.Edit();
    cdsXsTJ.FieldByName(QStringLiteral("KouQiang"))->SetAsString(text);
}

void TXsTJManForm::actDoctorExecute()
{
    QString id, name;
    if (SelectUserOne(GetLevel1Code(), GetLevel1Name(), id, name) != QDialog::Accepted)
        return;
    if (cdsXsTJ.State() != dsEdit && cdsXsTJ.State() != dsInsert)
        cdsXsTJ.Edit();
    // The record keeps the doctor's name as text; the chosen user's id is not used.
    cdsXsTJ.FieldByName(QStringLiteral("Doctor"))->SetAsString(name);
}

void TXsTJManForm::actFyOneExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要重新计算%1的发育与营养情况吗?").arg(GetLevel3Name()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server does the rating and stores it; the answer is dropped and the reload fetches the
    // result. The action is enabled only without unsaved changes, so the reload loses nothing.
    OpenTzjk(tj::Rate, CurrentSchoolYear(), GetLevel3Code());
    ReloadData();
    UpdatePanelState();
}

void TXsTJManForm::actFyAllExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要全部重新计算%1学生的发育与营养情况吗?").arg(GetLevel2Name()), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TClientDataSet students;
    // The empty student asks for the list of the whole class. The rating is then requested one
    // student at a time, which lets the progress text name the student being worked on.
    students.SetData(OpenTzjk(tj::Students, CurrentSchoolYear(), QString()));
    ForEachStudent(students, QStringLiteral("正在重新计算%1同学的发育情况,请稍候..."),
                   [this](const QString& xh) { OpenTzjk(tj::Rate, CurrentSchoolYear(), xh); });
}

// ATerm is "S" or "X" for the height and weight of a term, or null for the lung capacity. A
// cancelled dialog leaves the row untouched and does not start an edit.
void TXsTJManForm::CopyFitness(const char* ATerm)
{
    QString height, weight, lung;
    if (ShowXsTjSgtz(GetLevel1Code(), GetLevel2Code(), GetLevel2Name(), CurNode.GradeCode, GetLevel3Code(), GetLevel3Name(), height,
                     weight, lung)
        != QDialog::Accepted)
        return;
    if (cdsXsTJ.State() != dsEdit && cdsXsTJ.State() != dsInsert)
        cdsXsTJ.Edit();
    // The lung capacity's button takes only the lung capacity, a term's only that term's values.
    const std::pair<const char*, const QString*> values[] = {{"ShengGao", &height}, {"TiZhong", &weight}, {"FeiHuoLiang", &lung}};
    // With ATerm "X", height 150 and weight 40 go to ShengGaoX and TiZhongX, and the lung capacity
    // is passed over. With a null ATerm both measures are passed over and only FeiHuoLiang is set.
    // An empty value is skipped, so the field keeps what it had.
    for (const auto& [field, value] : values) {
        const bool lungField = qstrcmp(field, "FeiHuoLiang") == 0;
        if (value->isEmpty() || lungField != (ATerm == nullptr))
            continue;
        // The suffix is added only for height and weight, which the test above lets through only
        // with a term given, so a null ATerm is not appended.
        cdsXsTJ.FieldByName(lungField ? QLatin1String(field) : QLatin1String(field) + QLatin1String(ATerm))->SetAsString(*value);
    }
}

void TXsTJManForm::actImportExecute()
{
    // When the wizard reports no import, the page keeps its row and nothing is loaded again.
    if (!ShowImportTJForm(ImeName, QStringLiteral("体格检查"), TableName, QStringLiteral("xsimport3.xls"), &cdsXsTJ, GetLevel1Code(),
                          GetLevel1Name(), NodeId))
        return;
    // Closed, the entry sheet loads the student's record again, as the import stored it.
    cdsXsTJ.Close();
    pgcMainChange();
}

void TXsTJManForm::actPrintExecute()
{
    // Hands over the selected student's code together with the class, which is why the action is
    // enabled only at a student.
    ShowPrintTjConfig(3, QStringLiteral("健康检查表"), GetLevel1Code(), QStringLiteral("%"), QStringLiteral("%"), NodeId, ImeName,
                      QStringLiteral("01"), GetLevel3Code(), GetLevel2Code(), GetLevel2Name());
}

void TXsTJManForm::actHistoryExecute()
{
    // Opens the history by the selected student's name and code, so it too depends on a student
    // being selected.
    ShowXsInfo(5, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"), GetLevel3Name(),
               GetLevel3Code(), QString());
}
