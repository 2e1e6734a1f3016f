#pragma once
// The grid prints of the exam pages as the preview receives them: the prepared pages' texts, and
// the text of the PDF they become (pdftotext, where it is installed). TEQA_KEEP_PRINTS=folder
// keeps the PDFs there to be looked at.
#include "core/forms/ClientUi.h"
#include "platform/grid/GridUi.h"
#include "exchange/PrintData.h"
#include "platform/report/PrintReportFrm.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/ReportUi.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace examtest {

// The pages a template print lays out, by the report engine with the template of the source tree
// as the preview would (the room labels' seat pairs follow their room).
inline int LaidOutPages(const TPrintRun& run)
{
    TReportDataSets data;
    data.Assign(run.DataSets);
    if (run.Kind == 24)
        data.LinkDetail(data.Slot(1), QStringLiteral("SCBH;SCXH"), QStringLiteral("SCBH"));
    const TReportTemplate report =
        TReportTemplate::LoadFromFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources/report/fr3/") + run.TemplateName);
    TReportEngine engine(report, data);
    TPreparedReport prepared;
    engine.Prepare(prepared);
    return prepared.PageCount();
}

struct TPrintCapture {
    struct TPrint {
        QString Title; // the preview's proposal for saving
        int Pages = 0;
        QStringList Texts; // every text of every page, in order
        QString Pdf;       // the PDF's text without blanks; empty without pdftotext
    };
    QList<TPrint> Prints;
    QTemporaryDir Dir;

    // The preview shows through the client's modal seam, as in the client.
    TPrintCapture() { InstallPlatformUi(); }
    ~TPrintCapture()
    {
        TGridUi::Set(TGridUi::Defaults());
        TReportUi::Set(TReportUi::Defaults());
    }

    // Takes the preview when d is one (and rejects it); false for any other dialog.
    bool Take(QDialog& d)
    {
        auto* form = dynamic_cast<TPrintReportForm*>(&d);
        if (!form)
            return false;
        TPrint p;
        p.Title = form->DocumentName();
        p.Pages = form->Prepared().PageCount();
        for (const TPreparedPage& page : form->Prepared().Pages)
            for (const TPreparedObject& o : page.Objects)
                if (!o.Text.isEmpty())
                    p.Texts << o.Text;
        const QString keep = qEnvironmentVariable("TEQA_KEEP_PRINTS");
        const QString pdf = (keep.isEmpty() ? Dir.path() : keep) + QStringLiteral("/print%1.pdf").arg(Prints.size() + 1);
        ExportReportPdf(form->Prepared(), pdf, p.Title);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess run;
            run.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            run.waitForFinished(20000);
            p.Pdf = QString::fromUtf8(run.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
        }
        Prints << p;
        return true;
    }
    // The last print holds every one of the texts (its own texts, and its PDF's where there is one).
    ::testing::AssertionResult Shows(const QStringList& texts) const
    {
        if (Prints.isEmpty())
            return ::testing::AssertionFailure() << "nothing printed";
        const TPrint& p = Prints.last();
        for (const QString& t : texts) {
            if (!p.Texts.contains(t))
                return ::testing::AssertionFailure() << "no text " << t.toStdString() << " among " << p.Texts.mid(0, 40).join(u'|').toStdString();
            if (!p.Pdf.isEmpty() && !p.Pdf.contains(QString(t).remove(QRegularExpression(QStringLiteral("\\s")))))
                return ::testing::AssertionFailure() << "the PDF lacks " << t.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace examtest
