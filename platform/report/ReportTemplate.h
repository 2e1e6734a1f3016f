#pragma once
// Report templates: pages of bands that hold objects; positions and sizes in 0.1 mm.
//
// File format: XML, UTF-8, root element "TeqaReport" with attribute version (FormatVersion).
// Template files keep the names the server gives them (".fr3"). A file of another format, a newer
// version or a malformed file is refused with an AppError naming the file.
//
//   <TeqaReport version="1" name="xsmc">
//     <Variable name="Title" expression="'新生名册'"/>
//     <Page name="Page1" paper="A4" orientation="portrait" left="150" top="100" right="150" bottom="100">
//       <Band kind="PageHeader" height="120"> <Memo .../> </Band>
//       <Band kind="MasterData" name="Master" dataset="cdsMaster" height="70" rowCount="30">
//         <Band kind="Header" height="80" reprintOnNewPage="1"> ... </Band>
//         <Memo left="0" top="0" width="300" height="70" frame="ltrb">[cdsMaster.XM]</Memo>
//       </Band>
//     </Page>
//   </TeqaReport>
//
// Bands nest where they belong: a data band holds its Header, Footer, GroupHeader (outer groups
// first), DetailData and Child bands; a GroupHeader holds its GroupFooter; any band may hold one
// Child, printed right after it. Page level: ReportTitle, PageHeader, ColumnHeader, MasterData
// (several print one after another), ColumnFooter, PageFooter, Summary.
//
// Objects (attributes common to all: name left top width height tag visible visibleExpr):
//   Memo      text with [expressions] as element text; font size bold italic underline color
//             align (left center right) valign (top center bottom) wrap rotation (0 90 270)
//             frame (sides "ltrb") frameWidth frameColor fill format ("number:0.00",
//             "date:yyyy-mm-dd") stretch (none actual max)
//   Line      from (left, top) to (left + width, top + height); penWidth penColor
//   Shape     a rectangle: penWidth penColor fill
//   Picture   embedded image (base64 element text) or dataField "cdsMaster.ZP" (a JPEG blob);
//             mode (keepAspect stretch); frame
//   CheckBox  expression (checked when true); style (check cross); frame
//   RichText  formatted text: HTML as element text, [expressions] in it (their values escaped);
//             the memo's font attributes are the text's default font; frame fill
//   CrossTab  rows and columns from two fields of a slot's rows, the sum of a third field (or
//             the count of rows) in the cells: dataset rowField columnField cellField
//             function (sum count) corner (the top left cell's text) totals (a total column and
//             row, "合计") rowHeaderWidth cellWidth cellHeight; the memo's font attributes and
//             format for the cells; frame (ruled when any side is set) frameWidth frameColor;
//             fill colours the header cells. Headers run in ascending order (numbers by value).
//             It takes the size its data need and its band grows with it.
//   Gradient  an area filled from fill to endColor; style (horizontal vertical); frame
#include <QByteArray>
#include <QColor>
#include <QString>
#include <functional>
#include <vector>

enum class TBandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    MasterData,
    DetailData,
    Header,
    Footer,
    GroupHeader,
    GroupFooter,
    Child,
    ColumnFooter,
    PageFooter,
    Summary,
};

enum class TObjectKind { Memo,
                         Line,
                         Shape,
                         Picture,
                         CheckBox,
                         RichText,
                         CrossTab,
                         Gradient };
enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Center, Bottom };
// None: the memo keeps its height; Actual: it grows to fit its text (the band with it when the
// band stretches); MaxHeight: it takes the band's final height (table rows stay even).
enum class TStretchMode { None, Actual, MaxHeight };
enum class TPictureMode { KeepAspect, Stretch };
enum class TCheckStyle { Check, Cross };
enum class TCrossFunction { Sum,
                            Count };
enum class TGradientStyle { Horizontal,
                            Vertical };

struct TCrossTab {
    QString DataSet; // slot name
    QString RowField, ColumnField, CellField;
    TCrossFunction Function = TCrossFunction::Sum;
    QString Corner;
    bool Totals = true;
    int RowHeaderWidth = 250, CellWidth = 200, CellHeight = 60; // 0.1 mm
};

struct TFrame {
    bool Left = false, Top = false, Right = false, Bottom = false;
    double Width = 1;          // 0.1 mm; also the pen of lines and shapes
    QColor Color = Qt::black;
    bool Any() const { return Left || Top || Right || Bottom; }
    void SetAll(bool on) { Left = Top = Right = Bottom = on; }
};

