// The print data layer against a gateway that answers from memory: the parameter arrays every
// print procedure receives from one selection, the datasets each print kind hands on, and the
// report card's pivot, variables and passes.
#include "exchange/tests/print_fixture.h"

#include "protocol/Print.h"

#include "core/forms/ProgressFrm.h"
#include "platform/dataset/AppError.h"

#include <QRegularExpression>

// Its own namespace: the test files of a binary are compiled together.
namespace print_data_tests {

namespace {

using namespace printtest;

// Every entry routine's template request and its first data call, from the fixture selection.
// The report name belongs at [0] of "pub_open_print", "_tztj" and "_byzs" and nowhere else.
TEST_F(PrintDataTest, GoldenParameterArrays)
{
    const QString yes = U("是"), no = U("否");
    struct Case {
        const char* name;
        std::function<void()> print;
        QString proc;
        QString templateCall;
        QString firstCall;
        int calls;
    };
    const QString head = QStringLiteral("3|U1|470102");
    const QString term = U("2023/2024|上");
    TCjdSettings settings;
    TClientDataSet classes;
    classes.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    classes.FieldDefs().Add(QStringLiteral("BJBH"), ftString, 10);
    classes.FieldDefs().Add(QStringLiteral("BJMC"), ftString, 10);
    classes.CreateDataSet();
    classes.Append();
    classes.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
    classes.FieldByName(QStringLiteral("BJBH"))->SetAsString(QStringLiteral("C1"));
    classes.FieldByName(QStringLiteral("BJMC"))->SetAsString(U("一班"));
    classes.Post();
    const Case cases[] = {
        {"card", [&] { PrintStudentCard(students, 0, no, no, "X1", U("一小"), "21", SysInfo.XN, SysInfo.XQ, yes, no, no); },
         "pub_open_print", U("xsxxk|%1|X1|21|2|%2|%|%|否|%|否|是").arg(head, term),
         U("xsxxk|1|%1|S1,S3,S4|否|21||X1|一小|%2|2024/01/15").arg(head, term), 1},
        {"list", [&] { PrintStudentListData(nullptr, 20, no, yes, "X1", U("一小"), "21", SysInfo.XN, SysInfo.XQ, no, no, no); },
         "pub_open_print", U("xsmc|%1|X1|21|2|%2|%|%|否|%|否|否").arg(head, term),
         U("xsmc|0|%1||是|21||X1|一小|%2|2024/01/15").arg(head, term), 1},
        {"roster", [&] { PrintClassRoster(23, no, "X1", "21", SysInfo.XN, SysInfo.XQ, "C1", U("一班"), no); },
         "pub_open_print", U("bjhmc|%1|X1|21|2|%2|%|%|否|%|%|否").arg(head, term),
         U("bjhmc|0|%1||%|21|C1|X1||%2|2024/01/15").arg(head, term), 1},
        {"xjk", [&] { PrintStudentDocument(students, 2, no, no, "X1", U("一小"), "21", SysInfo.XN, SysInfo.XQ, no, no, no, "2"); },
         "pub_open_print_xjk", U("xjk|%1|X1|21|2|%2|%|%|否|%|否|否").arg(head, term),
         U("1|%1|S1|否|21|X1|一小|%2|否").arg(head, term), 3 * 13},
        {"tztj", [&] { PrintTztjDocument(students, 5, no, no, "X1", U("一小"), "21", SysInfo.XN, SysInfo.XQ, no, no, no, "1"); },
         "pub_open_print_tztj", U("tzjk|%1|X1|21|1|%2|%|%|否|%|否|否").arg(head, term),
         U("tzjk|1|%1|S1|否|21|X1|一小|%2").arg(head, term), 3 * 7},
        {"byzs", [&] { PrintByzs(students, 8, "X1", U("一小"), "31", "C1", "2023/2024", U("下"), "111", "20240701", no, yes, no, no, no); },
         "pub_open_print_byzs", U("byzs|%1|X1|31|3|2023/2024|下|%|%|否|否|否|%").arg(head),
         U("byzs|0|%1|S1|X1|一小|31|C1|2023/2024|下|20240701|是|111").arg(head), 3},
        {"hkzt", [&] { PrintHkzt(students, 25, "X1", SysInfo.XN, SysInfo.XQ, "31", "a", "b", "c", "d", "R1", yes); },
         "pub_open_print_hk", U("hkzt|%1|X1|31|3|%2|%|%|否|%|否|%").arg(head, term),
         U("11|%1|X1|%2|31|a|b|c|d|R1|S1").arg(head, term), 3},
        {"bymc", [&] { PrintBymc(classes, 6, "X1", U("一小"), "2023/2024", "1", "FS", "23", no, no, "*", "XH", "s"); },
         "pub_open_print_bymc", U("bymc|%1|X1||1|2023/2024||否|否|否|否|否|否").arg(head),
         U("1|%1||X1|一小|C1|2023/2024|下|1|否|23|FS|*").arg(head), 2},
        {"cjd", [&] { PrintCjd(students, 4, no, no, "X1", U("一小"), U("一班"), "21", SysInfo.XN, SysInfo.XQ, no, no, no, settings, no, 15, 10); },
         "pub_open_print_cjd", U("cjd|%1|X1|21||%2|否|否|否|否|否|否").arg(head, term),
         U("11|%1|S1|否|21||2024/01/15|X1|一小|一班|%2|否").arg(head, term), 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gw->Calls.clear();
        c.print();
        const QStringList templates = CallsOf(QStringLiteral("pub_open_print_template"));
        ASSERT_EQ(templates.size(), 1);
        EXPECT_EQ(templates.first(), c.templateCall);
        const QStringList calls = CallsOf(c.proc);
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls.first(), c.firstCall);
        // The record card's per-grade calls: the grade code of stage and number, the slot's term.
        if (c.proc == QLatin1String("pub_open_print_xjk")) {
            EXPECT_TRUE(calls.contains(U("12|%1|S1|否|23|X1|一小|2023/2024|下|否").arg(head)));
        }
    }
    EXPECT_EQ(shown.size(), int(std::size(cases)));
}

// Record card: six grades for a primary stage, three otherwise; grade n's four answers land in
// slots 4(n-1)+1 .. +4 in the order op 11 上, op 11 下, op 12 上, op 12 下.
TEST_F(PrintDataTest, RecordCardSlots)
{
    data = [](const QString&, const QVariantList& p) {
        const QString tag = QStringLiteral("%1/%2/%3").arg(p[0].toString(), p[6].toString(), p[10].toString());
        return Packet({"XH", "TAG"}, {{p[4].toString(), tag}});
    };
    readField = QStringLiteral("TAG");
    Mark({1});
    for (const char* stage : {"1", "3"}) {
        SCOPED_TRACE(stage);
        shown.clear();
        PrintStudentDocument(students, 2, U("否"), U("否"), "X1", "S", "11", "2023/2024", U("上"), U("否"), U("否"), U("否"),
                             QLatin1String(stage));
        ASSERT_EQ(shown.size(), 1);
        const Shown& s = shown.first();
        ASSERT_EQ(s.Rows.size(), 25);
        EXPECT_EQ(s.Rows[0], QStringList{U("1/11/上")});
        const int grades = QLatin1String(stage) == QLatin1String("1") ? 6 : 3;
        for (int n = 1; n <= 6; ++n) {
            const int i = 4 * (n - 1) + 1;
            const QString g = QLatin1String(stage) + QString::number(n);
            if (n > grades) {
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(s.Counts[i + k], -1) << i + k;
                continue;
            }
            EXPECT_EQ(s.Rows[i], QStringList{U("11/%1/上").arg(g)});
            EXPECT_EQ(s.Rows[i + 1], QStringList{U("11/%1/下").arg(g)});
            EXPECT_EQ(s.Rows[i + 2], QStringList{U("12/%1/上").arg(g)});
            EXPECT_EQ(s.Rows[i + 3], QStringList{U("12/%1/下").arg(g)});
        }
    }
}

// Desk labels number exactly the rows a student's answer added, by his row in the whole
// selection; A/B alternate only with HasAB; an empty answer labels nothing.
TEST_F(PrintDataTest, DeskLabels)
{
    students.EmptyDataSet();
    for (int r = 1; r <= 10; ++r) {
        students.Append();
        students.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(QList<int>{2, 4, 8}.contains(r) ? 0 : 1);
        students.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("S%1").arg(r));
        students.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("N%1").arg(r));
        students.Post();
    }
    // S5 has no seat; S6 has two papers.
    data = [](const QString&, const QVariantList& p) {
        const QString xh = p[13].toString();
        QList<QStringList> rows;
        if (xh != QLatin1String("S5"))
            rows << QStringList{xh, QString(), QString()};
        if (xh == QLatin1String("S6"))
            rows << QStringList{xh, QString(), QString()};
        return Packet({"XH", "SCXH", "SJLX"}, rows);
    };
    readField = QStringLiteral("XH|SCXH|SJLX");
    const QStringList withAB{"S1|01|A", "S3|03|A", "S6|06|B", "S6|06|B", "S7|07|A", "S9|09|A", "S10|10|B"};
    for (const bool ab : {true, false}) {
        SCOPED_TRACE(ab);
        shown.clear();
        PrintHkzt(students, 26, "X1", "2023/2024", U("上"), "31", "a", "b", "c", "d", "R1", ab ? U("是") : U("否"));
        ASSERT_EQ(shown.size(), 1);
        QStringList expected = withAB;
        if (!ab)
            expected.replaceInStrings(QRegularExpression(QStringLiteral("\\|[AB]$")), QStringLiteral("|"));
        EXPECT_EQ(shown.first().Rows[0], expected);
    }
}

