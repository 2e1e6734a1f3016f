#pragma once
// Drawing prepared pages with QPainter: the preview, the printer and PDF all go through
// PaintReportPage, in 0.1 mm units. Text is measured by the engine at 254 dpi (one pixel per
// 0.1 mm) with the same fonts, so what the engine laid out is what gets drawn.
#include "platform/report/PreparedReport.h"

#include <QFont>
#include <QString>

class QPainter;
class QPrinter;

// The font of a report text for a device of the given logical dpi, when the painter's transform
// maps 0.1 mm units to that device. CJK faces back up the template's family.
QFont ReportQFont(const TReportFont& font, double deviceDpi = 254);

// Height in 0.1 mm that a text needs in a box of the given width (padding included).
double MeasureReportText(const TReportFont& font, double width, const QString& text, bool wordWrap);

// Draws one page; the painter's transform must map 0.1 mm units to the device (see ReportScale).
void PaintReportPage(QPainter& painter, const TPreparedReport& report, int pageIndex);
// The scale from 0.1 mm units to device pixels of a device with the given resolution.
inline double ReportScale(double deviceDpi) { return deviceDpi / 254.0; }

// Writes all pages to a PDF file; the file appears only when completely written (AppError otherwise).
void ExportReportPdf(const TPreparedReport& report, const QString& fileName, const QString& title = QString());

// Prints the pages the printer's print range names (all, a range or the current page, 1-based
// currentPage). AppError when the printer cannot be started.
void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, int currentPage = 1);
