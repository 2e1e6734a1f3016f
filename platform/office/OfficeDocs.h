#pragma once
// The office documents: Word and Excel files built from server templates rather than report
// templates: the status-change approval forms and certificates (Word, filled at placeholders
// written as field names between number signs, "#xm#"), the blank graduate roster and the sheet
// export of result lists (Excel).
//
// Templates live in the server folder "Report\xs\" (or "Report\" for the import and export
// workbooks); FetchTemplateFile brings the client's cached copy up to date and copies it to the
// working file, which is then filled and saved. A document "shown" to the user is opened with the
// program the desktop associates with its type; when there is none, the user is told where the
// saved file lies. Word documents are .docx files; Excel documents are written as .xlsx (a work
// file named ".xls" is written under the same name with ".xlsx").
//
// Seams: TOfficeUi (server files, "pub_open_print_yd", progress, opening files).
#include "platform/office/WordDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TClientDataSet;

// A Word filler: DataSets[0] is the caller's dataset (its current row is used).
using TWordFiller = std::function<void(const QList<TClientDataSet*>& dataSets, TWordDocument& word,
                                       const QStringList& variables, const QString& extra)>;
// An Excel filler writes the workbook WorkFile (replacing the template copy there).
using TExcelFiller = std::function<void(const QList<TClientDataSet*>& dataSets, const QString& workFile,
                                        const QStringList& variables, const QString& extra)>;

// Makes TargetFile a current copy of the server file: the folder is created when missing
// ("无法创建目录%s"), the cached copy brought up to date through TOfficeUi::GetSystemFile, then
// copied over TargetFile unless the two name the same file.
void FetchTemplateFile(const QString& serverDir, const QString& cachedFile, const QString& targetFile);

// Builds one Word document: fetches the template into WorkFile, fills it (when a filler is
// given), saves it there and, with Preview, shows it. Progress 20/50/90 "正在准备数据..."; a
// cancel stops quietly. Returns the file written (empty when cancelled).
QString RunWordDocument(const TWordFiller& filler, const QList<TClientDataSet*>& dataSets, const QString& serverDir,
                        const QString& cachedFile, const QString& workFile, const QString& extra, bool preview,
                        const QStringList& variables);

// Builds one Excel document in the same steps. With a filler the workbook is written anew by the
// filler (the template is not needed then and is not fetched); without one the template copy is
// the document. Returns the file written (empty when cancelled).
QString RunExcelDocument(const TExcelFiller& filler, const QList<TClientDataSet*>& dataSets, const QString& serverDir,
                         const QString& cachedFile, const QString& workFile, const QString& extra, bool preview,
                         const QStringList& variables);

// The name an Excel document is written under: ".xls" becomes ".xlsx".
QString ExcelDocumentName(const QString& workFile);

// Replaces the first occurrence of the placeholder; a missing placeholder inserts nothing.
void WordReplaceText(TWordDocument& word, const QString& placeholder, const QString& value);
// Pairs in order.
void WordReplaceAll(TWordDocument& word, const QStringList& placeholders, const QStringList& values);

// Shows a saved document with the desktop's program, or tells where it was saved: a working copy in
// the temporary folder (gone when the client ends) is first copied to the user's documents folder,
// under a name of its own, and that copy is named.
void WordShowPreview(const QString& fileName);
void ExcelShowPreview(const QString& fileName);
void ShowDocument(const QString& fileName);
// The file a document lies in for good: the copy in the documents folder of one in the temporary
// folder, else the file itself (also when the copy fails).
QString KeptDocument(const QString& fileName);

// ---- The status-change documents ("pub_open_print_yd")

// The answer of "pub_open_print_yd" for the registration row: [op, user kind, user id, SXM, XH,
// XN, op 3: GUID_ID else "", op 3: the template base name else ""].
void OpenPrintYdData(TClientDataSet& answer, int op, TClientDataSet& row, const QString& templateName = QString());

// Approval forms (print kinds 9, 10): variables [0] reason, [1] school name.
void FillYdApprovalForm(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                        const QString& extra);
// Transfer approval forms (print kinds 11, 12): variables [0] destination; Extra is the template
// base name ("zxsp" or "zxspxqw") that the server is told.
void FillYdTransferForm(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                        const QString& extra);
// Certificates (print kinds 13, 14, 15): variables [0] change code "01", "02" or "31", [1] school
// name, [2] reason, [3] destination. The placeholders are filled twice (counterfoil and
// certificate).
void FillYdCertificate(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                       const QString& extra);
// Blank forms (print kinds 9 to 15 without a row): each placeholder becomes a line to write on,
// or nothing where it stands alone in its paragraph (a table cell, the school's line).
void FillYdBlankForm(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                     const QString& extra);
// The work file of a blank form: the filled form's name with "(空表)", so that neither replaces
// the other while both are open.
QString YdBlankFormName(const QString& workFile);
// "X-" (code "01"), "T-" ("02") or "Z-" + the first four characters of XN + "-" + ID.
QString YdCertificateNumber(const QString& code, const QString& xn, const QString& id);

// ---- The sheet writer

// DataSets[0] written to WorkFile as one sheet named Extra: row 1 the display labels, then the
// rows' texts (Variables, where given: [0] a caption row above the labels, [1] "|" when labels
// "a|b" are titles of several rows) of the visible non-binary fields (text fields as text cells in text-formatted
// columns, numbers as numbers). Progress: maximum cells / 40 (cells = rows x all fields), a step
// at every 40 fields visited, "正在处理数据..."; a cancel stops without a file (SilentAbort). The
// dataset's cursor stays where it was.
void WriteDataSetToSheet(const QList<TClientDataSet*>& dataSets, const QString& workFile, const QStringList& variables,
                         const QString& extra);
