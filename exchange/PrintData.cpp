/*
 * Gathers print data from the server and hands it to a report preview or an Office document. A
 * previewing routine asks GetPrintTemplate which template applies, makes its datasets, collects
 * the answers with AppendPacket and passes everything through Show to RunPrintReport; where rows
 * are ticked one by one, TSelectionWalk drives the fetching and the progress window.
 * PrintYdDocument and the blank form of PrintBymc fill Word or Excel files instead. Parameters,
 * datasets and report variables go by position, so their order must not change. Errors leave as
 * AppError, a stop by the user as SilentAbort.
 */
#include "exchange/PrintData.h"

#include "protocol/Print.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/OfficeDocs.h"
#include "platform/report/PrintReportFrm.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// A function-local static is created on first use, so the hook can be set at any time, even during
// static initialisation. While it is empty, RunPrintReport takes its normal path.
TPrintReportHook& ReportHook()
{
    static TPrintReportHook hook;
    return hook;
}

// Sent in the positions of a request for which the calling routine has no value of its own.
const QString kAny = QStringLiteral("%");

// A grade code starts with its stage, the way PrintStudentDocument builds it: "13" gives "1". An
// empty grade gives an empty stage.
QString Stage1(const QString& njm) { return njm.left(1); }

// The kind comes from the caller and indexes a fixed table, so a value outside it is reported as
// an error instead of being read past the end.
QString ReportName(int kind)
{
    if (kind < 0 || kind >= int(std::size(ReportNames)))
        throw AppError(U("打印类型不正确：%1").arg(kind));
    return QString::fromLatin1(ReportNames[kind]);
}

// Turns a missing connection into an error here, so callers can use the reference without a null
// test.
TRemoteServerDataModule& Server()
{
    if (!RemoteServerDataModule)
        throw AppError(U("没有连接服务器"));
    return *RemoteServerDataModule;
}

// A print procedure's answer; params is its whole array, the head included where it has one, in
// its declaration's order: a value added or dropped on one side fails here, naming the procedure.
QByteArray Open(const protocol::Procedure& proc, const QVariantList& params) { return teqa::openWhole(proc, params); }

// The session head of the print procedures that begin with the operation.
QVariantList Head(int op) { return {op, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM}; }

// The grades a stage's documents cover: six for primary school, else three.
int StageGrades(const QString& stage) { return stage == QLatin1String("1") ? 6 : 3; }


using TLocalDataSets = std::vector<std::unique_ptr<TClientDataSet>>;

// The datasets start closed and AppendPacket opens them with the first answer. Each is allocated
// on its own, so its address stays the same when the vector grows.
TLocalDataSets MakeDataSets(int count)
{
    TLocalDataSets sets;
    for (int i = 0; i < count; ++i)
        sets.push_back(std::make_unique<TClientDataSet>());
    return sets;
}

// The list only borrows the datasets: sets has to live until the report run that uses the pointers
// has ended.
QList<TClientDataSet*> Pointers(const TLocalDataSets& sets)
{
    QList<TClientDataSet*> list;
    for (const auto& s : sets)
        list << s.get();
    return list;
}

// The selection dataset's controls stay disabled while its rows are walked; the progress window
// is hidden and the cursor back on the first row on every way out.
class TSelectionWalk {
public:
    // Paired with EnableControls in the destructor, so the grid does not follow every step of the
    // walk.
    explicit TSelectionWalk(TClientDataSet& sel) : m_sel(sel) { m_sel.DisableControls(); }
    ~TSelectionWalk()
    {
        m_progress.Hide();
        // Moves the cursor while the controls are still off, so they refresh just once, on the
        // first row.
        m_sel.First();
        m_sel.EnableControls();
    }
    // A copy would call EnableControls a second time for a single DisableControls.
    TSelectionWalk(const TSelectionWalk&) = delete;
    TSelectionWalk& operator=(const TSelectionWalk&) = delete;