// The report card's fee total counts decimal amounts and takes anything else as 0.
TEST_F(PrintDataTest, FeeTotal)
{
    struct Case {
        const char *xf, *zf, *dgf, *zsf, *total;
    };
    const Case cases[] = {{"1200", "", "abc", "300", "1500"},
                          {"1200", "150.5", "", "300", "1650.5"},
                          {"1.", "-5", "1e3", " 20 ", "20"},
                          {"", "", "", "", "0"}};
    for (const Case& c : cases) {
        TCjdSettings s;
        s.XF = QLatin1String(c.xf);
        s.ZF = QLatin1String(c.zf);
        s.DGF = QLatin1String(c.dgf);
        s.ZSF = QLatin1String(c.zsf);
        s.DBF = QStringLiteral("999");
        EXPECT_EQ(FeeTotal(s), QLatin1String(c.total)) << c.xf << "," << c.zf << "," << c.dgf << "," << c.zsf;
    }
}

TEST_F(PrintDataTest, SmallRoutines)
{
    EXPECT_EQ(FormatReportDate(QStringLiteral("    /  /  ")), QStringLiteral("00000000"));
    EXPECT_EQ(FormatReportDate(QString()), QStringLiteral("00000000"));
    EXPECT_EQ(FormatReportDate(QStringLiteral("2024/3/5")), QStringLiteral("20240305"));
    EXPECT_THROW(FormatReportDate(QStringLiteral("2024/13/40")), AppError);
    EXPECT_EQ(TwoDigitNumber(7), QStringLiteral("07"));
    EXPECT_EQ(TwoDigitNumber(10), QStringLiteral("10"));
    TClientDataSet row;
    row.SetData(Packet({"XXYYSM", "BXBZ"}, {{U("患病"), U("肺炎")}}));
    EXPECT_EQ(GetSuspensionReason(row), U("患病(肺炎)"));
    row.SetData(Packet({"XXYYSM", "BXBZ"}, {{U("出国"), U("x")}}));
    EXPECT_EQ(GetSuspensionReason(row), U("出国"));
}

