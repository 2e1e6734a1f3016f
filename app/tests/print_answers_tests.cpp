// Every printed document as its users print it, over the demo county's server in-process: each
// template the server's template table lists is printed through the client's print routines for
// demo pupils with full records and laid out as the preview lays it out (a Word form filled as the
// word processor's writer fills it). A print fails where a field its template prints stays empty
// in every row although the record holds it, and where a marker is left in what it shows. Each
// print dialog's options are then printed both ways: an option that changes nothing in what is
// printed fails. The tables of exceptions say why, in a user's words.
#include "shell/tests/manage_fixture.h"

#include "app/ClientStartup.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/TickColumn.h"
#include "core/forms/ProgressFrm.h"
#include "exam/ExamPages.h"
#include "exam/HKDYMFrm.h"
#include "exam/PrintHkztConfigFrm.h"
#include "exchange/ExchangePages.h"
#include "exchange/PrintBymcConfigFrm.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintData.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/OfficeUi.h"
#include "platform/office/WordDocument.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/PrintReportFrm.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportUi.h"
#include "protocol/Exchange.h"
#include "protocol/Print.h"
#include "server/core/Store.h"
#include "server/host/ShippedTemplates.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>

#include <functional>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace print_answers_tests {

using namespace managetest;

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// A field a template prints that may stay empty for the pupils printed, and why.
struct Blank {
    const char* Templates; // the templates' file names without ".fr3", each also on 16K paper
    const char* Fields;    // "cdsMaster.TC cdsDetail5.JWBS", or a Word form's markers "jhrgzdw"
    const char* Why;
};

const Blank kBlanks[] = {
    {"xjk",
     "cdsDetail.BJMC cdsDetail.PY cdsDetail2.BJMC cdsDetail2.PY cdsDetail5.BJMC cdsDetail5.PY cdsDetail6.BJMC cdsDetail6.PY "
     "cdsDetail9.BJMC cdsDetail9.PY cdsDetail10.BJMC cdsDetail10.PY cdsDetail13.BJMC cdsDetail13.PY cdsDetail14.BJMC cdsDetail14.PY "
     "cdsDetail17.BJMC cdsDetail17.PY",
     "the demo county's records begin with last school year's second term: a sixth-grader's terms before it name no class and "
     "hold no comment"},
    {"tjb", "cdsDetail5.JWBS cdsDetail6.JWBS", "no demo pupil has a past illness"},
    {"tzjk", "cdsDetail5.LDTY cdsDetail5.LDTY_FZ cdsDetail5.TS cdsDetail6.LDTY cdsDetail6.LDTY_FZ cdsDetail6.TS",
     "the demo schools chose not to test 立定跳远 and 跳绳"},
    {"cjd cjdsm", "cdsMaster.CD cdsMaster.QK cdsMaster.ZT",
     "the pupil was never late, truant or gone early this term, and the attendance leaves those cells blank"},
    {"byzs byzszz", "cdsMaster.ZP", "last year's graduates of the demo county were registered without photos"},
    {"hksc", "cdsMaster.KHLB", "a room's unused candidate numbers: the demo's rooms use every number"},
    {"hkzt hkztwzp", "cdsMaster.SJLX", "without \"A/B卷\" chosen the labels carry no paper letter (the labels with it are printed too)"},
};

bool MayStayBlank(const QString& templateFile, const QString& field)
{
    QString base = QFileInfo(templateFile).completeBaseName();
    if (base.endsWith(QLatin1String("16k")))
        base.chop(3);
    for (const Blank& b : kBlanks)
        if (QString::fromUtf8(b.Templates).split(u' ').contains(base) && QString::fromUtf8(b.Fields).split(u' ').contains(field))
            return true;
    return false;
}

// What one print put before its user.
struct Output {
    QString Template;   // the template or document file
    QStringList Texts;  // every text of the laid-out pages, or the document's text
    QStringList Pages;  // the pages' sizes
    QStringList Empty;  // the fields the template prints that stayed empty in every row
    QStringList Raw;    // markers left in the output

    QString Answer() const { return Template + u'\n' + Pages.join(u',') + u'\n' + Texts.join(u'\n'); }
};

// The texts that show an expression or a marker instead of a value.
const QRegularExpression kRawMarker(QStringLiteral(R"(\[(cds|Line|Date|FormatDate|[A-Za-z_]+\()[^\]]*\]|#[a-z0-9]+#)"));
// A field a template reads from a data slot.
const QRegularExpression kSlotField(QStringLiteral(R"(\b(cdsMaster|cdsDetail(\d*))\.([A-Za-z_][A-Za-z0-9_]*))"));
// A Word form's marker, wrapped by the test so that an empty value shows: "⟦xm:⟧".
const QRegularExpression kWordMarker(QStringLiteral("#([a-z0-9]+)#"));
const QRegularExpression kEmptyWrapped(QStringLiteral(u"⟦([a-z0-9]+):\\s*⟧"));

