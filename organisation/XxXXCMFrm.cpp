/*
 * Maintains a list of schools: adding, editing and deleting them, numbering them and locking the
 * two kinds of number. AfterOpen loads the rows and both lock flags; from then on the flags,
 * NewSchool and the dataset's state decide which edits and buttons are usable. An insert or edit
 * runs through the dataset hooks to DataSetBeforePost, which holds the rules, and then to
 * SaveData, which sends the row to a procedure and reloads the list. Deleting, locking and
 * numbering call the server themselves and put the hooks or the current row back after their work.
 */
#include "organisation/XxXXCMFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "protocol/ClassKinds.h"
#include "core/StdGlbal.h"
#include "core/forms/LoginBFrm.h"
#include "core/forms/DialogFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "core/SystemFlags.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <tuple>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

// Flags are kept and compared as these two texts. An empty flag equals neither, so the tests
// differ: the lock buttons want exactly kNo, while the number edits stay open for whatever is not
// kYes.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// The ten class-type flags with their boxes, in the order the checks take them.
struct ClassType {
    // Field is a dataset column, Box the object name of its check box. Both are looked up by name
    // at run time and the results used without a null test, so they must match the names in
    // kSchoolCodes.
    const char* Field;
    const char* Box;
};
// The defaults of a new row, the enabling of the boxes and the removal check all loop over this
// table. A further kind needs a row here, a field and an edit in kSchoolCodes, and a place in the
// value list of SaveSchoolCode.
const ClassType kClassTypes[] = {{"SFXXB", "dckXXB"}, {"SFCZB", "dckCZB"}, {"SFGZB", "dckGZB"}, {"SFZCB", "dckZCB"},
                                 {"SFZGB", "dckZGB"}, {"SFMRB", "dckMRB"}, {"SFLYB", "dckLYB"}, {"SFRZB", "dckRZB"},
                                 {"SFYEB", "dckYEB"}, {"SFXQB", "dckXQB"}};

