/*
 * Turns report templates from XML bytes into a tree of pages, bands and objects, and back. Loading
 * runs a recursive descent over one forward-moving XML cursor; the first failed check throws
 * AppError, so a caller gets a whole template or none. Saving walks the same tree and leaves out
 * many attributes that equal their defaults, so the defaults used for reading and writing must
 * stay equal. Both directions share the name tables at the top. The remaining functions look up
 * bands and paper sizes, or walk a loaded tree to inspect or change it.
 */
#include "platform/report/ReportTemplate.h"

#include "platform/dataset/AppError.h"
#include "platform/report/ReportDataSets.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Checked on loading and written on saving, so a change here makes existing template files
// unreadable.
const char* const kRoot = "TeqaReport";

struct KindName {
    TBandKind kind;
    const char* name;
};
// Serves both directions: ReadBand turns a name into a kind and BandKindName turns a kind into a
// name. A new enum value needs a row here, or it would be saved with an empty kind attribute that
// ReadBand refuses. Names are matched case-sensitively.
const KindName kBandKinds[] = {
    {TBandKind::ReportTitle, "ReportTitle"}, {TBandKind::PageHeader, "PageHeader"},
    {TBandKind::ColumnHeader, "ColumnHeader"}, {TBandKind::MasterData, "MasterData"},
    {TBandKind::DetailData, "DetailData"}, {TBandKind::Header, "Header"}, {TBandKind::Footer, "Footer"},
    {TBandKind::GroupHeader, "GroupHeader"}, {TBandKind::GroupFooter, "GroupFooter"},
    {TBandKind::Child, "Child"}, {TBandKind::ColumnFooter, "ColumnFooter"},
    {TBandKind::PageFooter, "PageFooter"}, {TBandKind::Summary, "Summary"},
};

struct ObjectName {
    TObjectKind kind;
    const char* name;
};
// These are the XML element names of the objects. Each kind needs exactly one row: WriteObject
// opens its element from this table but closes it unconditionally, so a kind without a row would
// close the surrounding band instead.
const ObjectName kObjectKinds[] = {
    {TObjectKind::Memo, "Memo"},
    {TObjectKind::Line, "Line"},
    {TObjectKind::Shape, "Shape"},
    {TObjectKind::Picture, "Picture"},
    {TObjectKind::CheckBox, "CheckBox"},
    {TObjectKind::RichText, "RichText"},
    {TObjectKind::CrossTab, "CrossTab"},
    {TObjectKind::Gradient, "Gradient"},
};

struct PaperSize {
    const char* name;
    int width, height;
};
// Portrait sizes in 0.1 mm: A4, 210 by 297 mm, is 2100 by 2970. "Custom" has no row because it has
// no size of its own; ReadPage handles that name before it asks SetPaper.
const PaperSize kPapers[] = {
    {"A3", 2970, 4200}, {"A4", 2100, 2970}, {"A5", 1480, 2100}, {"B5", 1760, 2500}, {"16K", 1840, 2600},
};

} // namespace

bool BandKindAllowed(const TBandKind* parent, TBandKind child)
{
    // Page level is settled completely here, so a Child, Header or DetailData band directly on a
    // page is refused before the rules for nested bands are reached.
    if (!parent) {
        switch (child) {
        case TBandKind::ReportTitle: case TBandKind::PageHeader: case TBandKind::ColumnHeader:
        case TBandKind::MasterData: case TBandKind::ColumnFooter: case TBandKind::PageFooter:
        case TBandKind::Summary:
            return true;
        default:
            return false;
        }
    }
    // Reached only with a parent, so a Child is accepted in any band, including another Child.
    // Chains of Child bands are therefore possible, while ReadBand limits each band to one of its
    // own.
    if (child == TBandKind::Child) return true;
    switch (*parent) {
    case TBandKind::MasterData:
    case TBandKind::DetailData:
        // DetailData may stand in DetailData, which lets details nest to any depth. GroupFooter is
        // missing on purpose of the nesting rule: it belongs inside its GroupHeader, not beside
        // it.
        return child == TBandKind::Header || child == TBandKind::Footer || child == TBandKind::GroupHeader ||
               child == TBandKind::DetailData;
    case TBandKind::GroupHeader:
        return child == TBandKind::GroupFooter;
    default:
        return false;
    }
}

namespace {

// Holds one forward-only cursor, so an instance can read its data once. Each element method is
// entered with the cursor on its start element and returns with it on the matching end element;
// the loops of the callers rely on that to find the next sibling.
class Reader {
public:
    Reader(const QByteArray& data, const QString& source) : m_xml(data), m_source(source) {}

