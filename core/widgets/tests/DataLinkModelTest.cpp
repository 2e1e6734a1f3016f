// The field link and the item model over a dataset.
#include "core/widgets/CcDataLink.h"
#include "platform/grid/DataSetModel.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// Its own namespace: the test files of a binary are compiled together.
namespace data_link_model_tests {

namespace {

// Checks how a field link and an item model follow a dataset through a data source, and how
// code-table lookups find and translate values. The fixture owns a loaded three-row dataset and a
// source pointing at it; the source is declared second, so it is built after the dataset and
// destroyed before it. A test attaches a link or model to the source, moves or edits the dataset
// and reads the result back. The lookup tests need no source and load small tables of their own.
struct Students {
    TClientDataSet dataSet;
    TDataSource source{&dataSet};
    Students()
    {
        LoadRows(dataSet, {Def("XH", ftString, 10), Def("XM", ftString, 20), Def("NL", ftInteger), Def("ZP", ftBlob)},
                 {{"001", "张三", 12}, {"002", "李四", 13}, {"003", "王五", 11}});
    }
};

} // namespace

TEST(FieldDataLink, ShowsFieldAndWritesPendingChangeBeforePost)
{
    Students s;
    TFieldDataLink link;
    QString shown;
    QString pending;
    int editingChanges = 0;
    // Field() is null while the name matches no field or the dataset is closed, so the callback
    // shows empty text then.
    link.OnDataChange = [&] { shown = link.Field() != nullptr ? link.Field()->AsString() : QString(); };
    link.OnEditingChange = [&] { ++editingChanges; };
    link.OnUpdateData = [&] { link.Field()->SetAsString(pending); };
    link.SetFieldName("XM");
    // The name is set first, so attaching the source can resolve the field and show the first row
    // at once.
    link.SetDataSource(&s.source);
    EXPECT_EQ(shown, "张三");

    s.dataSet.Next();
    EXPECT_EQ(shown, "李四");
    EXPECT_FALSE(link.Editing());

    // A change of the control reaches the field only when the control marked itself modified.
    pending = "李四四";
    // The dataset enters edit state by itself, not through the link, yet the link reports
    // Editing() and fires its callback once. Modified() is not called, so Post keeps 李四 and the
    // pending 李四四 is not written.
    s.dataSet.Edit();
    EXPECT_TRUE(link.Editing());
    EXPECT_EQ(editingChanges, 1);
    s.dataSet.Post();
    EXPECT_EQ(s.dataSet.FieldByName("XM")->AsString(), "李四");

    ASSERT_TRUE(link.Edit());
    link.Modified();
    // Post makes the link run OnUpdateData before the row is stored, which is how 李四四 gets into
    // the field; afterwards the link's modified flag is down again.
    s.dataSet.Post();
    EXPECT_EQ(s.dataSet.FieldByName("XM")->AsString(), "李四四");
    EXPECT_FALSE(link.IsModified());
    EXPECT_FALSE(link.Editing());
}

TEST(FieldDataLink, CanModifyFollowsLinkFieldAndKind)
{
    Students s;
    TFieldDataLink link;
    link.SetDataSource(&s.source);
    EXPECT_FALSE(link.CanModify()) << "no field";
    link.SetFieldName("NL");
    EXPECT_TRUE(link.CanModify());
    link.SetReadOnly(true);
    // A read-only link refuses the edit and must leave the dataset in browse state, not half way
    // into an edit.
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(s.dataSet.State(), dsBrowse);
    link.SetReadOnly(false);
    s.dataSet.FieldByName("NL")->SetReadOnly(true);
    EXPECT_FALSE(link.CanModify());
    link.SetFieldName("GONE");
    EXPECT_EQ(link.Field(), nullptr);
    s.dataSet.Close();
    link.SetFieldName("XM");
    EXPECT_EQ(link.Field(), nullptr) << "closed dataset";
}

TEST(FieldDataLink, EscapeLikeResetForgetsTheControlsChange)
{
    Students s;
    TFieldDataLink link;
    int shown = 0;
    link.OnDataChange = [&] { ++shown; };
    link.OnUpdateData = [&] { link.Field()->SetAsString("X"); };
    link.SetFieldName("XM");
    link.SetDataSource(&s.source);
    link.Edit();
    link.Modified();
    const int before = shown;
    link.Reset();
    EXPECT_EQ(shown, before + 1);
    // Had the modified flag survived Reset, UpdateRecord would run OnUpdateData and the field
    // would read X.
    link.UpdateRecord();
    EXPECT_EQ(s.dataSet.FieldByName("XM")->AsString(), "张三");
}

TEST(FieldAcceptsChar, ByFieldType)
{
    Students s;
    TClientDataSet dates;
    LoadRows(dates, {Def("CSRQ", ftDate), Def("JE", ftFloat)}, {});
    struct Case {
        TField* field;
        QChar ch;
        bool accepted;
    } cases[] = {
        {s.dataSet.FieldByName("XM"), QChar(0x5F20), true}, {s.dataSet.FieldByName("NL"), '7', true},
        {s.dataSet.FieldByName("NL"), 'a', false},          {s.dataSet.FieldByName("NL"), '.', false},
        {dates.FieldByName("JE"), '.', true},                {dates.FieldByName("CSRQ"), '/', true},
        {dates.FieldByName("CSRQ"), 'x', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldAcceptsChar(c.field, c.ch), c.accepted) << c.field->FieldName().toStdString() << " "
                                                                << QString(c.ch).toStdString();
}

TEST(DataSetModel, ReadsLazilyAndFollowsTheDataSet)
{
    Students s;
    TDataSetModel model;
    // The tester checks the model's consistency as it emits its signals and aborts on a breach, so
    // the steps below also exercise the row and reset signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&s.source);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "XM");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "王五");
    EXPECT_EQ(model.data(model.index(0, 3)), QVariant()) << "a blob shows no text";
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

    // A value written afterwards is read when asked: nothing was copied.
    s.dataSet.Last();
    s.dataSet.Edit();
    s.dataSet.FieldByName("XM")->SetAsString("王六");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "王六");
    s.dataSet.Post();

    QSignalSpy current(&model, &TDataSetModel::CursorMoved);
    s.dataSet.First();
    ASSERT_FALSE(current.isEmpty());

    // NL 12 and 13 pass and 11 drops out. The sort that follows must keep the filter: without it
    // 003 with NL 11 would come first, not 001.
    s.dataSet.SetFilter("NL >= 12");
    s.dataSet.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    s.dataSet.SetIndexFieldNames("NL");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "001");

