#pragma once
// The parts of the student record that the pages entering a record share: the household, the
// family and guardian, and the remarks, each as fields and as entry-panel edits, declared once.
// The student register, the increases' entry page and the kindergarten's register compose their
// descriptions from them; a pupil's record carries a few more of these fields than a child's.
#include "shell/PageDesc.h"

#include <initializer_list>

class QWidget;
#include <utility>
#include <vector>

namespace teqa::record {

// Which of the record's variants a block is for: a pupil's record (the register, the increases)
// keeps the household kind, its remark and the family's township and community, and its fields
// carry the import kinds the student import checks a column by; a child's record has none of that.
enum class Holder { Pupil, Child };

// HKLBM (pupils), HKSXM, XZSM, HKSZDSM, HKBZ (pupils).
std::vector<FieldDesc> householdFields(Holder holder);
// FQ, FQDW, MQ, MQDW, JHR, JHRSJ, JHRGXSM, JTDZ, JTYM, JTDH, and JTXZSM, JTHKSZDSM (pupils).
std::vector<FieldDesc> familyFields(Holder holder);
// BZ2 "备注" and BZ, the remark its page keeps on the record's changes (changeRemark).
std::vector<FieldDesc> remarkFields(Holder holder, const char* changeRemark);

// The record's opening fields: BJBH, BJMC, SFZ, XM, CYM (pupils), XBM, CSRQ (required).
std::vector<FieldDesc> basicFields(Holder holder);
// The numbers and origins kept with the household: BNBH, XJFH, XNBH and ZZMMM (pupils), MZM.
std::vector<FieldDesc> numberFields(Holder holder);

// The record's own edits (name, caption and kind are the same on every page), laid out row by row
// from firstRow: each inner list is one panel row, its fields (by field name: "XM", "XBM",
// "RXFSSM", ...) in columns 0, 1, 2; "" leaves a column empty. captions: a page's own caption of
// a field ({"XJFH", "原学籍辅号"}).
std::vector<EditDesc> basicEdits(int firstRow, std::initializer_list<std::initializer_list<const char*>> rows,
                                 std::initializer_list<std::pair<const char*, const char*>> captions = {});

// How the household edits stand in their rows.
enum class HouseholdRows {
    Places,          // county, township, community (a child's record)
    PlacesThenKinds, // then household kind, household remark, native county (the register)
    RemarkBesideTown // county, township, household remark; community, household kind, native county
};

// The household edits from row on (one row for Places, two otherwise), their "选" pickers' edits
// being cdbeXZ and cdbeHKSZD.
std::vector<EditDesc> householdEdits(int row, HouseholdRows rows);
// The family and guardian edits in five rows from row on: the address and postcode; the family
// township and community (pupils) and the telephone; father, mother, and the guardian with his
// relation and the parents' mobile numbers under mobileCaption.
std::vector<EditDesc> familyEdits(int row, Holder holder, const char* mobileCaption = "父母/监护人手机");
// The memo "备注" at row, and the changes' remark memo two rows below when changeRemark is given.
std::vector<EditDesc> remarkEdits(int row, const char* changeRemark = nullptr);

// The record's edits in panel marked for Chinese (names, addresses, remarks) or for codes and
// digits (numbers, postcode, telephones), as their fields are typed.
void markRecordInputs(QWidget* panel);

// The parts joined in order, to fill one description's list.
template <typename T>
std::vector<T> join(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (const std::vector<T>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace teqa::record