    TReportTemplate Read()
    {
        TReportTemplate t;
        // Empty input and input that is not XML also end here, because no start element can be
        // found in them. They get the message about a foreign file, not one with a line number.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String(kRoot))
            throw AppError(QStringLiteral("文件“%1”不是本系统的报表模板").arg(m_source));
        bool ok = false;
        const int version = m_xml.attributes().value(QLatin1String("version")).toInt(&ok);
        // A missing version attribute converts from an empty string, which leaves ok false, so it
        // is refused like 0 or a number above FormatVersion.
        if (!ok || version < 1 || version > TReportTemplate::FormatVersion)
            throw AppError(QStringLiteral("报表模板“%1”的版本（%2）不能识别")
                               .arg(m_source, m_xml.attributes().value(QLatin1String("version")).toString()));
        t.Name = Attr(QLatin1String("name"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("Variable")) {
                TReportVariable v;
                v.Name = Attr(QLatin1String("name"));
                v.Expression = Attr(QLatin1String("expression"));
                if (v.Name.isEmpty()) Fail(QStringLiteral("变量缺少名称"));
                t.Variables.push_back(v);
                // Moves the cursor to the end of the Variable element. Without it the next
                // readNextStartElement would meet that end tag, return false and finish the loop,
                // dropping the variables and pages that follow.
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == QLatin1String("Page")) {
                t.Pages.push_back(ReadPage());
            } else {
                Fail(QStringLiteral("不认识的元素“%1”").arg(m_xml.name()));
            }
        }
        // readNextStartElement returns false both at the end of an element and on a parse error,
        // so the nested loops simply stop on broken XML and hand back partial results. This check
        // turns that into an exception, for instance when the file is cut off in the middle of a
        // band.
        if (m_xml.hasError()) Fail(m_xml.errorString());
        return t;
    }

private:
    // Reports the line the cursor has reached, which may lie past the start of the faulty element
    // if its text was already read. Being noreturn, it lets Bool end without a return value after
    // the call.
    [[noreturn]] void Fail(const QString& what)
    {
        throw AppError(QStringLiteral("报表模板“%1”格式错误（第%2行）：%3").arg(m_source).arg(m_xml.lineNumber()).arg(what));
    }

    QString Attr(QLatin1String name) const { return m_xml.attributes().value(name).toString(); }
    bool Has(QLatin1String name) const { return m_xml.attributes().hasAttribute(name); }

    // An absent attribute yields def without a range check; a present one must be a whole number
    // from min to max. For the columns of a page (default 1, range 1 to 20) no attribute gives 1,
    // while "0", "21" and an empty value fail.
    int Int(QLatin1String name, int def, int min = -100000, int max = 100000)
    {
        if (!Has(name)) return def;
        bool ok = false;
        const int v = Attr(name).trimmed().toInt(&ok);
        if (!ok || v < min || v > max) Fail(QStringLiteral("属性 %1 的值“%2”无效").arg(name, Attr(name)));
        return v;
    }

    double Real(QLatin1String name, double def, double min, double max)
    {
        if (!Has(name)) return def;
        bool ok = false;
        const double v = Attr(name).trimmed().toDouble(&ok);
        if (!ok || !(v >= min && v <= max)) Fail(QStringLiteral("属性 %1 的值“%2”无效").arg(name, Attr(name)));
        return v;
    }

