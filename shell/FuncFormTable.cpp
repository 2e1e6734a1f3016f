/*
 * Answers which page classes a function node opens, from one constant table of rows. A row ties
 * one or more node ids to an ordered list of class names, and a hash from id to row is built over
 * the table on first use. FunctionPages, HasFunctionRow and FunctionRowIds read that hash, while
 * FunctionFormClasses walks the table itself to keep its order. Classes are plain strings here, so
 * a new page needs only its name in a row, but nothing in this code checks that a class of that
 * name exists.
 */
#include "shell/FuncFormTable.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>

namespace {

// The lists do not own their elements, they only refer to arrays. Those arrays live as long as the
// program because kRows is a brace-initialised constant at namespace scope; a list assigned to a
// Row later from a temporary would dangle.
struct Row {
    // Nodes that open the same pages share a row: 601, 604, 650 and 651 all lead to TQuerySysForm
    // and then TQueryListForm.
    std::initializer_list<int> Ids;
    // The position is the page index, so reordering names changes which page a number opens. For
    // node 13, TXxNJBJSelectForm is page 0, TXxNjManForm page 1 and TXxBjManForm page 2.
    std::initializer_list<const char*> Classes;
};

// Node ids and their page classes, page 0 first. A function with several pages starts with its
// selector page.
const Row kRows[] = {
    {{10}, {"TXxJYJManForm"}},
    {{11}, {"TXxXXCodeManForm"}},
    {{12}, {"TXxXXManForm"}},
    {{13}, {"TXxNJBJSelectForm", "TXxNjManForm", "TXxBjManForm"}},
    {{20}, {"TXsJbxxManForm"}},
    {{21}, {"TXsJLCFSelectForm", "TXSJLManForm", "TXsCFManForm"}},
    {{22}, {"TXsTJManForm"}},
    {{23}, {"TXsTZManForm"}},
    {{24}, {"TXsRZQKManForm"}},
    {{25}, {"TXsKNBZManForm"}},
    {{26}, {"TXsPyKqSelectForm", "TXsPYManForm", "TXsKQManForm"}},
    {{27}, {"TXsSZManForm"}},
    {{32}, {"TYdBjtzManForm"}},
    {{33},
     {"TYdSelectForm", "TYdXxManForm", "TYdTxManForm", "TYdSwManForm", "TYdQtjsManForm", "TYdZcXqnManForm",
      "TYdZcSnManForm", "TYdZcSwManForm", "TYdFxManForm", "TYdZrXqnManForm", "TYdZrSnManForm", "TYdZrSwManForm",
      "TYdQTZJManForm", "TYdHBManForm", "TYdLjManForm", "TYdTjManForm", "TYdXsJbxxManForm"}},
    {{35}, {"TBySelectForm", "TByXCManForm", "TBYGZManForm", "TByJYManForm", "TByBFManForm", "TByQXManForm"}},
    {{37}, {"TZsSelectForm", "TZsLQManForm", "TZsFBManForm", "TZsRKManForm"}},
    {{38}, {"TZsShSelectForm", "TZsShBysManForm", "TZsShBys2ManForm", "TZsShLqManForm"}},
    {{40}, {"TYdSpManForm"}},
    {{85}, {"TSysLogManForm"}},
    {{86}, {"TSysXqxxManForm"}},
    {{201}, {"TXsZhsjSelectForm", "TXsYjxxxManForm", "TXsZhsjRdManForm"}},
    {{202}, {"TXsZhsjSelectForm", "TXsSqfwManForm", "TXsZhsjRdManForm"}},
    {{203}, {"TXsZhsjSelectForm", "TXsShsjManForm", "TXsZhsjRdManForm"}},
    {{204}, {"TXsZhsjShSelectForm", "TXsZhsjShManForm"}},
    {{601, 604, 650, 651}, {"TQuerySysForm", "TQueryListForm"}},
    {{602, 603}, {"TQueryXxForm", "TQueryListForm"}},
    {{610}, {"TQueryXsJbxxForm", "TQueryListForm"}},
    {{611}, {"TXsZHQueryForm"}},
    {{613, 614, 616, 618, 619, 620, 621, 622, 623, 624}, {"TQueryStuForm", "TQueryListForm"}},
    {{638, 639, 641, 642, 643, 644, 645, 646, 647, 648, 653}, {"TQueryYdForm", "TQueryListForm"}},
    {{649}, {"TQueryByForm", "TQueryListForm"}},
    {{711, 712, 713, 714, 715, 716, 717, 718, 719}, {"TTjJJSelectForm", "TTjJJListForm"}},
    {{821},
     {"TUserSelectForm", "TUserGroupManForm", "TUserManForm", "TUserXsManForm", "TRightFuncManForm",
      "TRightClassManForm", "TRightKCManForm", "TRightMKManForm"}},
    {{822},
     {"TUserSelectJyjForm", "TUserGroupJYJManForm", "TUserJYJManForm", "TRightSchoolManForm", "TRightFuncManForm",
      "TRightFuncGLYManForm"}},
    {{845}, {"TMbSelectForm", "TMbXzManForm", "TMbRxfsManForm", "TMbJfManForm", "TMbByqxManForm", "TMbCommManForm"}},
    {{846}, {"TConfigJJFuncManForm"}},
    {{851},
     {"TConfigSelectForm", "TConfigYdManForm", "TConfigRSManForm", "TConfigXsManForm", "TConfigSZManForm",
      "TConfigPjblManForm", "TConfigZPManForm"}},
    {{852}, {"TConfigSelectXxForm", "TConfigXsManForm", "TConfigZPManForm"}},
    {{880}, {"TSysNewsManForm"}},
    {{881}, {"TSysStatusListForm"}},
    {{882}, {"TSysUtilSelectForm"}},
    {{900}, {"TSysBakManForm"}},
    {{902}, {"TPrintSelectForm"}},
    {{1299},
     {"TKcGzSelectForm", "TKcMkManForm", "TKcKkManForm", "TKcJxbManForm", "TKcXxkManForm", "TKcManForm",
      "TRightMKManForm", "TRightKCManForm"}},
    {{1301}, {"TKcXczSelectForm", "TKcManForm", "TKcFxManForm", "TRightKCManForm"}},
    {{1302}, {"TCjSelectForm", "TCjManXcForm", "TCjManGzForm", "TCjBkManForm", "TCjHkListForm"}},
    {{1304}, {"TCjShSelectForm", "TCjShManForm"}},
    {{1411}, {"TPjYySelectForm", "TPjYyBxManForm", "TPjYyXxManForm", "TPjYymsZhManForm"}},
    {{1412}, {"TPjMsSelectForm", "TPjMsBxManForm", "TPjMsXxManForm", "TPjYymsZhManForm"}},
    {{1413}, {"TPjSmysZhSelectForm", "TPjSmysZhManForm"}},
    {{1421}, {"TPjKwhdSelectForm", "TPjKwhdManForm"}},
    {{1422}, {"TPjTncsSelectForm", "TPjTncsManForm", "TPjTncsZhManForm"}},
    {{1423}, {"TPjYdjkXnSelectForm", "TPjYdjkXnManForm"}},
    {{1424}, {"TPjYdjkZhSelectForm", "TPjYdjkZhManForm"}},
    {{1431}, {"TPjLjwlSelectForm", "TPjLdjnManForm", "TPjLjwlzpManForm"}},
    {{1432}, {"TPjLjhxSelectForm", "TPjLdjnManForm"}},
    {{1433}, {"TPjLjswSelectForm", "TPjLdjnManForm"}},
    {{1434}, {"TPjLjxxSelectForm", "TPjLjxxManForm"}},
    {{1435}, {"TPjLjtySelectForm", "TPjLjtycpManForm", "TPjLjtyManForm"}},
    {{1436}, {"TPjLdjnZhSelectForm", "TPjLdjnZhManForm"}},
    {{1441}, {"TPjTjYjxxxSelectForm", "TPjTjsjManForm"}},
    {{1442}, {"TPjTjShsjSelectForm", "TPjTjsjManForm"}},
    {{1443}, {"TPjTjSqfwSelectForm", "TPjTjsjManForm"}},
    {{1444}, {"TPjTjsjZhSelectForm", "TPjTjsjZhManForm"}},
    {{1506}, {"TPjQuerySelectForm", "TPjQueryListForm", "TPjTjListForm"}},
    {{2010}, {"TYeXxManForm"}},
    {{2020}, {"TYeBjManForm"}},
    {{2030}, {"TYeJbxxManForm"}},
    {{910000},
     {"THKBMSelectForm", "THKXSDRManForm", "THKKJBGManForm", "THKKmXzManForm", "THKBmHdManForm", "THKSjYdManForm",
      "THKHDSBManForm"}},
    {{920000},
     {"THKBMXSelectForm", "THKScBqManForm", "THKSjYdXManForm", "THKKsxxSBManForm", "THKKsZcSBManForm",
      "THKKsZrSBManForm", "THKScxxSBManForm", "THKSjydSBManForm"}},
    {{930000}, {"THKDYManForm"}},
    {{940000}, {"THKDjQkManForm"}},
    {{950001}, {"THKCjTqManForm"}},
    {{970000}, {"TMkSelectForm", "TMkDf1ManForm", "TMkDf2ManForm", "TMkCheckManForm", "TMkCjDrManForm", "TMkHdManForm"}},
    {{990001}, {"THKBKSelectForm", "THKBkDJManForm", "THKBKSJManForm", "THKBKHDManForm", "THKBkQkManForm", "THKBKDYManForm"}},
    {{990002},
     {"THKBKXSelectForm", "THKBKScBqManForm", "THKBKSjXManForm", "THKBKXXSBManForm", "THKBKSjSBManForm", "THKBKDCManForm", "THKBKDYXManForm"}},
};

// Built on the first call and kept for the rest of the run; C++ makes the initialisation of a
// local static happen once even when threads race for it. The values point into kRows, which is
// constant and never moves, so the pointers stay valid.
const QHash<int, const Row*>& Index()
{
    static const QHash<int, const Row*> index = [] {
        QHash<int, const Row*> h;
        // An id must stand in one row only: insert replaces an earlier entry, so with a duplicate
        // the later row would win silently, while FunctionFormClasses would still list the classes
        // of both.
        for (const Row& r : kRows)
            for (int id : r.Ids)
                h.insert(id, &r);
        return h;
    }();
    return index;
}

} // namespace

