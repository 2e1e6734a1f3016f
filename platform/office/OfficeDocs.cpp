/*
 * Builds Word and Excel documents from datasets and can hand them to a viewer. RunWordDocument
 * copies a template to the work file, opens it, lets a filler replace its #name# markers and saves
 * over the same file. RunExcelDocument instead lets the filler write the document, and copies a
 * template only when there is no filler. The Word fillers share one mechanism that replaces the
 * first occurrence of a marker, so the number of calls must match how often a marker stands in the
 * template. Progress, messages, template retrieval and server calls go through
 * TOfficeUi::Current(). A progress step that returns true ends a run with an empty file name.
 */
#include "platform/office/OfficeDocs.h"

#include "platform/office/OfficeUi.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/ExportWriters.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace {

const QString kPrepareHint = QStringLiteral("正在准备数据...");
const QString kSheetHint = QStringLiteral("正在处理数据...");

// The hourglass while a document is built, restored on every path.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; pairing them in
    // an object also covers early returns and exceptions.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The shared progress window, hidden on every path.
struct TProgress {
    // The range of 100 is what the positions 20, 50 and 90 in the two runners refer to.
    TProgress() { TOfficeUi::Current().ProgressStart(100, true); }
    ~TProgress() { TOfficeUi::Current().ProgressHide(); }
    // True tells the caller to stop; the runners then return an empty name.
    bool Step(int position) const { return TOfficeUi::Current().ProgressStep(position, kPrepareHint); }
};

// Works on path text, so the target need not exist yet, as it would for canonical paths.
bool SameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// Copies Source over Target through a temporary file, so that a failed copy leaves no half file.
void CopyOver(const QString& source, const QString& target)
{
    const QString failed = QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(target));
    const QFileInfo info(target);
    QString temp;
    {
        // The temporary file lies in the target's own folder, because a rename works only within
        // one file system. Only its unique name is wanted; the inner block closes the handle
        // before the copy.
        QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral("-XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) throw AppError(failed);
        temp = reserve.fileName();
    }
    // QFile::copy refuses an existing destination, so the reserved empty file has to go first.
    QFile::remove(temp);
    if (!QFile::copy(source, temp)) {
        QFile::remove(temp);
        throw AppError(failed);
    }
    // The cached copy may be read-only; the working copy is for writing.
    QFile::setPermissions(temp, QFile::permissions(temp) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // QFile::rename would refuse an existing target, while the POSIX rename replaces it in one
    // step, so a reader sees either the old file or the whole new one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        throw AppError(failed);
    }
}

QString Text(TClientDataSet& ds, const char* field) { return ds.FieldByName(QString::fromLatin1(field))->AsString(); }

// Year and month of a registration date, as numbers without leading zeros.
void DecodeYearMonth(TField* field, QString& year, QString& month)
{
    // Cleared first, so a date that cannot be read leaves both empty rather than keeping the
    // caller's old values.
    year.clear();
    month.clear();
    const QVariant v = field->Value();
    QDate date;
    if (v.typeId() == QMetaType::QDate) date = v.toDate();
    else if (v.typeId() == QMetaType::QDateTime) date = v.toDateTime().date();
    if (date.isValid()) {
        year = QString::number(date.year());
        month = QString::number(date.month());
        return;
    }
    // For dates held as text: "2023-09-01" and "2023年9月" both give "2023" and "9". A non-digit
    // must follow the four year digits, so "20230901" does not match and both results stay empty.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})\\D(\\d{1,2})"));
    const QRegularExpressionMatch m = pattern.match(field->AsString());
    if (m.hasMatch()) {
        // toInt drops the leading zero; the month's range is not checked.
        year = m.captured(1);
        month = QString::number(m.captured(2).toInt());
    }
}

// The fillers print the current row of the first dataset. Only an open dataset is required here;
// the number of its rows is not looked at.
TClientDataSet& RowOf(const QList<TClientDataSet*>& dataSets)
{
    if (dataSets.isEmpty() || !dataSets[0] || !dataSets[0]->Active())
        throw AppError(QStringLiteral("没有要打印的数据"));
    return *dataSets[0];
}

} // namespace

