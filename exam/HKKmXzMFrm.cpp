/*
 * Edits a school's exam subjects through sixteen tick boxes, where one index links a ChoiceSlots
 * entry to its box in Boxes. Loading a school opens the term's groups, ticks the boxes that have
 * stored rows and then closes those already taken in 高一. Saving runs the other way: CheckChoices
 * tests the ticks, ApplyGroup turns them into row changes in cdsChoices, SaveData sends these, and
 * only then are the grades registered for their subjects. StoredBefore remembers whether rows
 * existed, which decides if a save asks first.
 */
#include "exam/HKKmXzMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "protocol/Exam.h"
#include "protocol/ExamRules.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

namespace xk = protocol::open_hk_xx_xk;

const QString kTable = QStringLiteral("hk_xx_xk");

// Restores the hooks of the choices however a save's changes end.
struct TRehook {
    // Has to outlive neither the page nor the edits: it stands in a block of its own, so the
    // destructor runs at the block's end, also when an exception leaves it.
    THKKmXzManForm* Page;
    ~TRehook() { Page->RehookDataSet(&Page->cdsChoices, false); }
};

} // namespace

// Text has fixed positions: in "050;31" characters 0 to 2 are the subject and 4 to 5 the grade. A
// subject may occur under two grades (050 under 31 and 32), so a row is found by both codes. The
// four 高一 entries must stay first, since MarkEarlierChoices takes indexes 0 to 3 for them.
const std::array<THKKmXzManForm::TChoiceSlot, 16> THKKmXzManForm::ChoiceSlots{{
    {"050;31", gGrade1, "历史"},   {"060;31", gGrade1, "地理"},   {"101;31", gGrade1, "信息技术"}, {"103;31", gGrade1, "通用技术"},
    {"041;32", gFirst, "英语"},    {"073;32", gFirst, "物理"},    {"074;32", gFirst, "化学"},      {"014;32", gSecond, "思想政治"},
    {"075;32", gSecond, "生物"},   {"101;32", gSecond, "信息技术"}, {"103;32", gSecond, "通用技术"}, {"050;32", gSecond, "历史"},
    {"060;32", gSecond, "地理"},   {"020;33", gGrade3, "语文"},   {"030;33", gGrade3, "数学"},     {"999;33", gGrade3, "自选综合"},
}};

THKKmXzManForm::THKKmXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, nullptr, kHkSchoolLevels, true)
{
    setWindowTitle(QStringLiteral("选择报考科目"));
    DataLevels = nlSchool;
    dsChoices.SetDataSet(&cdsChoices);
    TableName = kTable;
    dbgResult->hide();

    // The heading, the four groups (高二's two under one heading) and the notice.
    auto* layout = new QVBoxLayout(pnlData);
    auto* heading = new QLabel(QStringLiteral("会考科目信息"), pnlData);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // Creates the boxes of one group and stores each at its slot's index. The four calls below
    // cover all four groups, so no entry of Boxes is left null for the loops that follow.
    const auto group = [this](QWidget* parent, const QString& name, const QString& caption, TGroup g, bool note) {
        auto* box = new QGroupBox(caption, parent);
        box->setObjectName(name);
        auto* row = new QHBoxLayout(box);
        for (int i = 0; i < 16; ++i) {
            if (ChoiceSlots[i].Group != g)
                continue;
            Boxes[i] = new QCheckBox(QString::fromUtf8(ChoiceSlots[i].Caption), box);
            Boxes[i]->setObjectName(QStringLiteral("cbxSlot%1").arg(i + 1));
            row->addWidget(Boxes[i]);
        }
        if (note)
            row->addWidget(new QLabel(QStringLiteral("注意：信息技术与通用技术只能选报一门"), box));
        row->addStretch(1);
        return box;
    };
    layout->addWidget(group(pnlData, QStringLiteral("gbxGrade1"), QStringLiteral("高一报考科目"), gGrade1, true));
    auto* grade2 = new QGroupBox(QStringLiteral("高二报考科目"), pnlData);
    grade2->setObjectName(QStringLiteral("gbxGrade2"));
    auto* grade2Layout = new QVBoxLayout(grade2);
    grade2Layout->addWidget(group(grade2, QStringLiteral("gbxFirst"), QStringLiteral("第一组"), gFirst, false));
    grade2Layout->addWidget(group(grade2, QStringLiteral("gbxSecond"), QStringLiteral("第二组"), gSecond, true));
    layout->addWidget(grade2);
    layout->addWidget(group(pnlData, QStringLiteral("gbxGrade3"), QStringLiteral("高三报考科目"), gGrade3, false));
    lblNotice = new QLabel(pnlData);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    layout->addWidget(lblNotice);
    layout->addStretch(1);
    static_cast<QVBoxLayout*>(tabMain->layout())->setStretchFactor(pnlData, 1);
    // Nothing can be ticked before a school is loaded; EnableTermGroups then opens the term's
    // boxes.
    for (QCheckBox* box : Boxes)
        box->setEnabled(false);

    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择学校。"));
    HideBaseActions({actInsert, actDelete, actCancel, actClose});
    for (QAction* a : {actInsert, actDelete, actCancel})
        EnableWhen(a, [] { return false; });
    // Saving needs a school node, a six-character exam school code, the registration period and
    // loaded choices, because the rows are compared with cdsChoices and stamped with that code.
    EnableWhen(actSave, [this] {
        return CurNode.Level == 1 && ExamSchoolCode.size() == 6 && InPeriod && cdsChoices.Active();
    });
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] {
        for (QCheckBox* box : Boxes)
            box->setChecked(false);
        ReturnToSelector();
    }, {}, OnFuncPanel);
}