class PrintAnswers : public ManageTest {
protected:
    QList<Output> printed;
    QStringList documents; // the office documents opened for the user

    void SetUp() override
    {
        ManageTest::SetUp();
        registerExchangePages(Pages());
        registerExamPages(Pages());
        CreateProgressForms();
        server::WriteShippedTemplates(dir.filePath(QStringLiteral("server_files")));
        SetPrintReportHook([this](const TPrintRun& run) { Show(run); });
        TReportUi ui;
        ui.RunModal = [this](QDialog& d) {
            if (auto* form = dynamic_cast<TPrintReportForm*>(&d))
                LaidOut(form->Prepared());
            return int(QDialog::Accepted);
        };
        TReportUi::Set(ui);
        // The client's own wiring of the office documents; the test keeps what they open.
        WireOfficeUi();
        TOfficeUi office = TOfficeUi::Current();
        office.GetSystemFile = [fetch = office.GetSystemFile](const QString& serverPath, const QString& name, const QString& local) {
            fetch(serverPath, name, local);
            if (local.endsWith(QLatin1String(".docx")))
                WrapMarkers(local);
        };
        office.OpenDocument = [this](const QString& file) {
            documents << file;
            if (file.endsWith(QLatin1String(".docx")))
                Filled(file);
            else
                printed << Output{QFileInfo(file).fileName(), {}, {}, {}, {}};
            return true;
        };
        TOfficeUi::Set(office);
    }
    void TearDown() override
    {
        TOfficeUi::Set(TOfficeUi::Defaults());
        TReportUi::Set(TReportUi::Defaults());
        SetPrintReportHook({});
        FreeProgressForms();
        ManageTest::TearDown();
    }