    // For each row: a progress step (on every row, or only on marked ones), "终止" ends silently;
    // fetch runs on the marked rows.
    void Run(const QString& hintFormat, const char* nameField, bool stepMarkedOnly, const std::function<void()>& fetch)
    {
        m_sel.First();
        // The range is one more than the row count: with five rows it is 6, so the step for the
        // last row stays below the end.
        m_progress.Start(m_sel.RecordCount() + 1, true);
        while (!m_sel.Eof()) {
            const bool marked = Ticked(m_sel);
            // The mark is tested first, so with stepMarkedOnly an unmarked row neither moves the
            // progress nor checks for "终止".
            if ((marked || !stepMarkedOnly) &&
                m_progress.Step(m_sel.RecNo(), hintFormat.arg(FieldText(m_sel, nameField))))
                throw SilentAbort();
            // fetch has to leave the selection on this row, because the loop goes on from wherever
            // the cursor stands.
            if (marked)
                fetch();
            m_sel.Next();
        }
    }
    // The marked rows' keys in groups of up to size, each fetched by one call: the progress steps
    // on a group's first row before its call and on the last marked row at the end, so "终止"
    // ends the print silently between groups.
    void RunInGroups(const QString& hintFormat, const char* nameField, int size, const std::function<void(const QStringList&)>& fetch)
    {
        struct Row {
            int RecNo;
            QString Key;
            QString Name;
        };
        QList<Row> marked;
        // All keys are read before the first call, so the fetching no longer depends on the
        // selection's cursor. The row numbers are kept because the progress still counts in rows
        // of the whole selection.
        for (m_sel.First(); !m_sel.Eof(); m_sel.Next())
            if (Ticked(m_sel))
                marked.append({m_sel.RecNo(), FieldText(m_sel, "XH"), FieldText(m_sel, nameField)});
        m_progress.Start(m_sel.RecordCount() + 1, true);
        auto step = [&](const Row& r) {
            if (m_progress.Step(r.RecNo, hintFormat.arg(r.Name)))
                throw SilentAbort();
        };
        // With seven marked rows and a size of three, the calls carry 3, 3 and 1 keys. size must
        // be above zero or the loop would not advance; with no marked rows nothing is fetched.
        for (qsizetype first = 0; first < marked.size(); first += size) {
            step(marked[first]);
            QStringList keys;
            for (qsizetype i = first; i < qMin(first + size, marked.size()); ++i)
                keys << marked[i].Key;
            fetch(keys);
        }
        if (!marked.isEmpty())
            step(marked.last());
    }
    // Lets PrintBymc run a second phase with its own row count in the same progress window.
    TProgressFormSink& Progress() { return m_progress; }

private:
    TClientDataSet& m_sel;
    TProgressFormSink m_progress;
};

const char* const kReceiving = "正在接收%1的数据...";

// "pub_open_print": op One for one student (or a list when students is empty), op Several for
// the students' list.
QByteArray OpenPrint(int kind, int op, const QVariant& students, const QString& graduatedPage, const QString& njm,
                     const QString& classCode, const QString& schoolCode, const QString& schoolName, const QString& xn,
                     const QString& xq)
{
    // The values match the procedure by position. students is a QVariant so that it can carry
    // either a list of keys or the empty text of a request without students.
    return Open(protocol::pub_open_print::Proc,
                {ReportName(kind), op, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM, students, graduatedPage, njm, classCode,
                 schoolCode, schoolName, xn, xq, SysInfo.ServerDate});
}

// Refuses an empty name, ".", either kind of slash and ".." anywhere, so "a.fr3" passes while
// "x/a.fr3" and even "a..b" do not.
bool IsBareName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && name != QLatin1String(".");
}

} // namespace

// ---- The report step

void SetPrintReportHook(TPrintReportHook hook) { ReportHook() = std::move(hook); }

// Checks the name itself although GetPrintTemplate already does, because RunPrintReport also
// accepts a run whose template name was set elsewhere.
QString FetchReportTemplate(const QString& templateName)
{
    if (!IsBareName(templateName))
        throw AppError(U("服务器给出的报表模板文件名不正确：%1").arg(templateName));
    if (!MBDataModule)
        throw AppError(U("没有连接服务器"));
    QString serverDir, localFile, tempFile;
    // Fills the three paths passed by reference. Only the server folder and the local file are
    // used here; tempFile just completes the call.
    MBDataModule->GetReportPaths(serverDir, localFile, templateName, QStringLiteral("fr3"), tempFile);
    MBDataModule->GetSystemFile(serverDir, templateName, localFile);
    return localFile;
}

// An installed hook takes over the whole step: neither the template file is fetched nor the
// preview opened.
void RunPrintReport(const TPrintRun& run)
{
    if (ReportHook()) {
        ReportHook()(run);
        return;
    }
    const QString file = FetchReportTemplate(run.TemplateName);
    ShowPrintReport(run.DataSets, run.Kind, file, run.Overprint, run.DesignAllowed, run.Variables);
}

// Values go by position: school, grade, stage, XN, XQ, double-sided, cover, vocational, vocational
// template, blank, 16K. The answer gives the template name and then two yes/no flags.
void GetPrintTemplate(int Kind, const QStringList& Values, bool& DesignAllowed, bool& Pivot, QString& TemplateName)
{
    QVariantList params{ReportName(Kind), SysInfo.UserType, SysInfo.UserId, SysInfo.SXM};
    // Sends eleven values whatever the list's length, as value() yields an empty text past the
    // end. With the four leading ones that makes 15 parameters.
    for (int i = 0; i < 11; ++i)
        params << Values.value(i);
    QStringList answer;
    Server().ExecServerProc(protocol::pub_open_print_template::Proc, params, SysInfo.AppId, QString(), answer);
    // value() also covers a short answer: a missing name arrives empty and is refused below, and a
    // missing flag counts as no.
    TemplateName = answer.value(0);
    // The name becomes part of a local path: a separator or ".." would leave the cache.
    if (!IsBareName(TemplateName))
        throw AppError(U("服务器给出的报表模板文件名不正确：%1").arg(TemplateName));
    DesignAllowed = answer.value(1) == YesText;
    Pivot = answer.value(2) == YesText;
}

