/*
 * Shows and edits the single record of an education bureau on controls described by one table.
 * AfterOpen fetches the row and binds it to the panel, UpdatePanelState decides what may be typed
 * into, and DataSetBeforePost checks the postcode and the entry fields before a changed row is
 * posted. Controls are reached by the names given in the table, which ties the description, the
 * checks and the focus handling together.
 */
#include "organisation/XxJYJMFrm.h"

#include "protocol/Postcode.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/EntryFieldEdits.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "protocol/Organisation.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;

// Edit names such as cdbeYZBM, cdbeSX and dckDS are looked up again with findChild further down,
// so an entry renamed here must be renamed there too. dckDS is used without a null test and has to
// exist.
const teqa::PageDesc kBureau = {
    .DataSet = "cdsXianzb",
    .TableName = "SYS_XIANZB",
    .Fields = {{"SXM", "地区代码", ftString, 6, ffHidden | ffReadOnly},
               {"SXLook", "本局所在地区", ftString, 60, ffLookup | ffReadOnly, -1, "SX", "SXM"},
               {"DWDZ", "联系地址", ftString, 60},      {"YZBM", "邮政编码", ftString, 6},
               {"SFMZZZX", "民族自治县", ftString, 2}, {"SFBJX", "边疆县", ftString, 2},
               {"SXCODE", "年报属性代码", ftString, 10}, {"LXDH", "局办公室电话", ftString, 30},
               {"FAX", "传真", ftString, 30},          {"JYJZY", "教育局主页", ftString, 60},
               {"BZ", "备注", ftString, 200},          {"SFDS", "地市直属", ftString, 2, ffReadOnly},
               {"BS", "", ftString, 1, ffHidden},      {"ISSEND", "", ftString, 1, ffHidden},
               {"JZ", "局长", ftString, 30},           {"XJFGJZ", "学籍分管局长", ftString, 30},
               {"XJFGKZ", "学籍分管科长", ftString, 30}, {"ZJFZR", "职教负责人", ftString, 30},
               {"NBFZR", "年报负责人", ftString, 30},   {"SFPKX_SJ", "省级贫困县", ftString, 2},
               {"SFPKX_GJJ", "国家级贫困县", ftString, 2}, {"APP_ID", "", ftString, 2, ffHidden | ffReadOnly},
               {"XJGLY_XM", "姓名", ftString, 30},     {"XJGLY_DZYJ", "电子邮件", ftString, 50},
               {"XJGLY_LXFS", "联系方式", ftString, 60}, {"HKFZR_XM", "姓名", ftString, 30},
               {"HKFZR_DZYJ", "电子邮件", ftString, 50}, {"HKFZR_LXFS", "联系方式", ftString, 60},
               {"WLGLY_XM", "姓名", ftString, 30},     {"WLGLY_DZYJ", "电子邮件", ftString, 50},
               {"WLGLY_LXFS", "联系方式", ftString, 60}, {"GUID_ID", "", ftString, 36, ffHidden}},
    .Edits = {{"cdbeSX", "SXLook", "本局所在地区", EditKind::Text, "", 0, 0},
              {"cdbeYZBM", "YZBM", "邮政编码", EditKind::Text, "", 0, 1},
              {"cdbeJZ", "JZ", "局长", EditKind::Text, "", 0, 2},
              {"cdbeLXDH", "LXDH", "局办公室电话", EditKind::Text, "", 1, 0},
              {"cdbeFAX", "FAX", "传真", EditKind::Text, "", 1, 1},
              {"cdbeNBFZR", "NBFZR", "年报负责人", EditKind::Text, "", 1, 2},
              {"cdbeSXCODE", "SXCODE", "年报属性代码", EditKind::Text, "", 2, 0},
              {"cdbeDWDZ", "DWDZ", "联系地址", EditKind::Text, "", 2, 1, 2},
              {"cdbeXJFGJZ", "XJFGJZ", "学籍分管局长", EditKind::Text, "", 3, 0},
              {"cdbeXJFGKZ", "XJFGKZ", "学籍分管科长", EditKind::Text, "", 3, 1},
              {"cdbeZJFZR", "ZJFZR", "职教负责人", EditKind::Text, "", 3, 2},
              {"cdbeJYJZY", "JYJZY", "教育局主页", EditKind::Text, "", 4, 0, 2},
              {"dckPKX_GJJ", "SFPKX_GJJ", "国家级贫困县", EditKind::Check, "", 5, 0},
              {"dckPKX_SJ", "SFPKX_SJ", "省级贫困县", EditKind::Check, "", 5, 1},
              {"dckMZZZX", "SFMZZZX", "民族自治县", EditKind::Check, "", 5, 2},
              {"dckBJX", "SFBJX", "边疆县", EditKind::Check, "", 6, 0},
              {"dckDS", "SFDS", "地市直属", EditKind::Check, "", 6, 1},
              {"cdbeXJGLY_XM", "XJGLY_XM", "学籍管理员姓名", EditKind::Text, "", 7, 0},
              {"cdbeXJGLY_LXFS", "XJGLY_LXFS", "联系方式", EditKind::Text, "", 7, 1},
              {"cdbeXJGLY_DZYJ", "XJGLY_DZYJ", "电子邮件", EditKind::Text, "", 7, 2},
              {"cdbeWLGLY_XM", "WLGLY_XM", "网络管理员姓名", EditKind::Text, "", 8, 0},
              {"cdbeWLGLY_LXFS", "WLGLY_LXFS", "联系方式", EditKind::Text, "", 8, 1},
              {"cdbeWLGLY_DZYJ", "WLGLY_DZYJ", "电子邮件", EditKind::Text, "", 8, 2},
              {"cdbeHKFZR_XM", "HKFZR_XM", "会考负责人姓名", EditKind::Text, "", 9, 0},
              {"cdbeHKFZR_LXFS", "HKFZR_LXFS", "联系方式", EditKind::Text, "", 9, 1},
              {"cdbeHKFZR_DZYJ", "HKFZR_DZYJ", "电子邮件", EditKind::Text, "", 9, 2},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 10, 0, 3}},
    .SingleRecord = true,
};