    // The preview's own steps: the template from the server's folder through the client cache,
    // the data slots linked as the kind asks, the pages laid out.
    void Show(const TPrintRun& run)
    {
        const QString file = FetchReportTemplate(run.TemplateName);
        Output out;
        out.Template = run.TemplateName;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QString xml = QString::fromUtf8(f.readAll());
            QSet<QString> seen;
            for (auto it = kSlotField.globalMatch(xml); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const QString name = m.captured(1) + u'.' + m.captured(3);
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                const int slot = m.captured(1) == QLatin1String("cdsMaster") ? 0 : m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
                TClientDataSet* ds = run.DataSets.value(slot);
                // A slot the print leaves closed or empty holds nothing of the record (a grade not reached).
                if (!ds || !ds->Active() || ds->IsEmpty())
                    continue;
                TField* field = ds->FindField(m.captured(3));
                bool filled = false;
                for (ds->First(); field && !ds->Eof() && !filled; ds->Next())
                    filled = !field->IsNull() && !field->AsString().trimmed().isEmpty();
                if (!filled)
                    out.Empty << name;
            }
        }
        printed << out;
        ShowPrintReport(run.DataSets, run.Kind, file, run.Overprint, run.DesignAllowed, run.Variables);
    }
    void LaidOut(const TPreparedReport& report)
    {
        Output& out = printed.last();
        // TEQA_PRINT_OUT keeps every print for a look: the laid-out reports as PDF, the forms as filled.
        if (const QString keep = qEnvironmentVariable("TEQA_PRINT_OUT"); !keep.isEmpty())
            ExportReportPdf(report,
                            QStringLiteral("%1/%2-%3.pdf").arg(keep).arg(printed.size()).arg(QFileInfo(out.Template).completeBaseName()));
        for (const TPreparedPage& p : report.Pages) {
            out.Pages << QStringLiteral("%1x%2").arg(p.Width()).arg(p.Height());
            for (const TPreparedObject& o : p.Objects) {
                if (o.Kind != TPreparedKind::Text && o.Kind != TPreparedKind::RichText)
                    continue;
                out.Texts << o.Text;
                if (kRawMarker.match(o.Text).hasMatch())
                    out.Raw << o.Text;
            }
        }
    }
    // Every marker of the form wrapped, "⟦xm:#xm#⟧", once.
    static void WrapMarkers(const QString& file)
    {
        TWordDocument doc;
        doc.Open(file);
        if (doc.Text().contains(u'⟦'))
            return;
        QSet<QString> names;
        for (auto it = kWordMarker.globalMatch(doc.Text()); it.hasNext();)
            names << it.next().captured(1);
        for (const QString& n : names) {
            while (doc.ReplaceFirst(u'#' + n + u'#', u'⟦' + n + QStringLiteral(":@@") + n + QStringLiteral("@@⟧"))) {
            }
            while (doc.ReplaceFirst(QStringLiteral("@@") + n + QStringLiteral("@@"), u'#' + n + u'#')) {
            }
        }
        doc.SaveAs(file);
    }
    void Filled(const QString& file)
    {
        if (const QString keep = qEnvironmentVariable("TEQA_PRINT_OUT"); !keep.isEmpty())
            QFile::copy(file, QStringLiteral("%1/%2-%3").arg(keep).arg(printed.size() + 1).arg(QFileInfo(file).fileName()));
        TWordDocument doc;
        doc.Open(file);
        Output out;
        out.Template = QFileInfo(file).fileName();
        const QString text = doc.Text();
        out.Texts << text;
        for (auto it = kEmptyWrapped.globalMatch(text); it.hasNext();)
            out.Empty << it.next().captured(1);
        for (auto it = kWordMarker.globalMatch(text); it.hasNext();)
            out.Raw << it.next().captured(0);
        printed << out;
    }

    // The faults of the prints since from: a field left empty that no exception names, a marker
    // left, a print that showed nothing.
    QStringList Faults(qsizetype from = 0) const
    {
        QStringList faults;
        for (qsizetype i = from; i < printed.size(); ++i) {
            const Output& o = printed[i];
            for (const QString& f : o.Empty)
                if (!MayStayBlank(o.Template, f))
                    faults << o.Template + QStringLiteral(": ") + f + QStringLiteral(" empty");
            for (const QString& r : o.Raw)
                faults << o.Template + QStringLiteral(": marker left: ") + r;
            if (o.Texts.isEmpty() && o.Template.endsWith(QLatin1String(".fr3")))
                faults << o.Template + QStringLiteral(": nothing laid out");
        }
        return faults;
    }

    // Selection rows as the print dialogs hand them: SELECT, XH, XM, BJBH, BJMC, NJM, all ticked.
    static void Students(TClientDataSet& sel, server::Store& db, const QStringList& xhs)
    {
        sel.Close();
        sel.FieldDefs().Clear();
        AddTickField(sel.FieldDefs());
        for (const char* f : {"XH", "XM", "BJBH", "BJMC", "NJM"})
            sel.FieldDefs().Add(QLatin1String(f), ftString, 60);
        sel.CreateDataSet();
        for (const QString& xh : xhs) {
            const QVariantList r =
                db.Rows(QStringLiteral("SELECT XH, XM, BJBH, BJMC, NJM FROM XS_JBXX WHERE XH = ?"), {xh}).value(0);
            sel.Append();
            SetTicked(sel, true);
            for (int i = 0; i < 5; ++i)
                sel.Fields(i + 1)->SetAsString(r.value(i).toString());
            sel.Post();
        }
        sel.First();
    }
    QString Scalar(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds).toString(); }

    // A pupil of the school's grade with a full record: an award and a punishment, parents'
    // employers, a talent and a remark.
    QString FullRecord(const QString& xxdm, const QString& njm)
    {
        return Scalar(QStringLiteral("SELECT s.XH FROM XS_JBXX s WHERE s.XXDM = ? AND s.NJM = ? AND s.XSZT = '01' "
                                     "AND COALESCE(s.FQDW, '') <> '' AND COALESCE(s.MQDW, '') <> '' AND COALESCE(s.TC, '') <> '' "
                                     "AND COALESCE(s.BZ2, '') <> '' "
                                     "ORDER BY (SELECT COUNT(*) FROM XS_JL j WHERE j.XH = s.XH) + (SELECT COUNT(*) FROM XS_CF c "
                                     "WHERE c.XH = s.XH) DESC, s.XH LIMIT 1"),
                      {xxdm, njm});
    }

    // What the prints since from put before the user, and the refusals they met.
    QString PrintedSince(qsizetype from) const
    {
        QStringList answers;
        for (qsizetype i = from; i < printed.size(); ++i)
            answers << printed[i].Answer();
        return answers.join(QStringLiteral("\n----\n")) + failures.join(u'\n');
    }
    // An option of a print dialog: set away from the dialog's default (true) and back.
    struct Option {
        const char* Name;
        std::function<void(bool)> Set;
    };
    // The dialog prints once as it opens and once with each option changed; an option whose print
    // is the same as the first is named in inert.
    void BothWays(const char* dialog, const std::function<void()>& print, const QList<Option>& options, QStringList& inert)
    {
        failures.clear();
        qsizetype from = printed.size();
        print();
        const QString first = PrintedSince(from);
        EXPECT_FALSE(printed.size() == from) << dialog << " printed nothing: " << failures.join(u'\n').toStdString();
        for (const Option& o : options) {
            o.Set(true);
            failures.clear();
            from = printed.size();
            print();
            if (PrintedSince(from) == first)
                inert << U(dialog) + QStringLiteral(": ") + U(o.Name);
            o.Set(false);
        }
        failures.clear();
    }
    static Option Check(const char* name, QCheckBox* box)
    {
        const bool initial = box->isChecked();
        return {name, [box, initial](bool away) { box->setChecked(away ? !initial : initial); }};
    }
    static Option Radio(const char* name, QRadioButton* choice, QRadioButton* initial)
    {
        return {name, [choice, initial](bool away) { (away ? choice : initial)->setChecked(true); }};
    }
};