// Brings the template into the cache, then makes the working copy. The folder is created before
// CopyOver, which puts its temporary file there.
void FetchTemplateFile(const QString& serverDir, const QString& cachedFile, const QString& targetFile)
{
    const TOfficeUi& ui = TOfficeUi::Current();
    ui.ProcessMessages();
    const QString folder = QFileInfo(targetFile).absolutePath();
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("无法创建目录%1").arg(QDir::toNativeSeparators(folder)));
    // The server file is asked for by the bare file name of the cached path.
    ui.GetSystemFile(serverDir, QFileInfo(cachedFile).fileName(), cachedFile);
    // This matters when cached and target paths are the same: CopyOver, which sets the write
    // permission itself, is then skipped.
    if (QFile::exists(targetFile))
        QFile::setPermissions(targetFile, QFile::permissions(targetFile) | QFileDevice::WriteOwner);
    if (!SameFile(cachedFile, targetFile)) CopyOver(cachedFile, targetFile);
}

// Returns the work file, or an empty string when stopped. A stop after the fetch leaves the
// unfilled template at workFile, so only the returned name tells whether the document is finished.
// The inner block ends before the preview, so the document object is gone, the cursor restored and
// the progress window hidden when the viewer opens.
QString RunWordDocument(const TWordFiller& filler, const QList<TClientDataSet*>& dataSets, const QString& serverDir,
                        const QString& cachedFile, const QString& workFile, const QString& extra, bool preview,
                        const QStringList& variables)
{
    {
        TWaitCursor wait;
        TProgress progress;
        if (progress.Step(20)) return QString();
        FetchTemplateFile(serverDir, cachedFile, workFile);
        if (progress.Step(50)) return QString();
        TWordDocument word;
        word.Open(workFile);
        if (progress.Step(90)) return QString();
        if (filler) filler(dataSets, word, variables, extra);
        word.SaveAs(workFile);
    }
    if (preview) WordShowPreview(workFile);
    return workFile;
}