// ---- Shared routines

void AppendPacket(TClientDataSet& DataSet, const QByteArray& Data)
{
    // The first packet brings the columns along with the rows. A dataset that is open but empty is
    // loaded afresh too, so an empty first answer does not stand in the way of the next one.
    if (!DataSet.Active() || DataSet.IsEmpty())
        DataSet.SetData(Data);
    else
        DataSet.AppendData(Data);
}

QString FormatReportDate(const QString& Text)
{
    // A date left empty is printed as eight zeros and is no error.
    if (Text.trimmed().isEmpty() || IsEmptyDateText(Text))
        return QStringLiteral("00000000");
    // Takes year, month and day with any single non-digit between them and ignores what follows,
    // such as a time. 2024-3-5 10:00 is returned as 20240305.
    static const QRegularExpression ymd(QStringLiteral("^\\s*(\\d{4})\\D(\\d{1,2})\\D(\\d{1,2})"));
    const auto m = ymd.match(NormaliseServerDate(Text));
    const QDate date = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    // Catches both text without a date pattern and impossible dates: 2023-2-30 matches the pattern
    // but yields an invalid QDate.
    if (!date.isValid())
        throw AppError(U("%1不是正确的日期").arg(Text));
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Pads to two digits only: 7 gives "07", 12 stays "12" and 100 stays "100".
QString TwoDigitNumber(int N) { return N <= 9 ? QStringLiteral("0") + QString::number(N) : QString::number(N); }

QString GetSuspensionReason(TClientDataSet& DataSet)
{
    const QString reason = FieldText(DataSet, "XXYYSM");
    // BXBZ is optional in the dataset; without the column the note is simply empty.
    const QString note = DataSet.FindField(QStringLiteral("BXBZ")) ? FieldText(DataSet, "BXBZ") : QString();
    // Only illness carries its note, in brackets after the reason; for any other reason the note
    // is dropped.
    if (reason == U("患病") && !note.isEmpty())
        return reason + QStringLiteral("(") + note + QStringLiteral(")");
    return reason;
}

// Accepts plain digits with an optional decimal part, so "12.5" passes while ".5", "-3" and
// "1,200" do not. Value is 0 on failure, which FeeTotal relies on.
bool ParseFee(const QString& Text, double& Value)
{
    static const QRegularExpression fee(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString t = Text.trimmed();
    Value = 0;
    if (!fee.match(t).hasMatch())
        return false;
    Value = t.toDouble();
    return true;
}

// Fees that do not parse count as 0: "120.5", "", "30" and "abc" total 150.5.
QString FeeTotal(const TCjdSettings& s)
{
    double total = 0;
    for (const QString* fee : {&s.XF, &s.ZF, &s.DGF, &s.ZSF}) {
        double v = 0;
        ParseFee(*fee, v);
        total += v;
    }
    // Fifteen significant digits hide binary rounding, so 0.1 plus 0.2 prints as 0.3.
    return QString::number(total, 'g', 15);
}

// The report reads these 25 values by position. PrintCjd depends on the order as well: it changes
// index 1 for the cover and keeps only the first 17 values, up to the stage. A wrong date in the
// settings throws here, before any preview opens.
QStringList CjdVariables(const TCjdSettings& s, const QString& DoubleSided, int SZCount, int CJCount, const QString& XN,
                         const QString& XQ, const QString& SchoolName, const QString& NJM)
{
    return {DoubleSided,
            NoText,
            QString::number(SZCount),
            QString::number(CJCount),
            XN,
            XQ,
            SchoolName,
            s.BZRM,
            s.XZXM,
            FormatReportDate(s.FJSRQ),
            FormatReportDate(s.FJERQ),
            FormatReportDate(s.BDSRQ),
            FormatReportDate(s.BDERQ),
            FormatReportDate(s.SKRQ),
            s.XQZTS,
            s.JWZR,
            Stage1(NJM),
            s.XF,
            s.ZF,
            s.DGF,
            s.ZSF,
            FeeTotal(s),
            FormatReportDate(s.BKRQ),
            FormatReportDate(SysInfo.ServerDate),
            s.DBF};
}

// Rebuilds Target as an empty table with XH and one text column for each row of Structure, named
// by prefix and key: prefix XK_ and key 05 make XK_05. FillPivotRow must be given the same prefix
// and key field to find these columns.
void BuildPivotColumns(TClientDataSet& Target, TClientDataSet& Structure, const QString& Prefix,
                       const QString& KeyField, const QString& CaptionField, bool RefuseDuplicates)
{
    Target.Close();
    Target.FieldDefs().Clear();
    Target.FieldDefs().Add(QStringLiteral("XH"), ftString, 21);
    // Captions wait here until CreateDataSet has made the fields they belong to.
    QHash<QString, QString> captions;
    for (Structure.First(); !Structure.Eof(); Structure.Next()) {
        const QString key = Structure.FieldByName(KeyField)->AsString();
        const QString name = Prefix + key;
        if (Target.FieldDefs().IndexOf(name) >= 0) {
            if (RefuseDuplicates) {
                QApplication::beep();
                // The progress window of the running walk is out of reach here, so a temporary
                // object sends the Hide before the error is raised.
                TProgressFormSink().Hide();
                throw AppError(U("当前年级有重复评价项目序号，请联系教育局管理员在\"系统管理\\系统设置\\综合素质评价项目设置\"中修改!"));
            }
            // Without refusal the first row with a key keeps the column and its caption; later
            // ones are ignored.
            continue;
        }
        Target.FieldDefs().Add(name, ftString, 20);
        if (Structure.FindField(CaptionField))
            captions.insert(name, Structure.FieldByName(CaptionField)->AsString());
    }
    // The column set has been replaced, so index settings that may refer to former columns are
    // cleared before the table is created.
    Target.IndexDefs().Clear();
    Target.SetIndexName(QString());
    Target.SetIndexFieldNames(QString());
    Target.CreateDataSet();
    // Templates print the subject and item names through the columns' labels.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        if (!it.value().isEmpty())
            Target.FieldByName(it.key())->SetDisplayLabel(it.value());
    }
}

// Writes one row for the student, spreading Rows over the columns made by BuildPivotColumns. A key
// without a column is skipped, the last value wins when a key repeats, and a student without any
// rows still gets a row holding just XH.
void FillPivotRow(TClientDataSet& Target, const QString& XH, TClientDataSet& Rows, const QString& Prefix,
                  const QString& KeyField, const QString& ValueField)
{
    Target.Append();
    Target.FieldByName(QStringLiteral("XH"))->SetAsString(XH);
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        if (TField* f = Target.FindField(Prefix + Rows.FieldByName(KeyField)->AsString()))
            f->SetAsString(Rows.FieldByName(ValueField)->AsString());
    }
    Target.Post();
}

