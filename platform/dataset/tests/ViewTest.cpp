// Filters, indexes, searching, bookmarks, master/detail, aggregates, computed fields and observers.
#include "platform/dataset/tests/Fixtures.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace view_tests {

// Each case sets a filter text and compares the keys left in the view, so a failure names the text
// that caused it. The extra row 1006 is null in all but XH and XM, which lets the cases show how
// nulls behave in comparisons.
TEST(Filter, ExpressionsSelectTheRightRows)
{
    auto ds = MakeStudents();
    ds->Append(); // a row with nulls everywhere but the key
    ds->FieldByName("XH")->SetAsString("1006");
    ds->FieldByName("XM")->SetAsString("O'Brien");
    ds->Post();
    struct Case { const char* filter; QStringList keys; };
    // Keys are listed in view order, which is natural order here because no index is set. The two
    // cases with OR before AND differ only in parentheses: without them XBM '0' brings in 1001 and
    // 1003 whatever their CJ, with them CJ > 90 applies to both sides and only 1002 is left.
    const Case cases[] = {
        {"XBM = '1'", {"1002", "1004", "1005"}},
        {"XBM = '1' AND CJ > 80 OR NJM = '33'", {"1002", "1004", "1005"}},   // AND before OR
        {"XBM = '0' OR NJM = '31' AND CJ > 90", {"1001", "1002", "1003"}},
        {"(XBM = '0' OR NJM = '31') AND CJ > 90", {"1002"}},
        {"NOT (XBM = '0') AND CJ >= 92", {"1002", "1004"}},
        {"CJ <> 92", {"1001", "1003", "1005"}},                             // null compares false
        {"CJ <= '78'", {"1003", "1005"}},                                    // literal takes the field's type
        {"SUBSTRING(NJM,1,1) = '3' AND SUBSTRING(NJM,2,1) < '2'", {"1001", "1002"}},
        {"SUBSTRING(XM,2,1) = '四'", {"1002"}},                               // characters, not bytes
        {"XM LIKE '张%'", {"1001"}},
        {"XM LIKE '_五'", {"1003"}},
        {"XM LIKE '%i%e'", {"1005"}},
        {"XM NOT LIKE '%i%'", {"1001", "1002", "1003", "1004"}},
        {"XM = 'O''Brien'", {"1006"}},
        {"CJ IS NULL", {"1006"}},
        {"SXSM2 IS NOT NULL AND SXSM2 <> '0'", {"1002", "1003", "1004"}},
        {"CSRQ < '2007/06/01'", {"1003", "1005"}},
        {"CSRQ >= '2008-01-01'", {"1001", "1002"}},
        {"XH = 1003", {"1003"}},                                              // numbers compare with text by their text
        {"xbm = '1' and cj = 60", {"1005"}},                                  // names and keywords ignore case
        {"XM = NULL", {}},
        {"SUBSTRING(XH,1,2)='10' AND SXSM2= '0' OR SUBSTRING(XH,1,2)<>'10' AND SXSM2>= '0' AND SXSM2<= '4'",
         {"1001", "1005"}},
    };
    for (const Case& c : cases) {
        ds->SetFilter(QString::fromUtf8(c.filter));
        // Needed for the first case only. From then on the filter is already on, and each
        // SetFilter must rebuild the view by itself.
        ds->SetFiltered(true);
        EXPECT_EQ(Column(*ds, "XH"), c.keys) << c.filter;
        // RecordCount counts the rows that pass the filter, not the rows stored.
        EXPECT_EQ(ds->RecordCount(), c.keys.size()) << c.filter;
    }
    ds->SetFilterOptions(foCaseInsensitive);
    // The stored name is "Alice", so this matches only through the option set just before. The
    // filter is still on from the loop.
    ds->SetFilter("XM = 'alice'");
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1005"}));
    ds->SetFiltered(false);
    // Switching the filter off brings back all rows, the five students and 1006, although the
    // filter text is still set.
    EXPECT_EQ(ds->RecordCount(), 6);
}

