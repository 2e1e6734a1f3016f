#pragma once
// The print data layer: turns a print request (a print kind, the students or classes marked in a
// selection dataset, the school, grade, term and the dialog's options) into filled local datasets
// and hands them to the report preview. Every print first asks the server which template to use,
// brings that template into the client cache, then (unless a blank form is wanted) fetches the
// data of each marked row under the shared progress window, which may be cancelled.
//
// Flags travel as "是"/"否"; "%" means "any" in the template request. Selection rows carry
// SELECT (1 = marked), XH and XM (students) or BJBH and BJMC (classes). Failures raise AppError;
// "终止" in the progress window ends the print silently (SilentAbort).
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;

// ---- The report step, a seam for tests

// What one print hands to the preview: the datasets in slot order (slot i = Tag i), the print
// kind, the template file name the server gave, and the options.
struct TPrintRun {
    QList<TClientDataSet*> DataSets;
    int Kind = 0;
    QString TemplateName;
    bool Overprint = false;
    bool DesignAllowed = false;
    QStringList Variables;
};
using TPrintReportHook = std::function<void(const TPrintRun&)>;
// Replaces the template fetch and preview of every print (empty: the real ones). Tests record the
// runs here; the datasets live only during the call.
void SetPrintReportHook(TPrintReportHook hook);

// ---- Templates

// Brings the template into the client cache ("Report/fr3/" of the client folder) from the
// server's "Report/fr3/" when missing or changed, and returns the cached file.
QString FetchReportTemplate(const QString& templateName);
// Fetches the template and shows the report (the hook, when set, instead).
void RunPrintReport(const TPrintRun& run);

// "pub_open_print_template" for the kind's template base name and the eleven request values
// (school, grade, stage, year, term, double-sided, cover, vocational, certificate template,
// blank, 16K). A file name that is not a bare name is refused.
void GetPrintTemplate(int Kind, const QStringList& Values, bool& DesignAllowed, bool& Pivot, QString& TemplateName);

// ---- Entry routines

void PrintStudentCard(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                      const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                      const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank);
// Grades is not read: one call answers the whole list of NJM.
void PrintStudentListData(TClientDataSet* Grades, int Kind, const QString& Vocational, const QString& GraduatedPage,
                          const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                          const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank);
void PrintClassRoster(int Kind, const QString& Vocational, const QString& SchoolCode, const QString& NJM,
                      const QString& XN, const QString& XQ, const QString& ClassCode, const QString& ClassName,
                      const QString& Is16K);
// Kind 2, the record card: 25 datasets, four per grade of the chosen stage.
void PrintStudentDocument(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                          const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                          const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank,
                          const QString& Stage);
// Kinds 3 and 5, the health forms: 7 datasets, one per grade of the chosen stage.
void PrintTztjDocument(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
                       const QString& SchoolCode, const QString& SchoolName, const QString& NJM, const QString& XN,
                       const QString& XQ, const QString& Is16K, const QString& Overprint, const QString& Blank,
                       const QString& Stage);
// Kind 8. AddressParts is not read.
void PrintByzs(TClientDataSet& Students, int Kind, const QString& SchoolCode, const QString& SchoolName,
               const QString& NJM, const QString& ClassCode, const QString& GraduationXN, const QString& Term,
               const QString& AddressParts, const QString& IssueDate, const QString& Vocational,
               const QString& ShortSchoolName, const QString& VocationalTemplate, const QString& Overprint,
               const QString& Blank);
// Kinds 25 and 26, the exam desk labels. Value5 .. Value8 and ExamRoom pass through unchanged.
void PrintHkzt(TClientDataSet& Students, int Kind, const QString& SchoolCode, const QString& XN, const QString& XQ,
               const QString& NJM, const QString& Value5, const QString& Value6, const QString& Value7,
               const QString& Value8, const QString& ExamRoom, const QString& HasAB);
// Kind 6, the graduate roster over a class selection. SheetName is not read.
void PrintBymc(TClientDataSet& Classes, int Kind, const QString& SchoolCode, const QString& SchoolName,
               const QString& GraduationXN, const QString& Stage, const QString& ScoreColumn,
               const QString& ScoreKind, const QString& Vocational, const QString& Blank,
               const QString& StudentScope, const QString& SortFields, const QString& SheetName);
// Kinds 9 to 15: the status-change Word documents over DataSet's current row (nullptr: blank).
void PrintYdDocument(TClientDataSet* DataSet, int Kind, const QString& Vocational, const QString& SchoolCode,
                     const QString& SchoolName, const QString& NJM, const QString& XN, const QString& XQ,
                     const QString& Is16K, const QString& Blank, const QString& Destination);

// The report card's school-affairs values, as the dialog shows them.
struct TCjdSettings {
    QString FJSRQ, FJERQ, BDSRQ, BDERQ, SKRQ, BKRQ; // dates as the date edits show them
    QString XQZTS;                                 // days of the term
    QString XZXM, JWZR, BZRM;                      // principal, dean, head teacher
    QString XF, ZF, DGF, DBF, ZSF;                 // the fees
};
// Kind 4, the report card. With DoubleSided "是" and a primary or junior stage (or a vocational
// card) it prints in two passes: the main pages, then the cover and back over the marked rows.
void PrintCjd(TClientDataSet& Students, int Kind, const QString& Vocational, const QString& GraduatedPage,
              const QString& SchoolCode, const QString& SchoolName, const QString& ClassName, const QString& NJM,
              const QString& XN, const QString& XQ, const QString& Is16K, const QString& Overprint,
              const QString& Blank, const TCjdSettings& Settings, const QString& DoubleSided, int SZCount,
              int CJCount);

// ---- Routines the entry routines share (also used by the dialogs)

// SetData when the dataset is closed or empty, else the packet's rows after the existing ones.
void AppendPacket(TClientDataSet& DataSet, const QByteArray& Data);
// "00000000" for an empty date mask, else the date as "YYYYMMDD".
QString FormatReportDate(const QString& Text);
// N with a leading "0" below 10.
QString TwoDigitNumber(int N);
// XXYYSM of the current row, with "(" + BXBZ + ")" after "患病" when BXBZ is not empty.
QString GetSuspensionReason(TClientDataSet& DataSet);
// A fee as the report card counts it: digits with an optional decimal part, else 0.
bool ParseFee(const QString& Text, double& Value);
// The report card's total of XF, ZF, DGF and ZSF ("1500", "1650.5").
QString FeeTotal(const TCjdSettings& Settings);
// The report card's 25 variables.
QStringList CjdVariables(const TCjdSettings& Settings, const QString& DoubleSided, int SZCount, int CJCount,
                         const QString& XN, const QString& XQ, const QString& SchoolName, const QString& NJM);

// Pivot of the report card: one row per student, one column per subject ("XK_" + XKFXM) or
// evaluation item ("SZ_" + PJSZID), labelled with the structure answer's caption column.
void BuildPivotColumns(TClientDataSet& Target, TClientDataSet& Structure, const QString& Prefix,
                       const QString& KeyField, const QString& CaptionField, bool RefuseDuplicates);
void FillPivotRow(TClientDataSet& Target, const QString& XH, TClientDataSet& Rows, const QString& Prefix,
                  const QString& KeyField, const QString& ValueField);