// A template name from the server that would leave the cache folder is refused before any
// data is asked for.
TEST_F(PrintDataTest, TemplateNameMustBeBare)
{
    for (const char* bad : {"../x.fr3", "a/b.fr3", "a\\b.fr3", "..", ""}) {
        SCOPED_TRACE(bad);
        templateAnswer = QStringList{QLatin1String(bad), U("否"), U("否")};
        gw->Calls.clear();
        try {
            PrintStudentCard(students, 0, "%", U("否"), "X1", "S", "21", "", "", U("否"), U("否"), U("否"));
            ADD_FAILURE() << "printed";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U("服务器给出的报表模板文件名不正确：%1").arg(QLatin1String(bad)));
        }
        EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print_template")).size(), 1);
        EXPECT_TRUE(CallsOf(QStringLiteral("pub_open_print")).isEmpty());
    }
    EXPECT_THROW(FetchReportTemplate(QStringLiteral("../../etc/passwd")), AppError);
    EXPECT_TRUE(shown.isEmpty());
}

// The cards of many students come in calls of up to kMaxStudents keys each, the marked ones in
// selection order, and land in that order; "终止" during a call stops before the next one.
TEST_F(PrintDataTest, CardsComeInGroupsOfStudents)
{
    const int group = protocol::pub_open_print::kMaxStudents;
    students.EmptyDataSet();
    QStringList marked;
    // Every twentieth row not marked: groups are counted in marked rows only.
    for (int i = 1; i <= 2 * group + 10; ++i) {
        students.Append();
        students.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(i % 20 == 0 ? 0 : 1);
        students.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("K%1").arg(i));
        students.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("N%1").arg(i));
        students.Post();
        if (i % 20 != 0)
            marked << QStringLiteral("K%1").arg(i);
    }
    ASSERT_GT(marked.size(), 2 * group);
    PrintStudentCard(students, 22, U("否"), U("否"), "X1", "S", "33", "", "", U("否"), U("否"), U("否"));
    const QStringList calls = CallsOf(QStringLiteral("pub_open_print"));
    ASSERT_EQ(calls.size(), 3);
    QStringList asked;
    for (const QString& call : calls) {
        EXPECT_EQ(call.section(QLatin1Char('|'), 0, 1), QStringLiteral("hkzkz|1"));
        asked << call.section(QLatin1Char('|'), 5, 5).split(QLatin1Char(','));
    }
    EXPECT_EQ(calls[0].section(QLatin1Char('|'), 5, 5).count(QLatin1Char(',')), group - 1);
    EXPECT_EQ(asked, marked);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Rows.value(0), marked);

    // "终止" pressed while the second group is fetched: no third call, nothing shown.
    CreateProgressForms();
    gw->Calls.clear();
    shown.clear();
    int fetched = 0;
    data = [&](const QString&, const QVariantList& p) {
        if (++fetched == 2)
            ProgressForm->Cancelled = true;
        return Packet({"XH"}, {{p[5].toStringList().value(0)}});
    };
    EXPECT_THROW(PrintStudentCard(students, 0, "%", U("否"), "X1", "S", "21", "", "", U("否"), U("否"), U("否")), SilentAbort);
    EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print")).size(), 2);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(ProgressForm->isVisible());
    FreeProgressForms();
}