// A text has to be parsed and checked against the fields before it replaces the old one. If it
// were stored first, a failed SetFilter would leave the dataset with a filter it cannot evaluate.
TEST(Filter, BadTextsAreRejectedAndTheOldFilterStays)
{
    auto ds = MakeStudents();
    ds->SetFilter("XBM = '1'");
    ds->SetFiltered(true);
    // The texts cover an unknown field, a missing operand, an unclosed literal, unbalanced
    // parentheses, a missing operator, SUBSTRING on a number, operands that do not fit each other,
    // literals that do not convert to the field's type (month 13 for a date) and stray keywords.
    for (const char* bad : {"NOSUCH = '1'", "XBM = ", "XBM = '1", "(XBM = '1'", "XBM = '1')", "XBM '1'",
                            "SUBSTRING(CJ,1,1) = '8'", "XM = CJ", "CJ = 'abc'", "CSRQ = '2008/13/01'",
                            "XM LIKE 5", "AND", "XBM = '1' OR"}) {
        EXPECT_THROW(ds->SetFilter(bad), AppError) << bad;
        EXPECT_EQ(ds->Filter(), "XBM = '1'") << bad;
        // The three rows with XBM '1' are still in view, so the old filter is not just remembered
        // but still in effect.
        EXPECT_EQ(ds->RecordCount(), 3) << bad;
    }
    // Deep nesting is refused, not a stack overflow.
    EXPECT_THROW(ds->SetFilter(QString(5000, '(') + "XBM='1'" + QString(5000, ')')), AppError);
}

TEST(Filter, RecordFilterFollowsTagAndIsReevaluatedWhenToggled)
{
    auto ds = MakeStudents();
    QString prefix = "10";
    // The handler returns true to keep a row. It runs with the dataset in dsFilter state, where
    // field reads give the row being tested and not the current row.
    ds->OnFilterRecord = [&](TClientDataSet& d) {
        EXPECT_EQ(d.State(), dsFilter);
        // Tag picks which field the prefix is tested on, so one handler serves two filters.
        const QString v = d.Tag() == 0 ? d.Fields(0)->AsString() : d.FieldByName("NJM")->AsString();
        return v.startsWith(prefix);
    };
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->SetTag(1);
    // The handler captures prefix by reference, and the dataset cannot notice that it changed.
    // Turning Filtered off and on is what makes every row be tested again.
    prefix = "32";
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1003", "1004"}));
    // The filter text and the record filter both apply.
    ds->SetFilter("CJ > 80");
    // The handler lets 1003 and 1004 through; the text then drops 1003, whose CJ is 78, and keeps
    // 1004 with 92.
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1004"}));
    // A posted row that no longer passes leaves the view.
    ds->First();
    // The current row is 1004, the only one in view. With NJM "33" it fails the "32" prefix, so
    // posting it empties the view.
    ds->Edit();
    ds->FieldByName("NJM")->SetAsString("33");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(Index, OrdersAreStableAndFollowEdits)
{
    auto ds = MakeStudents();
    ds->SetIndexFieldNames("CJ");
    // 1002 and 1004 both have CJ 92 and stay in natural order.
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1005", "1003", "1001", "1002", "1004"}));
    // Descending index: equal keys keep their natural order (1002 before 1004).
    ds->AddIndex("CJDesc", "CJ", ixDescending);
    ds->SetIndexName("CJDesc");
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1002", "1004", "1001", "1003", "1005"}));
    // Several fields, only one descending.
    ds->AddIndex("Mixed", "XBM;CJ", 0, "CJ");
    // XBM ascends and CJ descends within it: 1001 and 1003 for '0', then 1002 and 1004 with 92 and
    // 1005 with 60 for '1'.
    ds->SetIndexName("Mixed");
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1001", "1003", "1002", "1004", "1005"}));
    // An edited key moves the row; a new row takes its sorted place once posted.
    ds->SetIndexFieldNames("CJ");
    // 1005 starts first in this order with CJ 60. With 100 it belongs last, and the cursor has to
    // follow the row there, so RecNo becomes 5.
    ds->Locate("XH", "1005");
    ds->Edit();
    ds->FieldByName("CJ")->SetAsInteger(100);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005");
    EXPECT_EQ(ds->RecNo(), 5);
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1006");
    ds->FieldByName("CJ")->SetAsInteger(80);
    ds->Post();
    // 1006 with CJ 80 goes right after 1003 with 78, although it was appended at the end.
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1003", "1006", "1001", "1002", "1004", "1005"}));
    // Nulls sort first; removing the definitions returns to natural order.
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1007");
    ds->Post();
    EXPECT_EQ(Column(*ds, "XH").first(), "1007");
    // An order can come from a named index or from a list of field names, so both are cleared here
    // along with the definitions.
    ds->IndexDefs().Clear();
    ds->SetIndexName("");
    ds->SetIndexFieldNames("");
    // Natural order is the order of insertion. The changed CJ of 1005 has not moved it there.
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1001", "1002", "1003", "1004", "1005", "1006", "1007"}));
    EXPECT_THROW(ds->SetIndexFieldNames("NOSUCH"), AppError);
    EXPECT_THROW(ds->SetIndexName("NOSUCH"), AppError);
}

TEST(Index, AddingAnIndexUnderTheSameNameReplacesIt)
{
    // The grid sorts by clicking a title: a primary definition named like the key, then a
    // descending one under the same name.
    auto ds = MakeStudents();
    ds->IndexDefs().Add("CJ", "CJ", ixPrimary);
    ds->SetIndexName("CJ");
    EXPECT_EQ(Column(*ds, "XH").first(), "1005");
    // The index in use is replaced while active. SetIndexName is not called again, yet the view
    // must turn round at once: the first row changes from 1005 with 60 to 1002 with 92.
    ds->AddIndex("CJ", "CJ", ixDescending);
    EXPECT_EQ(ds->IndexDefs().Count(), 1);
    EXPECT_EQ(Column(*ds, "XH").first(), "1002");
    // A title click while a new row is edited drops the order; the row is posted, not lost.
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1006");
    // Removing the definitions rebuilds the view, which cannot be done around a half-entered row,
    // so the pending append is posted first and the state returns to dsBrowse.
    ds->IndexDefs().Clear();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Column(*ds, "XH"), QStringList({"1001", "1002", "1003", "1004", "1005", "1006"}));
}