// A filler's output is .xlsx, so "list.xls" becomes "list.xlsx"; other names pass unchanged. The
// file may thus differ from the requested one, and callers must go on with the returned name.
QString ExcelDocumentName(const QString& workFile)
{
    if (QFileInfo(workFile).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return workFile + QLatin1Char('x');
    return workFile;
}

QString RunExcelDocument(const TExcelFiller& filler, const QList<TClientDataSet*>& dataSets, const QString& serverDir,
                         const QString& cachedFile, const QString& workFile, const QString& extra, bool preview,
                         const QStringList& variables)
{
    // Without a filler the template is copied as it is and keeps its own extension.
    const QString document = filler ? ExcelDocumentName(workFile) : workFile;
    {
        TWaitCursor wait;
        TProgress progress;
        if (progress.Step(20)) return QString();
        // With a filler no template is fetched, and serverDir and cachedFile go unused; only the
        // folder is prepared for the file the filler creates.
        if (!filler) FetchTemplateFile(serverDir, cachedFile, document);
        else if (!QDir().mkpath(QFileInfo(document).absolutePath()))
            throw AppError(QStringLiteral("无法创建目录%1").arg(QDir::toNativeSeparators(QFileInfo(document).absolutePath())));
        if (progress.Step(50)) return QString();
        if (progress.Step(90)) return QString();
        if (filler) filler(dataSets, document, variables, extra);
    }
    if (preview) ExcelShowPreview(document);
    return document;
}

// Changes one occurrence per call. A marker that stands twice needs two calls, the second reaching
// the next one because the first is gone.
void WordReplaceText(TWordDocument& word, const QString& placeholder, const QString& value)
{
    word.ReplaceFirst(placeholder, value);
}

// Pairs the lists by index. QStringList::value gives an empty string past the end, so a short
// values list blanks the remaining markers instead of failing.
void WordReplaceAll(TWordDocument& word, const QStringList& placeholders, const QStringList& values)
{
    for (int i = 0; i < placeholders.size(); ++i) WordReplaceText(word, placeholders[i], values.value(i));
}

// Finds a lasting place for a document that lies in the temporary folder, and returns the path to
// tell the user. Whenever no copy can be made, the original path is returned, so the message still
// names an existing location.
QString KeptDocument(const QString& fileName)
{
    const QFileInfo file(fileName);
    // Both sides are canonical, so symbolic links do not hide a match. The added slash keeps
    // "/tmp" from matching "/tmpdata/a.docx".
    const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath() + QLatin1Char('/');
    if (!file.canonicalFilePath().startsWith(temp))
        return fileName;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return fileName;
    // Never over a file of the user's: a second copy of one form gets a number.
    QString kept = QDir(folder).filePath(file.fileName());
    // "form.docx" is tried first, then "form(1).docx", "form(2).docx" and so on until a name is
    // free.
    for (int n = 1; QFileInfo::exists(kept); ++n)
        kept = QDir(folder).filePath(QStringLiteral("%1(%2).%3").arg(file.completeBaseName()).arg(n).arg(file.suffix()));
    return QFile::copy(fileName, kept) ? kept : fileName;
}

void ShowDocument(const QString& fileName)
{
    const TOfficeUi& ui = TOfficeUi::Current();
    ui.ProcessMessages();
    // KeptDocument copies the file as a side effect, so this happens only when no program opened
    // it.
    if (!ui.OpenDocument(fileName))
        ui.Information(QStringLiteral("没有可打开该文件的程序，文件已保存在:\r\n%1").arg(QDir::toNativeSeparators(KeptDocument(fileName))));
}

void WordShowPreview(const QString& fileName) { ShowDocument(fileName); }
void ExcelShowPreview(const QString& fileName) { ShowDocument(fileName); }

// ---- status-change documents

void OpenPrintYdData(TClientDataSet& answer, int op, TClientDataSet& row, const QString& templateName)
{
    const TOfficeUi& ui = TOfficeUi::Current();
    const QStringList session = ui.SessionValues();
    // The procedure's parameters go by position. Only op 3 sends GUID_ID and the template name;
    // the others send empty strings, so there are eight values either way. A missing session value
    // also becomes an empty string.
    const QVariantList params{op,
                              session.value(0),
                              session.value(1),
                              session.value(2),
                              Text(row, "XH"),
                              session.value(3),
                              op == 3 ? Text(row, "GUID_ID") : QString(),
                              op == 3 ? templateName : QString()};
    answer.SetData(ui.OpenServerProc(QStringLiteral("pub_open_print_yd"), params));
}

// variables holds the texts for #yy# and #yxx#, in that order. Note that #xh# takes the SFZ field,
// not XH.
void FillYdApprovalForm(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                        const QString&)
{
    TClientDataSet& row = RowOf(dataSets);
    TClientDataSet a;
    OpenPrintYdData(a, 1, row);
    WordReplaceAll(word,
                   {QStringLiteral("#xm#"), QStringLiteral("#xb#"), QStringLiteral("#csny#"), QStringLiteral("#xh#"),
                    QStringLiteral("#yy#"), QStringLiteral("#yxx#"), QStringLiteral("#ybj#")},
                   {Text(row, "XM"), Text(a, "XBSM"), Text(a, "CSNY"), Text(a, "SFZ"), variables.value(0),
                    variables.value(1), Text(row, "YBJ")});
}

// Here extra is the template name for the server call, and #yxx# and #ybj# come from the server's
// answer, unlike in the approval form. #zxyy# is put together as a sentence: "搬家" and "二小" give
// "因搬家转往二小".
void FillYdTransferForm(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                        const QString& extra)
{
    TClientDataSet& row = RowOf(dataSets);
    TClientDataSet a;
    OpenPrintYdData(a, 3, row, extra);
    WordReplaceAll(word,
                   {QStringLiteral("#xm#"), QStringLiteral("#xb#"), QStringLiteral("#csny#"), QStringLiteral("#xh#"),
                    QStringLiteral("#zxyy#"), QStringLiteral("#yxx#"), QStringLiteral("#ybj#"), QStringLiteral("#jtdz#"),
                    QStringLiteral("#jhrgzdw#"), QStringLiteral("#hksx#"), QStringLiteral("#jhr#")},
                   {Text(row, "XM"), Text(a, "XBSM"), Text(a, "CSNY"), Text(a, "SFZ"),
                    QStringLiteral("因") + Text(row, "ZXYY") + QStringLiteral("转往") + variables.value(0), Text(a, "YXX"),
                    Text(a, "YBJ"), Text(a, "JTDZ"), Text(a, "JHRGZDW"), Text(a, "HKSXSM"), Text(a, "JHR")});
}

// Code "02", xn "2023-2024" and id "15" give "T-2023-15". Any code other than "01" and "02", an
// empty one included, gets "Z-".
QString YdCertificateNumber(const QString& code, const QString& xn, const QString& id)
{
    const QString prefix = code == QLatin1String("01")   ? QStringLiteral("X-")
                           : code == QLatin1String("02") ? QStringLiteral("T-")
                                                          : QStringLiteral("Z-");
    return prefix + xn.left(4) + QLatin1Char('-') + id;
}

// variables holds, in order, the code, the text of #yxx#, that of #yy# and that of #zwxx#. The
// code selects both the number's prefix and the extra markers filled at the end.
void FillYdCertificate(const QList<TClientDataSet*>& dataSets, TWordDocument& word, const QStringList& variables,
                       const QString&)
{
    TClientDataSet& row = RowOf(dataSets);
    TClientDataSet a;
    OpenPrintYdData(a, 2, row);
    QString year, month;
    DecodeYearMonth(row.FieldByName(QStringLiteral("LRRQ")), year, month);
    const QString code = variables.value(0);
    const QString grade = TOfficeUi::Current().CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), Text(row, "NJM"),
                                                          QStringLiteral("NJSM"));
    // This list and values match by position, 17 entries each; a marker added to one needs its
    // value at the same place in the other.
    const QStringList placeholders{
        QStringLiteral("#xm#"),  QStringLiteral("#xb#"),  QStringLiteral("#csn#"),  QStringLiteral("#csy#"),
        QStringLiteral("#sx#"),  QStringLiteral("#ksnj#"), QStringLiteral("#ksbj#"), QStringLiteral("#ksn#"),
        QStringLiteral("#ksy#"), QStringLiteral("#xh#"),  QStringLiteral("#jsn#"),  QStringLiteral("#jsy#"),
        QStringLiteral("#jsnj#"), QStringLiteral("#jsxq#"), QStringLiteral("#yy#"), QStringLiteral("#yxx#"),
        QStringLiteral("#id#")};
    const QStringList values{Text(row, "XM"),     Text(a, "XBSM"),   Text(a, "CSYear"), Text(a, "CSMonth"),
                             Text(a, "HKSXSM"),   Text(a, "KSNJ"),   Text(a, "KSBJ"),   Text(a, "KSYear"),
                             Text(a, "KSMonth"),  Text(row, "SFZ"),  year,              month,
                             grade,               Text(row, "XQ"),   variables.value(2), variables.value(1),
                             YdCertificateNumber(code, Text(row, "XN"), Text(row, "ID"))};
    // A certificate page holds the counterfoil and the certificate, each with one set.
    WordReplaceAll(word, placeholders, values);
    // The first pass used up one occurrence of each marker, so this identical pass reaches the
    // second set.
    WordReplaceAll(word, placeholders, values);
    // Code "01" has a second year and month marker, each standing twice; code "02" has nothing
    // more; the remaining codes have #zwxx# once.
    if (code == QLatin1String("01")) {
        for (int i = 0; i < 2; ++i) {
            WordReplaceText(word, QStringLiteral("#jsn2#"), year);
            WordReplaceText(word, QStringLiteral("#jsy2#"), month);
        }
    } else if (code != QLatin1String("02")) {
        WordReplaceText(word, QStringLiteral("#zwxx#"), variables.value(3));
    }
}