// The last two numbers of an edit are its row and column in the panel grid. Row 3 stays free of
// edits because the constructor draws the title of the class group there; moving the boxes out of
// rows 4 to 7 means changing the group's rectangle too.
const teqa::PageDesc kSchoolCodes = {
    .DataSet = "cdsXxXxCode",
    .TableName = "XX_XX",
    .Fields = teqa::auditFields({{"QTDM", "普高会考代码", ftString, 12}, {"PXH", "排序号", ftString, 3},
                                 {"JYJSXM", "", ftString, 6, ffHidden},  {"XXDM", "学校代码", ftString, protocol::kSchoolCodeWidth},
                                 {"XXMC", "学校名称", ftString, 60},     {"XXLXM", "", ftString, 2, ffHidden},
                                 {"XXLXLook", "学校类型", ftString, 30, ffLookup, -1, "XXLX"},
                                 {"SFYEB", "幼儿班", ftString, 2},       {"SFXQB", "学前班", ftString, 2},
                                 {"SFXXB", "小学班", ftString, 2},       {"SFCZB", "初中班", ftString, 2},
                                 {"SFGZB", "高中班", ftString, 2},       {"SFZCB", "职初班", ftString, 2},
                                 {"SFZGB", "职高班", ftString, 2},       {"SFMRB", "盲人班", ftString, 2},
                                 {"SFLYB", "聋哑班", ftString, 2},       {"SFRZB", "弱智班", ftString, 2},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Edits = {{"cdbeXXLX", "XXLXM", "学校类型", EditKind::Code, "XXLX", 0, 0},
              {"cdbeXXDM", "XXDM", "学校代码", EditKind::Text, "", 0, 1},
              {"cdbeXXMC", "XXMC", "学校名称", EditKind::Text, "", 0, 2},
              // Each number's note stands beside it.
              {"cdbePXH", "PXH", "学校排序号", EditKind::Text, "", 1, 0},
              {"cdbeQTDM", "QTDM", "普高会考代码", EditKind::Text, "", 2, 0},
              // The group "附设基础教育类型", made round them by the page.
              {"dckYEB", "SFYEB", "幼儿班", EditKind::Check, "", 4, 0},
              {"dckXQB", "SFXQB", "学前班", EditKind::Check, "", 4, 1},
              {"dckXXB", "SFXXB", "小学班", EditKind::Check, "", 4, 2},
              {"dckCZB", "SFCZB", "初中班", EditKind::Check, "", 5, 0},
              {"dckZCB", "SFZCB", "职初班", EditKind::Check, "", 5, 1},
              {"dckGZB", "SFGZB", "高中班", EditKind::Check, "", 5, 2},
              {"dckZGB", "SFZGB", "职高班", EditKind::Check, "", 6, 0},
              {"dckLYB", "SFLYB", "聋哑班", EditKind::Check, "", 6, 1},
              {"dckRZB", "SFRZB", "弱智儿童班", EditKind::Check, "", 6, 2},
              {"dckMRB", "SFMRB", "盲生班", EditKind::Check, "", 7, 0}},
    .Columns = {{"PXH"}, {"QTDM"}, {"XXDM"}, {"XXMC"}, {"XXLXLook"}, {"SFYEB"}, {"SFXQB"}, {"SFXXB"}, {"SFCZB"},
                {"SFGZB"}, {"SFZCB"}, {"SFZGB"}, {"SFMRB"}, {"SFLYB"}, {"SFRZB"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .Info = "提示: 学校增加成功后将自动为该学校创建一个管理员帐号，帐号名是学校代码，口令与学校代码相同。",
};

namespace xx = protocol::open_xx_xx;

} // namespace

// The base constructor runs first with kSchoolCodes, so the described dataset exists when the
// reference is bound to it, and the edits exist when the body looks them up, moves them and gives
// them validators.
TXxXXCodeManForm::TXxXXCodeManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kSchoolCodes), cdsXxXxCode(*DescribedData())
{
    UsesIndex = false;
    DataLevels = 0;
    // The button conditions are evaluated long after the constructor has returned, so the lambdas
    // below capture this one by value; a reference would dangle.
    const auto rows = [this] { return Browsing() && !cdsXxXxCode.IsEmpty(); };
    EnableWhen(actInsert, [this] { return Browsing(); });
    EnableWhen(actDelete, rows);
    // Locking and automatic numbering share this condition, so setting SortNumbersLocked to kYes
    // turns both off at the next UpdateActions.
    const auto sortNumbers = [this, rows] { return rows() && SortNumbersLocked == kNo; };
    actLock = AddPageAction(QStringLiteral("锁定排序号"), QStringLiteral("在所有学校的排序号已设置完毕后锁定不再修改"),
                            &TXxXXCodeManForm::actLockExecute, sortNumbers);
    actLockQTDM = AddPageAction(QStringLiteral("锁定会考代码"), QStringLiteral("在所有高中学校的会考号设置完毕后锁定不再修改"),
                                &TXxXXCodeManForm::actLockQTDMExecute,
                                [this, rows] { return rows() && ExamCodesLocked == kNo; });
    actInitPXH = AddPageAction(QStringLiteral("自动生成排序号"), QStringLiteral("按照当前学校代码的顺序自动生成排序号"),
                               &TXxXXCodeManForm::actInitPXHExecute, sortNumbers);
    // Codes are not changed here.
    actChange = AddPageAction(QStringLiteral("改变代码"), QString(), nullptr, [] { return false; });
    // The ten kinds of class in their group: row 3 holds its title.
    auto* group = new QGroupBox(QStringLiteral("附设基础教育类型"), pnlData);
    group->setObjectName(QStringLiteral("grpClassTypes"));
    // The rectangle spans rows 3 to 7 over all three columns. Its left edge is then fixed at 8,
    // and the right and bottom edges grow by 8 and 4 pixels so that the frame clears the outer
    // boxes.
    const QRect area = teqa::cellRect(3, 0).united(teqa::cellRect(7, 2));
    group->setGeometry(QRect(QPoint(8, area.top()), area.bottomRight()).adjusted(0, 0, 8, 4));
    for (const ClassType& t : kClassTypes) {
        auto* box = pnlData->findChild<QWidget*>(QLatin1String(t.Box));
        box->setParent(group);
        // Subtracting the group's origin turns a position in the panel into one in the group: with
        // the group at x 8, a panel x of 100 becomes 92.
        box->move(box->pos() - group->pos());
        // Changing a widget's parent hides it, so each box has to be shown again. Later lookups
        // from the form still find it, since findChild searches all levels.
        box->show();
    }
    // The panel must first be tall enough for the group, because the button row below takes its
    // top from this minimum height.
    pnlData->setMinimumHeight(std::max(pnlData->minimumHeight(), group->geometry().bottom() + teqa::PanelGrid::Top));
    // Their own row below the edits, so that none covers a box.
    const int top = pnlData->minimumHeight();
    // Four buttons 110 wide at steps of 115 start at x 80, 195, 310 and 425, which leaves gaps of
    // 5 pixels.
    int x = 80;
    for (QAction* a : {actChange, actLock, actLockQTDM, actInitPXH}) {
        QPushButton* b = ActionButton(a, pnlData);
        b->setGeometry(x, top, 110, 24);
        x += 115;
    }
    pnlData->setMinimumHeight(top + 24 + 8);
    // The codes take digits only, as many as they have: a letter or an extra digit never gets in.
    const struct {
        const char* Edit;
        int Digits;
    } numeric[] = {{"cdbeXXDM", protocol::kSchoolCodeWidth}, {"cdbePXH", 3}, {"cdbeQTDM", 6}};
    for (const auto& n : numeric) {
        auto* edit = findChild<QLineEdit*>(QLatin1String(n.Edit));
        // The pattern starts at zero digits because a half-typed or empty text has to be accepted
        // while typing: "12" passes in cdbePXH. Whether a code is complete is asked elsewhere, in
        // DataSetBeforePost and before locking. For QTDM the edit is narrower than its field, 6
        // digits against 12 characters.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(n.Digits)), edit));
        edit->setPlaceholderText(QStringLiteral("%1位数字").arg(n.Digits));
    }
    // The numbers' notes stand beside them, not only in a hint the mouse must find.
    for (const auto& [name, row, text] : {std::tuple{"lblPXHNote", 1, QStringLiteral("(义务段学校产生学籍辅号和义教卡号的基础,不能重复)")},
                                          std::tuple{"lblQTDMNote", 2, QStringLiteral("(普高会考学校代码由省会考办统一分配)")}}) {
        auto* note = new QLabel(text, pnlData);
        note->setObjectName(QLatin1String(name));
        // The left edge moves out by PanelGrid::Left less 8 pixels while the right edge stays, so
        // the note gains that width beside the number in column 0.
        note->setGeometry(teqa::cellRect(row, 1, 2).adjusted(-teqa::PanelGrid::Left + 8, 0, 0, 0));
    }
}

// Replaces all rows with the server's list, together with pending changes and the current
// position. SaveData therefore calls it only after the row has been sent, and finds the school
// again by its code.
void TXxXXCodeManForm::OpenSchoolCodes()
{
    cdsXxXxCode.SetData(teqa::openProc(xx::Proc, xx::SchoolCodes, {QString(), QString(), QString()}));
    teqa::applyFieldDesc(kSchoolCodes, cdsXxXxCode);
    SetDataSource(EditSource);
}

void TXxXXCodeManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    OpenSchoolCodes();
    // Both flags must be read before UpdatePanelState runs below, since it decides from them
    // whether the number edits are open. They start as 否 in the header.
    SortNumbersLocked = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::SortNumbersLocked));
    ExamCodesLocked = protocol::FlagText(teqa::systemFlag(protocol::SystemSetting::ExamCodesLocked));
    // A school type of 98 cannot be chosen.
    if (TClientDataSet* types = CodeTable(QStringLiteral("XXLX"))) {
        types->SetFilter(QStringLiteral("XXLXM<>'%1'").arg(QLatin1String(protocol::kUnofferedSchoolType)));
        types->SetFiltered(true);
    }
    // The boxes are worked out anew whenever the text of the type edit changes. The handler takes
    // the type from the field XXLXM, not from the text itself.
    connect(findChild<QLineEdit*>(QStringLiteral("cdbeXXLX")), &QLineEdit::textChanged, this,
            [this] { UiSeams::Guard([this] { UpdateClassTypeBoxes(); }); });
    UpdatePanelState();
    // Needed for an empty list: UpdatePanelState returns early there and never reaches its own
    // call of this method.
    UpdateClassTypeBoxes();
    ShowDataSetState(&cdsXxXxCode);
}