TEST(Search, FindKeyFindNearestLocateLookup)
{
    auto ds = MakeStudents();
    // FindKey and FindNearest take their values in the order of these index fields. The view is
    // 1001, 1002, 1003, 1004, 1005, with NJM 31, 31, 32, 32, 33.
    ds->SetIndexFieldNames("NJM;CJ");
    EXPECT_TRUE(ds->FindKey({"32", 92}));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1004");
    EXPECT_FALSE(ds->FindKey({"32", 93}));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1004"); // not moved
    EXPECT_TRUE(ds->FindKey({"31"}));                      // a leading part of the key
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1001");
    // No row has 32 with 80, so the cursor lands on the first row at or after that key: 1003 with
    // 78 is below it, 1004 with 92 is the next.
    ds->FindNearest({"32", 80});
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1004");
    ds->FindNearest({"4"});
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005"); // past the end: the last row

    // After SetKey, field assignments fill a search key instead of editing the current row.
    // GotoKey then searches for it in the same way as FindKey.
    ds->SetKey();
    ds->FieldByName("NJM")->SetAsString("32");
    ds->FieldByName("CJ")->SetAsInteger(78);
    EXPECT_TRUE(ds->GotoKey());
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1003");

    // Locate does not depend on the index: XM is not part of it. Without the option the match is
    // exact, and the same value is not found.
    EXPECT_TRUE(ds->Locate("XM", "alice", loCaseInsensitive));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005");
    EXPECT_FALSE(ds->Locate("XM", "alice"));
    // Several fields take a list with one value for each. With loPartialKey the beginning of a
    // text is enough, so "李" finds 李四.
    EXPECT_TRUE(ds->Locate("XM;XBM", QVariantList{"李", "1"}, loPartialKey));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1002");
    // A value that cannot be converted to the field's type simply matches no row, while a wrong
    // number of values, as in the next check, is an error of the caller and throws.
    EXPECT_FALSE(ds->Locate("CJ", "not a number"));
    EXPECT_THROW(ds->Locate("XM;XBM", "x"), AppError);

    ds->First();
    EXPECT_EQ(ds->Lookup("XH", "1004", "XM").toString(), "赵六");
    // Several result fields come back as a list in the order they were named, so value 1 is CJ.
    // When no row matches, the result is an invalid QVariant.
    EXPECT_EQ(ds->Lookup("XH", "1004", "XM;CJ").toList().value(1).toInt(), 92);
    EXPECT_FALSE(ds->Lookup("XH", "9999", "XM").isValid());
    EXPECT_EQ(ds->RecNo(), 1); // Lookup does not move
}

