/*
 * Derives the make-up order page from the first exam's order page by filtering and renaming its
 * field and edit descriptions, then redirecting its loading to the make-up procedure. The filtered
 * descriptions build the panel in the base constructor, after which FitOrderLabels wraps the
 * captions that have become too long. Field and edit lists must drop the same DTK columns, or an
 * edit would name a field that is not there.
 */
#include "exam/HKBKSJMFrm.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"

namespace hkbk {

// The make-up orders: papers and the subject's extras, no answer cards and no grade.
std::vector<teqa::FieldDesc> MakeupOrderFields(bool ACounty)
{
    // Works on copies of the first exam's descriptions. DTK and NJM are matched as prefixes, so
    // calculated companions of those columns go too, while LRR and LRRQ must match exactly.
    std::vector<teqa::FieldDesc> fields;
    for (const teqa::FieldDesc& f : hksjyd::OrderFields(ACounty)) {
        const QByteArray name(f.Name);
        if (name.startsWith("DTK") || name.startsWith("NJM") || name == "LRR" || name == "LRRQ")
            continue;
        fields.push_back(f);
    }
    for (teqa::FieldDesc& f : fields)
        if (QByteArray(f.Name) == "ZXZHLB")
            f.Flags |= teqa::ffCalculated; // every make-up subject is ordered as itself
    return fields;
}

std::vector<teqa::EditDesc> MakeupOrderEdits(bool ACounty)
{
    // The make-up orders name each extra with its subject.
    static const std::pair<const char*, const char*> named[] = {
        {"TL", "英语听力磁带(盒)"}, {"BMG", "信息技术保密狗(个)"}, {"GP", "信息技术光盘(张)"}, {"TLZSCalc", "英语听力磁带"}, {"BMGZSCalc", "信息技术保密狗"}, {"GPZSCalc", "信息技术光盘"}};
    // Captions are replaced by field name, and edits not in the list keep theirs. Rows above 4
    // move up by two to close the gap: row 5 becomes 3 and row 6 becomes 4, while rows up to 4
    // keep their number.
    std::vector<teqa::EditDesc> edits;
    for (teqa::EditDesc e : hksjyd::OrderEdits(ACounty)) {
        if (QByteArray(e.Field).startsWith("DTK"))
            continue;
        for (const auto& [field, caption] : named)
            if (qstrcmp(e.Field, field) == 0)
                e.Caption = caption;
        // The answer cards' section and row (3 and 4) are not there: the rows below move up.
        if (e.Row > 4)
            e.Row -= 2;
        edits.push_back(e);
    }
    return edits;
}

void FitOrderLabels(THKSjYdBaseForm& APage, bool ACounty)
{
    using G = teqa::PanelGrid;
    for (const teqa::EditDesc& e : MakeupOrderEdits(ACounty)) {
        // An edit the page did not create is skipped.
        TCcDBEdit* edit = APage.Edit(e.Name);
        if (!edit)
            continue;
        TBoundLabel* label = edit->EditLabel();
        // In the first column a label has the panel's left margin to itself; in later columns it
        // has what the column leaves beside the edit. Eight pixels are kept free in both cases.
        const int room = (e.Column == 0 ? G::Left : G::ColumnWidth - G::EditWidth) - 8;
        if (label->sizeHint().width() <= room)
            continue;
        // Wrapping is switched on before the height is asked for, since heightForWidth depends on
        // it. The placement is updated last, when the label has its final size.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->resize(room, label->heightForWidth(room));
        label->UpdatePlacement();
    }
}

} // namespace hkbk

namespace {

namespace yd = protocol::open_hk_bk_sjyd;

const teqa::PageDesc kMakeupOrders = {
    .DataSet = "cdsHkSjyd",
    .TableName = "HK_BK_SJYD",
    .Fields = hkbk::MakeupOrderFields(false),
    .Edits = hkbk::MakeupOrderEdits(false),
    .Sections = {{"试卷", 1}},
    .Columns = {{"XKMCalc"}, {"KSRSCalc"}, {"SJ_DD", "试卷大袋(30份)"}, {"SJ_XD", "试卷小袋(15份)"}, {"SJ_BY", "试卷备用袋(5份)"},
                {"SJCalc"}, {"TL", "英语听力磁带(盒)"}, {"BMG", "信息技术保密狗(个)"}, {"GP", "信息技术光盘(张)"}},
    .Info = "如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据",
};

} // namespace

THKBKSJManForm::THKBKSJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSjYdManForm(AControlForm, AIndex, ASheet, &kMakeupOrders)
{
    // Runs after the base constructor because it looks up the finished edits by name.
    hkbk::FitOrderLabels(*this, false);
    ClearsDiscs = true;
}

// The make-up orders need the make-up dates only: a county may set them without the main exam's.
bool THKBKSJManForm::ReadPeriod() { return InHkMakeupRegistrationPeriod(); }

void THKBKSJManForm::NodeChanged(const TNaviNode* ANode, int AParam)
{
    // The edits are dropped before the base sees the node change, so it finds nothing modified to
    // ask about. Within the period, or when called with -1, the base handles unsaved rows itself.
    if (AParam != -1 && !InPeriod && IsModified())
        CancelData();
    THKSjYdManForm::NodeChanged(ANode, AParam);
}

void THKBKSJManForm::LoadData(const TNaviNode*)
{
    // Looked up before loading, because OpenOrders sends ExamSchoolCode with every request.
    LookupExamSchool();
    LoadOrders(yd::Orders, CurNode.Level1Code);
}

int THKBKSJManForm::CountsOp() const { return yd::Counts; }

QByteArray THKBKSJManForm::OpenOrders(int AOp, const QString& ASchool)
{
    return hkbk::Open(yd::Proc, AOp, {ASchool, ExamSchoolCode});
}