    // Accepts 1, 0, true and false, the words in any letter case and with blanks around them. A
    // present but empty attribute is an error, not the default.
    bool Bool(QLatin1String name, bool def)
    {
        if (!Has(name)) return def;
        const QString v = Attr(name).trimmed();
        if (v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        Fail(QStringLiteral("属性 %1 的值“%2”无效").arg(name, v));
    }

    // The default comes back unchecked and may be an invalid colour, which is how an object
    // without a fill attribute stays transparent. A colour that is given must be one QColor can
    // parse.
    QColor Color(QLatin1String name, const QColor& def)
    {
        if (!Has(name)) return def;
        const QColor c(Attr(name).trimmed());
        if (!c.isValid()) Fail(QStringLiteral("属性 %1 的颜色“%2”无效").arg(name, Attr(name)));
        return c;
    }

    TReportPage ReadPage()
    {
        TReportPage p;
        p.Name = Attr(QLatin1String("name"));
        // The paper name goes first because it sets the size that serves as default for width and
        // height below. A5 alone gives 1480 by 2100; A5 with width="1500" gives 1500 by 2100 and
        // keeps the name A5. Custom without a size keeps the struct's A4 measures.
        if (Has(QLatin1String("paper"))) {
            const QString paper = Attr(QLatin1String("paper")).trimmed();
            if (paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) p.Paper = QStringLiteral("Custom");
            else if (!p.SetPaper(paper)) Fail(QStringLiteral("不认识的纸张“%1”").arg(paper));
        }
        p.PaperWidth = Int(QLatin1String("width"), p.PaperWidth, 100, 20000);
        p.PaperHeight = Int(QLatin1String("height"), p.PaperHeight, 100, 20000);
        const QString orientation = Attr(QLatin1String("orientation"));
        if (orientation.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0) p.Landscape = true;
        else if (!orientation.isEmpty() && orientation.compare(QLatin1String("portrait"), Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("不认识的纸张方向“%1”").arg(orientation));
        p.LeftMargin = Int(QLatin1String("left"), p.LeftMargin, 0, 5000);
        p.TopMargin = Int(QLatin1String("top"), p.TopMargin, 0, 5000);
        p.RightMargin = Int(QLatin1String("right"), p.RightMargin, 0, 5000);
        p.BottomMargin = Int(QLatin1String("bottom"), p.BottomMargin, 0, 5000);
        p.Columns = Int(QLatin1String("columns"), 1, 1, 20);
        p.ColumnWidth = Int(QLatin1String("columnWidth"), 0, 0, 20000);
        // Width() and Height() swap the paper sides for landscape, so this must follow the
        // orientation. A5 landscape is 2100 wide and 1480 high: a top margin of 800 with a bottom
        // margin of 700 makes 1500 and is refused.
        if (p.LeftMargin + p.RightMargin >= p.Width() || p.TopMargin + p.BottomMargin >= p.Height())
            Fail(QStringLiteral("页边距超出纸张"));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("Band")) Fail(QStringLiteral("页面中只能有数据带，不能有“%1”").arg(m_xml.name()));
            p.Bands.push_back(ReadBand(nullptr));
        }
        return p;
    }

