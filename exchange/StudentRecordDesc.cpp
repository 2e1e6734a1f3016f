/*
 * Builds the lists that describe a student record, both its data fields and the edits of its entry
 * panel, for pages to combine. The field builders start from what both holders share, add the
 * pupil-only entries, and pass a child's list through forHolder to remove the import kinds. The
 * edit builders return descriptions with row and column already set, counted from the row the
 * caller gives, so blocks can be stacked. markRecordInputs works later, on the finished widgets,
 * and finds them by the same edit names the descriptions carry.
 */
#include "exchange/StudentRecordDesc.h"

#include "core/widgets/InputMethodUtils.h"

#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <string_view>

namespace teqa::record {

namespace {

// A child's record is not imported: its fields carry no import kind.
std::vector<FieldDesc> forHolder(std::vector<FieldDesc> fields, Holder holder)
{
    // -1 is the value for no import kind. A pupil's list passes through unchanged, so the builders
    // can call this for either holder.
    if (holder == Holder::Child)
        for (FieldDesc& f : fields)
            f.Import = -1;
    return fields;
}

} // namespace

std::vector<FieldDesc> basicFields(Holder holder)
{
    // BJBH and BJMC share one caption, but BJMC carries -1 even for a pupil, so only BJBH has an
    // import kind under that caption.
    std::vector<FieldDesc> fields{{"BJBH", "班级", ftString, 8, 0, 9},
                                  {"BJMC", "班级", ftString, 20, 0, -1},
                                  {"SFZ", "学籍主号(身份证号)", ftString, 18, 0, 0},
                                  {"XM", "姓名", ftString, 30, 0, 0}};
    // Pushed between the shared entries so that CYM follows XM; the list order is the order the
    // caller receives.
    if (holder == Holder::Pupil)
        fields.push_back({"CYM", "曾用名", ftString, 30, 0, 0});
    fields.push_back({"XBM", "性别", ftString, 1, 0, 2});
    fields.push_back({"CSRQ", "出生日期", ftDateTime, 0, ffRequired, 3});
    return forHolder(std::move(fields), holder);
}

std::vector<FieldDesc> numberFields(Holder holder)
{
    std::vector<FieldDesc> fields{{"BNBH", "班内编号", ftString, 10, 0, 0}, {"XJFH", "学籍辅号", ftString, 20, 0, -1}};
    if (holder == Holder::Pupil) {
        fields.push_back({"XNBH", "义教卡号", ftString, 20, 0, -1});
        fields.push_back({"ZZMMM", "政治面貌", ftString, 2, 0, 2});
    }
    fields.push_back({"MZM", "民族", ftString, 2, 0, 2});
    return forHolder(std::move(fields), holder);
}

std::vector<EditDesc> basicEdits(int firstRow, std::initializer_list<std::initializer_list<const char*>> rows,
                                 std::initializer_list<std::pair<const char*, const char*>> captions)
{
    // The shared table of known edits, looked up by the second member, the field, and not by the
    // edit name: a page asks for "XBM" to get "cdbeXB". Row and column are left out here because
    // they depend on the page.
    static const EditDesc kEdits[] = {
        {"cdbeXM", "XM", "姓名"},
        {"cdbeCYM", "CYM", "曾用名"},
        {"cdbeSFZ", "SFZ", "学籍主号"},
        {"cdbeXJFH", "XJFH", "学籍辅号"},
        {"cdbeXNBH", "XNBH", "义教卡号"},
        {"cdbeBNBH", "BNBH", "班内编号"},
        {"cdbeXB", "XBM", "性别", EditKind::Code, "XB"},
        {"cdbeCSRQ", "CSRQ", "出生日期", EditKind::Date},
        {"cdbeMZ", "MZM", "民族", EditKind::Code, "MZ"},
        {"cdbeZZMM", "ZZMMM", "政治面貌", EditKind::Code, "ZZMM"},
        {"cdbeGATQ", "GATQM", "港澳台侨外", EditKind::Code, "GATQ"},
        {"cdbeTJ", "TJM", "学生类别", EditKind::Code, "TJ"},
        {"cdbeRXFS", "RXFSSM", "入学方式", EditKind::CodeHelp, "RXFS"},
        {"cdbeSXZF", "SXZF", "入学总分"},
        {"cdbeYBYXX", "YBYXX", "原毕业学校"},
        {"ckbSFXQJY", "SFXQJY", "受过学前教育", EditKind::Check},
        {"ckbSFZS", "SFZS", "住宿生", EditKind::Check},
        {"cdbeRYRQ", "RYRQ", "首次入园日期 ", EditKind::Date},
        {"cdbeYEJKZK", "YEJKZKSM", "健康状况", EditKind::CodeHelp, "YEJKZK"},
    };
    // Comparing the pointers would compare addresses, and equal literals need not share one; the
    // views compare the text.
    const auto same = [](const char* a, const char* b) { return std::string_view(a) == std::string_view(b); };
    std::vector<EditDesc> edits;
    int row = firstRow;
    for (const auto& cells : rows) {
        int column = 0;
        for (const char* field : cells) {
            // An empty name makes no edit but still uses up its column. With firstRow 2, a first
            // row of {"XM", "", "XBM"} puts XM at row 2, column 0 and XBM at row 2, column 2.
            if (*field) {
                const auto known = std::find_if(std::begin(kEdits), std::end(kEdits),
                                                [&](const EditDesc& e) { return same(e.Field, field); });
                // A field missing from the table is a programming error and ends the program, so
                // the dereference below always has an entry.
                if (known == std::end(kEdits))
                    qFatal("basicEdits: the record has no edit of the field %s", field);
                // A copy, because the caption and position set below must not leak into the static
                // table and so into other pages.
                EditDesc edit = *known;
                // The search does not stop at a match, so if a field is listed twice the last
                // caption wins. A caption for a field that is not in rows has no effect.
                for (const auto& [name, caption] : captions)
                    if (same(name, field))
                        edit.Caption = caption;
                edit.Row = row;
                edit.Column = column;
                edits.push_back(edit);
            }
            ++column;
        }
        // An empty inner list still advances the row and so leaves a blank line in the panel.
        ++row;
    }
    return edits;
}

std::vector<FieldDesc> householdFields(Holder holder)
{
    const FieldDesc places[] = {{"HKSXM", "户籍省县", ftString, 6, 0, 10},
                                {"XZSM", "户籍镇/街", ftString, 20, 0, 11},
                                {"HKSZDSM", "户籍社区/村", ftString, 60, 0, 12}};
    // A child's record has only the three places, without import kinds; the pupil's list puts the
    // same three between HKLBM and HKBZ.
    if (holder == Holder::Child)
        return forHolder({std::begin(places), std::end(places)}, holder);
    std::vector<FieldDesc> fields{{"HKLBM", "户口类别", ftString, 1, 0, 2}};
    fields.insert(fields.end(), std::begin(places), std::end(places));
    fields.push_back({"HKBZ", "户籍备注", ftString, 60, 0, 0});
    // Only a pupil gets this far, so there are no import kinds to clear.
    return fields;
}

std::vector<FieldDesc> familyFields(Holder holder)
{
    std::vector<FieldDesc> fields{{"FQ", "父亲", ftString, 30, 0, 0},
                                  {"FQDW", "父亲单位职务", ftString, 60, 0, 0},
                                  {"MQ", "母亲", ftString, 30, 0, 0},
                                  {"MQDW", "母亲单位职务", ftString, 60, 0, 0},
                                  {"JHR", "监护人", ftString, 30, 0, 0},
                                  {"JHRSJ", "监护人手机", ftString, 60, 0, 0},
                                  {"JHRGXSM", "监护人与学生关系", ftString, 10, 0, 7},
                                  {"JTDZ", "家庭地址", ftString, 60, 0, 0},
                                  {"JTYM", "家庭邮编", ftString, 6, 0, 6},
                                  {"JTDH", "家庭电话", ftString, 30, 0, 0}};
    // The pupil's two extra places go at the end, after the fields both holders share.
    if (holder == Holder::Pupil) {
        fields.push_back({"JTXZSM", "家庭镇/街", ftString, 20, 0, 11});
        fields.push_back({"JTHKSZDSM", "家庭社区/村", ftString, 60, 0, 12});
    }
    return forHolder(std::move(fields), holder);
}

std::vector<FieldDesc> remarkFields(Holder holder, const char* changeRemark)
{
    // BZ has no import kind for either holder, so the holder only makes a difference to BZ2.
    return forHolder({{"BZ2", "备注", ftString, 800, 0, 0}, {"BZ", changeRemark, ftString, 800, 0, -1}}, holder);
}

std::vector<EditDesc> householdEdits(int row, HouseholdRows rows)
{
    const EditDesc county{"cdbeHKSX", "HKSXM", "户籍省县", EditKind::Code, "SX"};
    const EditDesc town{"cdbeXZ", "XZSM", "户籍镇/街", EditKind::CodeHelp, "XZ"};
    const EditDesc community{"cdbeHKSZD", "HKSZDSM", "户籍社区/村", EditKind::CodeHelp, "HKSZD"};
    const EditDesc kind{"cdbeHKLB", "HKLBM", "户口类别", EditKind::Code, "HKLB"};
    const EditDesc remark{"cdbeHKBZ", "HKBZ", "户籍备注", EditKind::Text, ""};
    const EditDesc native{"cdbeJG", "SXM", "籍贯", EditKind::Code, "SX"};
    std::vector<EditDesc> order;
    // Each case fixes only the order of the edits; positions follow from that order below. Places
    // leaves out kind, remark and native, which is why it fills a single row.
    switch (rows) {
    case HouseholdRows::Places:
        order = {county, town, community};
        break;
    case HouseholdRows::PlacesThenKinds:
        order = {county, town, community, kind, remark, native};
        break;
    case HouseholdRows::RemarkBesideTown:
        order = {county, town, remark, community, kind, native};
        break;
    }
    // Three to a row, in the order given.
    for (int i = 0; i < int(order.size()); ++i) {
        // With row 5 and RemarkBesideTown, remark is index 2 and lands at row 5, column 2, while
        // community is index 3 and lands at row 6, column 0.
        order[i].Row = row + i / 3;
        order[i].Column = i % 3;
    }
    return order;
}

std::vector<EditDesc> familyEdits(int row, Holder holder, const char* mobileCaption)
{
    // The address starts at column 0 and spans two columns, which leaves column 2 for the
    // postcode.
    std::vector<EditDesc> edits{{"cdbeJTDZ", "JTDZ", "现居住地址", EditKind::Text, "", row, 0, 2},
                                {"cdbeJTYM", "JTYM", "家庭邮编", EditKind::Text, "", row, 2}};
    // Added before the people below so that the list stays in row order.
    if (holder == Holder::Pupil) {
        edits.push_back({"cdbeJTXZ", "JTXZSM", "家庭镇/街", EditKind::CodeHelp, "XZ", row + 1, 0});
        edits.push_back({"cdbeJTHKSZD", "JTHKSZDSM", "家庭社区/村", EditKind::CodeHelp, "HKSZD", row + 1, 1});
    }
    // The telephone shares row + 1 with the pupil's two places and so stands in column 2; for a
    // child it moves to column 0. The parents start at row + 2 either way, so the block is five
    // rows high for both holders.
    const std::vector<EditDesc> people{
        {"cdbeJTDH", "JTDH", "家庭电话", EditKind::Text, "", row + 1, holder == Holder::Pupil ? 2 : 0},
        {"cdbeFQ", "FQ", "父亲", EditKind::Text, "", row + 2, 0},
        {"cdbeFQDW", "FQDW", "父亲单位/职务", EditKind::Text, "", row + 2, 1, 2},
        {"cdbeMQ", "MQ", "母亲", EditKind::Text, "", row + 3, 0},
        {"cdbeMQDW", "MQDW", "母亲单位/职务", EditKind::Text, "", row + 3, 1, 2},
        {"cdbeJHR", "JHR", "监护人", EditKind::Text, "", row + 4, 0},
        {"cdbeJHRGX", "JHRGXSM", "学生与监护人关系", EditKind::CodeHelp, "JHRGX", row + 4, 1},
        {"cdbeJHRSJ", "JHRSJ", mobileCaption, EditKind::Text, "", row + 4, 2}};
    edits.insert(edits.end(), people.begin(), people.end());
    return edits;
}

std::vector<EditDesc> remarkEdits(int row, const char* changeRemark)
{
    std::vector<EditDesc> edits{{"dmoBZ2", "BZ2", "备注", EditKind::Memo, "", row, 0, 3}};
    // A null caption means the page has no such memo. The second memo starts two rows down, so row
    // + 1 gets no edit of its own.
    if (changeRemark != nullptr)
        edits.push_back({"dmoBZ", "BZ", changeRemark, EditKind::Memo, "", row + 2, 0, 3});
    return edits;
}

// Looks the edits up by object name at any depth below panel, so it must run after they have been
// created and named. Renaming an edit in the tables above without changing these lists would
// silently leave it unmarked.
void markRecordInputs(QWidget* panel)
{
    static const char* const chinese[] = {"cdbeXM",  "cdbeCYM", "cdbeYBYXX", "cdbeHKBZ", "cdbeJTDZ", "cdbeFQ", "cdbeFQDW",
                                          "cdbeMQ",  "cdbeMQDW", "cdbeJHR",  "cdbeTC",   "dmoBZ2",   "dmoBZ"};
    // The telephones follow their keys: free text where a page gives them none.
    static const char* const codes[] = {"cdbeSFZ", "cdbeXJFH", "cdbeXNBH", "cdbeBNBH", "cdbeSXZF", "cdbeJTYM"};
    // No page has every edit, so a name that is not found is simply passed over.
    for (const char* name : chinese)
        if (QWidget* edit = panel->findChild<QWidget*>(QLatin1String(name)))
            MarkEditInput(edit, eiChinese);
    for (const char* name : codes)
        if (QWidget* edit = panel->findChild<QWidget*>(QLatin1String(name)))
            MarkEditInput(edit, eiCode);
}

} // namespace teqa::record
