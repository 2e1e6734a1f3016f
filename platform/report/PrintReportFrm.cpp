/*
 * Shows a prepared report in a modal window and lets the user page, zoom, open, save, print,
 * export and change its template. ShowPrintReport copies the caller's data into the slots, links
 * the details, loads a working copy of the template and has the engine fill m_prepared, from which
 * the preview, the printer and the exports read. The preview is handed a pointer to m_prepared, so
 * code that rewrites the report detaches it first and attaches it again afterwards. Toolbar clicks
 * reach their handlers through ReportGuard.
 */
#include "platform/report/PrintReportFrm.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportUi.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPageLayout>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kDesignWarning = QStringLiteral(
    "确实要修改报表模板吗? 修改模板后，如果要恢复系统缺省模板，请到学籍软件安装目录中删除VorendClient子目录下所有的缓存文件。");
const QString kPreparedFilter = QStringLiteral("报表文件 (*.tqp)");
// Saving offers PDF first, what a user hands on or archives, and the prepared report, to open
// again in the preview.
const QString kSaveFilter = QStringLiteral("PDF 文件 (*.pdf);;报表文件 (*.tqp)");

// The report-card variables: name, index into the caller's list, integer or text.
struct CardVariable {
    // Compared without regard to case with the name the engine asks for.
    const char* name;
    int index;
    // When set, the text is handed over as an int, and text that is no number becomes 0.
    bool integer;
};
// The indices begin at 2 because SetupLinks reads entries 0 and 1 of the same list as its two
// flags. The highest index is 24, so a full list has 25 entries; frfReportGetValue treats the
// entries a shorter list lacks as empty text.
const CardVariable kCardVariables[] = {
    {"SZCount", 2, true}, {"CJCount", 3, true}, {"XN", 4, false},     {"XQ", 5, false},     {"XXMC", 6, false},
    {"BZRM", 7, false},   {"XZXM", 8, false},   {"FJSRQ", 9, false},  {"FJERQ", 10, false}, {"BDSRQ", 11, false},
    {"BDERQ", 12, false}, {"SKRQ", 13, false},  {"XQZTS", 14, false}, {"JWZR", 15, false},  {"XD", 16, false},
    {"XF", 17, false},    {"ZF", 18, false},    {"DGF", 19, false},   {"ZSF", 20, false},   {"HJ", 21, false},
    {"BKRQ", 22, false},  {"SERVERDATE", 23, false}, {"DBF", 24, false},
};

constexpr int kReportCard = 4;

// The test ignores case and looks at the end only: "a.PDF" stays as it is, while "a.txt" with
// ".pdf" becomes "a.txt.pdf".
QString WithSuffix(QString file, const QString& suffix)
{
    if (!file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
    return file;
}

} // namespace