// "终止" ends the print silently, shows nothing and leaves the selection usable.
TEST_F(PrintDataTest, CancelIsSilentAndRestoresTheSelection)
{
    CreateProgressForms();
    data = [](const QString&, const QVariantList& p) {
        ProgressForm->Cancelled = true;
        return Packet({"XH"}, {{p[5].toString()}});
    };
    students.Last();
    EXPECT_THROW(PrintStudentCard(students, 0, "%", U("否"), "X1", "S", "21", "", "", U("否"), U("否"), U("否")),
                 SilentAbort);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(students.ControlsDisabled());
    EXPECT_EQ(students.RecNo(), 1);
    EXPECT_FALSE(ProgressForm->isVisible());
    // A failing call restores it the same way.
    data = [](const QString&, const QVariantList&) -> QByteArray { throw AppError(QStringLiteral("boom")); };
    EXPECT_THROW(PrintTztjDocument(students, 3, "%", U("否"), "X1", "S", "21", "", "", U("否"), U("否"), U("否"), "2"),
                 AppError);
    EXPECT_FALSE(students.ControlsDisabled());
    EXPECT_FALSE(ProgressForm->isVisible());
    FreeProgressForms();
}

// Report card pivot: one row per student, one column per subject and evaluation item, labelled
// by the structure's captions; a duplicate item id stops the print with its message.
TEST_F(PrintDataTest, ReportCardPivot)
{
    templateAnswer = QStringList{QStringLiteral("cjd.fr3"), U("否"), U("是")};
    QList<QStringList> items{{"1", U("品德")}, {"2", U("学习")}};
    data = [&items](const QString&, const QVariantList& p) {
        const int op = p[0].toInt();
        const QString xh = p[4].toString();
        switch (op) {
        case 11: return Packet({"XH", "XM"}, {{xh, "n"}});
        case 12: return Packet({"XH", "XKFXM", "ZHPJ"}, {{xh, "01", "A" + xh}, {xh, "02", "B"}, {xh, "01", "C" + xh}});
        case 13: return Packet({"XH", "PJSZID", "JFDJSM"}, {{xh, "2", U("良")}});
        case 21: return Packet({"XKFXM", "XKMC"}, {{"01", U("语文")}, {"02", U("数学")}, {"01", U("语文")}});
        default: return Packet({"PJSZID", "PJSZMC"}, items);
        }
    };
    readField = QStringLiteral("XH|XK_01|XK_02|SZ_1|SZ_2");
    PrintCjd(students, 4, U("否"), U("否"), "X1", "S", "C", "21", "2023/2024", U("上"), U("否"), U("否"), U("否"), {}, U("否"),
             15, 10);
    ASSERT_EQ(shown.size(), 1);
    const Shown& s = shown.first();
    EXPECT_EQ(s.Rows[1], (QStringList{"S1|CS1|B||", "S3|CS3|B||", "S4|CS4|B||"}));
    EXPECT_EQ(s.Rows[2], (QStringList{U("S1||||良"), U("S3||||良"), U("S4||||良")}));
    EXPECT_EQ(s.Labels, (QStringList{U("XK_01=语文"), U("XK_02=数学"), U("SZ_1=品德"), U("SZ_2=学习")}));
    EXPECT_EQ(s.Variables.size(), 25);
    // The structure calls: once per print, with the class of the row and only NJM for op 22.
    const QStringList calls = CallsOf(QStringLiteral("pub_open_print_cjd"));
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^21\\|"))),
              QStringList{U("21|3|U1|470102|||21|C1||X1|||2023/2024|上|")});
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^22\\|"))),
              QStringList{QStringLiteral("22|3|U1|470102|||21||||||||")});

    items << QStringList{"2", U("重复")};
    shown.clear();
    try {
        PrintCjd(students, 4, U("否"), U("否"), "X1", "S", "C", "21", "2023/2024", U("上"), U("否"), U("否"), U("否"), {},
                 U("否"), 15, 10);
        ADD_FAILURE() << "no stop";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("当前年级有重复评价项目序号，请联系教育局管理员在\"系统管理\\系统设置\\综合素质评价项目设置\"中修改!"));
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(students.ControlsDisabled());
}

