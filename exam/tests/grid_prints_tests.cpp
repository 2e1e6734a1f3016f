// "打印" of the exam's list pages against the demo county: each prints what its grid shows through
// the grid print (the page's title, the school or the county, the date, the rows), to the preview
// and from there to a PDF; the county's make-up list is exported to Excel and DBF and read back,
// and its rooms' labels and desk labels are laid out by the main exam's templates.
#include "exam/tests/exam_fixture.h"
#include "exam/tests/print_capture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exam/HKBKDYMFrm.h"
#include "exam/HKBKHDMFrm.h"
#include "exam/HKBKKdDFrm.h"
#include "exam/HKBKSFrm.h"
#include "exam/HKBKSJMFrm.h"
#include "exam/HKBKScBqMFrm.h"
#include "exam/HKHDSBMFrm.h"
#include "exam/HKKJBGMFrm.h"
#include "exam/HKSjYdMFrm.h"
#include "exam/HKXSDRMFrm.h"
#include "exam/SelAutoDFrm.h"
#include "exchange/PrintData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QFontMetricsF>
#include <QImage>
#include <QRadioButton>
#include <QTextLayout>

#include <optional>

namespace grid_prints_tests {

using namespace examtest;

namespace {

class GridPrints : public ExamPages {
protected:
    TPrintCapture printed;

    void SetUp() override
    {
        ExamPages::SetUp();
        drive = [this](QDialog& d) {
            printed.Take(d);
            return int(QDialog::Rejected);
        };
    }
    // A link of the function's selector, clicked as the user does.
    template <class T>
    void ClickLink(const char* link)
    {
        QWidget* label = Page<T>(0) ? Page<T>(0)->Link(link) : nullptr;
        if (!label)
            throw std::runtime_error(std::string("no link ") + link);
        QTest::mouseClick(label, Qt::LeftButton);
    }
    QString Date() const { return QStringLiteral("日期：%1").arg(SysInfo.ServerDate); }
    // The column's values of the dataset, in its order.
    static QStringList Values(TClientDataSet& ds, const char* field)
    {
        QStringList v;
        for (ds.First(); !ds.Eof(); ds.Next())
            v << FieldText(ds, field);
        return v;
    }
    // The county's subject 060 seated: 一高中 its only site.
    void SeatGeography(THKBKScBqManForm& rooms)
    {
        drive = [](QDialog& d) {
            if (auto* ask = dynamic_cast<TSelAutoDlgForm*>(&d))
                ask->rbAuto->setChecked(true);
            else if (auto* sites = dynamic_cast<THKBKKdDForm*>(&d))
                sites->btnAdd->click();
            return int(QDialog::Accepted);
        };
        rooms.actSZKD->trigger();
        rooms.actKCBP->trigger();
        drive = [this](QDialog& d) {
            printed.Take(d);
            return int(QDialog::Rejected);
        };
    }
    // The rows of a dBASE table: its field names, then each record's values, trimmed.
    static QList<QStringList> ReadDbf(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        const auto word = [&b](int at, int size) {
            quint32 v = 0;
            for (int i = size - 1; i >= 0; --i)
                v = (v << 8) | quint8(b[at + i]);
            return int(v);
        };
        const int records = word(4, 4), header = word(8, 2), length = word(10, 2);
        QStringList names;
        QList<int> widths;
        for (int p = 32; p + 32 <= header && b[p] != '\r'; p += 32) {
            names << QString::fromLatin1(b.mid(p, 11).constData());
            widths << quint8(b[p + 16]);
        }
        QList<QStringList> out{names};
        for (int r = 0; r < records; ++r) {
            int p = header + r * length + 1; // after the deletion mark
            QStringList row;
            for (int w : widths) {
                row << QString::fromUtf8(b.mid(p, w)).trimmed();
                p += w;
            }
            out << row;
        }
        return out;
    }
    static TNaviNode MakeupSubject(const char* xkm, const QString& name)
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = QLatin1String(xkm);
        n.Level1Name = name;
        return n;
    }
};

} // namespace