// Lookup has to agree with the view as it is now. If it keeps anything between calls, that must be
// dropped on a change of index, filter or posted data, and each step below would expose a stale
// answer.
TEST(Search, LookupFollowsEveryChangeOfTheTable)
{
    auto ds = MakeStudents();
    // No match gives an invalid QVariant, which toString turns into an empty string; the empty
    // results below mean "not found".
    auto xm = [&](const QVariant& key, const char* fields = "XBM;NJM") { return ds->Lookup(fields, key, "XM").toString(); };
    EXPECT_EQ(xm(QVariantList{"1", "31"}), "李四");
    EXPECT_EQ(xm(QVariantList{"1", "32"}), "赵六");
    // Joined without a separator, "13" and "2" would give "132", the same as "1" and "32", and
    // would wrongly find 赵六.
    EXPECT_EQ(xm(QVariantList{"13", "2"}), ""); // the key's parts are kept apart
    EXPECT_EQ(xm(QVariantList{"1", QVariant()}), "");
    EXPECT_EQ(xm("1", "XBM"), "李四");          // the first row of the view with the key
    ds->SetIndexFieldNames("CJ");
    // Alice has the lowest CJ, 60, of the rows with XBM '1' and so comes first under this index.
    // The filter CJ > 60 then removes her, and 李四 with 92 is first again.
    EXPECT_EQ(xm("1", "XBM"), "Alice");
    ds->SetFilter("CJ > 60");
    ds->SetFiltered(true);
    EXPECT_EQ(xm("1", "XBM"), "李四");
    ds->SetFiltered(false);

    ds->Locate("XH", "1004");
    ds->Edit();
    ds->FieldByName("NJM")->SetAsString("35");
    EXPECT_EQ(xm(QVariantList{"1", "35"}), ""); // not posted yet
    ds->Post();
    EXPECT_EQ(xm(QVariantList{"1", "35"}), "赵六");
    // 1004 was the only row with XBM '1' and NJM '32', so its old key must find nothing after the
    // post.
    EXPECT_EQ(xm(QVariantList{"1", "32"}), "");
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1009");
    ds->FieldByName("XM")->SetAsString("新生");
    ds->FieldByName("XBM")->SetAsString("1");
    ds->FieldByName("NJM")->SetAsString("32");
    ds->Post();
    EXPECT_EQ(xm(QVariantList{"1", "32"}), "新生");
    // The row just posted is still current, so this deletes 新生 and no other.
    ds->Delete();
    EXPECT_EQ(xm(QVariantList{"1", "32"}), "");
    EXPECT_EQ(xm(92, "CJ"), "李四"); // a key of numbers is searched too
}