// ---- Entry routines

namespace {

// The common frame: the datasets (filled unless blank) go to the preview.
void Show(const TLocalDataSets& sets, int kind, const QString& templateName, bool overprint, bool design,
          const QStringList& variables = {})
{
    TPrintRun run;
    run.DataSets = Pointers(sets);
    run.Kind = kind;
    run.TemplateName = templateName;
    run.Overprint = overprint;
    run.DesignAllowed = design;
    run.Variables = variables;
    RunPrintReport(run);
}

} // namespace

// Fetches the ticked students in groups, so a large selection costs few calls. All answers end up
// in one dataset.
void PrintStudentCard(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                      const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                      const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind,
                     {SchoolCode, NJM, Stage1(NJM), XN, XQ, kAny, kAny, Vocational, kAny, Blank, Is16K},
                     design, pivot, templateName);
    auto sets = MakeDataSets(1);
    if (Blank != YesText) {
        // The block ends before Show, so the progress window is hidden and the grid live again
        // when the preview opens.
        TSelectionWalk walk(Students);
        walk.RunInGroups(U("正在获取%1的数据"), "XM", protocol::pub_open_print::kMaxStudents, [&](const QStringList& keys) {
            AppendPacket(*sets[0], OpenPrint(Kind, protocol::pub_open_print::Several, keys, GraduatedPage, NJM, QString(), SchoolCode,
                                             SchoolName, XN, XQ));
        });
    }
    Show(sets, Kind, templateName, Overprint == YesText, design);
}

// Sends a single request without student keys, leaving the server to select by school and grade.
// The dataset argument is ignored, and there is neither a progress window nor a way to stop in
// between.
void PrintStudentListData(TClientDataSet*, int Kind, const QString& Vocational, const QString& GraduatedPage,
                          const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                          const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind,
                     {SchoolCode, NJM, Stage1(NJM), XN, XQ, kAny, kAny, Vocational, kAny, Blank, Is16K},
                     design, pivot, templateName);
    auto sets = MakeDataSets(1);
    if (Blank != YesText)
        sets[0]->SetData(OpenPrint(Kind, protocol::pub_open_print::One, QString(), GraduatedPage, NJM, QString(), SchoolCode, SchoolName, XN, XQ));
    Show(sets, Kind, templateName, Overprint == YesText, design);
}