struct TReportFont {
    QString Family = QStringLiteral("宋体");
    double Size = 10.5; // points
    bool Bold = false, Italic = false, Underline = false;
    QColor Color = Qt::black;
};

struct TReportObject {
    TObjectKind Kind = TObjectKind::Memo;
    QString Name;
    int Left = 0, Top = 0, Width = 0, Height = 0; // 0.1 mm within the band
    int Tag = 0;
    bool Visible = true;
    QString VisibleExpr; // printed only when true
    TFrame Frame;
    QColor Fill;         // invalid: transparent

    // Memo
    QString Text;
    TReportFont Font;
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    bool WordWrap = true;
    int Rotation = 0;    // 0, 90 or 270 degrees counter-clockwise
    QString DisplayFormat;
    TStretchMode Stretch = TStretchMode::None;

    // Picture
    QByteArray Picture;  // embedded image bytes (JPEG or PNG)
    QString DataField;   // "slot.FIELD" of a JPEG blob
    TPictureMode PictureMode = TPictureMode::KeepAspect;

    // CheckBox
    QString Expression;
    TCheckStyle CheckStyle = TCheckStyle::Check;

    // CrossTab
    TCrossTab Cross;

    // Gradient: from Fill to EndColor
    QColor EndColor = Qt::white;
    TGradientStyle GradientStyle = TGradientStyle::Horizontal;
};

struct TReportBand {
    TBandKind Kind = TBandKind::MasterData;
    QString Name;
    int Height = 0;              // 0.1 mm
    bool Stretch = false;        // grows to fit memos that stretch
    bool PrintIfEmpty = false;   // data bands: an empty dataset still prints blank rows
    QString VisibleExpr;
    QString DataSet;             // data bands: slot name
    bool StartNewPage = false;   // data bands: every row after the first starts a new page
    int Columns = 1;             // data bands: rows laid across, N per line
    int ColumnWidth = 0;         // 0: the usable width divided by Columns
    bool KeepTogether = false;   // data bands: a row with its details is not split over pages
    int RowCount = 0;            // data bands: blank ruled rows pad the rows up to this count
    QString Condition;           // group header: a new group starts when its value changes
    bool ReprintOnNewPage = false; // header and group header: repeated at the top of a new page
    QString OutlineText;         // data bands: one outline entry per row
    std::vector<TReportObject> Objects;
    std::vector<TReportBand> Bands;

    bool IsDataBand() const { return Kind == TBandKind::MasterData || Kind == TBandKind::DetailData; }
    const TReportBand* FindChild(TBandKind kind) const;
};

struct TReportPage {
    QString Name;
    QString Paper = QStringLiteral("A4"); // A3 A4 A5 B5 16K Custom
    int PaperWidth = 2100, PaperHeight = 2970; // 0.1 mm, portrait
    bool Landscape = false;
    int LeftMargin = 100, TopMargin = 100, RightMargin = 100, BottomMargin = 100;
    int Columns = 1;             // page columns: bands flow down one column, then the next
    int ColumnWidth = 0;         // 0: the usable width divided by Columns
    std::vector<TReportBand> Bands;

    int Width() const { return Landscape ? PaperHeight : PaperWidth; }
    int Height() const { return Landscape ? PaperWidth : PaperHeight; }
    // Paper by name sets its portrait size; false for an unknown name.
    bool SetPaper(const QString& paper);
};

struct TReportVariable {
    QString Name;
    QString Expression;
};

class TReportTemplate {
public:
    static constexpr int FormatVersion = 1;

    QString Name;
    std::vector<TReportVariable> Variables;
    std::vector<TReportPage> Pages;

    static TReportTemplate LoadFromFile(const QString& fileName);
    static TReportTemplate LoadFromData(const QByteArray& data, const QString& source = QString());
    QByteArray SaveToData() const;
    void SaveToFile(const QString& fileName) const; // written atomically

    // Overprint onto pre-printed forms: memos, shapes and lines with Tag 1 stay and lose their
    // frames; every other memo, shape and line is hidden. Pictures, check boxes and bands stay.
    void SetOverlayPrint();

    void ForEachObject(const std::function<void(TReportObject&)>& fn);
    void ForEachBand(const std::function<void(const TReportBand&)>& fn) const;
};

QString BandKindName(TBandKind kind);
QString ObjectKindName(TObjectKind kind); // the element name: "Memo", "CrossTab" ...
// Whether a band of kind child may stand in a band of kind parent (nullptr: on the page).
bool BandKindAllowed(const TBandKind* parent, TBandKind child);
