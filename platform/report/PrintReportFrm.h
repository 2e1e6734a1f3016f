#pragma once
// TPrintReportForm: the modal preview window "预览" through which every template printout goes,
// and ShowPrintReport, which fills its data slots from the caller's datasets, links the details
// the print kind needs, loads a working copy of the template, prepares the report and shows it.
//
// The caller resolves the template (the client cache of the server folder "Report\fr3\") and hands
// its path; the working copy lives in the user's temporary folder under the same name. After
// "设计模板" an edited working copy replaces the cached file through TReportUi::ReplaceCachedTemplate.
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/ReportXlsxExport.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class QToolBar;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TReportPreview;

class TPrintReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintReportForm(QWidget* parent = nullptr);
    ~TPrintReportForm() override;

    // ---- Components
    QToolBar* Panel1;
    QToolButton* spbClose;
    QToolButton* spbZoom;
    QToolButton* spbOnePage;
    QToolButton* spbWidth;
    QToolButton* spbFirst;
    QToolButton* spbPrior;
    QToolButton* spbNext;
    QToolButton* spbLast;
    QToolButton* spbOpen;
    QToolButton* spbSave;
    QToolButton* spbPrint;
    QToolButton* spbDesign;
    QToolButton* spbPageSetup;
    QToolButton* spbExport;
    TReportPreview* frPreview;
    TReportXlsxExport frxXLSExport1;

    // The data slots: cdsMaster (Tag 0), cdsDetail (1), cdsDetail2 .. cdsDetail24 (2 .. 24).
    TReportDataSets& DataSets() { return m_data; }
    TClientDataSet* cdsMaster() const { return m_data.Slot(0); }
    TClientDataSet* DataSetByTag(int tag) const { return m_data.Slot(tag); }
    TDataSource* dsMaster() const { return m_data.MasterSource(); }

    // ---- State
    int Kind = 0;                   // the print kind
    QStringList ReportVariables;    // the caller's variables (report card: 25 values)
    QString CachedTemplateFile;     // the template in the client cache
    QString TemplateCopyFile;       // its working copy, loaded and designed

    const TReportTemplate& Template() const { return m_template; }
    TPreparedReport& Prepared() { return m_prepared; }

    // ---- Operations
    void LinkDetail(TClientDataSet* dataSet, const QString& indexFieldNames, const QString& masterFields);
    void SetupLinks(const QList<TClientDataSet*>& dataSets, int kind, const QStringList& variables);
    void SetOverlayPrint();
    // The name a saved or exported copy is offered under: the student's ("张三", "张三等40人"),
    // else the template's.
    QString DocumentName();
    // Copies the cached template to the temporary folder and loads the copy (AppError when it is
    // missing or not a template of ours).
    void LoadTemplate(const QString& cachedFile);
    // Lays the report out anew and shows it; false when the report has no page.
    bool PrepareReport();
    // Shows what Prepared() holds (a report filled by another producer, such as the grid print).
    void ShowPrepared();
    // The report-card variables (kind 4); false for any other name or kind.
    bool frfReportGetValue(const QString& name, QVariant& value) const;

    // ---- Handlers
    void FormActivate();
    void FormMouseWheel(int delta);
    void spbCloseClick();
    void spbZoomClick();
    void spbOnePageClick();
    void spbWidthClick();
    void spbFirstClick();
    void spbPriorClick();
    void spbNextClick();
    void spbLastClick();
    void spbOpenClick();
    void spbSaveClick();
    void spbPrintClick();
    void spbExportClick();
    void spbDesignClick();
    void spbPageSetupClick();

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QToolButton* AddButton(const char* name, const QString& hint, int icon);
    void UpdateButtons();

    TReportDataSets m_data;
    TReportTemplate m_template;
    TPreparedReport m_prepared;
    // The working copy lives in a directory of this form's own: a fixed name in the shared
    // temporary directory would let two prints of one template (or another user) clobber it.
    std::unique_ptr<QTemporaryDir> m_copyDir;
    bool m_activated = false;
};

// Shows the report modally and returns when the window closes. dataSets[i] fills the slot whose
// Tag is i (its data copied; the caller keeps its datasets); kind selects the links and the
// report-card variables; templateFile is the cached template. Failures raise AppError before the
// window shows; a report without pages shows nothing.
void ShowPrintReport(const QList<TClientDataSet*>& dataSets, int kind, const QString& templateFile, bool overprint,
                     bool designAllowed, const QStringList& variables);