// True only with no row being edited and no posted row still unsent. Inserting, deleting, locking
// and numbering wait for this, because SaveSchoolCode sends just the current row and a second
// pending change would be lost in the reload.
bool TXxXXCodeManForm::Browsing() const
{
    return cdsXxXxCode.Active() && cdsXxXxCode.State() == dsBrowse && cdsXxXxCode.ChangeCount() == 0;
}

QStringList TXxXXCodeManForm::AllowedClassTypes(const QString& AType)
{
    return protocol::AllowedClassTypes(AType);
}

void TXxXXCodeManForm::UpdateClassTypeBoxes()
{
    const QString type = cdsXxXxCode.Active() && !cdsXxXxCode.IsEmpty()
                             ? cdsXxXxCode.FieldByName(QStringLiteral("XXLXM"))->AsString()
                             : QString();
    const QStringList allowed = AllowedClassTypes(type);
    // A disabled box keeps its value.
    for (const ClassType& c : kClassTypes)
        findChild<QWidget*>(QLatin1String(c.Box))->setEnabled(allowed.contains(QLatin1String(c.Field)));
}

// Opens or closes the whole panel first and then narrows four edits, so the order matters. Type
// and code are open only while inserting. The two numbers close once locked, except for a new
// school, which still has to get its own: with SortNumbersLocked at kYes, cdbePXH is read-only on
// an existing row and open on an inserted one.
void TXxXXCodeManForm::UpdatePanelState()
{
    const bool readOnly = !cdsXxXxCode.Active() || cdsXxXxCode.IsEmpty();
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    if (readOnly)
        return;
    const bool inserting = cdsXxXxCode.State() == dsInsert;
    const auto set = [this](const char* name, bool editable) {
        SetControlsReadOnly({findChild<QWidget*>(QLatin1String(name))}, !editable);
    };
    set("cdbeXXLX", inserting);
    set("cdbeXXDM", inserting);
    set("cdbePXH", inserting || SortNumbersLocked != kYes);
    set("cdbeQTDM", inserting || ExamCodesLocked != kYes);
    // Editable boxes are enabled wholesale above; the school type still limits them.
    UpdateClassTypeBoxes();
}

void TXxXXCodeManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    // Each flag starts as an explicit kNo, so an untouched box is stored as 否 and not as an empty
    // text.
    for (const ClassType& c : kClassTypes)
        DataSet.FieldByName(QLatin1String(c.Field))->SetAsString(kNo);
    // The dataset leaves dsInsert as soon as the row is posted, but SaveData still has to tell an
    // added school from an edited one. This flag carries that until the save succeeds or the user
    // cancels.
    NewSchool = true;
    SetGridEnabled(dbgResult, false);
    UpdatePanelState();
    UpdateClassTypeBoxes();
}

void TXxXXCodeManForm::DataSetBeforeEdit(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforeEdit(DataSet);
    // The grid stays off during the edit so that the user cannot move to another row; SaveData and
    // actCancelExecute turn it on again.
    SetGridEnabled(dbgResult, false);
}

// Checks run from the school code of a new row, or the removed kinds of an existing one, to the
// fit of type and kinds, and last to the sort number under the lock. The old field values are
// still at hand at this point, and the rules that look for a change depend on them.
void TXxXXCodeManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    // A new school's code is fixed at its width: its administrator's login and the whole record hang on it.
    if (NewSchool) {
        const QString fault = protocol::school::SchoolCodeFault(DataSet.FieldByName(QStringLiteral("XXDM"))->AsString().trimmed());
        Check(!fault.isEmpty(), fault, Edit("cdbeXXDM"));
    }
    const auto is = [&DataSet](const char* field) { return DataSet.FieldByName(QLatin1String(field))->AsString() == kYes; };
    if (!NewSchool) {
        // Taking a kind of class away is the server's question: it refuses while classes remain.
        for (const ClassType& c : kClassTypes) {
            // Only a change from 是 to 否 asks the server. Unticking SFCZB sends the school code and
            // "SFCZB"; a kind that was 否 before costs no call. The result is dropped, so a refusal
            // must arrive as an exception to stop the post.
            TField* f = DataSet.FieldByName(QLatin1String(c.Field));
            if (f->AsString() == kNo && f->OldValue().toString() == kYes)
                teqa::openProc(xx::Proc, xx::CheckFlagRemoval,
                               {DataSet.FieldByName(QStringLiteral("XXDM"))->AsString(), QString(), QLatin1String(c.Field)});
        }
    }
    const QString t = DataSet.FieldByName(QStringLiteral("XXLXM"))->AsString();
    // A box the type disables keeps its value; a kind ticked under another type before the type
    // changed is refused here, while the type can still be changed back.
    const QString notOffered = protocol::ClassKindNotOfferedFault(t, [&](const char* field) {
        // For a new school each ticked kind counts; for an existing one only those ticked in this
        // edit. A school that already had SFGZB at 是 is thus not refused for keeping it.
        return is(field) && (NewSchool || DataSet.FieldByName(QLatin1String(field))->OldValue().toString() != kYes);
    });
    // Focus goes to the type edit only for a new school, since that edit is read-only on an
    // existing row.
    Check(!notOffered.isEmpty(), notOffered, NewSchool ? Edit("cdbeXXLX") : nullptr);
    const QString typeFault = protocol::SchoolTypeFault(t, is);
    Check(!typeFault.isEmpty(), typeFault, nullptr);
    // The edit takes up to 3 digits; only the lock asks for all 3 (a number that sorts).
    if (NewSchool && SortNumbersLocked == kYes) {
        // The lock holds every school to its own 3-digit number, a school added later too.
        QStringList others;
        // The other rows are read by index through TextAt, which leaves the current row where it
        // is in the middle of its post. The row itself is skipped, or its number would count as
        // its own duplicate.
        const int pxh = DataSet.FieldByName(QStringLiteral("PXH"))->Index();
        for (int row = 0; row < DataSet.RowCount(); ++row)
            if (row != DataSet.CurrentRow())
                others << DataSet.TextAt(row, pxh).trimmed();
        const QString fault = protocol::school::LockedInsertSortNumberFault(DataSet.FieldByName(QStringLiteral("PXH"))->AsString().trimmed(), others);
        Check(!fault.isEmpty(), fault, Edit("cdbePXH"));
    }
}