// Steps 1, 2, 5 and 6 of the school's registration: each list as it stands, under its own title.
TEST_F(GridPrints, TheSchoolsRegistrationStepsPrintTheirLists)
{
    const QString unit = QStringLiteral("学校：%1").arg(kFirstName);
    auto* step1 = OpenStep<THKXSDRManForm>("lblBMXXDR", 1);
    EXPECT_FALSE(step1->actPrint->isEnabled());
    answers = {QMessageBox::No};
    ChooseNode(Grade(QStringLiteral("32")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_TRUE(step1->actPrint->isEnabled());
    step1->actPrint->trigger();
    ASSERT_EQ(printed.Prints.size(), 1);
    TClientDataSet& candidates = step1->cdsHkBmxx;
    candidates.Last();
    EXPECT_TRUE(printed.Shows({QStringLiteral("会考考生报名信息"), unit + QStringLiteral("  年级：32"), Date(), QStringLiteral("学籍辅号"),
                               FieldText(candidates, "KH"), FieldText(candidates, "XM")}));
    // Every row once, over as many pages as they need, each page numbered.
    const TPrintCapture::TPrint& list = printed.Prints.last();
    EXPECT_EQ(list.Texts.filter(QRegularExpression(QStringLiteral("^\\d{12}$"))).size(), candidates.RecordCount());
    EXPECT_TRUE(list.Texts.contains(QStringLiteral("第 %1 页  共 %1 页").arg(list.Pages)));
    step1->actReturn->trigger();

    // Step 2: the list shown is the one printed.
    ClickLink<TLinkSelectForm>("lblKJBGHD");
    auto* step2 = Page<THKKJBGManForm>(2);
    ChooseNode(Grade(QStringLiteral("32")));
    step2->actPrint->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("空号信息"), QStringLiteral("空号学生"), Values(step2->cdsHKKhxx, "KH").last()}));
    step2->actZCXX->trigger();
    step2->actPrint->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("本次转出信息"), unit + QStringLiteral("  年级：32"), Values(step2->cdsHKZcxx, "KH").first()}));
    step2->actReturn->trigger();

    // Step 5: the orders with their computed quantities.
    ClickLink<TLinkSelectForm>("lblSJYD");
    auto* step5 = Page<THKSjYdManForm>(5);
    ChooseNode(School());
    ASSERT_TRUE(step5->actPrint->isEnabled());
    step5->actPrint->trigger();
    step5->cdsHkSjyd.First();
    EXPECT_TRUE(printed.Shows({QStringLiteral("会考试卷预定表"), unit, Date(), FieldText(step5->cdsHkSjyd, "XKMCalc")}));
    answers = {QMessageBox::No};
    step5->actReturn->trigger();

    // Step 6: the summary, and the table shown instead of it under that table's name.
    ClickLink<TLinkSelectForm>("lblBMXXHDSB");
    auto* step6 = Page<THKHDSBManForm>(6);
    ChooseNode(School());
    answers = {QMessageBox::No};
    step6->actBMJK->trigger();
    ASSERT_TRUE(step6->actPrint->isEnabled());
    step6->actPrint->trigger();
    step6->cdsHkBMJK.First();
    EXPECT_TRUE(printed.Shows({QStringLiteral("会考报名简况表"), unit, QStringLiteral("准考证起讫号"), FieldText(step6->cdsHkBMJK, "QQKCalc")}));
    step6->actSJYD->trigger();
    step6->actPrint->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("试卷预定表"), QStringLiteral("预定试卷总数(份)")}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(printed.Prints.size(), 6);
}

