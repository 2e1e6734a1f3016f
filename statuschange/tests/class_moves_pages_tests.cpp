// The class adjustment and the class change against the demo county's server in-process, driven
// as the school administrator would: the grade's lists and the offered schools, the bureau's
// maximum before anyone moves, a failure in the middle of a class, ticked students moving across,
// and the class-change sheet over .xlsx and .xls with every kind of row.
#include "statuschange/tests/statuschange_fixture.h"

#include "exchange/ImportChangeFrm.h"
#include "exchange/tests/import_fixture.h"
#include "exchange/tests/report_templates.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "statuschange/ImportHBFrm.h"
#include "statuschange/YdBjtzMFrm.h"
#include "statuschange/YdHbMFrm.h"
#include "statuschange/YdSelectFrm.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>

// Its own namespace: the test files of a binary are compiled together.
namespace class_moves_pages_tests {

using namespace managetest;
using namespace yctest;

namespace {

const QString kSchool5 = QString::fromLatin1(server::demo::kSchool5);
const QString kSchool5Name = QString::fromUtf8(server::demo::kSchool5Name);

TNaviNode GradeNode(const QString& njm = QStringLiteral("11"), const QString& name = U("一年级"))
{
    TNaviNode n = SchoolNode();
    n.Level = 2;
    n.Level2Code = njm;
    n.Level2Name = name;
    return n;
}

class ClassMoves : public StatusChangeTest {
protected:
    int Count(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds).toInt(); }
    QString Class(const QString& xh) { return gateway->Db().Scalar(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {xh}).toString(); }
    QStringList Pupils(const QString& bjbh, const QString& xxdm = kSchool)
    {
        QStringList out;
        for (const QVariantList& r : gateway->Db().Rows(
                 QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {xxdm, bjbh}))
            out << r[0].toString();
        return out;
    }
    // The server refuses to move this student, as a failing store would.
    void FailOn(const QString& xh)
    {
        gateway->Db().Exec(QStringLiteral("CREATE TRIGGER fail_move BEFORE UPDATE OF BJBH ON XS_JBXX WHEN OLD.XH = '%1' "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                               .arg(xh));
    }
    TYdBjtzManForm* OpenAdjustment()
    {
        OpenFunction({"TYdBjtzManForm"}, U("班级调整"));
        auto* page = Page<TYdBjtzManForm>(0);
        ChooseNode(GradeNode());
        return page;
    }
    void ChooseSchool(TYdBjtzManForm& page, const QString& xxdm)
    {
        page.cobXX->setCurrentIndex(page.cobXX->findData(xxdm));
        page.cobXXSelect();
    }
    TYdHBManForm* OpenClassChange(const QString& bjbh = QStringLiteral("20241102"))
    {
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(13);
        auto* page = Page<TYdHBManForm>(13);
        TNaviNode node = ClassNode(bjbh);
        node.Level2Name = U("一年级(2)班");
        ChooseNode(node);
        return page;
    }
};

TEST_F(ClassMoves, OnlyAGradeShowsTheListsAndSeveralSchoolsWaitForAChoice)
{
    OpenFunction({"TYdBjtzManForm"}, U("班级调整"));
    auto* page = Page<TYdBjtzManForm>(0);
    ChooseNode(SchoolNode());
    EXPECT_EQ(page->lblYXX->text(), U("请先在左边选择年级"));
    EXPECT_FALSE(page->cdsXxSRC->Active());
    EXPECT_FALSE(page->actPutOut->isEnabled());

    ChooseNode(GradeNode());
    EXPECT_EQ(page->lblYXX->text(), kSchoolName);
    EXPECT_EQ(page->cdsXxSRC->RecordCount(), 3);
    EXPECT_EQ(page->lblYCount->text(), QStringLiteral("共3个班级，当前第1"));
    EXPECT_EQ(page->lblYCount->toolTip(), QStringLiteral("当前第1个班级，共3个班级")); // it counts classes, not pupils
    // The own school and the second primary school: none chosen, the right list empty.
    ASSERT_EQ(page->cobXX->count(), 2);
    EXPECT_EQ(page->cobXX->currentIndex(), -1);
    EXPECT_FALSE(page->cdsXxDST->Active());
    page->UpdateActions();
    EXPECT_FALSE(page->actPutOut->isEnabled());

    ChooseSchool(*page, kSchool5);
    ASSERT_TRUE(page->cdsXxDST->Active());
    EXPECT_EQ(page->lblXCount->text(), QStringLiteral("共%1个班级，当前第1").arg(page->cdsXxDST->RecordCount()));
    page->UpdateActions();
    EXPECT_TRUE(page->actPutOut->isEnabled());

    // A click on a pupil count lists that class.
    page->cdsXxSRC->RecNo();
    page->actSrcXsXX->trigger();
    EXPECT_EQ(page->cdsXsXX->RecordCount(), page->cdsXxSRC->FieldByName(QStringLiteral("XSS"))->AsInteger());
    EXPECT_EQ(page->cdsXsXX->FieldByName(QStringLiteral("XBLOOK"))->AsString().isEmpty(), false);
}

TEST_F(ClassMoves, TheMaximumStopsAWholeClassBeforeAnyoneMovesAndAMoveInsideTheSchoolGoesThrough)
{
    auto* page = OpenAdjustment();
    // The demo's maximum there leaves room for ten.
    const int pupils5 = Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' AND XSZT = '01'"), {kSchool5});
    ASSERT_TRUE(page->cdsXxSRC->Locate(QStringLiteral("BJBH"), QStringLiteral("20241102")));
    ChooseSchool(*page, kSchool5);
    const QStringList moving = Pupils(QStringLiteral("20241102"));
    failures.clear();
    page->actPutOut->trigger();
    EXPECT_EQ(failures, QStringList{U("操作失败！%1一年级的学生数将超过教育局设定的最大学生数设置(%2名)! 请查看系统设置里的学生人数控制。")
                                        .arg(kSchool5Name)
                                        .arg(pupils5 + 10)});
    EXPECT_EQ(Pupils(QStringLiteral("20241102")), moving);

    // Into class 3 of the own school: the grade gains nobody.
    ChooseSchool(*page, kSchool);
    ASSERT_TRUE(page->cdsXxDST->Locate(QStringLiteral("BJBH"), QStringLiteral("20241103")));
    const int history = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ"));
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actPutOut->trigger();
    EXPECT_EQ(messages, (QStringList{U("您确实同意%1一年级(2)班的所有学生调整到%1一年级(3)班吗? 执行该操作后不能恢复!").arg(kSchoolName),
                                     U("已成功将%1一年级(2)班%2位学生转到%1一年级(3)班!").arg(kSchoolName).arg(moving.size())}));
    EXPECT_TRUE(Pupils(QStringLiteral("20241102")).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ")), history + moving.size());
    // Both lists show the new numbers; the emptied class cannot move.
    ASSERT_TRUE(page->cdsXxSRC->Locate(QStringLiteral("BJBH"), QStringLiteral("20241102")));
    EXPECT_EQ(page->cdsXxSRC->FieldByName(QStringLiteral("XSS"))->AsInteger(), 0);
    page->UpdateActions();
    EXPECT_FALSE(page->actPutOut->isEnabled());
    ASSERT_TRUE(page->cdsXxDST->Locate(QStringLiteral("BJBH"), QStringLiteral("20241103")));
    EXPECT_EQ(page->cdsXxDST->FieldByName(QStringLiteral("XSS"))->AsInteger(), int(Pupils(QStringLiteral("20241103")).size()));

    page->actQuery->trigger();
    EXPECT_GE(page->cdsQuery->RecordCount(), moving.size());
}

TEST_F(ClassMoves, AFailureInTheMiddleOfAClassKeepsTheMovesBeforeItAndReloadsBothLists)
{
    // No maximum: the whole class fits into the other school.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ?"), {kSchool5});
    auto* page = OpenAdjustment();
    ASSERT_TRUE(page->cdsXxSRC->Locate(QStringLiteral("BJBH"), QStringLiteral("20241103")));
    ChooseSchool(*page, kSchool5);
    const QStringList moving = Pupils(QStringLiteral("20241103"));
    FailOn(moving[2]);
    const int before5 = page->cdsXxDST->FieldByName(QStringLiteral("XSS"))->AsInteger();
    messages.clear();
    failures.clear();
    answers = {QMessageBox::Yes};
    page->actPutOut->trigger();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(messages.size(), 1) << "no success message";
    EXPECT_EQ(Class(moving[0]), Class(moving[1]));
    EXPECT_NE(Class(moving[0]), QStringLiteral("20241103"));
    for (int i = 2; i < moving.size(); ++i)
        EXPECT_EQ(Class(moving[i]), QStringLiteral("20241103"));
    // The lists hold what the server holds now.
    ASSERT_TRUE(page->cdsXxSRC->Locate(QStringLiteral("BJBH"), QStringLiteral("20241103")));
    EXPECT_EQ(page->cdsXxSRC->FieldByName(QStringLiteral("XSS"))->AsInteger(), moving.size() - 2);
    page->cdsXxDST->First();
    EXPECT_EQ(page->cdsXxDST->FieldByName(QStringLiteral("XSS"))->AsInteger(), before5 + 2);
}

TEST_F(ClassMoves, TickedStudentsChangeClassAndBothListsComeBackUnticked)
{
    auto* page = OpenClassChange();
    const int left = page->cdsXsSrc->RecordCount();
    ASSERT_GT(left, 3);
    EXPECT_EQ(page->cobBJ->currentIndex(), -1);
    EXPECT_EQ(page->cobBJ->findData(QStringLiteral("20241102")), -1) << "its own class is not offered";
    page->UpdateActions();
    EXPECT_FALSE(page->actPutOut->isEnabled());
    page->cobBJ->setCurrentIndex(page->cobBJ->findData(QStringLiteral("20241103")));
    page->cobBJSelect();
    const int right = page->cdsXsDst->RecordCount();

    failures.clear();
    page->actPutOut->trigger();
    EXPECT_EQ(failures, QStringList{U("请在左边选择要换班的学生!")});

    QStringList ticked;
    TClientDataSet& src = *page->cdsXsSrc;
    src.First();
    for (int i = 0; i < 3; ++i, src.Next()) {
        src.Edit();
        src.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        src.Post();
        ticked << src.FieldByName(QStringLiteral("XH"))->AsString();
    }
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actPutOut->trigger();
    EXPECT_EQ(messages, (QStringList{U("您确实要将一年级(2)班所选学生换班到一年级(3)班吗? "), U("换班操作成功!")}));
    for (const QString& xh : ticked)
        EXPECT_EQ(Class(xh), QStringLiteral("20241103"));
    EXPECT_EQ(page->cdsXsSrc->RecordCount(), left - 3);
    EXPECT_EQ(page->cdsXsDst->RecordCount(), right + 3);
    // Each counter shows the current row of its list's rows and follows the cursor.
    EXPECT_EQ(page->lblXCount->text(), QStringLiteral("共%1人，当前第1").arg(right + 3));
    EXPECT_EQ(page->lblYCount->text(), QStringLiteral("共%1人，当前第1").arg(left - 3));
    page->cdsXsDst->Last();
    EXPECT_EQ(page->lblXCount->text(), QStringLiteral("共%1人，当前第%1").arg(right + 3));
    page->cdsXsSrc->SetRecNo(2);
    EXPECT_EQ(page->lblYCount->text(), QStringLiteral("共%1人，当前第2").arg(left - 3));
    for (TClientDataSet* ds : {page->cdsXsSrc.get(), page->cdsXsDst.get()})
        for (ds->First(); !ds->Eof(); ds->Next())
            EXPECT_EQ(ds->FieldByName(QStringLiteral("SELECT"))->AsInteger(), 0);
    EXPECT_FALSE(page->IsModified()) << "ticking is no change to save";
}

// ---- The class-change sheet

class ClassChangeSheet : public ClassMoves {
protected:
    QString Sheet(const char* ext)
    {
        return qEnvironmentVariable("TEQA_SOURCE_DIR") + QStringLiteral("/resources/import/换班名单.") + QLatin1String(ext);
    }
    QString Named(const char* name)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' AND XM = ?"), {kSchool, U(name)}).toString();
    }
    // Opens the sheet in the page's wizard and runs "保存数据"; the unknown class is converted to
    // the grade's first class, or the conversion ends the run.
    void Import(TYdHBManForm& page, const QString& file, bool convertUnknown)
    {
        page.SetNodeId(33);
        UiSeams::SetModalHook([&](QDialog& d) {
            if (auto* wizard = qobject_cast<TImportHBForm*>(&d)) {
                wizard->cedtStartRow->setText(QStringLiteral("2"));
                wizard->cedtCount->setText(QStringLiteral("10"));
                answers = {QMessageBox::Yes, QMessageBox::Yes};
                importtest::RunWizard(*wizard, file);
                found = wizard->cdsSuc->Active() ? wizard->cdsSuc->RecordCount() : 0;
                result.clear();
                if (wizard->cdsSuc->Active())
                    for (wizard->cdsSuc->First(); !wizard->cdsSuc->Eof(); wizard->cdsSuc->Next())
                        result.insert(FieldText(*wizard->cdsSuc, "BJMC"), wizard->cdsSuc->FieldByName(QStringLiteral("Count"))->AsInteger());
                notFound = wizard->cdsNotFind->RecordCount();
                rowTitle = wizard->cdsNotFind->FieldByName(QStringLiteral("ROW"))->DisplayLabel();
                refused.clear();
                for (wizard->cdsNotFind->First(); !wizard->cdsNotFind->Eof(); wizard->cdsNotFind->Next()) {
                    const QString col = FieldText(*wizard->cdsNotFind, "COL");
                    refused.insert(FieldText(*wizard->cdsNotFind, "XM"),
                                   {FieldText(*wizard->cdsNotFind, "ROW"), col,
                                    col.isEmpty() ? QString() : wizard->Template.Cell(3, col.toInt())});
                }
                // Every list's rows read whole, the reason of a student not found within the dialog.
                for (const QTableView* list : {static_cast<QTableView*>(wizard->dbgSuc), static_cast<QTableView*>(wizard->dbgNotFind),
                                               static_cast<QTableView*>(wizard->dbgDup)})
                    cut += CutCells(*list);
                rowWidth = wizard->dbgNotFind->verticalHeader()->width();
                for (int c = 0; c < wizard->dbgNotFind->model()->columnCount(); ++c)
                    rowWidth += wizard->dbgNotFind->columnWidth(c);
                dialogWidth = wizard->width();
                duplicates = wizard->cdsDup->RecordCount();
                return int(QDialog::Rejected);
            }
            if (auto* change = qobject_cast<TImportChangeForm*>(&d)) {
                ++conversions;
                warning = change->lblWarning->text();
                proposed = change->dbtNew->text();
                // The user looks up the class he means: no other is proposed for him.
                change->edtSM->setText(U("一年级(1)班"));
                change->bbtnSearch2Click();
                return convertUnknown ? int(mrOk) : int(mrAbort);
            }
            return int(QDialog::Rejected);
        });
        page.actImportExecute();
    }
    void ExpectSheetRun(const char* ext);
    int found = 0, notFound = 0, duplicates = 0, conversions = 0, rowWidth = 0, dialogWidth = 0;
    QString rowTitle; // the title of the listed rows' column
    QString warning, proposed; // the conversion's words and what it proposed before the user chose
    QStringList cut; // result cells narrower than their text
    QMap<QString, int> result; // the wizard's "已导入记录": rows by class
    QMap<QString, QStringList> refused; // by name: the listed row, column and that column's title
    TReportTemplates templates;
};

// The sample sheet (resources/import/make_class_changes.py): 张诗涵 to class 3, nobody called 查无此人,
// 谢嘉 twice in the grade, 马国 to his own class, 马怡 to a class 9 nobody has (converted to the
// grade's first class), 李雨 to class 2 by its code.
void ClassChangeSheet::ExpectSheetRun(const char* ext)
{
    const QString zhang = Named("张诗涵"), ma = Named("马国"), maYi = Named("马怡"), li = Named("李雨");
    ASSERT_FALSE(zhang.isEmpty() || ma.isEmpty() || maYi.isEmpty() || li.isEmpty());
    auto* page = OpenClassChange();
    const int changes = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB"));
    // The result counts each moved pupil under the class he left.
    QMap<QString, int> expected{{U("已在所填班级，未换班"), 1}};
    for (const QString& xh : {zhang, maYi, li})
        ++expected[gateway->Db().Scalar(QStringLiteral("SELECT BJMC FROM XS_JBXX WHERE XH = ?"), {xh}).toString()];

    Import(*page, Sheet(ext), true);
    EXPECT_EQ(conversions, 1) << failures.join('|').toStdString() << " / " << messages.join('|').toStdString();
    // 马怡's class is named where the file has it, and nothing is proposed for it.
    EXPECT_EQ(warning, U("警告：Excel文件第6行B列的数据不符合要求，需要进行转换才能导入,"));
    EXPECT_TRUE(proposed.isEmpty()) << proposed.toStdString();
    // The confirmation names the start column before the row (column 1, row 2).
    EXPECT_TRUE(messages.value(0).contains(U("数据存放：从(1,2)开始，最大记录数是10。"))) << messages.value(0).toStdString();
    EXPECT_EQ(Class(zhang), QStringLiteral("20241103"));
    EXPECT_EQ(Class(maYi), QStringLiteral("20241101"));
    EXPECT_EQ(Class(li), QStringLiteral("20241102"));
    EXPECT_EQ(Class(ma), QStringLiteral("20241102"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB")), changes + 3) << "the student already in his class needs no call";
    EXPECT_EQ(notFound, 1);
    // The listed row is the wizard's sheet's, which a double click shows: titled so, not as the file's.
    EXPECT_EQ(rowTitle, U("表格所在行"));
    EXPECT_EQ(duplicates, 1);
    // Each class with the pupils who left it; the row naming the pupil's own class apart.
    EXPECT_EQ(result, expected);
    EXPECT_EQ(cut, QStringList());
    EXPECT_LT(rowWidth, dialogWidth - 40);
    // The page shows the class after the moves.
    EXPECT_EQ(page->cdsXsSrc->RecordCount(), int(Pupils(QStringLiteral("20241102")).size()));
}

TEST_F(ClassChangeSheet, AnXlsxSheetMovesExactlyTheStudentsFoundOnce) { ExpectSheetRun("xlsx"); }

TEST_F(ClassChangeSheet, AnXlsSheetMovesExactlyTheStudentsFoundOnce) { ExpectSheetRun("xls"); }

// A move the server refuses is listed at the cell that asked for it, and the run goes on; a
// pupil nobody has is listed by row alone.
TEST_F(ClassChangeSheet, ARefusedMoveIsListedAtItsNewClassCell)
{
    const QString zhang = Named("张诗涵"), li = Named("李雨");
    FailOn(zhang);
    auto* page = OpenClassChange();
    Import(*page, Sheet("xlsx"), true);
    EXPECT_EQ(Class(zhang), QStringLiteral("20241102"));
    EXPECT_EQ(Class(li), QStringLiteral("20241102")) << "the rows after the refused one still move";
    ASSERT_TRUE(refused.contains(U("张诗涵"))) << failures.join('|').toStdString();
    const QStringList cell = refused.value(U("张诗涵"));
    EXPECT_FALSE(cell.value(1).isEmpty());
    EXPECT_TRUE(cell.value(2).endsWith(U("新班级"))) << cell.value(2).toStdString();
    const QStringList nobody = refused.value(U("查无此人"));
    ASSERT_EQ(nobody.size(), 3);
    EXPECT_FALSE(nobody[0].isEmpty());
    EXPECT_TRUE(nobody[1].isEmpty());
}

TEST_F(ClassChangeSheet, AClassNobodyKnowsEndsTheRunBeforeAnyoneMoves)
{
    const QString zhang = Named("张诗涵");
    auto* page = OpenClassChange();
    const int changes = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB"));
    Import(*page, Sheet("xlsx"), false);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(Class(zhang), QStringLiteral("20241102"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB")), changes);
}

} // namespace

} // namespace class_moves_pages_tests
