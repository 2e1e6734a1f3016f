#pragma once
// The student roll's procedures: the register, its number checks and the student import.
#include "protocol/Procedure.h"

#include <QString>
#include <QStringList>

namespace protocol {

// The number within a class after the highest the class holds ("07", "08", ...; at least two
// digits, as wide as the widest held), for a pupil who joins it without one of his own.
inline QString NextClassNumber(const QStringList& held)
{
    int highest = 0;
    qsizetype width = 2;
    for (const QString& h : held) {
        bool ok = false;
        const int n = h.trimmed().toInt(&ok);
        if (ok && n > 0) {
            highest = qMax(highest, n);
            width = qMax(width, h.trimmed().size());
        }
    }
    return QString::number(highest + 1).rightJustified(width, QLatin1Char('0'));
}

inline constexpr const char* kClassNumberTakenText = "班内编号%1已是本班%2的编号，仍要保存吗?";

// The register's procedure: the record, its rights, its numbers, its lists and the photo tools'.
// The last five values are the record's fields an op takes: the identity-card number (op 3 and
// the photo stems of op 92), the auxiliary number (52-54, 93), the number within the class (94),
// the name (95) and the card number (61, 62, 66).
// Ops 96-99 are ops 92-95 for many stems and op 23 is op 21 for many students, so that a folder
// of photos costs a call per group of files instead of two per file: the stems (or the students)
// come in the same value, one a line (kItemSeparator), and each is checked as the single op
// checks it. The answers of ops 96-99 carry ITEM, the stem's place in the list from 1; op 23
// answers in the photo table's own layout, without the picture (the import replaces it).
namespace open_xs_jbxx {
enum Op {
    Record = 1,
    History = 2,
    NewStudent = 3,
    Remove = 11,
    Photo = 21,
    RemovePhoto = 22,
    PhotoRows = 23,
    GradeRights = 31,
    FieldRights = 32,
    PhotoRights = 33,
    RequiredFields = 34,
    NumberBase = 51,
    AuxiliaryHolders = 52,
    AuxiliaryProposal = 53,
    StoreAuxiliary = 54,
    CardProposal = 61,
    StoreCard = 62,
    OpenCardRenumbering = 63,
    CardGradeClasses = 64,
    CardClassStudents = 65,
    StageCard = 66,
    CloseCardRenumbering = 67,
    Roster = 71,
    Schools = 81,
    Classes = 82,
    ClassForExport = 83,
    ClassesWithPhotos = 91,
    BySfzStem = 92,
    ByXjfhStem = 93,
    ByBnbhStem = 94,
    ByNameStem = 95,
    BySfzStems = 96,
    ByXjfhStems = 97,
    ByBnbhStems = 98,
    ByNameStems = 99,
    ClassForWall = 101,
    SheetClasses = 111,
    SheetStudents = 112,
    EmptyRecord = 113,
    ImportClasses = 121,
};
inline constexpr Procedure Proc{"open_xs_jbxx",
                                {"student", "school", "class", "grade", "classType", "year", "term", "SFZ", "XJFH", "BNBH", "XM",
                                 "XNBH"},
                                {Record, History, NewStudent, Remove, Photo, RemovePhoto, PhotoRows, GradeRights, FieldRights, PhotoRights,
                                 RequiredFields, NumberBase, AuxiliaryHolders, AuxiliaryProposal, StoreAuxiliary, CardProposal,
                                 StoreCard, OpenCardRenumbering, CardGradeClasses, CardClassStudents, StageCard,
                                 CloseCardRenumbering, Roster, Schools, Classes, ClassForExport, ClassesWithPhotos, BySfzStem,
                                 ByXjfhStem, ByBnbhStem, ByNameStem, BySfzStems, ByXjfhStems, ByBnbhStems, ByNameStems, ClassForWall, SheetClasses, SheetStudents, EmptyRecord,
                                 ImportClasses}};
inline constexpr char kItemSeparator = '\n';
// The most items one call of ops 23 and 96-99 takes.
inline constexpr int kMaxItems = 200;
} // namespace open_xs_jbxx

// The auxiliary-number check and renumbering; "number": the auxiliary number looked at.
namespace open_xs_jbxx_xjfh {
enum Op {
    Classes = 1,
    Grades = 2,
    SchoolBase = 11,
    GradeClasses = 21,
    ClassStudents = 31,
    CountyHolders = 32,
    FormerHolder = 41,
    OpenRenumbering = 51,
    ClassToNumber = 52,
    StageNumber = 53,
    CloseRenumbering = 61,
    HoldersInDetail = 71,
};
inline constexpr Procedure Proc{"open_xs_jbxx_xjfh", {"student", "school", "grade", "class", "year", "term", "number"},
                                {Classes, Grades, SchoolBase, GradeClasses, ClassStudents, CountyHolders, FormerHolder,
                                 OpenRenumbering, ClassToNumber, StageNumber, CloseRenumbering, HoldersInDetail}};
} // namespace open_xs_jbxx_xjfh

// The identity-card number check; "number": the identity-card number looked at.
namespace open_xs_jbxx_sfz {
enum Op { Classes = 1, Grades = 2, ClassStudents = 21, GradeClasses = 22, AllClasses = 23, CountySchools = 24, Holders = 31 };
inline constexpr Procedure Proc{"open_xs_jbxx_sfz", {"student", "school", "grade", "class", "year", "term", "number"},
                                {Classes, Grades, ClassStudents, GradeClasses, AllClasses, CountySchools, Holders}};
} // namespace open_xs_jbxx_sfz

// One new student of the student import: [op 1, user kind, user id, year, term] and then the
// record's fields by their names. The server gives the numbers, the state and the stamps itself.
namespace open_xs_jbxx_import {
inline constexpr int kFirstField = 5;
// The op: every check of a new student, or those the bureau's option waives left out (the
// server waives them for a bureau user only).
enum Op { Checked = 1, ChecksWaived = 2 };
inline constexpr Procedure Proc{
    "open_xs_jbxx_import",
    {"op",     "kind",   "id",      "year", "term", "XXDM", "BJBH",  "BJMC",   "XM",   "NJM",   "LRR",     "LRRQ",
     "XGR",    "XGRQ",   "BS",      "SXM",  "MZM",  "XBM",  "ZZMMM", "HKLBM",  "CYM",  "CSRQ",  "JTDZ",    "JTDH",
     "JHRSJ",  "JTYM",   "BZ",      "PY",   "BNBH", "SFZS", "HKSXM", "JYJSXM", "HKBZ", "JHR",   "SFZ",     "XJFH",
     "XSZT",   "TJM",    "SFXQJY",  "YBYXX", "SXZF", "GATQM", "TC",   "FQ",     "FQDW", "MQ",    "MQDW",    "XNBH",
     "XZSM",   "HKSZDSM", "JTXZSM", "JTHKSZDSM", "RXFSSM", "BZ2", "ISSEND", "RXNF", "JHRGXSM", "GUID_ID", "SFZR"},
    {0},
    true};
} // namespace open_xs_jbxx_import

} // namespace protocol