// The summary's 特殊考生列表 is a long list of numbers in a narrow cell: what the printed cell
// shows, line by line up to its edges, is whole numbers only, and all of them.
TEST_F(GridPrints, TheSummarysSpecialCandidatesArePrintedAsWholeNumbers)
{
    auto* step6 = OpenStep<THKHDSBManForm>("lblBMXXHDSB", 6);
    // Forty of last year's candidates take 041 again: 高二's special candidates, a list far wider than its cell.
    gateway->Db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET KSCS_041 = 3 WHERE KH BETWEEN '224701230001' AND '224701230040'"));
    ChooseNode(School());
    answers = {QMessageBox::No};
    step6->actBMJK->trigger();
    QString list;
    for (const QString& v : Values(step6->cdsHkBMJK, "TSKSLB"))
        if (v.size() > list.size()) list = v;
    const QStringList numbers = list.split(u',');
    ASSERT_EQ(numbers.size(), 40) << list.toStdString();

    std::optional<TPreparedObject> cell;
    TReportFont font;
    drive = [&](QDialog& d) {
        if (auto* form = dynamic_cast<TPrintReportForm*>(&d))
            for (const TPreparedPage& page : form->Prepared().Pages)
                for (const TPreparedObject& o : page.Objects)
                    if (QString(o.Text).remove(QChar(0x200B)) == list) {
                        cell = o;
                        font = form->Prepared().Font(o.Font);
                    }
        return int(QDialog::Rejected);
    };
    step6->actPrint->trigger();
    ASSERT_TRUE(cell) << "no cell of the list";

    // The cell laid out as the painter lays it out at the report's 254 dpi.
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(10000);
    device.setDotsPerMeterY(10000);
    const QFont qfont = ReportQFont(font, 254);
    const QFontMetricsF metrics(qfont, &device);
    QTextLayout layout(cell->Text, qfont, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double width = cell->W - 2 * kTextPaddingX, height = cell->H - 2 * kTextPaddingY;
    QStringList shown;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (y + line.height() > height + 1) break; // below the cell's edge
        y += line.height();
        // What runs past the right edge is cut off.
        int shownLength = 0;
        while (shownLength < line.textLength() &&
               metrics.horizontalAdvance(cell->Text.mid(line.textStart(), shownLength + 1)) <= width + 0.5)
            ++shownLength;
        const QString visible = cell->Text.mid(line.textStart(), shownLength).remove(QChar(0x200B));
        for (const QString& n : visible.split(u',', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(numbers.contains(n.trimmed())) << "a line shows " << visible.toStdString();
            shown << n.trimmed();
        }
    }
    layout.endLayout();
    EXPECT_EQ(shown.join(u',').toStdString(), list.toStdString()) << "every number shown";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The school's make-up check (its two tables) and its make-up orders.
TEST_F(GridPrints, TheSchoolsMakeupPagesPrintTheirLists)
{
    OpenFunction({QStringLiteral("THKBKSelectForm"), QStringLiteral("THKBkDJManForm"), QStringLiteral("THKBKSJManForm"),
                  QStringLiteral("THKBKHDManForm"), QStringLiteral("THKBkQkManForm"), QStringLiteral("THKBKDYManForm")},
                 QStringLiteral("会考补考(学校)"), 990001);
    const QString unit = QStringLiteral("学校：%1").arg(kFirstName);
    ClickLink<TLinkSelectForm>("lblBKHD");
    auto* check = Page<THKBKHDManForm>(3);
    EXPECT_FALSE(check->actDY->isEnabled());
    ChooseNode(School());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_TRUE(check->actDY->isEnabled());
    check->actDY->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("补考报名人数统计表"), unit, Date(), QStringLiteral("历史"), QStringLiteral("10")}));
    check->actSJYD->trigger();
    check->actDY->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("补考试卷预定表"), QStringLiteral("试卷大袋(30份)")}));
    check->actReturn->trigger();

    ClickLink<TLinkSelectForm>("lblBKSJYD");
    auto* orders = Page<THKBKSJManForm>(2);
    ChooseNode(School());
    ASSERT_TRUE(orders->actPrint->isEnabled());
    orders->actPrint->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("补考试卷预定表"), unit, QStringLiteral("预定试卷"), QStringLiteral("历史")}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(printed.Prints.size(), 3);
}