// AOp is 1 for a new school and 2 for a changed one. The values go to the procedure by position,
// so their order is part of the call.
void TXxXXCodeManForm::SaveSchoolCode(int AOp)
{
    TClientDataSet& d = cdsXxXxCode;
    const auto v = [&d](const char* f) { return d.FieldByName(QLatin1String(f))->AsString(); };
    const QString xxdm = v("XXDM");
    QVariantList values{xxdm, v("XXLXM"), v("XXMC"), v("PXH"), v("QTDM")};
    // This order differs from kClassTypes (SFXQB comes first here), so looping over that table
    // instead would put flags into the wrong parameters. The digest follows as the last value and
    // is a null string for an edit.
    for (const char* f : {"SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"})
        values << v(f);
    // The new administrator signs in with the school code as name and password.
    values << (AOp == 1 ? PasswordDigest(xxdm, xxdm) : QString());
    TDialogForm::FocusIfTaken(Edit("cdbeXXDM"), [&] { teqa::execProc(protocol::open_xx_xx_insertedit::Proc, AOp, values); });
}

void TXxXXCodeManForm::SaveData()
{
    if (!cdsXxXxCode.Active())
        return;
    // Posting runs DataSetBeforePost, so a row that breaks a rule leaves by exception before
    // anything is sent.
    if (cdsXxXxCode.State() == dsEdit || cdsXxXxCode.State() == dsInsert)
        cdsXxXxCode.Post();
    if (cdsXxXxCode.ChangeCount() == 0)
        return;
    // The code and the added flag are copied now, because the reload replaces the row and
    // NewSchool is cleared before the closing message needs them.
    const QString xxdm = cdsXxXxCode.FieldByName(QStringLiteral("XXDM"))->AsString();
    const bool added = NewSchool;
    // If this throws, the pending row, NewSchool and the disabled grid stay as they are, and the
    // user can correct the entry and save again.
    SaveSchoolCode(NewSchool ? 1 : 2);
    OpenSchoolCodes();
    cdsXxXxCode.Locate(QStringLiteral("XXDM"), xxdm);
    NewSchool = false;
    UpdatePanelState();
    SetGridEnabled(dbgResult, true);
    UpdateClassTypeBoxes();
    if (MBDataModule)
        MBDataModule->RefreshCodeTable(QStringLiteral("XX"), true);
    ShowBrowseState(&cdsXxXxCode);
    // The bureau passes the new account on to the school: name it.
    if (added)
        UiSeams::MessageDlg(QStringLiteral("学校增加成功！\r\n\r\n已为该校创建管理员帐号：%1，口令与学校代码相同，首次登录后须修改口令。").arg(xxdm),
                            CcUi::mtInformation);
}