TEST(Bookmark, SurvivesSortingAndFilteringButNotDeletionOrReload)
{
    auto ds = MakeStudents();
    ds->Locate("XH", "1003");
    const TBookmark mark = ds->GetBookmark();
    EXPECT_FALSE(mark.isEmpty());
    ds->SetIndexFieldNames("CJ");
    // 1003 has CJ 78: it passes this filter but not the later CJ > 80. The bookmark is tied to the
    // row, not to its position, so it works again once the filter is off.
    ds->SetFilter("CJ > 70");
    ds->SetFiltered(true);
    ds->First();
    ASSERT_TRUE(ds->BookmarkValid(mark));
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1003");
    ds->SetFilter("CJ > 80"); // filtered out
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), AppError);
    ds->SetFiltered(false);
    ds->GotoBookmark(mark);
    // GotoBookmark has made the marked row current, so this deletes exactly that row.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_FALSE(ds->BookmarkValid(""));
    EXPECT_FALSE(ds->BookmarkValid("garbage"));
    ds->First();
    const TBookmark other = ds->GetBookmark();
    // The same rows are loaded back, yet they count as new rows, and bookmarks taken before the
    // load are refused.
    ds->SetData(ds->Data());
    EXPECT_FALSE(ds->BookmarkValid(other));
}

TEST(Navigation, BofEofAndMoveBy)
{
    auto ds = MakeStudents();
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    // MoveBy returns the rows actually moved, with a sign. From row 4 a move by 5 gives 1, and
    // from row 4 a move by -10 gives -3.
    EXPECT_EQ(ds->MoveBy(3), 3);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->MoveBy(5), 1);
    EXPECT_TRUE(ds->Eof());
    // At the end Next does nothing, and the cursor stays on the last row. Eof is cleared only by
    // moving back.
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 5);
    ds->Prior();
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(-10), -3);
    EXPECT_TRUE(ds->Bof());
    // Last sets Eof at once, without a further Next.
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1002");
    ds->EmptyDataSet();
    // On an empty dataset both ends are true, so a loop until Eof does not run. Fields can still
    // be read and are null, but there is no row to delete.
    EXPECT_TRUE(ds->Bof() && ds->Eof());
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->FieldByName("XH")->IsNull());
    EXPECT_THROW(ds->Delete(), AppError);
}

TEST(MasterDetail, DetailFollowsTheMastersCurrentRow)
{
    auto master = MakeStudents();
    TClientDataSet detail;
    detail.FieldDefs().Add("XH", ftString, 20);
    detail.FieldDefs().Add("KM", ftString, 10);
    detail.FieldDefs().Add("FS", ftFloat);
    detail.CreateDataSet();
    const struct { const char* xh; const char* km; double fs; } rows[] = {
        {"1002", "数学", 90}, {"1001", "语文", 80}, {"1001", "数学", 70.5}, {"1003", "语文", 60}};
    for (const auto& r : rows) {
        detail.Append();
        detail.FieldByName("XH")->SetAsString(r.xh);
        detail.FieldByName("KM")->SetAsString(QString::fromUtf8(r.km));
        detail.FieldByName("FS")->SetAsFloat(r.fs);
        detail.Post();
    }
    TDataSource masterSource(master.get());
    // The index fields are the detail's side of the link: the master's values of MasterFields are
    // matched against them. Rows with equal keys keep their natural order.
    detail.SetIndexFieldNames("XH");
    detail.SetMasterFields("XH");
    detail.SetMasterSource(&masterSource);
    EXPECT_EQ(Column(detail, "KM"), QStringList({"语文", "数学"}));
    // Aggregates cover just the linked rows: 80 + 70.5 for student 1001.
    EXPECT_DOUBLE_EQ(detail.Aggregate(agSum, "FS").toDouble(), 150.5);
    master->Next();
    EXPECT_EQ(Column(detail, "KM"), QStringList({"数学"}));
    master->Next();
    master->Next();
    // The master is now on 1004, which has no detail rows yet.
    EXPECT_EQ(detail.RecordCount(), 0);
    // A new detail row takes the master's key.
    detail.Append();
    EXPECT_EQ(detail.FieldByName("XH")->AsString(), "1004");
    detail.FieldByName("KM")->SetAsString("英语");
    detail.Post();
    EXPECT_EQ(detail.RecordCount(), 1);
    // While the master's controls are disabled the detail waits; enabling catches it up.
    master->DisableControls();
    master->First();
    // The master is already on 1001, but the detail still shows the row of 1004 until the controls
    // are enabled.
    EXPECT_EQ(detail.FieldByName("XH")->AsString(), "1004");
    master->EnableControls();
    EXPECT_EQ(detail.RecordCount(), 2);
    // Without a master the detail shows all its rows again: the four from the table and the one
    // added for 1004.
    detail.SetMasterSource(nullptr);
    EXPECT_EQ(detail.RecordCount(), 5);
}

