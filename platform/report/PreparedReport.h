#pragma once
// A prepared report: pages of positioned primitives (texts, lines, rectangles, pictures, check
// boxes) in 0.1 mm from the page's top left corner, plus an outline. The engine fills it; the
// preview, the printer, PDF, the xlsx export and the save/load of prepared reports read it. Other
// producers (the grid print) may fill one directly.
//
// Saved form: a binary file ("TQRP", format version, then fonts, images, pages and outline);
// loading checks every count and index, so a damaged file is refused with an AppError.
#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <map>
#include <memory>
#include <vector>

// Inner distance between a text's frame and its text, 0.1 mm.
constexpr int kTextPaddingX = 5;
constexpr int kTextPaddingY = 3;

// RichText: Text is HTML drawn in the box with Font as its default font; Gradient: the box filled
// from Fill to EndColor.
enum class TPreparedKind : quint8 { Text,
                                    Line,
                                    Rect,
                                    Picture,
                                    CheckBox,
                                    RichText,
                                    Gradient };

struct TPreparedObject {
    TPreparedKind Kind = TPreparedKind::Text;
    int X = 0, Y = 0, W = 0, H = 0; // a line runs from (X, Y) to (X + W, Y + H)
    QString Text;
    int Font = 0;                   // index into the report's fonts (texts)
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    bool WordWrap = true;
    int Rotation = 0;
    TFrame Frame;                   // texts, pictures, check boxes: sides; lines, rectangles: the pen
    QColor Fill;
    int Image = -1;                 // index into the report's images (pictures)
    bool Stretch = false;           // pictures: fill the box instead of keeping the aspect
    bool Checked = false;           // check boxes
    TCheckStyle CheckStyle = TCheckStyle::Check;
    QColor EndColor;       // gradients
    bool Vertical = false; // gradients: top to bottom instead of left to right
};

struct TPreparedPage {
    int PaperWidth = 2100, PaperHeight = 2970; // 0.1 mm, portrait
    bool Landscape = false;
    std::vector<TPreparedObject> Objects;

    int Width() const { return Landscape ? PaperHeight : PaperWidth; }
    int Height() const { return Landscape ? PaperWidth : PaperHeight; }
};

struct TOutlineItem {
    QString Text;
    int Page = 0;  // 0-based
    int Top = 0;   // 0.1 mm
    int Level = 0; // 0 = top; an item belongs to the nearest earlier item one level up
};

class TPreparedReport {
public:
    static constexpr int FormatVersion = 2; // 2: rich texts and gradients

    TPreparedReport();
    ~TPreparedReport();
    TPreparedReport(const TPreparedReport&) = delete;
    TPreparedReport& operator=(const TPreparedReport&) = delete;

    std::vector<TPreparedPage> Pages;
    std::vector<TOutlineItem> Outline;

    int PageCount() const { return int(Pages.size()); }
    void Clear();

    // Shared tables: equal fonts and equal image bytes are stored once.
    int AddFont(const TReportFont& font);
    const TReportFont& Font(int index) const;
    int FontCount() const { return int(m_fonts.size()); }
    int AddImage(const QByteArray& bytes);
    const QByteArray& ImageData(int index) const;
    int ImageCount() const { return int(m_images.size()); }
    // The decoded image (null when the bytes are no image); a few are kept decoded.
    QImage Image(int index) const;

    QByteArray SaveToData() const;
    void LoadFromData(const QByteArray& data); // replaces the content; AppError when damaged
    void SaveToFile(const QString& fileName) const; // written atomically
    void LoadFromFile(const QString& fileName);

private:
    std::vector<TReportFont> m_fonts;
    std::vector<QByteArray> m_images;
    std::multimap<size_t, int> m_imageIndex; // hash of the bytes -> image
    mutable std::map<int, QImage> m_decoded;
    mutable std::vector<int> m_decodedOrder;
};