// The county's make-up subject 地理, seated: its rooms printed; its list of candidates exported to
// Excel and DBF, both read back with the rows written; its rooms' labels and desk labels laid out
// by the label templates.
TEST_F(GridPrints, TheCountysMakeupRoomsArePrintedExportedAndLabelled)
{
    SignIn(server::demo::kBureauAdmin);
    const QStringList pages{QStringLiteral("THKBKXSelectForm"), QStringLiteral("THKBKScBqManForm"), QStringLiteral("THKBKSjXManForm"),
                            QStringLiteral("THKBKXXSBManForm"), QStringLiteral("THKBKSjSBManForm"), QStringLiteral("THKBKDCManForm"),
                            QStringLiteral("THKBKDYXManForm")};
    OpenFunction(pages, QStringLiteral("会考补考(县)"), 990002);
    const QString county = QStringLiteral("单位：%1").arg(SysInfo.UnitName);
    ClickLink<TLinkSelectForm>("lblBKSCBP");
    auto* rooms = Page<THKBKScBqManForm>(1);
    ChooseNode(MakeupSubject("060", QStringLiteral("地理")));
    SeatGeography(*rooms);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(rooms->cdsSC.RecordCount(), 1);
    QAction* print = nullptr;
    for (QAction* a : rooms->findChildren<QAction*>())
        if (a->text() == QStringLiteral("打印"))
            print = a;
    ASSERT_TRUE(print && print->isEnabled());
    print->trigger();
    EXPECT_TRUE(printed.Shows({QStringLiteral("地理补考试场"), county, Date(), QStringLiteral("02001")}));
    rooms->ReturnToSelector();

    // 补考名单导出成Excel/DBF: the subject's candidates in their rooms and seats.
    ClickLink<TLinkSelectForm>("lblBKDC");
    auto* list = Page<THKBKDCManForm>(5);
    EXPECT_EQ(list->BMData.StepCaption, QStringLiteral("补考名单导出成Excel"));
    EXPECT_FALSE(list->actDC->isEnabled());
    ChooseNode(MakeupSubject("060", QStringLiteral("地理")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = list->cdsMd;
    ASSERT_EQ(rows.RecordCount(), 8);
    EXPECT_EQ(Values(rows, "ZWH"), (QStringList{"01", "02", "03", "04", "05", "06", "07", "08"}));
    EXPECT_EQ(Values(rows, "SCBH"), QStringList(8, QStringLiteral("02001")));
    EXPECT_EQ(Values(rows, "XXMC"), QStringList(8, kFirstName));
    UiSeams::SetFileDialogHook([this](const UiSeams::TFileDialogRequest&) { return printed.Dir.filePath(QStringLiteral("地理补考名单")); });
    list->actDC->trigger();
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("导出成功! 共8名考生，"))) << messages.last().toStdString();
    const QStringList fields{"XXMC", "KH", "XM", "SFZ", "KD", "SCBH", "ZWH", "XKSM"};
    QList<QStringList> written;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QStringList row;
        for (const QString& f : fields)
            row << FieldText(rows, f.toLatin1().constData());
        written << row;
    }
    ASSERT_FALSE(written[0][2].isEmpty()); // names and numbers, not blanks, are compared
    const TExcelSheet sheet = ReadExcelSheet(printed.Dir.filePath(QStringLiteral("地理补考名单.xlsx")));
    EXPECT_EQ(QStringList({sheet.Cell(1, 1), sheet.Cell(1, 2), sheet.Cell(1, 7)}), QStringList({"学校名称", "考号", "座位号"}));
    ASSERT_EQ(sheet.RowCount(), 9);
    for (int r = 0; r < written.size(); ++r) {
        QStringList cells;
        for (int c = 1; c <= fields.size(); ++c)
            cells << sheet.Cell(r + 2, c);
        EXPECT_EQ(cells, written[r]) << "xlsx row " << r + 2;
    }
    const QList<QStringList> dbf = ReadDbf(printed.Dir.filePath(QStringLiteral("地理补考名单.dbf")));
    ASSERT_EQ(dbf.size(), written.size() + 1);
    EXPECT_EQ(dbf[0], fields);
    for (int r = 0; r < written.size(); ++r)
        EXPECT_EQ(dbf[r + 1], written[r]) << "dbf record " << r + 1;
    list->ReturnToSelector();

    // 打印试场标贴及桌贴: the room's label with its seats two a row, a desk label a seat.
    QList<TPrintRun> runs;
    QList<int> laidOut;
    QList<QStringList> labelRows;
    SetPrintReportHook([&](const TPrintRun& run) {
        runs << run;
        QStringList texts;
        for (TClientDataSet* ds : run.DataSets)
            for (ds->First(); !ds->Eof(); ds->Next()) {
                QStringList values;
                for (int i = 0; i < ds->FieldCount(); ++i)
                    values << ds->Fields(i)->AsString();
                texts << values.join(u'|');
            }
        labelRows << texts;
        laidOut << LaidOutPages(run);
    });
    ClickLink<TLinkSelectForm>("lblBKDY");
    auto* labels = Page<THKBKDYXManForm>(6);
    QAction* roomLabels = labels->findChild<QAction*>(QStringLiteral("actDYSCBT"));
    QAction* deskLabels = labels->findChild<QAction*>(QStringLiteral("actDYZT"));
    ASSERT_TRUE(roomLabels && deskLabels);
    EXPECT_FALSE(roomLabels->isEnabled());
    ChooseNode(MakeupSubject("060", QStringLiteral("地理")));
    ASSERT_TRUE(roomLabels->isEnabled());
    roomLabels->trigger();
    deskLabels->trigger();
    SetPrintReportHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].Kind, 24);
    EXPECT_EQ(runs[0].TemplateName, QStringLiteral("hksc.fr3"));
    // XXMC, XKSM, SCBH, QSH, JSH, SC, KHLB; then SCBH, KH, SCXH, XM, KH2, XM2, SCXH2.
    ASSERT_EQ(labelRows[0].size(), 1 + 4);
    EXPECT_EQ(labelRows[0][0], QStringList({kFirstName, QStringLiteral("地理补考"), QStringLiteral("02001"), written[0][1], written[7][1],
                                            QStringLiteral("第1试场"), QString()})
                                   .join(u'|'));
    EXPECT_EQ(labelRows[0][1], QStringList({QStringLiteral("02001"), written[0][1], QStringLiteral("01"), written[0][2], written[1][1],
                                            written[1][2], QStringLiteral("02")})
                                   .join(u'|'));
    EXPECT_EQ(laidOut[0], 1); // a page a room
    EXPECT_EQ(runs[1].Kind, 26);
    EXPECT_EQ(runs[1].TemplateName, QStringLiteral("hkztwzp.fr3"));
    ASSERT_EQ(labelRows[1].size(), 8);
    EXPECT_EQ(labelRows[1][7], QStringList({QStringLiteral("02001"), QStringLiteral("08"), QString(), written[7][2], written[7][1], kFirstName, QString()})
                                   .join(u'|'));
    EXPECT_GT(laidOut[1], 0);
}