// Copies the row's names into a fresh result, so the caller may change it without touching the
// table. An unknown id is no error: it gives the folder page alone.
TFunctionPages FunctionPages(int nodeId)
{
    TFunctionPages pages;
    // For an id that is not in the hash, value() returns a default-constructed pointer, which is
    // null.
    const Row* row = Index().value(nodeId);
    if (!row) {
        // High keeps its default of 0 on this path, which is right for a single page.
        pages.Classes.append(QLatin1String(kSubNodeSelectForm));
        return pages;
    }
    for (const char* c : row->Classes)
        pages.Classes.append(QLatin1String(c));
    // The three classes of node 13 give High 2, a single class gives 0. A row must name at least
    // one class, since an empty list would give -1.
    pages.High = int(pages.Classes.size()) - 1;
    return pages;
}

// False does not mean that the node cannot be opened, as FunctionPages still answers for it with
// the folder page.
bool HasFunctionRow(int nodeId)
{
    return Index().contains(nodeId);
}

// The folder page's nodes are not among the ids, because they have no row.
QList<int> FunctionRowIds()
{
    QList<int> ids = Index().keys();
    // QHash hands out its keys in no defined order, so the ascending order has to be made here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Names come out in table order with the folder page last, whatever the order inside the hash.
QStringList FunctionFormClasses()
{
    QStringList names;
    for (const Row& r : kRows)
        for (const char* c : r.Classes)
            names.append(QLatin1String(c));
    // No row names the folder page, so it is added by hand.
    names.append(QLatin1String(kSubNodeSelectForm));
    // Several rows share classes; TQueryListForm, for one, stands in many of them. The first
    // occurrence is kept, so the order does not change.
    names.removeDuplicates();
    return names;
}