// Without header rows there is nothing to print.
TEST_F(PrintDataTest, ReportCardWithoutScores)
{
    data = [](const QString&, const QVariantList&) { return Packet({"XH"}, {}); };
    try {
        PrintCjd(students, 4, U("否"), U("否"), "X1", "S", "C", "21", "2023/2024", U("上"), U("否"), U("否"), U("否"), {},
                 U("否"), 15, 10);
        ADD_FAILURE() << "printed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("没有成绩信息！"));
    }
}

// Double-sided primary and junior cards print in two passes; No to the first question still asks
// the second; the cover pass gets its own template and only the marked students.
TEST_F(PrintDataTest, ReportCardPasses)
{
    TCjdSettings settings;
    settings.XF = QStringLiteral("1200");
    settings.ZSF = QStringLiteral("150.5");
    readField = QStringLiteral("XH");
    gw->ExecAnswer = [](const QString&, const QVariantList& p) {
        return std::optional(QStringList{p[10].toString() == QStringLiteral("是") ? "cover.fr3" : "main.fr3",
                                         QStringLiteral("否"), QStringLiteral("否")});
    };
    struct Case {
        const char* njm;
        const char* vocational;
        std::deque<QMessageBox::StandardButton> answers;
        QStringList templates;
        int questions;
    };
    const Case cases[] = {
        {"21", "否", {QMessageBox::Yes, QMessageBox::Yes}, {"main.fr3", "cover.fr3"}, 2},
        {"11", "否", {QMessageBox::No, QMessageBox::Yes}, {"cover.fr3"}, 2},
        {"21", "否", {QMessageBox::Yes, QMessageBox::No}, {"main.fr3"}, 2},
        {"31", "否", {}, {"main.fr3"}, 0},
        {"31", "是", {QMessageBox::Yes, QMessageBox::Yes}, {"main.fr3", "cover.fr3"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.njm) + c.vocational);
        shown.clear();
        asked.clear();
        answers = c.answers;
        PrintCjd(students, 4, U(c.vocational), U("否"), "X1", "S", "C", QLatin1String(c.njm), "2023/2024", U("上"), U("否"),
                 U("是"), U("否"), settings, U("是"), 15, 10);
        QStringList templates;
        for (const Shown& s : shown) {
            templates << s.Template;
            EXPECT_TRUE(s.Overprint);
            if (s.Template == QLatin1String("cover.fr3")) {
                ASSERT_EQ(s.Rows.size(), 1);
                EXPECT_EQ(s.Rows[0], (QStringList{"S1", "S3", "S4"}));
                ASSERT_EQ(s.Variables.size(), 17);
                EXPECT_EQ(s.Variables[0], U("是"));
                EXPECT_EQ(s.Variables[1], U("是"));
            } else {
                ASSERT_EQ(s.Variables.size(), 25);
                EXPECT_EQ(s.Variables[1], U("否"));
                EXPECT_EQ(s.Variables[21], QStringLiteral("1350.5"));
                EXPECT_EQ(s.Variables[16], QString(QLatin1Char(c.njm[0])));
                EXPECT_EQ(s.Variables[23], QStringLiteral("20240115"));
            }
        }
        EXPECT_EQ(templates, c.templates);
        EXPECT_EQ(asked.size(), c.questions);
        if (c.questions == 2) {
            EXPECT_EQ(asked[0], U("是否开始打印报告单第二、三面(主页面)?"));
            EXPECT_EQ(asked[1], U("是否开始打印报告单第一、四面(封面和封底)?"));
        }
    }
}

} // namespace

} // namespace print_data_tests