// The cards, lists and forms of a pupil in school, each also on 16K paper: his information card,
// basic record, compulsory-education card, record card, health and fitness cards, report card
// (one-sided and both sides), the grade's new-student list and his class's roster.
TEST_F(PrintAnswers, EveryCardAndFormOfAPupilPrintsHisRecord)
{
    server::Store& db = gateway->Db();
    const QString xh = FullRecord(kSchool, QStringLiteral("16"));
    ASSERT_FALSE(xh.isEmpty());
    TClientDataSet sel;
    Students(sel, db, {xh});
    const QString njm = QStringLiteral("16"), bjbh = FieldText(sel, "BJBH");
    for (const QString& k16 : {kNo, kYes}) {
        SCOPED_TRACE(k16.toStdString());
        for (int kind : {0, 1, 7})
            PrintStudentCard(sel, kind, QStringLiteral("%"), kNo, kSchool, kSchoolName, njm, kYear, kTerm, k16, kNo, kNo);
        PrintStudentDocument(sel, 2, kNo, kNo, kSchool, kSchoolName, njm, kYear, kTerm, k16, kNo, kNo, QStringLiteral("1"));
        for (int kind : {3, 5})
            PrintTztjDocument(sel, kind, kNo, kNo, kSchool, kSchoolName, njm, kYear, kTerm, k16, kNo, kNo, QStringLiteral("1"));
        PrintStudentListData(nullptr, 20, kNo, kNo, kSchool, kSchoolName, njm, kYear, kTerm, k16, kNo, kNo);
        PrintClassRoster(23, kNo, kSchool, njm, kYear, kTerm, bjbh, QString(), k16);
        TCjdSettings settings;
        settings.XZXM = U("王校长");
        for (const QString& both : {kNo, kYes}) {
            // Both sides print in two passes, each asked first.
            answers = {QMessageBox::Yes, QMessageBox::Yes};
            PrintCjd(sel, 4, kNo, kNo, kSchool, kSchoolName, FieldText(sel, "BJMC"), njm, kYear, kTerm, k16, kNo, kNo, settings,
                     both, 10, 12);
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList files;
    for (const Output& o : printed)
        files << o.Template;
    for (const char* t : {"xsxxk", "xsjbxx", "yjk", "xjk", "tjb", "tzjk", "xsmc", "bjhmc", "cjd", "cjdsm", "cjdfm"})
        for (const char* paper : {"", "16k"})
            EXPECT_TRUE(files.contains(QLatin1String(t) + QLatin1String(paper) + QStringLiteral(".fr3"))) << t << paper;
    const QStringList faults = Faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}


// Last school year's graduates of the first primary school: their certificates (on their own and
// printed onto the pre-printed form) and their class's graduation roll, filled and blank.
TEST_F(PrintAnswers, TheGraduatesCertificatesAndRollPrintTheirRecords)
{
    server::Store& db = gateway->Db();
    const int first = kYear.left(4).toInt();
    const QString year = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QString bjbh = Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ? AND SFBY = '是'"), {kSchool, year});
    ASSERT_FALSE(bjbh.isEmpty());
    QStringList xhs;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH FROM XS_BYXX WHERE YBJBH = ? AND XSZTM = '98' AND BYQXSM <> '' "
                                                        "ORDER BY XH LIMIT 3"),
                                         {bjbh}))
        xhs << r[0].toString();
    ASSERT_EQ(xhs.size(), 3);
    TClientDataSet sel;
    Students(sel, db, xhs);
    for (const QString& overprint : {kNo, kYes})
        PrintByzs(sel, 8, kSchool, kSchoolName, QStringLiteral("16"), bjbh, year, U("下"), QStringLiteral("1111"),
                  QStringLiteral("%10701").arg(first), kNo, kNo, kNo, overprint, kNo);
    // The vocational school's certificate names the class's major, as a vocational class keeps it.
    db.Exec(QStringLiteral("UPDATE XX_BJ SET ZYSM = ? WHERE BJBH = ?"), {U("计算机应用"), bjbh});
    PrintByzs(sel, 8, kSchool, kSchoolName, QStringLiteral("16"), bjbh, year, U("下"), QStringLiteral("1111"),
              QStringLiteral("%10701").arg(first), kYes, kNo, kYes, kNo, kNo);
    TClientDataSet classes;
    AddTickField(classes.FieldDefs());
    classes.FieldDefs().Add(QStringLiteral("BJBH"), ftString, 8);
    classes.FieldDefs().Add(QStringLiteral("BJMC"), ftString, 60);
    classes.CreateDataSet();
    classes.Append();
    SetTicked(classes, true);
    classes.FieldByName(QStringLiteral("BJBH"))->SetAsString(bjbh);
    classes.Post();
    for (const QString& blank : {kNo, kYes})
        PrintBymc(classes, 6, kSchool, kSchoolName, year, QStringLiteral("1"), QStringLiteral("FS"), QStringLiteral("23"), kNo, blank,
                  QStringLiteral("*"), QStringLiteral("XJFH"), QString());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList files;
    for (const Output& o : printed)
        files << o.Template;
    EXPECT_EQ(files, (QStringList{"byzs.fr3", "byzs.fr3", "byzszz.fr3", "bymc.fr3", "bymc.xlsx"}));
    EXPECT_TRUE(printed[2].Texts.contains(U("计算机应用"))) << printed[2].Texts.join(u'|').toStdString();
    const QStringList faults = Faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The proficiency exam's papers at the senior school: a candidate's admission ticket, the desk
