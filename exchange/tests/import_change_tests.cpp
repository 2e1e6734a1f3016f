// The code conversion dialog: its warning, the four answers and the search that keeps the list
// where it was when nothing matches.
#include "exchange/ImportChangeFrm.h"
#include "core/widgets/DataFormUtils.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace import_change_tests {

namespace {

// Field 0 is the code column, under the name the caller gives, and field 1 is SM. The caller owns
// the dataset and must keep it alive while a TDataSource built on its raw pointer is in use.
std::unique_ptr<TClientDataSet> List(const QString& codeField, const QList<QPair<QString, QString>>& rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(codeField, ftString, 8);
    ds->FieldDefs().Add("SM", ftString, 20);
    ds->CreateDataSet();
    for (const auto& [code, text] : rows) {
        ds->Append();
        ds->Fields(0)->SetAsString(code);
        ds->Fields(1)->SetAsString(text);
        ds->Post();
    }
    // The appends leave the cursor on the last row; the dialog is to receive a list standing on
    // its first.
    ds->First();
    return ds;
}

// Answers the modal dialog for as long as it lives. The hook reads act through this at each
// opening, so a test can put in a new answer between two calls, but the object must stay where it
// was built. What act returns stands for the dialog's result.
struct ModalScript {
    std::function<int(TImportChangeForm&)> act;
    QString warning;
    bool cancelEnabled = false;
    ModalScript(std::function<int(TImportChangeForm&)> a) : act(std::move(a))
    {
        UiSeams::SetModalHook([this](QDialog& d) {
            // The cast to a reference throws std::bad_cast if some other dialog opens. Warning and
            // button state are copied before act runs, since the test cannot reach the form once
            // ShowImportChange has returned.
            auto& form = dynamic_cast<TImportChangeForm&>(d);
            warning = form.lblWarning->text();
            cancelEnabled = form.bbtnCancel2->isEnabled();
            return act(form);
        });
    }
    // Otherwise the hook would keep a pointer to a destroyed script for the next dialog.
    ~ModalScript() { UiSeams::SetModalHook(nullptr); }
};

} // namespace

TEST(ImportChange, AClassListOffersNoKeepingAndConvertsToTheChosenCode)
{
    auto classes = List("BJBH", {{"0101", "初一1班"}, {"0102", "初一2班"}, {"0103", "初一3班"}});
    TDataSource source(classes.get());
    QStringList titles;
    ModalScript script([&](TImportChangeForm& f) {
        for (int c = 0; c < f.dbgNew->model()->columnCount(); ++c)
            if (!f.dbgNew->isColumnHidden(c)) titles << f.dbgNew->model()->headerData(c, Qt::Horizontal).toString();
        // "3班" stands at the end of 初一3班, so the search has to match inside a text and not just at
        // its start; it lands on 0103.
        f.edtSM->setText("3班");
        f.bbtnSearch2Click();
        return int(mrOk);
    });
    QString text, code;
    EXPECT_EQ(ShowImportChange("", "Excel文件第3行B列", text, code, "初一(3)班", &source), mrOk);
    EXPECT_EQ(titles, (QStringList{"代码", "说明"})) << "the list's words, not BJBH and BJMC";
    EXPECT_EQ(code, QStringLiteral("0103"));
    EXPECT_EQ(text, QStringLiteral("初一3班"));
    EXPECT_EQ(script.warning, QStringLiteral("警告：Excel文件第3行B列的数据不符合要求，需要进行转换才能导入,"));
    EXPECT_FALSE(script.cancelEnabled);

    // Closed without an answer: a code column cannot keep its text, the import ends.
    script.act = [](TImportChangeForm&) { return int(QDialog::Rejected); };
    // Both strings still hold 初一3班 and 0103 from the call above, so finding them empty shows that
    // the abort clears them.
    EXPECT_EQ(ShowImportChange("", "Excel文件第3行B列", text, code, "初一(3)班", &source), mrAbort);
    EXPECT_TRUE(code.isEmpty() && text.isEmpty());
}