    // Calls itself for nested bands. The parent pointer carries the kind of the enclosing band,
    // null on the page, and is needed only to check whether this band may stand there.
    TReportBand ReadBand(const TBandKind* parent)
    {
        TReportBand b;
        const QString kind = Attr(QLatin1String("kind"));
        bool known = false;
        for (const KindName& k : kBandKinds)
            if (kind == QLatin1String(k.name)) {
                b.Kind = k.kind;
                known = true;
            }
        // Must precede the nesting check: an unmatched name leaves b.Kind at its default,
        // MasterData, and the band would be judged as one.
        if (!known) Fail(QStringLiteral("不认识的数据带类型“%1”").arg(kind));
        if (!BandKindAllowed(parent, b.Kind))
            Fail(QStringLiteral("数据带“%1”不能放在%2").arg(kind, parent ? BandKindName(*parent) : QStringLiteral("页面上")));
        b.Name = Attr(QLatin1String("name"));
        b.Height = Int(QLatin1String("height"), 0, 0, 20000);
        b.Stretch = Bool(QLatin1String("stretch"), false);
        b.PrintIfEmpty = Bool(QLatin1String("printIfEmpty"), false);
        b.VisibleExpr = Attr(QLatin1String("visibleExpr"));
        b.DataSet = Attr(QLatin1String("dataset"));
        b.StartNewPage = Bool(QLatin1String("startNewPage"), false);
        b.Columns = Int(QLatin1String("columns"), 1, 1, 50);
        b.ColumnWidth = Int(QLatin1String("columnWidth"), 0, 0, 20000);
        b.KeepTogether = Bool(QLatin1String("keepTogether"), false);
        b.RowCount = Int(QLatin1String("rowCount"), 0, 0, 10000);
        b.Condition = Attr(QLatin1String("condition"));
        b.ReprintOnNewPage = Bool(QLatin1String("reprintOnNewPage"), false);
        b.OutlineText = Attr(QLatin1String("outline"));
        // A negative index means the name is not a known slot. Only MasterData and DetailData are
        // checked; a dataset attribute on another band is stored as it is.
        if (b.IsDataBand() && TReportDataSets::SlotIndex(b.DataSet) < 0)
            Fail(QStringLiteral("数据带“%1”的数据集“%2”无效").arg(b.Name, b.DataSet));
        if (b.Kind == TBandKind::GroupHeader && b.Condition.trimmed().isEmpty())
            Fail(QStringLiteral("分组数据带“%1”缺少条件").arg(b.Name));
        int children = 0;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("Band")) {
                // The address of b.Kind stays valid because the nested call finishes before b is
                // returned, and the callee does not keep it.
                b.Bands.push_back(ReadBand(&b.Kind));
                // The counter advances only for Child bands, since && stops at the kind test. A
                // second Child makes it 2 and fails; other kinds may repeat, such as several
                // nested group levels.
                if (b.Bands.back().Kind == TBandKind::Child && ++children > 1)
                    Fail(QStringLiteral("数据带“%1”有多个子数据带").arg(b.Name));
            } else {
                // Any element other than Band is taken as an object, and ReadObject refuses
                // unknown names. Bands and objects go into separate lists, so how they were
                // interleaved in the file is not kept.
                b.Objects.push_back(ReadObject());
            }
        }
        return b;
    }

    // Attributes must be read before readElementText, which moves the cursor off the start
    // element. Branches that read text return directly because the end tag is already consumed;
    // the others break out to skipCurrentElement. Mixing the two would swallow the following
    // siblings in the band.
    TReportObject ReadObject()
    {
        TReportObject o;
        bool known = false;
        for (const ObjectName& k : kObjectKinds)
            if (m_xml.name() == QLatin1String(k.name)) {
                o.Kind = k.kind;
                known = true;
            }
        if (!known) Fail(QStringLiteral("不认识的报表对象“%1”").arg(m_xml.name()));
        o.Name = Attr(QLatin1String("name"));
        o.Left = Int(QLatin1String("left"), 0, -20000, 20000);
        o.Top = Int(QLatin1String("top"), 0, -20000, 20000);
        o.Width = Int(QLatin1String("width"), 0, -20000, 20000);
        o.Height = Int(QLatin1String("height"), 0, -20000, 20000);
        // A line runs from its origin to origin plus size, so a negative size means up or left:
        // left 100 with width -100 ends at 0. Other objects need a size of zero or more.
        if (o.Kind != TObjectKind::Line && (o.Width < 0 || o.Height < 0))
            Fail(QStringLiteral("对象“%1”的大小无效").arg(o.Name));
        o.Tag = Int(QLatin1String("tag"), 0, -1000000, 1000000);
        o.Visible = Bool(QLatin1String("visible"), true);
        o.VisibleExpr = Attr(QLatin1String("visibleExpr"));
        // The letters may come in any order and case, and other characters are ignored: "BL" sets
        // the left and bottom sides.
        const QString frame = Attr(QLatin1String("frame")).toLower();
        o.Frame.Left = frame.contains(QLatin1Char('l'));
        o.Frame.Top = frame.contains(QLatin1Char('t'));
        o.Frame.Right = frame.contains(QLatin1Char('r'));
        o.Frame.Bottom = frame.contains(QLatin1Char('b'));
        o.Frame.Width = Real(QLatin1String("frameWidth"), 1, 0, 100);
        o.Frame.Color = Color(QLatin1String("frameColor"), Qt::black);
        if (o.Kind == TObjectKind::Line || o.Kind == TObjectKind::Shape) {
            // Lines and shapes keep their pen in the Frame fields. The pen attributes win and the
            // frame attributes are the fallback: frameWidth 2 with penWidth 3 gives 3, frameWidth
            // 2 alone gives 2.
            o.Frame.Width = Real(QLatin1String("penWidth"), o.Frame.Width, 0, 100);
            o.Frame.Color = Color(QLatin1String("penColor"), o.Frame.Color);
        }
        o.Fill = Color(QLatin1String("fill"), QColor());
        switch (o.Kind) {
        case TObjectKind::Memo: {
            ReadFont(o);
            const QString align = Attr(QLatin1String("align"));
            // An absent or unknown alignment becomes Left without an error; valign and stretch
            // below fall back in the same way to Top and None.
            o.HAlign = align == QLatin1String("center") ? THAlign::Center
                     : align == QLatin1String("right") ? THAlign::Right : THAlign::Left;
            const QString valign = Attr(QLatin1String("valign"));
            o.VAlign = valign == QLatin1String("center") ? TVAlign::Center
                     : valign == QLatin1String("bottom") ? TVAlign::Bottom : TVAlign::Top;
            o.WordWrap = Bool(QLatin1String("wrap"), true);
            o.Rotation = Int(QLatin1String("rotation"), 0, 0, 270);
            // The range check alone would let values such as 45 or 180 through, so the three
            // permitted angles are tested separately.
            if (o.Rotation != 0 && o.Rotation != 90 && o.Rotation != 270)
                Fail(QStringLiteral("对象“%1”的旋转角度只能是 0、90 或 270").arg(o.Name));
            o.DisplayFormat = Attr(QLatin1String("format"));
            const QString stretch = Attr(QLatin1String("stretch"));
            o.Stretch = stretch == QLatin1String("actual") ? TStretchMode::Actual
                      : stretch == QLatin1String("max") ? TStretchMode::MaxHeight : TStretchMode::None;
            // A child element inside the text is a parse error, so markup characters in the text
            // have to be escaped in the file.
            o.Text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml.hasError()) Fail(m_xml.errorString());
            return o;
        }
        case TObjectKind::Picture: {
            o.DataField = Attr(QLatin1String("dataField"));
            o.PictureMode = Attr(QLatin1String("mode")) == QLatin1String("stretch") ? TPictureMode::Stretch
                                                                                     : TPictureMode::KeepAspect;
            if (!o.DataField.isEmpty()) {
                // Only the part before the first dot is checked. For "cdsMaster.ZP" the dot is at
                // 9 and the first nine characters, "cdsMaster", must be a slot; whether the field
                // exists is not tested here.
                const int dot = int(o.DataField.indexOf(QLatin1Char('.')));
                if (dot < 0 || TReportDataSets::SlotIndex(o.DataField.left(dot)) < 0)
                    Fail(QStringLiteral("图片“%1”的字段“%2”无效").arg(o.Name, o.DataField));
            }
            // Trimming removes line breaks and indentation around the data. The decoder below
            // stops at the first character outside the base64 alphabet, so the data itself must be
            // one unbroken run. Empty text leaves Picture empty.
            const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
            if (m_xml.hasError()) Fail(m_xml.errorString());
            if (!text.isEmpty()) {
                auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) Fail(QStringLiteral("图片“%1”的数据无效").arg(o.Name));
                o.Picture = *decoded;
            }
            return o;
        }
        case TObjectKind::CheckBox:
            o.Expression = Attr(QLatin1String("expression"));
            o.CheckStyle = Attr(QLatin1String("style")) == QLatin1String("cross") ? TCheckStyle::Cross : TCheckStyle::Check;
            break;
        case TObjectKind::RichText:
            ReadFont(o);
            o.Text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml.hasError()) Fail(m_xml.errorString());
            return o;
        case TObjectKind::CrossTab: {
            ReadFont(o);
            o.DisplayFormat = Attr(QLatin1String("format"));
            TCrossTab& c = o.Cross;
            c.DataSet = Attr(QLatin1String("dataset"));
            c.RowField = Attr(QLatin1String("rowField")).trimmed();
            c.ColumnField = Attr(QLatin1String("columnField")).trimmed();
            c.CellField = Attr(QLatin1String("cellField")).trimmed();
            const QString function = Attr(QLatin1String("function"));
            // An absent function keeps the struct's default, Sum. Unlike the alignment of a memo,
            // an unknown value here is an error.
            if (function == QLatin1String("count"))
                c.Function = TCrossFunction::Count;
            else if (!function.isEmpty() && function != QLatin1String("sum"))
                Fail(QStringLiteral("交叉表“%1”的汇总方式“%2”无效").arg(o.Name, function));
            c.Corner = Attr(QLatin1String("corner"));
            c.Totals = Bool(QLatin1String("totals"), true);
            // The struct's own values act as defaults. WriteObject compares with a fresh
            // TCrossTab, so changing them in the struct changes both directions together.
            c.RowHeaderWidth = Int(QLatin1String("rowHeaderWidth"), c.RowHeaderWidth, 1, 20000);
            c.CellWidth = Int(QLatin1String("cellWidth"), c.CellWidth, 1, 20000);
            c.CellHeight = Int(QLatin1String("cellHeight"), c.CellHeight, 1, 20000);
            if (TReportDataSets::SlotIndex(c.DataSet) < 0)
                Fail(QStringLiteral("交叉表“%1”的数据集“%2”无效").arg(o.Name, c.DataSet));
            // Counting rows needs no cell field, so cellField is required only for a sum. The
            // names were trimmed above, so blanks alone count as missing.
            if (c.RowField.isEmpty() || c.ColumnField.isEmpty() || (c.Function == TCrossFunction::Sum && c.CellField.isEmpty()))
                Fail(QStringLiteral("交叉表“%1”缺少行、列或汇总字段").arg(o.Name));
            break;
        }
        case TObjectKind::Gradient: {
            o.EndColor = Color(QLatin1String("endColor"), Qt::white);
            const QString style = Attr(QLatin1String("style"));
            o.GradientStyle = style == QLatin1String("vertical") ? TGradientStyle::Vertical : TGradientStyle::Horizontal;
            // A gradient without a fill starts from white, whereas other objects keep the invalid
            // colour and stay transparent.
            if (!o.Fill.isValid()) o.Fill = Qt::white;
            break;
        }
        case TObjectKind::Line:
        case TObjectKind::Shape:
            break;
        }
        m_xml.skipCurrentElement();
        return o;
    }

    // The text attributes of memos, rich texts and cross-tabs.
    void ReadFont(TReportObject& o)
    {
        // Family and size default to the values in TReportFont, which WriteFont also compares
        // with. The style flags and the colour use fixed defaults that must match those in
        // WriteFont.
        o.Font.Family = Has(QLatin1String("font")) ? Attr(QLatin1String("font")) : o.Font.Family;
        o.Font.Size = Real(QLatin1String("size"), o.Font.Size, 1, 200);
        o.Font.Bold = Bool(QLatin1String("bold"), false);
        o.Font.Italic = Bool(QLatin1String("italic"), false);
        o.Font.Underline = Bool(QLatin1String("underline"), false);
        o.Font.Color = Color(QLatin1String("color"), Qt::black);
    }

    QXmlStreamReader m_xml;
    QString m_source;
};