TPrintReportForm::TPrintReportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintReportForm"));
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    // The toolbar has to exist before the first AddButton call, which makes each button its child.
    Panel1 = new QToolBar(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    spbClose = AddButton("spbClose", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    Panel1->addSeparator();
    spbZoom = AddButton("spbZoom", QStringLiteral("100%"), -1);
    spbOnePage = AddButton("spbOnePage", QStringLiteral("单页"), -1);
    spbWidth = AddButton("spbWidth", QStringLiteral("缩放至页面宽度"), -1);
    Panel1->addSeparator();
    spbFirst = AddButton("spbFirst", QStringLiteral("首页"), QStyle::SP_MediaSkipBackward);
    spbPrior = AddButton("spbPrior", QStringLiteral("前页"), QStyle::SP_MediaSeekBackward);
    spbNext = AddButton("spbNext", QStringLiteral("下页"), QStyle::SP_MediaSeekForward);
    spbLast = AddButton("spbLast", QStringLiteral("末页"), QStyle::SP_MediaSkipForward);
    Panel1->addSeparator();
    spbOpen = AddButton("spbOpen", QStringLiteral("打开文件"), QStyle::SP_DialogOpenButton);
    spbSave = AddButton("spbSave", QStringLiteral("保存"), QStyle::SP_DialogSaveButton);
    spbPrint = AddButton("spbPrint", QStringLiteral("打印"), -1);
    spbDesign = AddButton("spbDesign", QStringLiteral("设计模板"), -1);
    spbPageSetup = AddButton("spbPageSetup", QStringLiteral("页面设置"), -1);
    spbExport = AddButton("spbExport", QStringLiteral("导出Excel"), -1);

    // The three zoom buttons are one group; 100 % starts pressed.
    auto* zoomGroup = new QButtonGroup(this);
    // A QButtonGroup is exclusive by default, so checking one of these buttons releases the other
    // two.
    for (QToolButton* b : {spbZoom, spbOnePage, spbWidth}) {
        b->setCheckable(true);
        zoomGroup->addButton(b);
    }
    spbZoom->setChecked(true);

    frPreview = new TReportPreview(this);
    frPreview->setObjectName(QStringLiteral("frPreview"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(frPreview, 1);

    // The connected lambda copies the member pointer, because the parameter no longer exists when
    // the click arrives.
    const auto on = [this](QToolButton* button, void (TPrintReportForm::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler] { ReportGuard(this, [&] { (this->*handler)(); }); });
    };
    on(spbClose, &TPrintReportForm::spbCloseClick);
    on(spbZoom, &TPrintReportForm::spbZoomClick);
    on(spbOnePage, &TPrintReportForm::spbOnePageClick);
    on(spbWidth, &TPrintReportForm::spbWidthClick);
    on(spbFirst, &TPrintReportForm::spbFirstClick);
    on(spbPrior, &TPrintReportForm::spbPriorClick);
    on(spbNext, &TPrintReportForm::spbNextClick);
    on(spbLast, &TPrintReportForm::spbLastClick);
    on(spbOpen, &TPrintReportForm::spbOpenClick);
    on(spbSave, &TPrintReportForm::spbSaveClick);
    on(spbPrint, &TPrintReportForm::spbPrintClick);
    on(spbExport, &TPrintReportForm::spbExportClick);
    on(spbDesign, &TPrintReportForm::spbDesignClick);
    on(spbPageSetup, &TPrintReportForm::spbPageSetupClick);
    // The page can also change inside the preview itself, so the paging buttons follow its signal
    // and not just the clicks made here.
    connect(frPreview, &TReportPreview::PageChanged, this, [this] { UpdateButtons(); });

    frxXLSExport1.PageBreaks = true;
    frxXLSExport1.Pictures = true;
    frxXLSExport1.EmptyLines = true;

    // There may be no primary screen, in which case Qt's own size stays. An available area of 1920
    // by 1040 gives a window of 1536 by 936.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.width() * 4 / 5, area.height() * 9 / 10);
    }
    UpdateButtons();
}

TPrintReportForm::~TPrintReportForm()
{
    // The preview is a child widget and is deleted by the base class after m_prepared, a member,
    // is already destroyed. Detaching here keeps it from holding a pointer to a dead report in
    // between.
    frPreview->SetReport(nullptr);
}

// The hint serves as both the button's text and its tooltip. A negative icon means a button with
// text alone; other values are taken as a QStyle::StandardPixmap.
QToolButton* TPrintReportForm::AddButton(const char* name, const QString& hint, int icon)
{
    auto* button = new QToolButton(Panel1);
    button->setObjectName(QLatin1String(name));
    button->setText(hint);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    if (icon >= 0) button->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    Panel1->addWidget(button);
    return button;
}

// Derives the enabled state from the preview, whose page numbers start at 1: on page 1 of 3 the
// first two paging buttons are off and the last two on. It has to run after SetReport, since the
// counts come from the attached report.
void TPrintReportForm::UpdateButtons()
{
    const int page = frPreview->PageNo(), count = frPreview->PageCount();
    spbFirst->setEnabled(page > 1);
    spbPrior->setEnabled(page > 1);
    spbNext->setEnabled(page < count);
    spbLast->setEnabled(page < count);
    spbSave->setEnabled(count > 0);
    spbPrint->setEnabled(count > 0);
    spbExport->setEnabled(count > 0);
}

// ---------------------------------------------------------------- data and template

void TPrintReportForm::LinkDetail(TClientDataSet* dataSet, const QString& indexFieldNames, const QString& masterFields)
{
    m_data.LinkDetail(dataSet, indexFieldNames, masterFields);
}

// Ties the detail slots to the master on the fields the print kind calls for. The slots must have
// been filled before, because LinkDetail ignores closed datasets; kinds not listed stay unlinked.
void TPrintReportForm::SetupLinks(const QList<TClientDataSet*>& dataSets, int kind, const QStringList& variables)
{
    // The highest slot the caller supplied: three datasets give 2, so slots 1 and 2 are linked. An
    // empty list gives -1 and the loops do not run.
    const int last = std::min<int>(int(dataSets.size()), TReportDataSets::SlotCount) - 1;
    switch (kind) {
    case 2:
    case 3:
    case 5:
        for (int i = 1; i <= last; ++i) LinkDetail(DataSetByTag(i), QStringLiteral("XH"), QStringLiteral("XH"));
        break;
    case kReportCard:
        // The cover pass (double-sided and cover flags both "是") prints the selection unlinked.
        if (variables.size() > 1 && variables[0] == QStringLiteral("是") && variables[1] == QStringLiteral("是")) break;
        for (int i = 1; i <= last; ++i) {
            TClientDataSet* ds = DataSetByTag(i);
            // FindField below needs an open dataset, so empty slots are passed over here and not
            // left to LinkDetail.
            if (!ds || !ds->Active()) continue;
            // The index may have more fields than the link: the leading XH selects the master's
            // rows, and ID, where the dataset has it, puts them in order.
            LinkDetail(ds, ds->FindField(QStringLiteral("ID")) ? QStringLiteral("XH;ID") : QStringLiteral("XH"),
                       QStringLiteral("XH"));
        }
        break;
    case 16:
    case 17:
        // The same pattern with a fixed order: rows are matched on XH and sorted by IDX within it.
        LinkDetail(DataSetByTag(1), QStringLiteral("XH;IDX"), QStringLiteral("XH"));
        break;
    case 24:
        LinkDetail(DataSetByTag(1), QStringLiteral("SCBH;SCXH"), QStringLiteral("SCBH"));
        break;
    default:
        break;
    }
}

// Changes the loaded template in memory. It therefore has to follow LoadTemplate, which replaces
// m_template, and precede PrepareReport, which lays it out.
void TPrintReportForm::SetOverlayPrint()
{
    m_template.SetOverlayPrint();
}

void TPrintReportForm::LoadTemplate(const QString& cachedFile)
{
    CachedTemplateFile = cachedFile;
    const QFileInfo cached(cachedFile);
    if (!cached.isFile()) throw AppError(QStringLiteral("报表模板文件不存在：%1").arg(cachedFile));
    // One directory serves repeated loads by this form; QTemporaryDir deletes it with its contents
    // when the form goes.
    if (!m_copyDir || !m_copyDir->isValid())
        m_copyDir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("teqa-report-XXXXXX")));
    if (!m_copyDir->isValid()) throw AppError(QStringLiteral("无法复制报表模板到临时文件：%1").arg(QDir::tempPath()));
    TemplateCopyFile = m_copyDir->filePath(cached.fileName());
    // When the caller passes the working copy itself there is nothing to copy, and removing the
    // target first would destroy the source.
    if (QFileInfo(TemplateCopyFile).absoluteFilePath() != cached.absoluteFilePath()) {
        // QFile::copy refuses to overwrite, so an earlier copy has to go first. It is made
        // writable before that because Windows does not delete read-only files.
        if (QFile::exists(TemplateCopyFile)) {
            QFile::setPermissions(TemplateCopyFile, QFile::permissions(TemplateCopyFile) | QFile::WriteOwner);
            QFile::remove(TemplateCopyFile);
        }
        if (!QFile::copy(cachedFile, TemplateCopyFile))
            throw AppError(QStringLiteral("无法复制报表模板到临时文件：%1").arg(TemplateCopyFile));
        // The copy carries the cache's time, so that only an edit makes the two differ.
        QFile copy(TemplateCopyFile);
        // QFile::copy takes over the permissions, so a read-only cached file yields a read-only
        // copy, which could be neither opened for setting the time nor edited.
        QFile::setPermissions(TemplateCopyFile, QFile::permissions(TemplateCopyFile) | QFile::WriteOwner);
        if (copy.open(QIODevice::ReadWrite)) copy.setFileTime(cached.lastModified(), QFileDevice::FileModificationTime);
    }
    m_template = TReportTemplate::LoadFromFile(TemplateCopyFile);
}