// For slot 0, "050;31", this gives "050" and SlotGrade gives "31".
QString THKKmXzManForm::SlotSubject(int ASlot) { return QString::fromLatin1(ChoiceSlots[ASlot].Text).left(3); }

QString THKKmXzManForm::SlotGrade(int ASlot) { return QString::fromLatin1(ChoiceSlots[ASlot].Text).mid(4, 2); }

// Anything other than 上 counts as the second term. The groups returned are both the ones that can
// be ticked and the only ones ApplyGroup writes, so stored rows of the other two survive a save.
QList<THKKmXzManForm::TGroup> THKKmXzManForm::TermGroups() const
{
    if (SysInfo.XQ == QStringLiteral("上"))
        return {gFirst, gGrade3};
    return {gGrade1, gSecond};
}

QByteArray THKKmXzManForm::OpenChoices(int AOp, const QString& AKey, const QString& AExtra)
{
    return teqa::openProc(xk::Proc, AOp, {CurNode.Level1Code, ExamSchoolCode, AKey, AExtra});
}

void THKKmXzManForm::DatumTaken()
{
    for (QCheckBox* box : Boxes) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    lblNotice->clear();
}

// StoredBefore goes with the rows, or the next school could be asked to confirm replacing choices
// it never had.
void THKKmXzManForm::CloseStepData()
{
    cdsChoices.Close();
    cdsEarlier.Close();
    StoredBefore = false;
}

// The order matters: EnableTermGroups unticks and enables, so run later it would wipe the ticks of
// LoadChoices and reopen the boxes MarkEarlierChoices closed.
void THKKmXzManForm::LoadNode()
{
    EnableTermGroups();
    LoadChoices();
    if (SysInfo.XQ != QStringLiteral("上"))
        MarkEarlierChoices();
    SetDataSource(&dsChoices);
}

void THKKmXzManForm::EnableTermGroups()
{
    const QList<TGroup> term = TermGroups();
    for (int i = 0; i < 16; ++i) {
        const bool open = term.contains(ChoiceSlots[i].Group);
        Boxes[i]->setEnabled(open);
        // Only the open groups are unticked here; the boxes of the other two are disabled with
        // whatever tick they have.
        if (open)
            Boxes[i]->setChecked(false);
    }
}

void THKKmXzManForm::LoadChoices()
{
    cdsChoices.SetData(OpenChoices(xk::Choices));
    StoredBefore = !cdsChoices.IsEmpty();
    // Either category's row is enough to tick 自选综合, as the category is not part of this search.
    // Locate moves the current row, hence the First afterwards.
    for (int i = 0; i < 16; ++i)
        if (cdsChoices.Locate(QStringLiteral("XKM;NJM"), QVariantList{SlotSubject(i), SlotGrade(i)}))
            Boxes[i]->setChecked(true);
    cdsChoices.First();
}

// Names every subject taken earlier in the notice, and closes the 高二 box of those that are also 高一
// subjects.
void THKKmXzManForm::MarkEarlierChoices()
{
    cdsEarlier.SetData(OpenChoices(xk::EarlierChoices));
    lblNotice->clear();
    if (cdsEarlier.IsEmpty())
        return;
    QStringList names;
    for (cdsEarlier.First(); !cdsEarlier.Eof(); cdsEarlier.Next()) {
        names << FieldText(cdsEarlier, "xksm");
        // A subject 高二 sat in 高一 is not chosen for it again.
        const QString xkm = FieldText(cdsEarlier, "xkm");
        // With xkm "060", slot 1 matches and slot 12 ("060;32") is disabled. "075" is in none of
        // the first four slots, so its box stays open. Only enabling changes; a tick set from a
        // stored row remains and is still checked and saved.
        for (int first = 0; first < 4; ++first)
            if (xkm == SlotSubject(first))
                for (int i = 0; i < 16; ++i)
                    if (ChoiceSlots[i].Group == gSecond && SlotSubject(i) == xkm)
                        Boxes[i]->setEnabled(false);
    }
    lblNotice->setText(QStringLiteral("注意:本界高二在高一时已报考的科目：%1！").arg(names.join(QLatin1Char(','))));
}