// labels with and without photos, and the rooms' labels.
TEST_F(PrintAnswers, TheExamPapersPrintTheCandidates)
{
    SignIn(server::demo::kSchool3Admin);
    server::Store& db = gateway->Db();
    const QString school = QString::fromLatin1(server::demo::kSchool3);
    const QString xh = Scalar(QStringLiteral("SELECT s.XH FROM XS_JBXX s JOIN HK_KS_JBXX k ON k.XH = s.XH WHERE s.XXDM = ? AND s.XSZT = '01' "
                                             "ORDER BY s.XH LIMIT 1"),
                              {school});
    ASSERT_FALSE(xh.isEmpty());
    TClientDataSet sel;
    Students(sel, db, {xh});
    for (const QString& k16 : {kNo, kYes})
        PrintStudentCard(sel, 22, kNo, kNo, school, QString::fromUtf8(server::demo::kSchool3Name), FieldText(sel, "NJM"), kYear, kTerm,
                         k16, kNo, kNo);

    OpenFunction({QStringLiteral("THKDYManForm")}, QStringLiteral("准考证与标贴打印"), 930000);
    auto* page = Page<THKDYManForm>(0);
    TNaviNode node = SchoolNode();
    node.Level1Code = school;
    node.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
    ChooseNode(node);
    node.Level = 2;
    node.Level2Code = node.Level2Name = QStringLiteral("33020");
    ChooseNode(node);
    ASSERT_TRUE(page->actDYSCBT->isEnabled());
    page->actDYSCBT->trigger();
    // The desk labels with photos, without, and without but marked A and B: each option changes the labels.
    const struct {
        bool Photos;
        bool AB;
    } labels[] = {{true, false}, {false, false}, {false, true}};
    for (const auto& l : labels) {
        UiSeams::SetModalHook([l](QDialog& d) {
            if (auto* form = dynamic_cast<TPrintHkztConfigForm*>(&d)) {
                d.show();
                form->cobSC->setCurrentIndex(0);
                form->cobSCSelect();
                form->rbPhoto->setChecked(l.Photos);
                form->rbNoPhoto->setChecked(!l.Photos);
                form->rbAB->setChecked(l.AB);
                form->rbNoAB->setChecked(!l.AB);
                form->actOk->trigger();
                d.hide();
            }
            return int(QDialog::Rejected);
        });
        page->actDYZT->trigger();
    }
    ASSERT_EQ(printed.size(), 6);
    EXPECT_NE(printed[3].Answer(), printed[4].Answer());
    EXPECT_NE(printed[4].Answer(), printed[5].Answer());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList files;
    for (const Output& o : printed)
        files << o.Template;
    EXPECT_EQ(files, (QStringList{"hkzkz.fr3", "hkzkz16k.fr3", "hksc.fr3", "hkzt.fr3", "hkztwzp.fr3", "hkztwzp.fr3"}));
    const QStringList faults = Faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The status-change forms and certificates of the first primary school's registrations, as the
// registration pages print them over the row on screen: a transfer's form is printed by the
// school the pupil left once he stands at his new school.
TEST_F(PrintAnswers, EveryStatusChangeFormPrintsTheRegistration)
{
    server::Store& db = gateway->Db();
    // A registration of the school: its row as the page holds it, the pupil's identity number beside.
    const auto registration = [&](TClientDataSet& row, const QString& table, const QString& where) {
        QStringList names = db.TableColumns(table);
        const QString sql = QStringLiteral("SELECT r.%1, s.SFZ FROM %2 r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.YXXDM = ? AND %3 ORDER BY r.ID LIMIT 1")
                                .arg(names.join(QStringLiteral(", r.")), table, where);
        names << QStringLiteral("SFZ");
        const QList<QVariantList> rows = db.Rows(sql, {kSchool});
        row.Close();
        row.FieldDefs().Clear();
        for (const QString& n : names)
            if (row.FieldDefs().IndexOf(n) < 0)
                row.FieldDefs().Add(n, ftString, 200);
        row.CreateDataSet();
        if (rows.isEmpty())
            return;
        row.Append();
        for (int i = 0; i < names.size(); ++i)
            row.FieldByName(names[i])->SetAsString(rows[0].value(i).toString());
        row.Post();
        // A full record names the parents' employers.
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET FQDW = ?, MQDW = ? WHERE XH = ? AND COALESCE(FQDW, '') = ''"),
                {U("示范县供电公司"), U("示范县人民医院"), FieldText(row, "XH")});
    };
    struct Case {
        int Kind;
        const char* Table;
        const char* Where;
        const char* Destination;
    };
    const Case cases[] = {
        {9, "XS_YD_XX_TMP", "1 = 1", ""},
        {10, "XS_YD_TX_TMP", "1 = 1", ""},
        // Moved within the county: the pupil stands at his new school when his old one prints the form.
        {11, "XS_YD_ZX_TMP", "r.YDM IN ('11', '12') AND r.XXXDM <> r.YXXDM", "示范县第二小学"},
        {12, "XS_YD_ZX_TMP", "r.YDM = '22'", "外县区学校"},
        {13, "XS_YD_TX_TMP", "1 = 1", ""},
        {14, "XS_YD_XX_TMP", "1 = 1", ""},
        {15, "XS_YD_ZX_TMP", "r.YDM = '61'", "北京市东城区第一小学"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        TClientDataSet row;
        registration(row, QLatin1String(c.Table), QLatin1String(c.Where));
        ASSERT_FALSE(row.IsEmpty());
        if (c.Kind == 11) {
            const QString xxdm = FieldText(row, "XXXDM");
            db.Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, BJBH = ?, BJMC = ? WHERE XH = ?"),
                    {xxdm, FieldText(row, "XBJBH"), FieldText(row, "XBJ"), FieldText(row, "XH")});
        }
        PrintYdDocument(&row, c.Kind, kNo, kSchool, kSchoolName, FieldText(row, "NJM"), kYear, kTerm, kNo, kNo, U(c.Destination));
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
    QStringList files;
    for (const Output& o : printed)
        files << o.Template;
    EXPECT_EQ(files, (QStringList{"xxsp.docx", "txsp.docx", "zxsp.docx", "zxspxqw.docx", "txzs.docx", "xxzs.docx", "zxzs.docx"}));
    const QStringList faults = Faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The template table names only templates the tests above print, so a template added to it
// without a way to print it here fails.
TEST_F(PrintAnswers, EveryTemplateOfTheTableIsPrintedAbove)
{
    QStringList listed;
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT DISTINCT WJM FROM SYS_DYMB ORDER BY WJM")))
        listed << r[0].toString();
    QStringList printedAbove;
    for (const char* t : {"xsxxk", "xsjbxx", "yjk", "xjk", "tjb", "tzjk", "xsmc", "bjhmc", "cjd", "cjdsm", "cjdfm", "hkzkz"})
        printedAbove << QLatin1String(t) + QStringLiteral(".fr3") << QLatin1String(t) + QStringLiteral("16k.fr3");
    printedAbove << QStringLiteral("byzs.fr3") << QStringLiteral("byzszz.fr3") << QStringLiteral("bymc.fr3") << QStringLiteral("bymc.xlsx") << QStringLiteral("hksc.fr3")
                 << QStringLiteral("hkzt.fr3") << QStringLiteral("hkztwzp.fr3");
    for (const char* d : {"xxsp", "txsp", "zxsp", "zxspxqw", "txzs", "xxzs", "zxzs"})
        printedAbove << QLatin1String(d) + QStringLiteral(".docx");
    printedAbove.sort();
    EXPECT_EQ(listed, printedAbove);
}


// An option a print dialog offers that changes nothing in the demo county's prints, and why.
struct InertOption {
    const char* Option; // "dialog: option"
    const char* Why;
};
const std::vector<InertOption> kInertOptions = {
    {"毕业名册: 期末成绩", "A graduating class's last-term grades are kept under one kind only, as the county's setting says: the "
                           "demo's graduates hold them as graduation grades, so 期末成绩 prints those same grades"},
};

// Every option of the print dialogs, printed both ways for a pupil with a full record: each
// changes what is printed.
TEST_F(PrintAnswers, EveryOptionOfAPrintDialogChangesThePrint)
{
    server::Store& db = gateway->Db();
    const QString xh = FullRecord(kSchool, QStringLiteral("16"));
    const QVariantList pupil = db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XS_JBXX WHERE XH = ?"), {xh}).value(0);
    const QString bjbh = pupil.value(0).toString(), bjmc = pupil.value(1).toString();
    QStringList inert;

    {
        TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), kSchool, QStringLiteral("%"), QStringLiteral("%"), 20, QString(),
                                 QStringLiteral("01"), xh, bjbh, bjmc);
        form.FormShow();
        BothWays("学生信息卡", [&] { form.actOkExecute(); },
                 {Check("套打", form.ckbTD), Check("16K", form.ckb16K), Check("打印空表", form.ckbKB)}, inert);
    }
    for (int kind : {2, 3, 5}) {
        TPrintTjConfigForm form(nullptr, kind, U("学籍卡"), kSchool, QStringLiteral("%"), QStringLiteral("%"), 20, QString(),
                                QStringLiteral("01"), xh, bjbh, bjmc);
        form.FormShow();
        const QByteArray name = QStringLiteral("打印类型%1").arg(kind).toUtf8();
        BothWays(name.constData(), [&] { form.actOkExecute(); },
                 {Check("套打", form.ckbTD), Check("16K", form.ckb16K), Check("打印空表", form.ckbKB)}, inert);
    }
    {
        TPrintCjdConfigForm form(nullptr, 4, U("成绩单"), kSchool, QStringLiteral("%"), kNo, 20, QString(), QStringLiteral("01"), xh,
                                 bjbh, bjmc);
        form.FormShow();
        QList<Option> options{Check("双面模板", form.ckbSM), Check("16K", form.ckb16K)};
        for (auto [name, box] : {std::pair{"套打", form.ckbTD}, std::pair{"打印空表", form.ckbKB}})
            if (!box->isHidden())
                options << Check(name, box);
        BothWays("成绩单", [&] {
            answers = {QMessageBox::Yes, QMessageBox::Yes};
            form.actOkExecute();
            answers.clear();
        }, options, inert);
    }
    {
        const int first = kYear.left(4).toInt();
        const QString year = QStringLiteral("%1/%2").arg(first - 1).arg(first);
        const QVariantList graduate =
            db.Rows(QStringLiteral("SELECT b.XH, b.YBJBH, b.BYBJMC FROM XS_BYXX b WHERE b.YXXDM = ? AND b.XN = ? AND b.XSZTM = '98' "
                                   "ORDER BY b.XH LIMIT 1"),
                    {kSchool, year})
                .value(0);
        ASSERT_EQ(graduate.size(), 3);
        TPrintByzsConfigForm form(nullptr, 8, U("小学毕业证书"), kSchool, QStringLiteral("1"), QStringLiteral("%"), 35,
                                  graduate[0].toString(), graduate[1].toString(), graduate[2].toString(), year);
        form.FormShow();
        const QDate issued = form.dtpFZRQ->date();
        QList<Option> options{Check("套打", form.ckbTD), Check("打印空表", form.ckbKB), Check("学校简称", form.ckbIsJC),
                              Check("省", form.ckbS), Check("县", form.ckbX), Check("镇/街", form.ckbZ), Check("社区/村", form.ckbC),
                              {"发证日期", [&](bool away) { form.dtpFZRQ->setDate(away ? issued.addDays(3) : issued); }}};
        if (!form.ckbZZ->isHidden())
            options << Check("职业中专模板", form.ckbZZ);
        BothWays("毕业证书", [&] { form.actOkExecute(); }, options, inert);

        TPrintBymcConfigForm roll(nullptr, 6, U("毕业名册"), kSchool, QStringLiteral("1"), kNo, 35, QStringLiteral("1"));
        roll.FormShow();
        // The year the class graduated, as its user picks it.
        roll.cobXN->setCurrentIndex(roll.cobXN->findData(first));
        roll.cobXNSelect();
        ASSERT_TRUE(roll.cdsBJ.Active()) << failures.join(u'\n').toStdString();
        // A pupil seated out of his number's order, so the two orders differ.
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET BNBH = '99' WHERE XH = ?"), {graduate[0].toString()});
        // He sat the proficiency exam: 会考成绩 prints his results.
        db.Exec(QStringLiteral("INSERT INTO HK_KS_JBXX (XH, KH, XM, DD_020, DD_030, GUID_ID) VALUES (?, '230000010001', ?, 'A', 'B', 'G-HK')"),
                {graduate[0].toString(), Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {graduate[0].toString()})});
        BothWays("毕业名册", [&] { roll.actOkExecute(); },
                 {Radio("期末成绩", roll.rabQMCJ, roll.rabBYCJ), Radio("会考成绩", roll.rabHKCJ, roll.rabBYCJ),
                  Radio("中考成绩", roll.rabZKCJ, roll.rabBYCJ), Radio("总评(等第)成绩", roll.rabZP, roll.rabFS),
                  Radio("达到毕业标准的学生名单", roll.rabBY, roll.rabAll), Radio("未达到毕业标准的学生名单", roll.rabJY, roll.rabAll),
                  Radio("班级名称", roll.RadioButton2, roll.rabXJFH), Check("打印空表", roll.ckbKB)},
                 inert);
        roll.rabHKCJ->setChecked(true);
        const qsizetype before = printed.size();
        roll.actOkExecute();
        roll.rabBYCJ->setChecked(true);
        ASSERT_GT(printed.size(), before);
        EXPECT_TRUE(printed.last().Texts.join(u'\n').contains(U("语文A 数学B"))) << printed.last().Texts.join(u'|').toStdString();
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList unexplained;
    for (const QString& o : inert) {
        bool known = false;
        for (const InertOption& k : kInertOptions)
            known = known || o == U(k.Option);
        if (!known)
            unexplained << o;
    }
    EXPECT_TRUE(unexplained.isEmpty()) << unexplained.join(u'\n').toStdString();
}