// Holds the name of each EditKind::Check entry of kBureau. A check box added there needs its name
// here as well, or the Enter handling of eventFilter is not installed on it.
const char* const kCheckBoxes[] = {"dckPKX_GJJ", "dckPKX_SJ", "dckMZZZX", "dckBJX", "dckDS"};

} // namespace

// The base class is built from kBureau first, which is why DescribedData() can be bound to the
// cdsXianzb reference in the next initialiser.
TXxJYJManForm::TXxJYJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kBureau), cdsXianzb(*DescribedData())
{
    UsesIndex = false;
    SetEntryKinds(pnlData, protocol::kBureauEntryFields);
    for (const char* name : kCheckBoxes)
        if (auto* box = findChild<QCheckBox*>(QLatin1String(name)))
            box->installEventFilter(this);
}

// Fetches the row by the application id alone, since the page uses no index. The data has to be in
// place before UpdatePanelState runs, because that method reads Active and IsEmpty to decide
// whether the panel opens for typing.
void TXxJYJManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    cdsXianzb.SetData(teqa::openProc(protocol::open_sys_xianzb::Proc, protocol::open_sys_xianzb::Record, {SysInfo.AppId}));
    teqa::applyFieldDesc(kBureau, cdsXianzb);
    SetDataSource(EditSource);
    UpdatePanelState();
    ShowDataSetState(&cdsXianzb);
}

// Each check is passed the fault condition, the text and the control concerned. An empty text from
// PostcodeFault and a null edit from BadEntryEdit are the passing cases.
void TXxJYJManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    const QString postcode = protocol::PostcodeFault(DataSet.FieldByName(QStringLiteral("YZBM"))->AsString());
    Check(!postcode.isEmpty(), postcode, findChild<QWidget*>(QStringLiteral("cdbeYZBM")));
    QString message;
    TCcDBEdit* bad = BadEntryEdit(pnlData, protocol::kBureauEntryFields, message);
    Check(bad != nullptr, message, bad);
}

// Active is tested first, so IsEmpty is asked only of an open data set. With one row loaded
// readOnly is false: the panel as a whole is released, then cdbeSX is locked again and dckDS
// disabled. Those two steps follow the container call so that they have the last word.
void TXxJYJManForm::UpdatePanelState()
{
    const bool readOnly = !cdsXianzb.Active() || cdsXianzb.IsEmpty();
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    if (!readOnly)
        SetControlsReadOnly({findChild<QWidget*>(QStringLiteral("cdbeSX"))}, true);
    // The city-direct flag is the province's.
    findChild<QWidget*>(QStringLiteral("dckDS"))->setEnabled(false);
}

// Return and keypad Enter are consumed for whichever widget this filter watches, as the cast asks
// only for a QWidget. Other keys and events go on to the base class.
bool TXxJYJManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        auto* box = qobject_cast<QWidget*>(AWatched);
        if (box && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Only the control next in tab order under the same parent is tried: from order 4 that
            // is 5. If it is missing, disabled or takes no focus, the focus stays put and the key
            // is still swallowed.
            QWidget* next = FindControlByTabOrder(box->parentWidget(), TabOrderOf(box) + 1);
            if (next && next->isEnabled() && next->focusPolicy() != Qt::NoFocus)
                next->setFocus();
            return true;
        }
    }
    return TManBase3Form::eventFilter(AWatched, AEvent);
}