// Selects by class code in one request. This routine has no blank or overprint choice, so it
// fetches data every time and passes false for overprinting.
void PrintClassRoster(int Kind, const QString& Vocational, const QString& SchoolCode, const QString& NJM,
                      const QString& XN, const QString& XQ, const QString& ClassCode, const QString&,
                      const QString& Is16K)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind, {SchoolCode, NJM, Stage1(NJM), XN, XQ, kAny, kAny, Vocational, kAny, kAny, Is16K}, design,
                     pivot, templateName);
    auto sets = MakeDataSets(1);
    sets[0]->SetData(OpenPrint(Kind, protocol::pub_open_print::One, QString(), kAny, NJM, ClassCode, SchoolCode, QString(), XN, XQ));
    Show(sets, Kind, templateName, false, design);
}

void PrintStudentDocument(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                          const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                          const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank,
                          const QString& Stage)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind, {SchoolCode, NJM, Stage, XN, XQ, kAny, kAny, Vocational, kAny, Blank, Is16K}, design, pivot,
                     templateName);
    // One dataset for the student and four for each of up to six grades make 1 + 4 * 6 = 25. With
    // three grades only the first 13 are filled and the rest stay closed, but the list keeps its
    // length.
    auto sets = MakeDataSets(25);
    if (Blank != YesText) {
        const protocol::Procedure& proc = protocol::pub_open_print_xjk::Proc;
        const int grades = StageGrades(Stage);
        TSelectionWalk walk(Students);
        walk.Run(U(kReceiving), "XM", false, [&] {
            const QString xh = FieldText(Students, "XH");
            auto call = [&](int op, const QString& grade, const QString& term) {
                QVariantList p = Head(op);
                p << xh << GraduatedPage << grade << SchoolCode << SchoolName << XN << term << Vocational;
                return Open(proc, p);
            };
            // Each ticked student costs one call here plus four for each grade, which makes 25
            // calls for six grades and 13 for three.
            AppendPacket(*sets[0], call(1, NJM, XQ));
            for (int n = 1; n <= grades; ++n) {
                // Finds the first of the grade's four datasets: grade 1 uses 1 to 4, grade 2 uses
                // 5 to 8 and grade 6 uses 21 to 24. Within a grade the order is operation 11 for
                // both terms, then operation 12 for both.
                const int i = 4 * (n - 1) + 1;
                // The grade code is the stage followed by the number, so stage "1" and grade 3
                // give "13".
                const QString grade = Stage + QString::number(n);
                AppendPacket(*sets[size_t(i)], call(11, grade, U("上")));
                AppendPacket(*sets[size_t(i + 1)], call(11, grade, U("下")));
                AppendPacket(*sets[size_t(i + 2)], call(12, grade, U("上")));
                AppendPacket(*sets[size_t(i + 3)], call(12, grade, U("下")));
            }
        });
    }
    Show(sets, Kind, templateName, Overprint == YesText, design);
}

void PrintTztjDocument(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                       const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                       const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank,
                       const QString& Stage)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind, {SchoolCode, NJM, Stage, XN, XQ, kAny, kAny, Vocational, kAny, Blank, Is16K}, design, pivot,
                     templateName);
    // One dataset for the student and one for each of up to six grades; with three grades the last
    // three stay closed.
    auto sets = MakeDataSets(7);
    if (Blank != YesText) {
        const int grades = StageGrades(Stage);
        TSelectionWalk walk(Students);
        walk.Run(U(kReceiving), "XM", false, [&] {
            const QString xh = FieldText(Students, "XH");
            auto call = [&](int op, const QString& grade) {
                // This procedure expects the report name ahead of the operation, so Head cannot be
                // used for it.
                return Open(protocol::pub_open_print_tztj::Proc,
                            {ReportName(Kind), op, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM, xh, GraduatedPage,
                             grade, SchoolCode, SchoolName, XN, XQ});
            };
            AppendPacket(*sets[0], call(1, NJM));
            // The grade number is also the dataset's index, because index 0 holds the student.
            for (int n = 1; n <= grades; ++n)
                AppendPacket(*sets[size_t(n)], call(2, Stage + QString::number(n)));
        });
    }
    Show(sets, Kind, templateName, Overprint == YesText, design);
}

// Collects one answer for each ticked student in a single dataset. The template is requested for
// the term 下 regardless, while the caller's Term goes only into the data request.
void PrintByzs(TClientDataSet& Students, int Kind, const QString& SchoolCode, const QString& SchoolName,
               const QString& NJM, const QString& ClassCode, const QString& GraduationXN, const QString& Term,
               const QString& AddressParts, const QString& IssueDate, const QString& Vocational, const QString& ShortSchoolName,
               const QString& VocationalTemplate, const QString& Overprint, const QString& Blank)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind,
                     {SchoolCode, NJM, Stage1(NJM), GraduationXN, U("下"), kAny, kAny, Vocational, VocationalTemplate,
                      Blank, kAny},
                     design, pivot, templateName);
    auto sets = MakeDataSets(1);
    if (Blank != YesText) {
        TSelectionWalk walk(Students);
        walk.Run(U(kReceiving), "XM", false, [&] {
            AppendPacket(*sets[0], Open(protocol::pub_open_print_byzs::Proc,
                                        {ReportName(Kind), 0, SysInfo.UserType, SysInfo.UserId, SysInfo.SXM,
                                         FieldText(Students, "XH"), SchoolCode, SchoolName, NJM, ClassCode, GraduationXN,
                                         Term, IssueDate, ShortSchoolName, AddressParts}));
        });
    }
    Show(sets, Kind, templateName, Overprint == YesText, design);
}