bool TPrintReportForm::PrepareReport()
{
    // The engine is about to rewrite m_prepared, and the preview must not read pages that are half
    // filled.
    frPreview->SetReport(nullptr);
    TReportEngine engine(m_template, m_data);
    // Names the engine passes to this callback are answered by frfReportGetValue, so Kind and
    // ReportVariables must be set before Prepare runs.
    engine.SetGetValue([this](const QString& name, QVariant& value) { return frfReportGetValue(name, value); });
    try {
        engine.Prepare(m_prepared);
    } catch (...) {
        // Pages finished before the failure are dropped and the preview stays detached, so a
        // partial report can be neither shown nor printed. The exception then goes on to the
        // caller.
        m_prepared.Clear();
        UpdateButtons();
        throw;
    }
    frPreview->SetReport(&m_prepared);
    UpdateButtons();
    return m_prepared.PageCount() > 0;
}

void TPrintReportForm::ShowPrepared()
{
    frPreview->SetReport(&m_prepared);
    UpdateButtons();
}

// Looks the name up in kCardVariables and converts the matching entry. With " 12 " at index 3,
// "cjcount" yields the number 12; with an empty or missing entry it yields 0, while a text
// variable yields an empty string. Returning false leaves value untouched.
bool TPrintReportForm::frfReportGetValue(const QString& name, QVariant& value) const
{
    if (Kind != kReportCard) return false;
    for (const CardVariable& v : kCardVariables) {
        if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) != 0) continue;
        const QString text = v.index < ReportVariables.size() ? ReportVariables[v.index] : QString();
        if (v.integer) {
            bool ok = false;
            const int n = text.trimmed().toInt(&ok);
            value = ok ? n : 0;
        } else {
            value = text;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- handlers

void TPrintReportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events come again, for instance when a minimized window is restored. Only the first one
    // may set the zoom, or the user's choice would be lost.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

// Receives wheel turns that the child under the mouse did not accept and passes them on to the
// preview.
void TPrintReportForm::wheelEvent(QWheelEvent* event)
{
    FormMouseWheel(event->angleDelta().y());
    event->accept();
}

void TPrintReportForm::FormActivate()
{
    spbZoom->setChecked(true);
    frPreview->SetZoomMode(TZoomMode::Zoom100);
}

void TPrintReportForm::FormMouseWheel(int delta)
{
    // Turning the wheel away from the user gives a positive delta but should move towards the top,
    // hence the sign: a notch of 120 becomes ScrollBy(-120).
    frPreview->ScrollBy(-delta);
}

void TPrintReportForm::spbCloseClick() { accept(); }

// The button is checked here as well, so a direct call leaves button and preview in agreement just
// as a click does.
void TPrintReportForm::spbZoomClick()
{
    spbZoom->setChecked(true);
    frPreview->SetZoomMode(TZoomMode::Zoom100);
}

void TPrintReportForm::spbOnePageClick()
{
    spbOnePage->setChecked(true);
    frPreview->SetZoomMode(TZoomMode::WholePage);
}

void TPrintReportForm::spbWidthClick()
{
    spbWidth->setChecked(true);
    frPreview->SetZoomMode(TZoomMode::PageWidth);
}

void TPrintReportForm::spbFirstClick() { frPreview->First(); }
void TPrintReportForm::spbPriorClick() { frPreview->Prior(); }
void TPrintReportForm::spbNextClick() { frPreview->Next(); }
void TPrintReportForm::spbLastClick() { frPreview->Last(); }

void TPrintReportForm::spbOpenClick()
{
    const QString file = TReportUi::Current().OpenFileName(this, QStringLiteral("打开报表文件"), kPreparedFilter);
    if (file.isEmpty()) return;
    // LoadFromFile replaces the content of the report the preview points to, so the preview lets
    // go of it first.
    frPreview->SetReport(nullptr);
    try {
        m_prepared.LoadFromFile(file);
    } catch (...) {
        frPreview->SetReport(&m_prepared); // a refused file leaves the pages shown as they were
        throw;
    }
    frPreview->SetReport(&m_prepared);
    UpdateButtons();
}

// Takes the name from the first master record and therefore moves the master's cursor there.
// Characters that Windows forbids in file names are removed: a first XM of "A/B" among 3 records
// gives "AB等3人", and a single record gives "AB". A closed or empty master, a missing field or a
// name with nothing left falls back to the template's name.
QString TPrintReportForm::DocumentName()
{
    // The template's file name meant nothing to the user: the pages are named after the student
    // they are for.
    const QString base = QFileInfo(TemplateCopyFile).completeBaseName();
    TClientDataSet* master = cdsMaster();
    TField* xm = master && master->Active() && !master->IsEmpty() ? master->FindField(QStringLiteral("XM")) : nullptr;
    if (!xm)
        return base;
    const int count = master->RecordCount();
    master->First();
    QString name = xm->AsString().trimmed();
    name.remove(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")));
    if (name.isEmpty())
        return base;
    return count > 1 ? QStringLiteral("%1等%2人").arg(name).arg(count) : name;
}

// The suffix of the chosen name decides the format. Only ".tqp" saves the prepared form; any other
// name is written as PDF, so "card.txt" ends up as "card.txt.pdf".
void TPrintReportForm::spbSaveClick()
{
    const QString proposed = DocumentName() + QStringLiteral(".pdf");
    const QString file = TReportUi::Current().SaveFileName(this, QStringLiteral("保存报表文件"), kSaveFilter, proposed);
    if (file.isEmpty()) return;
    if (file.endsWith(QLatin1String(".tqp"), Qt::CaseInsensitive))
        m_prepared.SaveToFile(file);
    else
        ExportReportPdf(m_prepared, WithSuffix(file, QStringLiteral(".pdf")), QFileInfo(TemplateCopyFile).completeBaseName());
}

void TPrintReportForm::spbPrintClick()
{
    // Pages[0] is read below, and a direct call does not pass through the disabled button.
    if (m_prepared.PageCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(TemplateCopyFile).completeBaseName());
    printer.setFromTo(1, m_prepared.PageCount());
    printer.setPrintRange(QPrinter::AllPages);
    const TPreparedPage& first = m_prepared.Pages[0];
    // The printer starts with the paper of the first page, 2100 becoming 210.0 mm. The size is
    // given in portrait form with the orientation apart, and the margins are zero because
    // positions in a prepared page count from the paper's corner.
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(first.PaperWidth / 10.0, first.PaperHeight / 10.0), QPageSize::Millimeter),
                                      first.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    if (!TReportUi::Current().PrintDialog(this, printer)) return;
    PrintPreparedReport(m_prepared, printer, frPreview->PageNo());
}

void TPrintReportForm::spbExportClick()
{
    if (m_prepared.PageCount() == 0) return;
    const QString proposed = DocumentName() + QStringLiteral(".xlsx");
    QString file = TReportUi::Current().SaveFileName(this, QStringLiteral("导出Excel"), QStringLiteral("Excel 文件 (*.xlsx)"), proposed);
    if (file.isEmpty()) return;
    file = WithSuffix(file, QStringLiteral(".xlsx"));
    frxXLSExport1.Export(m_prepared, file); // raises unless the file was completely written
    TReportUi::Current().Information(this, QStringLiteral("导出成功! 数据已保存在:\r\n%1").arg(QDir::toNativeSeparators(file)));
}

void TPrintReportForm::spbDesignClick()
{
    const TReportUi& ui = TReportUi::Current();
    if (!ui.WarningYesNo(this, kDesignWarning)) return;
    ui.DesignTemplate(this, TemplateCopyFile, &m_data);
    // The times are read after DesignTemplate has returned, so that a save made in the designer
    // shows as a difference.
    const QDateTime edited = QFileInfo(TemplateCopyFile).lastModified();
    const QDateTime cached = QFileInfo(CachedTemplateFile).lastModified();
    if (edited != cached) ui.ReplaceCachedTemplate(TemplateCopyFile, CachedTemplateFile);
}

// Offers the first page's settings in the dialog, writes the result to all pages of the template
// in memory and lays the report out again. The template file is not written, and a cancelled
// dialog changes nothing.
void TPrintReportForm::spbPageSetupClick()
{
    if (m_template.Pages.empty()) return;
    const TReportPage& first = m_template.Pages[0];
    const QPageSize size = first.Paper == QLatin1String("A4")
                               ? QPageSize(QPageSize::A4)
                               : QPageSize(QSizeF(first.PaperWidth / 10.0, first.PaperHeight / 10.0), QPageSize::Millimeter);
    QPageLayout layout(size, first.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(first.LeftMargin / 10.0, first.TopMargin / 10.0, first.RightMargin / 10.0,
                                 first.BottomMargin / 10.0),
                       QPageLayout::Millimeter);
    if (!TReportUi::Current().PageSetup(this, layout)) return;
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    for (TReportPage& p : m_template.Pages) {
        // QPageSize matches given sizes against the standard ones, so a paper entered as 210 by
        // 297 mm can come back as A4 too.
        p.Paper = layout.pageSize().id() == QPageSize::A4 ? QStringLiteral("A4") : QStringLiteral("Custom");
        // Back from millimetres to 0.1 mm. Rounding matters, since a size that comes back as
        // 209.99 would be cut to 2099 instead of giving 2100.
        p.PaperWidth = qRound(mm.width() * 10);
        p.PaperHeight = qRound(mm.height() * 10);
        p.Landscape = layout.orientation() == QPageLayout::Landscape;
        p.LeftMargin = qRound(margins.left() * 10);
        p.TopMargin = qRound(margins.top() * 10);
        p.RightMargin = qRound(margins.right() * 10);
        p.BottomMargin = qRound(margins.bottom() * 10);
    }
    PrepareReport();
}

// ---------------------------------------------------------------- entry

void ShowPrintReport(const QList<TClientDataSet*>& dataSets, int kind, const QString& templateFile, bool overprint,
                     bool designAllowed, const QStringList& variables)
{
    TPrintReportForm form(QApplication::activeWindow());
    form.Kind = kind;
    form.ReportVariables = variables;
    // Assign drops existing links and opens the slots, so it has to come before SetupLinks.
    form.DataSets().Assign(dataSets);
    form.SetupLinks(dataSets, kind, variables);
    form.LoadTemplate(templateFile);
    form.spbDesign->setEnabled(designAllowed);
    if (overprint) form.SetOverlayPrint();
    // A report without pages ends here; the form is destroyed without having been shown.
    if (!form.PrepareReport()) return;
    TReportUi::Current().RunModal(form);
}