void TXxXXCodeManForm::actCancelExecute()
{
    // The base cancels first: UpdatePanelState looks at the dataset's state and would still see an
    // insert otherwise.
    TManBase3Form::actCancelExecute();
    SetGridEnabled(dbgResult, true);
    NewSchool = false;
    UpdatePanelState();
    UpdateClassTypeBoxes();
}

void TXxXXCodeManForm::actDeleteExecute()
{
    // Kept for the closing message, when the row no longer exists.
    const QString name = cdsXxXxCode.FieldByName(QStringLiteral("XXMC"))->AsString();
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1吗?\r\n\r\n删除学校前请先通过'学校布局调整'功能转移学生和教师数据到别的学校,\r\n\r\n"
                                           "删除学校时将同时删除该校所有的年级、班级等相关数据，删除后将不可恢复。")
                                .arg(name),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server deletes first. If it refuses by exception, the local row is still there and the
    // list agrees with the server.
    teqa::openProc(xx::Proc, xx::Remove, {cdsXxXxCode.FieldByName(QStringLiteral("XXDM"))->AsString(), QString(), QString()});
    UnhookDataSet(&cdsXxXxCode);
    cdsXxXxCode.Delete();
    RehookDataSet(&cdsXxXxCode, true);
    UpdateClassTypeBoxes();
    if (MBDataModule)
        MBDataModule->RefreshCodeTable(QStringLiteral("XX"), true);
    UiSeams::MessageDlg(QStringLiteral("操作成功!已删除学校：%1").arg(name), CcUi::mtInformation);
}

// Walks the whole list and leaves the cursor at its end, so the caller must note the current
// school beforehand and locate it afterwards. The last value of a row tells whether the school
// keeps SFGZB classes.
QList<protocol::school::CodeRow> TXxXXCodeManForm::CodeRows()
{
    QList<protocol::school::CodeRow> rows;
    const auto v = [this](const char* f) { return cdsXxXxCode.FieldByName(QLatin1String(f))->AsString().trimmed(); };
    for (cdsXxXxCode.First(); !cdsXxXxCode.Eof(); cdsXxXxCode.Next())
        rows.append({v("XXMC"), v("PXH"), v("QTDM"), v("SFGZB") == kYes});
    return rows;
}

// Throws the first fault text it is given and returns quietly otherwise; the current row has moved
// in both cases.
void TXxXXCodeManForm::CheckSortNumbers()
{
    const QString fault = protocol::school::SortNumberLockFault(CodeRows());
    if (!fault.isEmpty())
        throw AppError(fault);
}

void TXxXXCodeManForm::CheckExamCodes()
{
    const QString fault = protocol::school::ExamCodeLockFault(CodeRows());
    if (!fault.isEmpty())
        throw AppError(fault);
}

