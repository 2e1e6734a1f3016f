// A student form with the Cc controls, saved as pictures for a look by eye (fonts, labels,
// colours, the hint window). Runs only when TEQA_SCREENSHOT_DIR names a folder, for example
// under Xvfb: xvfb-run -a env QT_QPA_PLATFORM=xcb TEQA_SCREENSHOT_DIR=/tmp/shots
//   core_widgets_tests --gtest_filter='Screenshot.*'
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/CcTab.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/grid/DataSetModel.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/JpegCodec.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QDir>
#include <QGroupBox>
#include <QPainter>
#include <QScreen>

// Its own namespace: the test files of a binary are compiled together.
namespace screenshot_tests {

// Builds one form over rows in memory, puts it into the middle of an edit, saves it, then saves it
// again with the panel read-only.
TEST(Screenshot, StudentForm)
{
    const QString dir = qEnvironmentVariable("TEQA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TEQA_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QApplication::setFont(QFont("WenQuanYi Micro Hei", 10));
    UiRecorder ui;
    // Locals are destroyed in reverse order, so the form and its bound controls go before the data
    // source, the rows and the code tables they refer to.
    FakeCodeTables tables;
    QImage photo(120, 160, QImage::Format_RGB32);
    photo.fill(QColor(200, 220, 240));
    {
        // The painter has its own block because it must be done with the image before EncodeJpeg
        // reads it.
        QPainter p(&photo);
        p.setBrush(QColor(230, 190, 160));
        p.drawEllipse(30, 30, 60, 75);
        p.setBrush(QColor(60, 90, 150));
        p.drawRect(15, 115, 90, 45);
    }
    TClientDataSet students;
    LoadRows(students,
             {Def("XM", ftString, 20), Def("XBM", ftString, 1), Def("MZM", ftString, 2), Def("HKSXM", ftString, 6),
              Def("CSRQ", ftDate), Def("ZP", ftBlob)},
             {{"张三", "0", "01", "470102", QDate(1995, 3, 4), EncodeJpeg(photo)},
              {"李四", "1", "03", "470103", QDate(1996, 5, 6), QVariant()},
              {"王五", "0", "02", "320102", QDate(1995, 11, 20), QVariant()}});
    students.FieldByName("XM")->SetDisplayLabel("姓名");
    students.FieldByName("XBM")->SetDisplayLabel("性别码");
    students.FieldByName("MZM")->SetDisplayLabel("民族码");
    students.FieldByName("HKSXM")->SetDisplayLabel("户籍县");
    students.FieldByName("CSRQ")->SetDisplayLabel("出生日期");
    students.FieldByName("ZP")->SetVisible(false);
    TDataSource source(&students);

    QWidget form;
    form.setWindowTitle("学生基本信息");
    form.resize(620, 420);
    auto* hint = new TCcHintWnd(&form);
    auto* panel = new QGroupBox("基本信息", &form);
    panel->setGeometry(10, 10, 440, 200);
    // XM passes no table and stays plain text. The others name a source such as dsMZ, which the
    // fake tables find as MZ after dropping the first two letters; an unknown name throws.
    auto edit = [&](TCcDBEdit* e, const char* caption, const char* field, const char* table, TKeyMode mode, int y) {
        e->setGeometry(110, y, 150, 24);
        e->EditLabel()->SetCaption(caption);
        e->SetKeyMode(mode);
        if (table)
            BindCodeSource(e, tables.CodeTableSource(table));
        e->SetCcHintWnd(hint);
        e->SetDataField(field);
    };
    auto* xm = new TCcDBEdit(panel);
    auto* xb = new TCcDBEdit(panel);
    auto* mz = new TCcDBEdit(panel);
    auto* sx = new TCcDBEdit(panel);
    auto* csrq = new TCcDBDateEdit(panel);
    edit(xm, "姓名", "XM", nullptr, kmNone, 30);
    edit(xb, "性别", "XBM", "dsXB", kmMB, 62);
    edit(mz, "民族", "MZM", "dsMZ", kmMB, 94);
    edit(sx, "户籍所在县", "HKSXM", "dsSX", kmSX, 126);
    csrq->setGeometry(110, 158, 150, 24);
    csrq->EditLabel()->SetCaption("出生日期");
    csrq->SetDataField("CSRQ");
    MarkRequiredEdit(xm);
    MarkRequiredEdit(csrq);
    auto* image = new TCcDBImage(panel);
    image->setGeometry(300, 30, 120, 160);
    image->SetDataField("ZP");
    auto* grid = new THlSortDBGrid(&form);
    grid->setGeometry(10, 220, 600, 190);
    new TCcTab(&form);
    // Comes after the controls have been created, so that they are already under the form when it
    // is bound.
    BindDataSource(&form, &source);
    image->SetDataSource(&source);
    // Type sends each key to the widget that has the focus, so the form has to be active before
    // the typing.
    ShowActive(form);
    grid->TitleClick(grid->DataModel()->ColumnOfField("XM"));
    students.First();
    students.Edit();
    mz->setFocus(Qt::TabFocusReason);
    // HZ is the PY value of both 01 and 03 in the MZ table, so this input fits more than one row.
    Type("hz");
    // Runs the event loop, so that pending repaints and short timers are handled before the grab.
    QTest::qWait(200);
    EXPECT_TRUE(form.grab().save(dir + "/student-form.png"));
    EXPECT_TRUE(hint->Form()->grab().save(dir + "/hint-window.png"));
    // Only the panel is switched; the grid is a child of the form and stays as it was.
    SetContainerReadOnly(panel, true, BtnFaceColor());
    QTest::qWait(50);
    EXPECT_TRUE(form.grab().save(dir + "/student-form-readonly.png"));
    // Window 0 is the whole screen, so this picture also shows where separate windows such as the
    // hint stand.
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_TRUE(form.screen()->grabWindow(0).save(dir + "/screen.png"));
    }
}

} // namespace screenshot_tests