TEST(Aggregate, OverTheFilteredRows)
{
    auto ds = MakeStudents();
    ds->SetFilter("XBM = '1'");
    ds->SetFiltered(true);
    EXPECT_EQ(ds->Aggregate(agCount).toInt(), 3);
    // 92 + 92 + 60 for 1002, 1004 and 1005.
    EXPECT_EQ(ds->Aggregate(agSum, "CJ").toLongLong(), 244);
    EXPECT_DOUBLE_EQ(ds->Aggregate(agAvg, "CJ").toDouble(), 244.0 / 3);
    EXPECT_EQ(ds->Aggregate(agMin, "XM").toString(), "Alice");
    EXPECT_EQ(ds->Aggregate(agMax, "CSRQ").toDate(), QDate(2008, 7, 15));
    EXPECT_THROW(ds->Aggregate(agSum, "XM"), AppError);
    ds->SetFilter("XBM = '9'");
    // The sum of no rows is an invalid value and not 0, so a caller can tell it from a real zero.
    // A count is 0.
    EXPECT_FALSE(ds->Aggregate(agSum, "CJ").isValid());
    EXPECT_EQ(ds->Aggregate(agCount, "CJ").toInt(), 0);
}

TEST(Fields, CalculatedAndLookupFieldsAreComputedPerRow)
{
    // The dataset below keeps a pointer to this one for its lookup field. Declared first, it is
    // destroyed last.
    TClientDataSet codes;
    codes.FieldDefs().Add("XBM", ftString, 1);
    codes.FieldDefs().Add("XBMC", ftString, 4);
    codes.CreateDataSet();
    for (auto [code, name] : {std::pair{"0", "男"}, std::pair{"1", "女"}}) {
        codes.Append();
        codes.Fields(0)->SetAsString(code);
        codes.Fields(1)->SetAsString(QString::fromUtf8(name));
        codes.Post();
    }

    TClientDataSet ds;
    ds.AddField("XH", ftString, 20);
    ds.AddField("XBM", ftString, 1);
    ds.AddField("CJ", ftInteger);
    TField* level = ds.AddField("DJ", ftString, 4, fkCalculated);
    TField* sex = ds.AddField("XB", ftString, 4, fkLookup);
    // The row's XBM is searched in the XBM column of codes, and the XBMC found there is the
    // field's value: "1" gives 女.
    sex->SetKeyFields("XBM");
    sex->SetLookupDataSet(&codes);
    sex->SetLookupKeyFields("XBM");
    sex->SetLookupResultField("XBMC");
    // A calculated field can be assigned only inside this handler, in dsCalcFields state; the
    // assignment to DJ outside it further down throws.
    ds.OnCalcFields = [](TClientDataSet& d) {
        EXPECT_EQ(d.State(), dsCalcFields);
        d.FieldByName("DJ")->SetAsString(d.FieldByName("CJ")->AsInteger() >= 90 ? "优" : "良");
    };
    ds.CreateDataSet();
    EXPECT_EQ(ds.FieldDefs().Count(), 3); // computed fields are not columns
    ds.Append();
    ds.FieldByName("XH")->SetAsString("1");
    ds.FieldByName("XBM")->SetAsString("1");
    ds.FieldByName("CJ")->SetAsInteger(95);
    EXPECT_EQ(ds.FieldByName("DJ")->AsString(), "优"); // computed for the edit buffer too
    ds.Post();
    ds.Append();
    ds.FieldByName("XH")->SetAsString("2");
    ds.FieldByName("XBM")->SetAsString("0");
    ds.FieldByName("CJ")->SetAsInteger(70);
    ds.Post();
    // TextAt takes a row counted from 0 and a field index, and reads the row without making it
    // current. The second row is current all along, as the XB check below shows.
    EXPECT_EQ(ds.TextAt(0, level->Index()), "优");
    EXPECT_EQ(ds.TextAt(1, level->Index()), "良");
    EXPECT_EQ(ds.TextAt(0, sex->Index()), "女");
    EXPECT_EQ(ds.FieldByName("XB")->AsString(), "男");
    EXPECT_THROW(level->SetAsString("x"), AppError);
    EXPECT_TRUE(ds.Locate("XB", "女"));
    EXPECT_EQ(ds.FieldByName("XH")->AsString(), "1");
    // Computed fields never enter a packet.
    TClientDataSet copy;
    copy.SetData(ds.Data());
    EXPECT_EQ(copy.FieldNames(), QStringList({"XH", "XBM", "CJ"}));
}