// Has to run before ApplyGroup: a tick counts as added when cdsChoices has no row for it, and once
// the rows are written every tick would have one.
void THKKmXzManForm::CheckChoices()
{
    // The server holds a save to the same rules: the ticks as they will be stored, the new ones
    // apart, and what the current 高二 chose in 高一.
    QList<protocol::hkrules::Choice> chosen, added;
    for (int i = 0; i < 16; ++i) {
        if (!Boxes[i]->isChecked())
            continue;
        const protocol::hkrules::Choice c{SlotGrade(i), SlotSubject(i)};
        chosen.append(c);
        if (!cdsChoices.Locate(QStringLiteral("XKM;NJM"), QVariantList{c.Xkm, c.Njm}))
            added.append(c);
    }
    QStringList earlier;
    if (cdsEarlier.Active())
        for (cdsEarlier.First(); !cdsEarlier.Eof(); cdsEarlier.Next())
            earlier << FieldText(cdsEarlier, "xkm");
    const auto refusal = protocol::hkrules::CheckChoices(SysInfo.XQ, chosen, added, earlier);
    if (!refusal)
        return;
    // The refusal names a grade and subject; the matching box is passed on with the message. It
    // stays null if no slot matches.
    QCheckBox* focus = nullptr;
    for (int i = 0; i < 16; ++i)
        if (SlotGrade(i) == refusal->At.Njm && SlotSubject(i) == refusal->At.Xkm)
            focus = Boxes[i];
    Check(true, refusal->Message, focus);
}

// Confirms, checks, edits the rows, saves and registers, in that order. A failed check leaves
// cdsChoices unedited.
void THKKmXzManForm::actSaveExecute()
{
    if (StoredBefore
        && UiSeams::MessageDlg(QStringLiteral("重新设置报考科目后，需对其后面的步骤重新操作一次\r\n确实要重新设置报考科目吗？"),
                               CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    CheckChoices();
    // Collected while the rows are edited but used only after SaveData, because the server looks
    // the subject up in the saved choices.
    QList<QPair<QString, QString>> registrations;
    {
        // The rows are written as the subject choice writes them, without the base's stamps.
        UnhookDataSet(&cdsChoices);
        TRehook rehook{this};
        for (TGroup g : TermGroups())
            ApplyGroup(g, registrations);
    }
    SaveData();
    // Taken again from what is now stored, so a second save without reloading asks for
    // confirmation too.
    StoredBefore = !cdsChoices.IsEmpty();
    // The server registers a grade in a subject the school's saved choices hold.
    for (const auto& [xkm, njm] : registrations)
        teqa::execProc(xk::Proc, xk::RegisterGrade, {CurNode.Level1Code, ExamSchoolCode, xkm, GradeEntryYear(njm)});
}

void THKKmXzManForm::ApplyGroup(TGroup AGroup, QList<QPair<QString, QString>>& ARegister)
{
    for (int i = 0; i < 16; ++i) {
        if (ChoiceSlots[i].Group != AGroup)
            continue;
        const QString xkm = SlotSubject(i);
        if (!Boxes[i]->isChecked()) {
            // Every category of the subject goes.
            while (cdsChoices.Locate(QStringLiteral("XKM;NJM"), QVariantList{xkm, SlotGrade(i)}))
                cdsChoices.Delete();
            continue;
        }
        // The composite's rows are written but it is not added to ARegister; only the ordinary
        // subjects below are registered.
        if (xkm == QLatin1String(kHkComposite)) {
            // Both categories, each its own row: the orders and the counts keep them apart.
            UpsertChoice(i, QStringLiteral("1"));
            UpsertChoice(i, QStringLiteral("2"));
            continue;
        }
        UpsertChoice(i, QLatin1String(kHkOrdinary));
        ARegister.append({xkm, SlotGrade(i)});
    }
}

// Finds the row by grade, subject and category, so saving the same tick twice updates one row
// instead of adding a second.
void THKKmXzManForm::UpsertChoice(int ASlot, const QString& ACategory)
{
    const QString njm = SlotGrade(ASlot), xkm = SlotSubject(ASlot);
    if (cdsChoices.Locate(QStringLiteral("NJM;XKM;ZXZHLB"), QVariantList{njm, xkm, ACategory})) {
        cdsChoices.Edit();
    } else {
        cdsChoices.Append();
        // Set on new rows only: an existing row keeps its user, date and GUID through later saves.
        cdsChoices.FieldByName(QStringLiteral("LRR"))->SetAsString(SysInfo.UserName);
        cdsChoices.FieldByName(QStringLiteral("LRRQ"))->SetAsString(SysInfo.ServerDate);
        cdsChoices.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(NewGuidString());
    }
    const std::pair<const char*, QString> values[] = {{"HKXXDM", ExamSchoolCode}, {"ZXZHLB", ACategory}, {"NJM", njm},
                                                      {"XKM", xkm},             {"XN", SysInfo.XN},      {"XQ", SysInfo.XQ},
                                                      {"BS", QStringLiteral("0")}};
    // A field that already has its value is not set again, so saving an unchanged tick writes none
    // of these fields.
    for (const auto& [field, value] : values)
        if (cdsChoices.FieldByName(QLatin1String(field))->AsString() != value)
            cdsChoices.FieldByName(QLatin1String(field))->SetAsString(value);
    cdsChoices.Post();
}