// A school's 打印试场标贴及桌贴: its own candidates of 历史 in the room and seats the county gave.
TEST_F(GridPrints, ASchoolLabelsItsOwnMakeupCandidatesByTheirSeats)
{
    OpenFunction({QStringLiteral("THKBKSelectForm"), QStringLiteral("THKBkDJManForm"), QStringLiteral("THKBKSJManForm"),
                  QStringLiteral("THKBKHDManForm"), QStringLiteral("THKBkQkManForm"), QStringLiteral("THKBKDYManForm")},
                 QStringLiteral("会考补考(学校)"), 990001);
    ClickLink<TLinkSelectForm>("lblDYBQ");
    auto* page = Page<THKBKDYManForm>(5);
    EXPECT_EQ(page->BMData.StepCaption, QStringLiteral("打印试场标贴及桌贴"));
    ChooseNode(School());
    EXPECT_FALSE(page->cdsMd.Active());
    TNaviNode history = School();
    history.Level = 2;
    history.Level2Code = QStringLiteral("050");
    history.Level2Name = QStringLiteral("历史");
    // The site the county gave the school, named apart from the school.
    const QString site = QStringLiteral("城关考点");
    gateway->Db().Exec(QStringLiteral("UPDATE HK_SC_BKKD SET KD = ? WHERE XKM = '050' AND HKXXDM = '470123'"), {site});
    ChooseNode(history);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList seats;
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT KH || '/' || SCBH || '/' || ZWH FROM HK_KS_BKXX WHERE XKM = '050' "
                                                                   "AND SUBSTR(KH, 3, 6) = '470123' ORDER BY SCBH, ZWH")))
        seats << r.value(0).toString();
    ASSERT_EQ(seats.size(), 10);
    QStringList shown;
    for (page->cdsMd.First(); !page->cdsMd.Eof(); page->cdsMd.Next()) {
        shown << FieldText(page->cdsMd, "KH") + u'/' + FieldText(page->cdsMd, "SCBH") + u'/' + FieldText(page->cdsMd, "ZWH");
        EXPECT_FALSE(FieldText(page->cdsMd, "XM").isEmpty());
        EXPECT_EQ(FieldText(page->cdsMd, "KD"), site);
    }
    EXPECT_EQ(shown, seats);
    QList<TPrintRun> runs;
    QList<int> rows;
    QString labelled; // what the room's label names first
    SetPrintReportHook([&](const TPrintRun& run) {
        runs << run;
        rows << run.DataSets.value(0)->RecordCount() + (run.DataSets.size() > 1 ? run.DataSets[1]->RecordCount() : 0);
        if (run.Kind == 24) {
            run.DataSets[0]->First();
            labelled = FieldText(*run.DataSets[0], "XXMC");
        }
    });
    page->findChild<QAction*>(QStringLiteral("actDYSCBT"))->trigger();
    page->findChild<QAction*>(QStringLiteral("actDYZT"))->trigger();
    SetPrintReportHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(rows, (QList<int>{1 + 5, 10})); // a room with its seats two a row; a label a seat
    EXPECT_EQ(labelled, site);
}