TEST(Fields, ConversionsAndTextForms)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("S", ftString, 4);
    ds.FieldDefs().Add("I", ftInteger);
    ds.FieldDefs().Add("F", ftFloat);
    ds.FieldDefs().Add("B", ftBoolean);
    ds.FieldDefs().Add("D", ftDate);
    ds.FieldDefs().Add("T", ftDateTime);
    ds.FieldDefs().Add("L", ftLargeint);
    ds.CreateDataSet();
    ds.Append();
    // The six characters are cut to the field's size of 4 without an error.
    ds.FieldByName("S")->SetAsString("学籍管理系统"); // Size counts characters
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "学籍管理");
    // Five characters in ten UTF-16 units. Four are kept, which is eight units, so cutting by
    // units would lose half of the text.
    ds.FieldByName("S")->SetAsString(QStringLiteral("𠀀𠮷𡈽𤭢𠀀")); // two UTF-16 units each, kept whole
    EXPECT_EQ(ds.FieldByName("S")->AsString(), QStringLiteral("𠀀𠮷𡈽𤭢"));
    ds.FieldByName("I")->SetAsString(" 42 ");
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 42);
    EXPECT_THROW(ds.FieldByName("I")->SetAsString("4x"), AppError);
    EXPECT_THROW(ds.FieldByName("I")->SetAsLargeInt(qint64(1) << 40), AppError);
    // For a number an empty text means null, whereas "4x" is an error.
    ds.FieldByName("I")->SetAsString("");
    EXPECT_TRUE(ds.FieldByName("I")->IsNull());
    ds.FieldByName("F")->SetAsString("12.5");
    EXPECT_EQ(ds.FieldByName("F")->AsString(), "12.5");
    ds.FieldByName("B")->SetAsString("true");
    EXPECT_EQ(ds.FieldByName("B")->AsString(), "True");
    ds.FieldByName("D")->SetAsString("2024/9/1");
    EXPECT_EQ(ds.FieldByName("D")->AsString(), "2024/09/01");
    EXPECT_EQ(ds.FieldByName("D")->Value().toDate(), QDate(2024, 9, 1));
    // Dates are counted in days, and 45536 is 1 September 2024. The fraction is the time of day,
    // so 45536.5 below is noon of that date.
    EXPECT_DOUBLE_EQ(ds.FieldByName("D")->AsFloat(), 45536.0);
    ds.FieldByName("T")->SetAsDateTime(TDateTime(45536.5));
    EXPECT_EQ(ds.FieldByName("T")->AsString(), "2024/09/01 12:00:00");
    ds.FieldByName("L")->SetAsLargeInt(qint64(1) << 40);
    EXPECT_EQ(ds.FieldByName("L")->AsLargeInt(), qint64(1) << 40);
    EXPECT_THROW(ds.FieldByName("D")->SetAsString("2024/02/30"), AppError);
    EXPECT_THROW(ds.FieldByName("NOSUCH"), AppError);
    // FindField answers nullptr for an unknown name, where FieldByName throws.
    EXPECT_EQ(ds.FindField("nosuch"), nullptr);
    EXPECT_EQ(ds.FindField("s"), ds.Fields(0)); // names ignore case
}