// Uses neither datasets nor variables, so it also works without an open row.
void FillYdBlankForm(const QList<TClientDataSet*>&, TWordDocument& word, const QStringList&, const QString&)
{
    // Room to write by hand: a year, a month, an identity card number; a name or a school otherwise.
    static const QHash<QString, int> widths{{QStringLiteral("csn"), 6},  {QStringLiteral("ksn"), 6},  {QStringLiteral("jsn"), 6},
                                            {QStringLiteral("jsn2"), 6}, {QStringLiteral("csy"), 4},  {QStringLiteral("ksy"), 4},
                                            {QStringLiteral("jsy"), 4},  {QStringLiteral("jsy2"), 4}, {QStringLiteral("xb"), 4},
                                            {QStringLiteral("jsxq"), 4}, {QStringLiteral("xh"), 24},  {QStringLiteral("id"), 12}};
    static const QRegularExpression marker(QStringLiteral("#([A-Za-z0-9_]+)#"));
    // In the document's order, so that the first occurrence replaced is always the one at hand.
    for (const QString& paragraph : word.Text().split(QLatin1Char('\n'))) {
        // A marker alone in its paragraph (a table's cell, the school's line under a certificate)
        // leaves it empty: the cell's frame or the stamp is the place to write.
        const bool alone = QString(paragraph).remove(marker).trimmed().isEmpty();
        // "#csn#年#csy#月" becomes six underscores, 年, four underscores, 月; a marker missing from
        // widths gets ten. Markers with nothing but blanks between them also count as alone and
        // are emptied.
        for (QRegularExpressionMatchIterator it = marker.globalMatch(paragraph); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            word.ReplaceFirst(m.captured(0), alone ? QString() : QString(widths.value(m.captured(1), 10), QLatin1Char('_')));
        }
    }
}