// A room the school shares with another school: its door label names the county's room (its place
// among the county's rooms) and the room's whole range of exam numbers, not the school's part.
TEST_F(GridPrints, ASharedRoomsLabelNamesTheCountysRoomAndItsWholeRange)
{
    auto& db = gateway->Db();
    // The school's ten candidates of 历史 sit in the county's second room from seat 06; another
    // school's candidates sit in the first room and at seats 01 and 30 of the second.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT KH, ZWH FROM HK_KS_BKXX WHERE XKM = '050' AND SUBSTR(KH, 3, 6) = '470123'")))
        db.Exec(QStringLiteral("UPDATE HK_KS_BKXX SET SCBH = '02002', ZWH = ? WHERE XKM = '050' AND KH = ?"),
                {QStringLiteral("%1").arg(r[1].toInt() + 5, 2, 10, QLatin1Char('0')), r[0]});
    const auto other = [&](const char* kh, const char* room, const char* seat) {
        db.Exec(QStringLiteral("INSERT INTO HK_KS_BKXX (KH, XKM, XN, XQ, SCBH, ZWH) SELECT ?, XKM, XN, XQ, ?, ? FROM HK_KS_BKXX "
                               "WHERE XKM = '050' AND SUBSTR(KH, 3, 6) = '470123' LIMIT 1"),
                {QLatin1String(kh), QLatin1String(room), QLatin1String(seat)});
    };
    other("024709990001", "02001", "01");
    other("024709990002", "02002", "01");
    other("024709990003", "02002", "30");
    OpenFunction({QStringLiteral("THKBKSelectForm"), QStringLiteral("THKBkDJManForm"), QStringLiteral("THKBKSJManForm"),
                  QStringLiteral("THKBKHDManForm"), QStringLiteral("THKBkQkManForm"), QStringLiteral("THKBKDYManForm")},
                 QStringLiteral("会考补考(学校)"), 990001);
    ClickLink<TLinkSelectForm>("lblDYBQ");
    auto* page = Page<THKBKDYManForm>(5);
    TNaviNode history = School();
    history.Level = 2;
    history.Level2Code = QStringLiteral("050");
    history.Level2Name = QStringLiteral("历史");
    ChooseNode(history);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsMd.RecordCount(), 10); // the school's own candidates only
    QStringList label;
    SetPrintReportHook([&](const TPrintRun& run) {
        if (run.Kind != 24)
            return;
        TClientDataSet& rooms = *run.DataSets[0];
        ASSERT_EQ(rooms.RecordCount(), 1);
        rooms.First();
        for (const char* f : {"SCBH", "QSH", "JSH", "SC"})
            label << FieldText(rooms, f);
    });
    page->findChild<QAction*>(QStringLiteral("actDYSCBT"))->trigger();
    SetPrintReportHook({});
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(label, (QStringList{QStringLiteral("02002"), QStringLiteral("024709990002"), QStringLiteral("024709990003"),
                                  QStringLiteral("第2试场")}));
}

} // namespace grid_prints_tests