void TXxXXCodeManForm::actLockExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要锁定所有学校的排序号吗?\r\n\r\n排序号是义务段学校产生学籍辅号和义教卡号的基础，\r\n\r\n"
                                           "锁定前请确认设置好所有学校的3位排序号且不能重复，锁定后不能再修改。"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString current = cdsXxXxCode.FieldByName(QStringLiteral("XXDM"))->AsString();
    try {
        CheckSortNumbers();
    } catch (...) {
        // The check has moved the cursor, so the row is restored on failure as well as on success,
        // and the exception goes on to stop the lock.
        cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
        throw;
    }
    cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
    // The setting is stored before the local flag changes. If storing fails, SortNumbersLocked
    // keeps its value and the edits stay open.
    RemoteServerDataModule->SaveSysConfigs({protocol::KeyOf(protocol::SystemSetting::SortNumbersLocked)}, {kYes});
    SortNumbersLocked = kYes;
    UpdatePanelState();
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("保存成功!"), CcUi::mtInformation);
}

void TXxXXCodeManForm::actLockQTDMExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要锁定所有普高学校的会考学校代码吗?\r\n\r\n会考学校代码由省会考办统一分配，是产生高中学籍辅号(会考号)的基础，\r\n\r\n"
                                           "锁定前请确认设置好所有普高学校的6位会考号且不能重复，锁定后不能再修改。"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString current = cdsXxXxCode.FieldByName(QStringLiteral("XXDM"))->AsString();
    try {
        CheckExamCodes();
    } catch (...) {
        cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
        throw;
    }
    cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
    RemoteServerDataModule->SaveSysConfigs({protocol::KeyOf(protocol::SystemSetting::ExamCodesLocked)}, {kYes});
    // Closes cdbeQTDM for existing schools and turns off this button; sort numbers and their
    // automatic numbering are not affected.
    ExamCodesLocked = kYes;
    UpdatePanelState();
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("保存成功!"), CcUi::mtInformation);
}

void TXxXXCodeManForm::actInitPXHExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要按照当前学校代码的顺序自动生成排序号吗?"), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Three digits number at most 999 schools; the thousandth would wrap to "000".
    if (cdsXxXxCode.RecordCount() > 999)
        throw AppError(QStringLiteral("学校数超过999所，不能自动生成排序号"));
    const QString current = cdsXxXxCode.FieldByName(QStringLiteral("XXDM"))->AsString();
    SetGridEnabled(dbgResult, false);
    // Without the hooks, the Edit and Post of each row below skip DataSetBeforeEdit and
    // DataSetBeforePost, and with them the record rules and their server calls.
    UnhookDataSet(&cdsXxXxCode);
    try {
        // Clearing the index numbers the rows in the order they were loaded, whatever the grid was
        // sorted by. It also keeps rows in place: under an index on PXH, a row would move as soon
        // as it got its number.
        cdsXxXxCode.SetIndexFieldNames(QString());
        int counter = 0;
        for (cdsXxXxCode.First(); !cdsXxXxCode.Eof(); cdsXxXxCode.Next()) {
            cdsXxXxCode.Edit();
            // Padded with zeros to three digits: the first school gets "001", the twelfth "012".
            // Earlier numbers are overwritten.
            cdsXxXxCode.FieldByName(QStringLiteral("PXH"))->SetAsString(QStringLiteral("%1").arg(++counter, 3, 10, QLatin1Char('0')));
            cdsXxXxCode.Post();
        }
        // All numbers go to the server in one call after the loop, not row by row through
        // SaveSchoolCode.
        RemoteServerDataModule->SaveClientData(QStringLiteral("XX_XX"), cdsXxXxCode, SysInfo.AppId, true, QString());
    } catch (...) {
        // Hooks, current row and grid are restored here as on the normal path; otherwise the page
        // would stay without its hooks and with a dead grid after a failed save.
        RehookDataSet(&cdsXxXxCode, false);
        cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
        SetGridEnabled(dbgResult, true);
        throw;
    }
    RehookDataSet(&cdsXxXxCode, false);
    cdsXxXxCode.Locate(QStringLiteral("XXDM"), current);
    SetGridEnabled(dbgResult, true);
    ShowBrowseState(&cdsXxXxCode);
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("操作成功！"), CcUi::mtInformation);
}