// Every ticked student may add several labels; those rows then receive the student's number and,
// if HasAB is yes, side A or B.
void PrintHkzt(TClientDataSet& Students, int Kind, const QString& SchoolCode, const QString& XN, const QString& XQ,
               const QString& NJM, const QString& Value5, const QString& Value6, const QString& Value7,
               const QString& Value8, const QString& ExamRoom, const QString& HasAB)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind, {SchoolCode, NJM, Stage1(NJM), XN, XQ, kAny, kAny, NoText, kAny, NoText, kAny}, design,
                     pivot, templateName);
    auto sets = MakeDataSets(1);
    TClientDataSet& labels = *sets[0];
    TSelectionWalk walk(Students);
    walk.Run(U(kReceiving), "XM", false, [&] {
        // This is the position in the whole selection, with unticked rows counted: if rows 1 and 3
        // are ticked, they get the numbers 01 and 03, both on side A.
        const int rowNo = Students.RecNo();
        // A dataset that has not been opened yet counts as having no rows.
        const int before = labels.Active() ? labels.RecordCount() : 0;
        QVariantList p = Head(11);
        p << SchoolCode << XN << XQ << NJM << Value5 << Value6 << Value7 << Value8 << ExamRoom << FieldText(Students, "XH");
        AppendPacket(labels, Open(protocol::pub_open_print_hk::Proc, p));
        // Only the rows this student's answer added get his number; an empty answer labels nothing.
        const int after = labels.Active() ? labels.RecordCount() : 0;
        const QString number = TwoDigitNumber(rowNo);
        const QString side = HasAB != YesText ? QString() : (rowNo % 2 == 1 ? QStringLiteral("A") : QStringLiteral("B"));
        // Record numbers start at 1, so the new rows begin at before + 1: with 4 rows before and 6
        // after, rows 5 and 6 are labelled.
        for (int r = before + 1; r <= after; ++r) {
            labels.SetRecNo(r);
            labels.Edit();
            labels.FieldByName(QStringLiteral("SCXH"))->SetAsString(number);
            labels.FieldByName(QStringLiteral("SJLX"))->SetAsString(side);
            labels.Post();
        }
    });
    Show(sets, Kind, templateName, false, design);
}

// Works in two phases: it first gathers the students of every ticked class, then sorts them and
// asks for each student's details in that order, which becomes the order of the printed rows.
void PrintBymc(TClientDataSet& Classes, int Kind, const QString& SchoolCode, const QString& SchoolName,
               const QString& GraduationXN, const QString& Stage, const QString& ScoreColumn,
               const QString& ScoreKind, const QString& Vocational, const QString& Blank,
               const QString& StudentScope, const QString& SortFields, const QString&)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind,
                     {SchoolCode, QString(), Stage, GraduationXN, QString(), NoText, NoText, Vocational, NoText, Blank,
                      NoText},
                     design, pivot, templateName);
    if (Blank == YesText) {
        // The blank roster is the spreadsheet the school fills in by hand: the template as it is.
        if (!MBDataModule)
            throw AppError(U("没有连接服务器"));
        QString serverDir, cachedFile, workFile;
        MBDataModule->GetReportPaths(serverDir, cachedFile, templateName, QStringLiteral("xs"), workFile);
        RunExcelDocument(nullptr, {}, serverDir, cachedFile, workFile, QString(), true, {});
        return;
    }
    auto sets = MakeDataSets(1);
    {
        const protocol::Procedure& proc = protocol::pub_open_print_bymc::Proc;
        auto call = [&](int op, const QString& xh, const QString& classCode) {
            QVariantList p = Head(op);
            p << xh << SchoolCode << SchoolName << classCode << GraduationXN << U("下") << Stage << Vocational
              << ScoreKind << ScoreColumn << StudentScope;
            return Open(proc, p);
        };
        TClientDataSet students;
        QString lastClass;
        {
            // Kept alive across both phases, because the second loop reuses its progress window.
            TSelectionWalk walk(Classes);
            // Steps on ticked classes only, so the window does not name classes that are left out.
            walk.Run(U("正在获取%1的学生信息..."), "BJMC", true, [&] {
                lastClass = FieldText(Classes, "BJBH");
                AppendPacket(students, call(1, QString(), lastClass));
            });
            // Checked before sorting, since without a ticked class the dataset was never opened.
            if (!students.Active() || students.IsEmpty())
                throw AppError(U("无毕业学生信息！"));
            students.SetIndexFieldNames(SortFields);
            TProgressFormSink& progress = walk.Progress();
            // Starts the count again, now over students instead of classes.
            progress.Start(students.RecordCount() + 1, true);
            for (students.First(); !students.Eof(); students.Next()) {
                if (progress.Step(students.RecNo(), U("正在获取%1的毕业信息...").arg(FieldText(students, "XM"))))
                    throw SilentAbort();
                AppendPacket(*sets[0], call(11, FieldText(students, "XH"), lastClass));
            }
        }
        // Students may have been listed without any details coming back, so the final dataset gets
        // its own check.
        if (!sets[0]->Active() || sets[0]->IsEmpty())
            throw AppError(U("无毕业学生信息！"));
    }
    Show(sets, Kind, templateName, false, design);
}

