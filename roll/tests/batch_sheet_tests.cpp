// The batch modification sheet against the demo county's server in-process: the columns' locks,
// a pasted bad date caught by the save's checks, the blanks a cell keeps or loses, the students a
// save sends, and the flags every change of a cell sets.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "roll/RollPages.h"
#include "roll/XsJbxxMFrm.h"
#include "roll/XsJbxxModFrm.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace batch_sheet_tests {

using namespace managetest;

namespace {

class BatchSheet : public ManageTest {
protected:
    TXsJbxxManForm* page = nullptr;

    void SetUp() override
    {
        ManageTest::SetUp();
        CreateProgressForms();
        registerRollPages(Pages());
        OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
        page = Page<TXsJbxxManForm>(0);
        TNaviNode node = ClassNode();
        node.ClassKindCode = QStringLiteral("01");
        ChooseNode(node);
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    // The sheet of the fields for the classes, as steps 1 and 2 choose them.
    void Fill(TXsJbxxModForm& form, const QStringList& fields, const QStringList& classes)
    {
        form.SchoolCode = kSchool;
        form.GradeCode = QStringLiteral("11");
        form.ClassType = QStringLiteral("01");
        form.XzSelectMb = form.HkszdSelectMb = U("否");
        form.StudentDataSet = page->StudentFields();
        form.FieldRights = &page->FieldRights;
        form.RequiredFields = &page->StageRequired;
        form.ListModifiableFields();
        for (const QString& f : fields) {
            for (int i = 0; i < form.lstSrcField->count(); ++i) {
                if (form.lstSrcField->item(i)->data(Qt::UserRole).toString() == f) {
                    form.lstDstField->addItem(form.lstSrcField->takeItem(i));
                    break;
                }
            }
        }
        form.LoadClasses();
        for (int r = 0; r < form.dbgClass->rowCount(); ++r)
            if (classes.contains(form.dbgClass->item(r, 0)->data(Qt::UserRole).toString()))
                form.dbgClass->item(r, 0)->setCheckState(Qt::Checked);
        form.GoStep3();
    }
    QString Stored(const QString& xh, const char* field)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_JBXX WHERE XH = ?").arg(QLatin1String(field)), {xh}).toString();
    }
    QString XhOfRow(TXsJbxxModForm& form, int row)
    {
        form.Students.SetRecNo(row + 1);
        return form.Students.FieldByName(QStringLiteral("XH"))->AsString();
    }
};

TEST_F(BatchSheet, TheRecordsEditableFieldsAreOfferedInTheirOrder)
{
    TXsJbxxModForm form;
    form.StudentDataSet = page->StudentFields();
    form.ListModifiableFields();
    QStringList offered;
    for (int i = 0; i < form.lstSrcField->count(); ++i)
        offered << form.lstSrcField->item(i)->data(Qt::UserRole).toString().toUpper();
    // A field only the packet carries is not among them.
    EXPECT_EQ(offered, QStringLiteral("SFZ CYM XBM CSRQ HKLBM HKSXM XZSM HKSZDSM HKBZ BNBH XJFH XNBH ZZMMM MZM FQ FQDW MQ MQDW JHR "
                                      "JHRSJ JHRGXSM JTDZ JTYM JTDH JTXZSM JTHKSZDSM SXM TJM GATQM YBYXX RXFSSM SXZF SFZS SFXQJY TC BZ2")
                           .split(QLatin1Char(' ')));
}

TEST_F(BatchSheet, APastedBadDateIsCaughtBeforeAnythingIsSaved)
{
    TXsJbxxModForm form;
    Fill(form, {QStringLiteral("CSRQ"), QStringLiteral("JTDZ")}, {kClass});
    QAbstractItemModelTester tester(&form.Sheet, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(form.Sheet.DataRows(), 30);
    // Class and name are locked; the chosen fields open.
    EXPECT_FALSE(form.Sheet.flags(form.Sheet.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(form.Sheet.flags(form.Sheet.index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(form.Sheet.flags(form.Sheet.index(0, 2)) & Qt::ItemIsEditable);

    // Paste, unlike typing in the original, marks the sheet changed and unchecked.
    form.SheetChecked = true;
    const QString before = form.Sheet.Cell(2, 2);
    form.sheet->setCurrentIndex(form.Sheet.index(3, 2));
    QApplication::clipboard()->setText(QStringLiteral("1890-01-01\n"));
    form.actPasteExecute();
    EXPECT_EQ(form.Sheet.Cell(2, 2), QStringLiteral("1890-01-01"));
    EXPECT_TRUE(form.SheetModified);
    EXPECT_FALSE(form.SheetChecked);
    const QString xh = XhOfRow(form, 2);
    const QString stored = Stored(xh, "CSRQ");
    try {
        form.actSaveExecute();
        ADD_FAILURE() << "a date of 1890 was saved";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(U("格式不正确"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(U("1996/12/04或1996-12-04或1996.12.4"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("(4,3)"))) << e.message().toStdString();
    }
    EXPECT_EQ(form.sheet->currentIndex().row(), 3);
    EXPECT_EQ(Stored(xh, "CSRQ"), stored);
    EXPECT_FALSE(form.DataSaved);

    // Put right, a free-text address keeps its inner blanks; the other students send nothing.
    form.Sheet.SetCell(2, 2, before);
    form.Sheet.SetCell(5, 3, QStringLiteral("  城关镇 新华路 8 号 "));
    form.actSaveExecute();
    // Every row passed through is counted, the unchanged ones too.
    EXPECT_EQ(messages.last(), U("成功保存30条数据!"));
    EXPECT_EQ(Stored(XhOfRow(form, 5), "JTDZ"), U("城关镇 新华路 8 号"));
    EXPECT_TRUE(form.DataSaved);
    EXPECT_FALSE(form.SheetModified);
}

TEST_F(BatchSheet, TheGuardiansMobilesOfTwoClassesInOneSave)
{
    TXsJbxxModForm form;
    Fill(form, {QStringLiteral("JHRSJ")}, {kClass, QStringLiteral("20241102")});
    ASSERT_EQ(form.Sheet.DataRows(), 60);
    // A block copied from elsewhere: two cells down the column, a free-text mobile kept as written.
    form.sheet->setCurrentIndex(form.Sheet.index(30, 2));
    QApplication::clipboard()->setText(QStringLiteral("139 0000 1111\r\n13900002222\r\n"));
    form.actPasteExecute();
    form.actSaveExecute();
    EXPECT_EQ(messages.last(), U("成功保存60条数据!"));
    EXPECT_EQ(Stored(XhOfRow(form, 29), "JHRSJ"), QStringLiteral("139 0000 1111"));
    EXPECT_EQ(Stored(XhOfRow(form, 30), "JHRSJ"), QStringLiteral("13900002222"));

    // Saved and unchanged: saving again sends nothing and asks no checks.
    form.actSaveExecute();
    EXPECT_EQ(messages.last(), U("成功保存60条数据!"));
    // Cut empties what it copies, and counts as a change.
    form.sheet->selectionModel()->select(QItemSelection(form.Sheet.index(1, 2), form.Sheet.index(2, 2)), QItemSelectionModel::ClearAndSelect);
    const QString first = form.Sheet.Cell(0, 2);
    form.actCutExecute();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(first + QLatin1Char('\n')));
    EXPECT_TRUE(form.Sheet.Cell(0, 2).isEmpty());
    EXPECT_TRUE(form.SheetModified);
}

// Each changed student is his own change set under the progress window: one the server refuses
// is named with its reason while the others are stored, a second save sends him again, and
// "终止" keeps what was saved before it.
TEST_F(BatchSheet, EachChangedStudentIsSavedAloneAndARefusedOneIsNamed)
{
    TXsJbxxModForm form;
    Fill(form, {QStringLiteral("JTDZ")}, {kClass});
    const QString moved = XhOfRow(form, 1);
    const QString name = FieldText(form.Students, "XM");
    const QString other = XhOfRow(form, 2);
    form.Sheet.SetCell(1, 2, U("新地址一"));
    form.Sheet.SetCell(2, 2, U("新地址二"));
    // Meanwhile the record went elsewhere: the server refuses his change set.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ? WHERE XH = ?"), {QStringLiteral("999999"), moved});
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        messages.clear();
        form.actSaveExecute();
        ASSERT_EQ(messages.size(), 1);
        // Named with the row the sheet shows him on, where the cursor now stands.
        EXPECT_TRUE(messages[0].startsWith(U("成功保存29条数据!\r\n\r\n以下1名学生的数据没有保存：\r\n第3行%1：").arg(name)))
            << messages[0].toStdString();
        EXPECT_EQ(form.sheet->currentIndex().row(), 2);
        EXPECT_EQ(form.sheet->currentIndex().column(), 2);
        EXPECT_TRUE(ProgressForm->lblHint->text().startsWith(U("正在保存数据到数据库,请稍候......")));
        EXPECT_TRUE(ProgressForm->bbtnCancel->isVisibleTo(ProgressForm)) << "the save offers 终止";
        EXPECT_NE(Stored(moved, "JTDZ"), U("新地址一"));
        EXPECT_EQ(Stored(other, "JTDZ"), U("新地址二"));
        EXPECT_TRUE(form.DataSaved);
        EXPECT_TRUE(form.SheetModified);
    }

    // Back in his school, he is saved; "终止" pressed meanwhile stops before the next change.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ? WHERE XH = ?"), {kSchool, moved});
    const QString later = XhOfRow(form, 3);
    form.Sheet.SetCell(3, 2, U("新地址三"));
    int calls = 0;
    const auto busy = RemoteServerDataModule->OnBusyCursor;
    RemoteServerDataModule->OnBusyCursor = [&calls](bool start) {
        if (start && ++calls == 2) // the work row's layout, then the first student's save
            ProgressForm->Cancelled = true;
    };
    messages.clear();
    form.actSaveExecute();
    RemoteServerDataModule->OnBusyCursor = busy;
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(Stored(moved, "JTDZ"), U("新地址一"));
    EXPECT_NE(Stored(later, "JTDZ"), U("新地址三"));
}

// The telephone columns are free text of one line: an extension, a blank or a note beside the
// number is checked by nobody and stored as typed.
TEST_F(BatchSheet, TelephoneCellsAreStoredAsTyped)
{
    TXsJbxxModForm form;
    Fill(form, {QStringLiteral("JTDH"), QStringLiteral("JHRSJ")}, {kClass});
    const QString xh = XhOfRow(form, 1);
    form.Sheet.SetCell(1, 2, U("0571-8888 6666转12"));
    form.Sheet.SetCell(1, 3, U("13900001234（父）"));
    EXPECT_NO_THROW(form.actCheckExecute());
    messages.clear();
    form.actSaveExecute();
    EXPECT_TRUE(messages.filter(U("非法字符")).isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(Stored(xh, "JTDH"), U("0571-8888 6666转12"));
    EXPECT_EQ(Stored(xh, "JHRSJ"), U("13900001234（父）"));
}

TEST_F(BatchSheet, NumbersShowWholeAndTheWidthSetStillHoldsEveryColumn)
{
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET JTDH = '0471-12345678'"));
    TXsJbxxModForm form;
    Fill(form, {QStringLiteral("JTDH"), QStringLiteral("JHRSJ")}, {kClass});
    ASSERT_EQ(form.Sheet.Cell(0, 2), QStringLiteral("0471-12345678"));
    EXPECT_EQ(CutCells(*form.sheet), QStringList());
    form.sheet->horizontalHeader()->setDefaultSectionSize(60);
    EXPECT_EQ(form.sheet->columnWidth(2), 60);
}

} // namespace

} // namespace batch_sheet_tests