    s.dataSet.Append();
    EXPECT_EQ(model.rowCount(), 3) << "the new row shows at once";
    s.dataSet.Cancel();
    EXPECT_EQ(model.rowCount(), 2);

    s.dataSet.FieldByName("NL")->SetVisible(false);
    EXPECT_FALSE(model.ColumnShown(model.ColumnOfField("NL"))) << "a hidden field's column is not shown";
    EXPECT_EQ(model.Column(3)->Field()->FieldName(), "ZP");

    s.dataSet.Close();
    EXPECT_EQ(model.rowCount(), 0);
    model.SetDataSource(nullptr);
}

TEST(CodeTableInterface, FilterEqualsKeepsQuotesInsideTheValue)
{
    TClientDataSet table;
    // The third value is itself filter syntax: pasted in unescaped it would read XZSM= 'x' OR
    // XZM<>'' and match other rows too.
    LoadRows(table, {Def("XZM", ftString, 3), Def("XZSM", ftString, 20)},
             {{"001", "城关镇"}, {"002", "O'Neil镇"}, {"003", "x' OR XZM<>'"}});
    EXPECT_EQ(FilterEquals("XZSM", "O'Neil镇"), "XZSM= 'O''Neil镇'");
    QString text;
    CodeToTextInCopy(table, "XZ", "XZSM", text, "XZM", "O'Neil镇");
    EXPECT_EQ(text, "002");
    // A quote in the value cannot widen the filter to other rows.
    CodeToTextInCopy(table, "XZ", "XZSM", text, "XZM", "x' OR XZM<>'");
    EXPECT_EQ(text, "003");
    // No row matches 009, so the 003 of the last lookup must be replaced by empty text.
    CodeToTextInCopy(table, "XZ", "XZM", text, "XZSM", "009");
    EXPECT_EQ(text, "");
}

TEST(CodeTableInterface, DuplicateCodeNamesTheTable)
{
    TClientDataSet table;
    LoadRows(table, {Def("MZM", ftString, 2), Def("MZSM", ftString, 20)}, {{"01", "汉族"}, {"01", "汉"}});
    QString text;
    try {
        // Two rows carry 01, so there is no single answer; the error joins MB_ to the MZ passed
        // here and quotes the code.
        CodeToTextInCopy(table, "MZ", "MZM", text, "MZSM", "01");
        FAIL() << "no duplicate message";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "代码表MB_MZ有重复数据：'01'。 \r\n\r\n请联系教育局管理员在[代码维护]功能中修改!");
    }
}

TEST(CodeTableInterface, LookupFieldIgnoresCaseAndStaysOnTheRow)
{
    TClientDataSet table;
    LoadRows(table, {Def("CODE", ftString, 10), Def("Name", ftString, 20)}, {{"XB", "性别"}, {"kvsx", "县区"}});
    QString result = "old";
    LookupField(&table, "CODE", result, "Name", "KVSX");
    EXPECT_EQ(result, "县区");
    EXPECT_EQ(table.RecNo(), 2);
    LookupField(&table, "CODE", result, "Name", "NONE");
    EXPECT_EQ(result, "");
    table.Close();
    result = "old";
    LookupField(&table, "CODE", result, "Name", "XB");
    EXPECT_EQ(result, "");
}

} // namespace data_link_model_tests