// A template the bureau replaces through the server's upload is what the next print shows once a
// client that kept the old one in its cache starts again; a running client reads the files'
// versions once, at its first print.
TEST_F(PrintAnswers, AReplacedTemplatePrintsAtTheClientsNextStart)
{
    const QString xh = FullRecord(kSchool, QStringLiteral("16"));
    TClientDataSet sel;
    Students(sel, gateway->Db(), {xh});
    // The client signs in to the server it used last time, so its cache stands.
    SysInfo.SameServer = true;
    const auto titled = [&](const QString& title) {
        PrintStudentCard(sel, 0, QStringLiteral("%"), kNo, kSchool, kSchoolName, QStringLiteral("16"), kYear, kTerm, kNo, kNo, kNo);
        return !printed.isEmpty() && printed.last().Texts.contains(title);
    };
    ASSERT_TRUE(titled(U("学生信息卡")));

    QFile source(dir.filePath(QStringLiteral("server_files/Report/fr3/xsxxk.fr3")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(source.readAll());
    source.close();
    xml.replace(U(">学生信息卡<"), U(">学生信息卡（新版）<"));
    QFile replaced(dir.filePath(QStringLiteral("xsxxk.fr3")));
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write(xml.toUtf8());
    replaced.close();
    SignIn(server::demo::kBureauAdmin);
    ASSERT_EQ(RemoteServerDataModule->UploadFile(QStringLiteral("Report\\fr3\\"), QStringLiteral("xsxxk.fr3"), replaced.fileName(),
                                                 SysInfo.AppId, false, true, QString()),
              0);
    SignIn(server::demo::kSchool1Admin);
    SysInfo.SameServer = true;
    EXPECT_TRUE(titled(U("学生信息卡")));

    delete MBDataModule;
    MBDataModule = new TMBDataModule(RemoteServerDataModule);
    EXPECT_TRUE(titled(U("学生信息卡（新版）")));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}
} // namespace

} // namespace print_answers_tests