// Writes without validating; the rules for nesting, ranges and required fields are checked only on
// loading. The line breaks and indentation from auto formatting do no harm there, because Reader
// moves from start element to start element.
class Writer {
public:
    explicit Writer(QByteArray* out) : m_xml(out) { m_xml.setAutoFormatting(true); }

    void Write(const TReportTemplate& t)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QLatin1String(kRoot));
        m_xml.writeAttribute(QStringLiteral("version"), QString::number(TReportTemplate::FormatVersion));
        if (!t.Name.isEmpty()) m_xml.writeAttribute(QStringLiteral("name"), t.Name);
        for (const TReportVariable& v : t.Variables) {
            // An empty element still takes the attributes written after it and closes by itself,
            // so it has no matching writeEndElement.
            m_xml.writeEmptyElement(QStringLiteral("Variable"));
            m_xml.writeAttribute(QStringLiteral("name"), v.Name);
            m_xml.writeAttribute(QStringLiteral("expression"), v.Expression);
        }
        for (const TReportPage& p : t.Pages) WritePage(p);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    void Text(const char* name, const QString& value)
    {
        if (!value.isEmpty()) m_xml.writeAttribute(QLatin1String(name), value);
    }
    // The helpers from Text to Color leave out a value equal to its default, and Reader fills it
    // in again. A default changed on one side only would silently alter templates on a save and
    // reload.
    void Int(const char* name, int value, int def = 0)
    {
        if (value != def) m_xml.writeAttribute(QLatin1String(name), QString::number(value));
    }
    void Bool(const char* name, bool value, bool def = false)
    {
        if (value != def) m_xml.writeAttribute(QLatin1String(name), value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void Real(const char* name, double value, double def)
    {
        // Writes up to ten significant digits without trailing zeros, so a size of 10.5 is written
        // as "10.5".
        if (value != def) m_xml.writeAttribute(QLatin1String(name), QString::number(value, 'g', 10));
    }
    void Color(const char* name, const QColor& value, const QColor& def)
    {
        // An invalid colour is not written, and a missing fill reads back as invalid, which
        // preserves transparency. name() gives the #RRGGBB form.
        if (value.isValid() && value != def) m_xml.writeAttribute(QLatin1String(name), value.name());
    }

    void WritePage(const TReportPage& p)
    {
        m_xml.writeStartElement(QStringLiteral("Page"));
        Text("name", p.Name);
        Text("paper", p.Paper);
        // Size, orientation and margins are written even when they equal the defaults. Reader lets
        // width and height override the paper name, so the stored measures win. They are the
        // portrait sides, not swapped for landscape.
        m_xml.writeAttribute(QStringLiteral("width"), QString::number(p.PaperWidth));
        m_xml.writeAttribute(QStringLiteral("height"), QString::number(p.PaperHeight));
        m_xml.writeAttribute(QStringLiteral("orientation"), p.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        m_xml.writeAttribute(QStringLiteral("left"), QString::number(p.LeftMargin));
        m_xml.writeAttribute(QStringLiteral("top"), QString::number(p.TopMargin));
        m_xml.writeAttribute(QStringLiteral("right"), QString::number(p.RightMargin));
        m_xml.writeAttribute(QStringLiteral("bottom"), QString::number(p.BottomMargin));
        Int("columns", p.Columns, 1);
        Int("columnWidth", p.ColumnWidth);
        for (const TReportBand& b : p.Bands) WriteBand(b);
        m_xml.writeEndElement();
    }

    void WriteBand(const TReportBand& b)
    {
        m_xml.writeStartElement(QStringLiteral("Band"));
        m_xml.writeAttribute(QStringLiteral("kind"), BandKindName(b.Kind));
        Text("name", b.Name);
        Text("dataset", b.DataSet);
        m_xml.writeAttribute(QStringLiteral("height"), QString::number(b.Height));
        Bool("stretch", b.Stretch);
        Bool("printIfEmpty", b.PrintIfEmpty);
        Text("visibleExpr", b.VisibleExpr);
        Bool("startNewPage", b.StartNewPage);
        Int("columns", b.Columns, 1);
        Int("columnWidth", b.ColumnWidth);
        Bool("keepTogether", b.KeepTogether);
        Int("rowCount", b.RowCount);
        Text("condition", b.Condition);
        Bool("reprintOnNewPage", b.ReprintOnNewPage);
        Text("outline", b.OutlineText);
        // Objects go before nested bands. Reader sorts them into their two lists by element name,
        // so only the order within each list matters.
        for (const TReportObject& o : b.Objects) WriteObject(o);
        for (const TReportBand& c : b.Bands) WriteBand(c);
        m_xml.writeEndElement();
    }

    void WriteObject(const TReportObject& o)
    {
        for (const ObjectName& k : kObjectKinds)
            if (k.kind == o.Kind) m_xml.writeStartElement(QLatin1String(k.name));
        Text("name", o.Name);
        m_xml.writeAttribute(QStringLiteral("left"), QString::number(o.Left));
        m_xml.writeAttribute(QStringLiteral("top"), QString::number(o.Top));
        m_xml.writeAttribute(QStringLiteral("width"), QString::number(o.Width));
        m_xml.writeAttribute(QStringLiteral("height"), QString::number(o.Height));
        Int("tag", o.Tag);
        Bool("visible", o.Visible, true);
        Text("visibleExpr", o.VisibleExpr);
        const bool pen = o.Kind == TObjectKind::Line || o.Kind == TObjectKind::Shape;
        // The sides are left out for lines and shapes, whose Frame supplies only a pen. Width and
        // colour then go out under the pen names, which Reader puts back into the same fields.
        if (!pen) {
            QString sides;
            if (o.Frame.Left) sides += QLatin1Char('l');
            if (o.Frame.Top) sides += QLatin1Char('t');
            if (o.Frame.Right) sides += QLatin1Char('r');
            if (o.Frame.Bottom) sides += QLatin1Char('b');
            Text("frame", sides);
        }
        Real(pen ? "penWidth" : "frameWidth", o.Frame.Width, 1);
        Color(pen ? "penColor" : "frameColor", o.Frame.Color, Qt::black);
        Color("fill", o.Fill, QColor());
        switch (o.Kind) {
        case TObjectKind::Memo: {
            WriteFont(o.Font);
            if (o.HAlign != THAlign::Left) Text("align", o.HAlign == THAlign::Center ? QStringLiteral("center") : QStringLiteral("right"));
            if (o.VAlign != TVAlign::Top) Text("valign", o.VAlign == TVAlign::Center ? QStringLiteral("center") : QStringLiteral("bottom"));
            Bool("wrap", o.WordWrap, true);
            Int("rotation", o.Rotation);
            Text("format", o.DisplayFormat);
            if (o.Stretch != TStretchMode::None) Text("stretch", o.Stretch == TStretchMode::Actual ? QStringLiteral("actual") : QStringLiteral("max"));
            // Must come after the last attribute: writing characters closes the start tag, and
            // attributes can no longer be added. The same holds for pictures and rich texts below.
            m_xml.writeCharacters(o.Text);
            break;
        }
        case TObjectKind::Picture:
            Text("dataField", o.DataField);
            if (o.PictureMode == TPictureMode::Stretch) Text("mode", QStringLiteral("stretch"));
            if (!o.Picture.isEmpty()) m_xml.writeCharacters(QString::fromLatin1(o.Picture.toBase64()));
            break;
        case TObjectKind::CheckBox:
            Text("expression", o.Expression);
            if (o.CheckStyle == TCheckStyle::Cross) Text("style", QStringLiteral("cross"));
            break;
        case TObjectKind::RichText:
            WriteFont(o.Font);
            m_xml.writeCharacters(o.Text);
            break;
        case TObjectKind::CrossTab: {
            WriteFont(o.Font);
            Text("format", o.DisplayFormat);
            const TCrossTab& c = o.Cross;
            const TCrossTab def;
            Text("dataset", c.DataSet);
            Text("rowField", c.RowField);
            Text("columnField", c.ColumnField);
            Text("cellField", c.CellField);
            if (c.Function == TCrossFunction::Count) Text("function", QStringLiteral("count"));
            Text("corner", c.Corner);
            Bool("totals", c.Totals, true);
            Int("rowHeaderWidth", c.RowHeaderWidth, def.RowHeaderWidth);
            Int("cellWidth", c.CellWidth, def.CellWidth);
            Int("cellHeight", c.CellHeight, def.CellHeight);
            break;
        }
        case TObjectKind::Gradient:
            Color("endColor", o.EndColor, Qt::white);
            if (o.GradientStyle == TGradientStyle::Vertical) Text("style", QStringLiteral("vertical"));
            break;
        default:
            break;
        }
        m_xml.writeEndElement();
    }

    void WriteFont(const TReportFont& f)
    {
        const TReportFont def;
        if (f.Family != def.Family) Text("font", f.Family);
        Real("size", f.Size, def.Size);
        Bool("bold", f.Bold);
        Bool("italic", f.Italic);
        Bool("underline", f.Underline);
        Color("color", f.Color, Qt::black);
    }

    QXmlStreamWriter m_xml;
};

// Visits the objects of a band before those of its nested bands. The callback may change an
// object, but must not add or remove entries in the lists being walked, which would invalidate the
// loops.
void VisitBands(std::vector<TReportBand>& bands, const std::function<void(TReportObject&)>& fn)
{
    for (TReportBand& b : bands) {
        for (TReportObject& o : b.Objects) fn(o);
        VisitBands(b.Bands, fn);
    }
}

// Visits the bands themselves, each parent before its children. The overload is chosen by the
// constness of the list and the type of the callback.
void VisitBands(const std::vector<TReportBand>& bands, const std::function<void(const TReportBand&)>& fn)
{
    for (const TReportBand& b : bands) {
        fn(b);
        VisitBands(b.Bands, fn);
    }
}

} // namespace

// Besides saving, this supplies the name of the parent band in ReadBand's nesting error. A kind
// without a table row gives an empty string.
QString BandKindName(TBandKind kind)
{
    for (const KindName& k : kBandKinds)
        if (k.kind == kind) return QLatin1String(k.name);
    return QString();
}

QString ObjectKindName(TObjectKind kind)
{
    for (const ObjectName& k : kObjectKinds)
        if (k.kind == kind) return QLatin1String(k.name);
    return QString();
}

// Looks at direct children only and returns the first match, so with several GroupHeader bands it
// finds the one listed first. The pointer refers into Bands and becomes invalid when that list is
// reallocated or destroyed.
const TReportBand* TReportBand::FindChild(TBandKind kind) const
{
    for (const TReportBand& b : Bands)
        if (b.Kind == kind) return &b;
    return nullptr;
}

bool TReportPage::SetPaper(const QString& paper)
{
    for (const PaperSize& p : kPapers) {
        if (paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
            // Stores the table's spelling, so "a4" becomes "A4". Landscape is left alone, and an
            // unknown name changes nothing in the page.
            Paper = QLatin1String(p.name);
            PaperWidth = p.width;
            PaperHeight = p.height;
            return true;
        }
    }
    return false;
}

TReportTemplate TReportTemplate::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // Tested separately so that a missing file gets its own message, distinct from one that exists
    // but cannot be opened.
    if (!file.exists()) throw AppError(QStringLiteral("报表模板文件不存在：%1").arg(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("无法读取报表模板文件：%1").arg(fileName));
    return LoadFromData(file.readAll(), fileName);
}

TReportTemplate TReportTemplate::LoadFromData(const QByteArray& data, const QString& source)
{
    // The source serves only to name the data in error messages; without one a fixed label for
    // in-memory data is used.
    Reader reader(data, source.isEmpty() ? QStringLiteral("(内存)") : source);
    return reader.Read();
}

QByteArray TReportTemplate::SaveToData() const
{
    QByteArray out;
    Writer(&out).Write(*this);
    return out;
}

void TReportTemplate::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    // The chain stops at the first failure, so commit runs only after a successful write.
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves the previous template in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToData()) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法保存报表模板文件：%1").arg(fileName));
}

// Changes the loaded tree in place and cannot be undone, so saving afterwards would store the
// overlay form. Rich texts, cross-tabs and gradients also pass through untouched.
void TReportTemplate::SetOverlayPrint()
{
    ForEachObject([](TReportObject& o) {
        if (o.Kind != TObjectKind::Memo && o.Kind != TObjectKind::Shape && o.Kind != TObjectKind::Line) return;
        // Clears only the four side flags. Frame.Width and Frame.Color stay, so a line or shape
        // with Tag 1 keeps its pen.
        if (o.Tag == 1) o.Frame.SetAll(false);
        else o.Visible = false;
    });
}

void TReportTemplate::ForEachObject(const std::function<void(TReportObject&)>& fn)
{
    // Goes through the pages in order. Pages is not const here, so the overload that hands out
    // modifiable objects is chosen.
    for (TReportPage& p : Pages) VisitBands(p.Bands, fn);
}

void TReportTemplate::ForEachBand(const std::function<void(const TReportBand&)>& fn) const
{
    for (const TReportPage& p : Pages) VisitBands(p.Bands, fn);
}