// Fills a Word document instead of the report preview. The reason texts come from the dataset's
// current row, so the caller has to place the cursor on the right record first.
void PrintYdDocument(TClientDataSet* DataSet, int Kind, const QString& Vocational, const QString& SchoolCode,
                     const QString& SchoolName, const QString& NJM, const QString& XN, const QString& XQ,
                     const QString& Is16K, const QString& Blank, const QString& Destination)
{
    bool design = false, pivot = false;
    QString templateName;
    GetPrintTemplate(Kind, {SchoolCode, NJM, QString(), XN, XQ, kAny, kAny, Vocational, kAny, Blank, Is16K}, design,
                     pivot, templateName);
    if (!MBDataModule)
        throw AppError(U("没有连接服务器"));
    QString serverDir, cachedFile, workFile;
    MBDataModule->GetReportPaths(serverDir, cachedFile, templateName, QStringLiteral("xs"), workFile);
    // Without a dataset there is nothing to fill in, so that case gets the blank form as well.
    if (Blank == YesText || !DataSet) {
        RunWordDocument(FillYdBlankForm, {}, serverDir, cachedFile, YdBlankFormName(workFile), QString(), true, {});
        return;
    }
    TClientDataSet& row = *DataSet;
    // A column missing from the dataset reads as empty text, so datasets with different columns
    // can share this routine.
    auto text = [&](const char* f) { return row.FindField(QLatin1String(f)) ? FieldText(row, f) : QString(); };
    const QList<TClientDataSet*> data{DataSet};
    // Kinds 9 and 10 share the approval form but take the reason from different columns. Kinds 11
    // and 12 share the transfer form, and 13 to 15 share the certificate, told apart by the first
    // value passed. Any other kind opens no document.
    switch (Kind) {
    case 9:
        RunWordDocument(FillYdApprovalForm, data, serverDir, cachedFile, workFile, QString(), true,
                        {GetSuspensionReason(row), SchoolName});
        break;
    case 10:
        RunWordDocument(FillYdApprovalForm, data, serverDir, cachedFile, workFile, QString(), true,
                        {text("TXYYSM"), SchoolName});
        break;
    case 11:
    case 12:
        RunWordDocument(FillYdTransferForm, data, serverDir, cachedFile, workFile, ReportName(Kind), true,
                        {Destination, ReportName(Kind)});
        break;
    case 13:
        RunWordDocument(FillYdCertificate, data, serverDir, cachedFile, workFile, QString(), true,
                        {QStringLiteral("02"), SchoolName, text("TXYYSM"), QString()});
        break;
    case 14:
        RunWordDocument(FillYdCertificate, data, serverDir, cachedFile, workFile, QString(), true,
                        {QStringLiteral("01"), SchoolName, GetSuspensionReason(row), QString()});
        break;
    case 15:
        RunWordDocument(FillYdCertificate, data, serverDir, cachedFile, workFile, QString(), true,
                        {QStringLiteral("31"), SchoolName, text("ZXYY"), Destination});
        break;
    default:
        break;
    }
}