TEST(ImportChange, ACellThatBeginsNoEntryIsGivenNoneUntilTheUserChooses)
{
    auto classes = List("BJBH", {{"0101", "一年级(1)班"}, {"0102", "一年级(2)班"}});
    TDataSource source(classes.get());
    // Each starts at the opposite of what is expected, so the checks fail if the dialog never
    // opens.
    bool offered = true, searching = false;
    QString proposed = "?";
    ModalScript script([&](TImportChangeForm& f) {
        offered = f.bbtnChange->isEnabled() || f.bbtnOk2->isEnabled();
        proposed = f.dbtNew->text();
        searching = f.focusWidget() == f.edtSM;
        return int(mrOk);
    });
    QString text, code;
    // The script answers mrOk, yet with no row chosen the call turns that into mrAbort.
    EXPECT_EQ(ShowImportChange("", "Excel文件第6行B列", text, code, "一年级(9)班", &source), mrAbort);
    EXPECT_FALSE(offered) << "转换 waits for a choice";
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_TRUE(searching) << "the list's first entry has not the focus, as if it were chosen";
    EXPECT_TRUE(code.isEmpty() && text.isEmpty());

    // A row the user picks is taken.
    script.act = [](TImportChangeForm& f) {
        // The grid is shown first so that the cell has a laid-out rectangle to click. Model rows
        // count from zero: index(1, 0) is the second entry, 0102.
        f.show();
        const QRect cell = f.dbgNew->visualRect(f.dbgNew->model()->index(1, 0));
        QTest::mouseClick(f.dbgNew->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(f.bbtnChange->isEnabled());
        f.bbtnChange->click();
        // The button's own result is passed on, so the test also covers what a click on it sets.
        return f.result();
    };
    EXPECT_EQ(ShowImportChange("", "Excel文件第6行B列", text, code, "一年级(9)班", &source), mrOk);
    EXPECT_EQ(code, QStringLiteral("0102"));
}

TEST(ImportChange, TheTextSearchTakesChineseAndTheCodeSearchDoesNot)
{
    TImportChangeForm form;
    EXPECT_TRUE(InputMethodOn(form.edtSM));
    EXPECT_FALSE(InputMethodOn(form.edtDM));
    // The list in the information colour; the search mode not chosen greyed by its colour too.
    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    EXPECT_EQ(base(form.dbgNew), InfoColor());
    EXPECT_EQ(base(form.edtSM), WindowColor());
    EXPECT_EQ(base(form.edtDM), BtnFaceColor());
    // click() sends the clicked signal as a user would; setChecked() would only toggle the button.
    form.rabDM->click();
    EXPECT_EQ(base(form.edtSM), BtnFaceColor());
    EXPECT_EQ(base(form.edtDM), WindowColor());
    EXPECT_TRUE(form.edtSM->isReadOnly());
}

TEST(ImportChange, AnAwardListMayKeepTheTextAndTheSearchKeepsItsPlaceWhenNothingMatches)
{
    auto awards = List("JLNRM", {{"01", "三好学生"}, {"02", "优秀干部"}, {"03", "三好标兵"}});
    TDataSource source(awards.get());
    QString where;
    ModalScript script([&](TImportChangeForm& f) {
        f.edtSM->setText("优秀");
        f.bbtnSearch2Click();
        f.edtSM->setText("没有的");
        // Nothing matches, so the list must stay on 02, where the first search left it.
        f.bbtnSearch2Click();
        where = f.dbtNew->text();
        f.rabDM->click();
        f.edtDM->setText("03");
        f.bbtnSearch2Click();
        return int(mrCancel);
    });
    QString text, code;
    // Cancel keeps the cell's own text, but code still carries the row the list stood on, here 03
    // from the code search.
    EXPECT_EQ(ShowImportChange("", "Excel文件第4行C列", text, code, "校级三好", &source), mrCancel);
    EXPECT_EQ(where, QStringLiteral("优秀干部"));
    EXPECT_EQ(text, QStringLiteral("校级三好"));
    EXPECT_EQ(code, QStringLiteral("03"));
    EXPECT_TRUE(script.cancelEnabled);
    EXPECT_EQ(script.warning, QStringLiteral("提示：Excel文件第4行C列的数据不在列表范围内，如果需要转换,"));

    // It opens on the first entry that begins with the cell's text; "全部转换" answers Yes.
    script.act = [](TImportChangeForm&) { return int(mrYes); };
    // 三好 begins both 01 and 03; the script moves nothing, so 01 shows that the first match is
    // proposed.
    EXPECT_EQ(ShowImportChange("", "Excel文件第4行C列", text, code, "三好", &source), mrYes);
    EXPECT_EQ(code, QStringLiteral("01"));
    script.act = [](TImportChangeForm& f) {
        f.bbtnAbort->click();
        return f.result();
    };
    EXPECT_EQ(ShowImportChange("", "Excel文件第4行C列", text, code, "三好", &source), mrAbort);
    EXPECT_TRUE(code.isEmpty() && text.isEmpty());
}

} // namespace import_change_tests