// "dir/form.docx" becomes "dir/form(空表).docx", so the blank form does not overwrite the filled
// one.
QString YdBlankFormName(const QString& workFile)
{
    const QFileInfo file(workFile);
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("(空表).") + file.suffix();
}

// ---- sheet writer

void WriteDataSetToSheet(const QList<TClientDataSet*>& dataSets, const QString& workFile, const QStringList& variables,
                         const QString& extra)
{
    // Has the parameters of an Excel filler: variables holds the caption and, as "|", the switch
    // for MultiTitle; extra is the sheet name. It starts the progress window but does not hide it:
    // under RunExcelDocument the TProgress object does that, and another caller must do it itself.
    TClientDataSet& ds = RowOf(dataSets);
    const TOfficeUi& ui = TOfficeUi::Current();
    const int fields = ds.FieldCount();
    // Counted in 64 bits, since rows times fields can exceed an int.
    const qint64 cells = qint64(ds.RowCount()) * fields;
    ui.ProgressStart(int(qRound(double(cells) / 40.0)), true);
    if (ui.ProgressStep(0, kSheetHint)) throw SilentAbort();
    TXlsxSheetOptions options;
    options.SheetName = extra;
    options.Caption = variables.value(0);
    options.MultiTitle = variables.value(1) == QLatin1String("|");
    qint64 stepped = 0;
    // The lambda holds references to locals, so it may run only while this function does. It
    // returns true when a progress step asks to stop.
    options.RowWritten = [&](int rows) {
        // A step at every 40 fields visited, shown or not.
        const qint64 visited = qint64(rows) * fields;
        // With 12 fields, row 4 makes 48 visited and gives step 1, row 7 makes 84 and gives step
        // 2. A loop is needed because one wide row can pass several multiples of 40.
        while ((stepped + 1) * 40 <= visited) {
            ++stepped;
            if (ui.ProgressStep(int(stepped), kSheetHint)) return true;
        }
        return false;
    };
    WriteXlsxSheet(DataSetTextColumns(ds), workFile, options);
}