namespace {
// Writes down each notification in the order it arrives, so that the tests can compare whole
// sequences and not just counts.
struct Recorder : TDataLink {
    QStringList events;
    void ActiveChanged() override { events << "active"; }
    void DataSetChanged() override { events << "changed"; }
    void DataSetScrolled() override { events << "scrolled"; }
    // The field may be null, which is logged as "-".
    void RecordChanged(TField* f) override { events << "record:" + (f ? f->FieldName() : QString("-")); }
    void StateChanged() override { events << "state"; }
    void UpdateData() override { events << "update"; }
};
} // namespace

TEST(DataSource, ObserversSeeEveryChangeOnceControlsAreEnabled)
{
    auto ds = MakeStudents();
    TDataSource source(ds.get());
    Recorder rec;
    rec.SetDataSource(&source);
    QStringList order;
    ds->BeforePost = [&](TClientDataSet&) { order << "BeforePost"; };
    ds->AfterPost = [&](TClientDataSet&) { order << "AfterPost"; };
    ds->BeforeEdit = [&](TClientDataSet&) { order << "BeforeEdit"; };
    ds->AfterScroll = [&](TClientDataSet&) { order << "AfterScroll"; };
    ds->AfterInsert = [&](TClientDataSet&) { order << "AfterInsert"; };
    // Attaching the link may itself have caused notifications; only what follows is of interest.
    rec.events.clear();

    ds->Edit();
    ds->FieldByName("XM")->SetAsString("甲");
    ds->Post();
    // Edit gives "state", the assignment "record:XM", and Post the other three. "update" comes
    // before the state changes, while a control can still hand in its pending text.
    EXPECT_EQ(rec.events, QStringList({"state", "record:XM", "update", "state", "changed"}));
    // AfterScroll and AfterInsert are hooked as well and must stay silent: posting an edit neither
    // moves the cursor nor inserts.
    EXPECT_EQ(order, QStringList({"BeforeEdit", "BeforePost", "AfterPost"}));
    rec.events.clear();
    ds->Next();
    EXPECT_EQ(rec.events, QStringList({"scrolled"}));

    rec.events.clear();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->First();
    ds->Next();
    ds->Edit();
    ds->Cancel();
    EXPECT_TRUE(rec.events.isEmpty());
    ds->EnableControls();
    // Two moves, an edit and a cancel are summed up in one "state" and one "changed"; they are not
    // replayed.
    EXPECT_EQ(rec.events, QStringList({"state", "changed"}));

    int dataChanges = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    ds->Next();
    EXPECT_EQ(dataChanges, 1);

    // New rows for an open dataset: the controls hear once, with the rows there, and never see
    // it closed in between (they would empty themselves only to be filled again).
    source.OnDataChange = nullptr;
    const QByteArray packet = MakeStudents()->Data();
    // Records whether the dataset was open at the moment of each ActiveChanged, which a plain
    // count of calls would not show.
    struct : TDataLink {
        QList<bool> seenOpen;
        void ActiveChanged() override { seenOpen << Active(); }
    } opens;
    opens.SetDataSource(&source);
    opens.seenOpen.clear();
    QStringList closes;
    ds->BeforeClose = [&](TClientDataSet&) { closes << "BeforeClose"; };
    ds->AfterClose = [&](TClientDataSet&) { closes << "AfterClose"; };
    ds->SetData(packet);
    // A single call, with the dataset open. The dataset's own BeforeClose and AfterClose still
    // run, so just the links are spared the closing.
    EXPECT_EQ(opens.seenOpen, QList<bool>({true}));
    EXPECT_EQ(closes, QStringList({"BeforeClose", "AfterClose"}));
    EXPECT_EQ(ds->RecordCount(), MakeStudents()->RecordCount());
    ds->Close();
    EXPECT_EQ(opens.seenOpen, QList<bool>({true, false}));

    // Whichever goes first, the others forget it.
    ds.reset();
    // The source outlives its dataset here: it must drop the pointer, report dsInactive and tell
    // its links with "active".
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_EQ(rec.events.last(), "active");
}

} // namespace view_tests