void PrintCjd(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
              const QString& SchoolCode, const QString& SchoolName, const QString& ClassName, const QString& NJM,
              const QString& XN, const QString& XQ, const QString& Is16K, const QString& Overprint,
              const QString& Blank, const TCjdSettings& Settings, const QString& DoubleSided, int SZCount,
              int CJCount)
{
    // Used for the main pages and again for the cover; the two requests differ only in the cover
    // value.
    auto requestTemplate = [&](const QString& cover, bool& design, bool& pivot, QString& name) {
        GetPrintTemplate(Kind, {SchoolCode, NJM, QString(), XN, XQ, DoubleSided, cover, Vocational, NoText, Blank, Is16K},
                         design, pivot, name);
    };
    bool design = false, pivot = false;
    QString templateName;
    requestTemplate(NoText, design, pivot, templateName);
    auto sets = MakeDataSets(3);
    TClientDataSet& header = *sets[0];
    TClientDataSet& subjects = *sets[1];
    TClientDataSet& evaluations = *sets[2];
    if (Blank != YesText) {
        const protocol::Procedure& proc = protocol::pub_open_print_cjd::Proc;
        auto call = [&](int op, const QString& xh) {
            QVariantList p = Head(op);
            p << xh << GraduatedPage << NJM << QString() << SysInfo.ServerDate << SchoolCode << SchoolName << ClassName
              << XN << XQ << Vocational;
            return Open(proc, p);
        };
        TSelectionWalk walk(Students);
        walk.Run(U(kReceiving), "XM", false, [&] {
            const QString xh = FieldText(Students, "XH");
            AppendPacket(header, call(11, xh));
            TClientDataSet subjectRows, evaluationRows;
            subjectRows.SetData(call(12, xh));
            evaluationRows.SetData(call(13, xh));
            // Without pivoting, the answers are added as they come, one row for each entry. With
            // it, every student becomes one wide row with a column for each subject or evaluation
            // item.
            if (!pivot) {
                AppendPacket(subjects, subjectRows.Data());
                AppendPacket(evaluations, evaluationRows.Data());
                // Leaves only the lambda; the walk goes on with the next student.
                return;
            }
            // The columns are asked for once, at the first ticked student, and serve all later
            // ones. The dataset being active shows that they exist.
            if (!subjects.Active()) {
                TClientDataSet structure;
                QVariantList p = Head(21);
                p << QString() << QString() << NJM << FieldText(Students, "BJBH") << QString() << SchoolCode << QString()
                  << QString() << XN << XQ << QString();
                structure.SetData(Open(proc, p));
                // A subject key that repeats is skipped, whereas the evaluation items below refuse
                // duplicates with an error.
                BuildPivotColumns(subjects, structure, QStringLiteral("XK_"), QStringLiteral("XKFXM"),
                                  QStringLiteral("XKMC"), false);
            }
            FillPivotRow(subjects, xh, subjectRows, QStringLiteral("XK_"), QStringLiteral("XKFXM"),
                         QStringLiteral("ZHPJ"));
            if (!evaluations.Active()) {
                TClientDataSet structure;
                QVariantList p = Head(22);
                p << QString() << QString() << NJM;
                // Pads the request to its full length: Head gives 4 values, the line above 3, and
                // these 8 complete the 15 that the other calls send.
                for (int i = 7; i < 15; ++i)
                    p << QString();
                structure.SetData(Open(proc, p));
                BuildPivotColumns(evaluations, structure, QStringLiteral("SZ_"), QStringLiteral("PJSZID"),
                                  QStringLiteral("PJSZMC"), true);
            }
            FillPivotRow(evaluations, xh, evaluationRows, QStringLiteral("SZ_"), QStringLiteral("PJSZID"),
                         QStringLiteral("JFDJSM"));
        });
        if (!header.Active() || header.IsEmpty())
            throw AppError(U("没有成绩信息！"));
    }
    const QStringList variables = CjdVariables(Settings, DoubleSided, SZCount, CJCount, XN, XQ, SchoolName, NJM);
    const bool overprint = Overprint == YesText;
    const QString stage = Stage1(NJM);
    // The two-pass print needs double-sided output and either stage 1 or 2 or a vocational school.
    // A grade "31" outside vocational education is therefore printed in one pass.
    const bool twoPasses = DoubleSided == YesText &&
                           (stage == QLatin1String("1") || stage == QLatin1String("2") || Vocational == YesText);
    if (!twoPasses) {
        Show(sets, Kind, templateName, overprint, design, variables);
        return;
    }
    auto ask = [](const char* text) {
        return UiSeams::MessageDlg(U(text), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // Declining the main pages does not end the print; the question about the cover still follows.
    if (ask("是否开始打印报告单第二、三面(主页面)?"))
        Show(sets, Kind, templateName, overprint, design, variables);
    if (!ask("是否开始打印报告单第一、四面(封面和封底)?"))
        return;
    bool coverDesign = false, coverPivot = false;
    QString coverTemplate;
    requestTemplate(YesText, coverDesign, coverPivot, coverTemplate);
    // The cover pass prints the marked students only, not the whole selection.
    auto cover = MakeDataSets(1);
    // Works on a copy, so deleting the unticked rows leaves the caller's selection as it is.
    cover[0]->CopyDataSet(Students);
    // After Delete the following row becomes current, so the loop advances only past rows it
    // keeps.
    for (cover[0]->First(); !cover[0]->Eof();) {
        if (Ticked(*cover[0]))
            cover[0]->Next();
        else
            cover[0]->Delete();
    }
    // Keeps indexes 0 to 16, which end with the stage and leave out the fees and the values after
    // them. Index 1, no for the main pages, is set to yes for the cover.
    QStringList coverVariables = variables.mid(0, 17);
    coverVariables[1] = YesText;
    Show(cover, Kind, coverTemplate, overprint, coverDesign, coverVariables);
    Students.First();
}
