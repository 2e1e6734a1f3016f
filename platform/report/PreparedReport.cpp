/*
 * Keeps the fonts and images of a laid-out report in shared tables and turns the whole report into
 * a byte stream and back. Page objects hold only indexes: AddFont and AddImage hand them out,
 * Font, ImageData and Image look them up, and Clear makes the old ones meaningless. Saving writes
 * fonts and images ahead of the pages, so that loading can check each index as it reads it. The
 * writer and the reader must name the same fields in the same order, since the stream carries no
 * field names. Bad input ends in an AppError.
 */
#include "platform/report/PreparedReport.h"

#include "platform/dataset/AppError.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

const char kMagic[4] = {'T', 'Q', 'R', 'P'};
// Limit on the decoded images that Image() keeps; the encoded bytes in m_images do not count
// towards it.
constexpr size_t kDecodedKept = 16;
constexpr int kMaxPaper = 20000; // 2 m

// AddFont shares a slot between fonts that are equal here, so a field added to TReportFont has to
// be compared too, or fonts differing only in it would become one.
bool SameFont(const TReportFont& a, const TReportFont& b)
{
    return a.Family == b.Family && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.Color == b.Color;
}

// Throws instead of returning a flag, so a check deep inside the reading loops abandons the load
// at once.
[[noreturn]] void Damaged()
{
    throw AppError(QStringLiteral("文件已损坏，不是有效的报表文件"));
}

// Packs the four sides into one byte: left and bottom give 1 | 8 = 9, which ReadFrame takes apart
// with the same bits.
void WriteFrame(QDataStream& s, const TFrame& f)
{
    s << quint8((f.Left ? 1 : 0) | (f.Top ? 2 : 0) | (f.Right ? 4 : 0) | (f.Bottom ? 8 : 0)) << f.Width
      << f.Color.rgba();
}

void ReadFrame(QDataStream& s, TFrame& f)
{
    quint8 sides = 0;
    QRgb color = 0;
    s >> sides >> f.Width >> color;
    f.Left = sides & 1;
    f.Top = sides & 2;
    f.Right = sides & 4;
    f.Bottom = sides & 8;
    f.Color = QColor::fromRgba(color);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(f.Width >= 0 && f.Width <= 1000)) Damaged();
}

// A count read from the stream, refused when the remaining bytes cannot hold that many items.
quint32 ReadCount(QDataStream& s, qint64 minItemBytes)
{
    // The count drives loops and reserve(), so it is held against the bytes left first: 1000 pages
    // at 13 bytes each need at least 13000. The product is taken in 64 bits because a 32-bit one
    // could wrap round and pass.
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok) Damaged();
    const qint64 left = s.device()->bytesAvailable();
    if (qint64(n) * minItemBytes > left) Damaged();
    return n;
}

} // namespace

TPreparedReport::TPreparedReport() = default;
TPreparedReport::~TPreparedReport() = default;

void TPreparedReport::Clear()
{
    Pages.clear();
    Outline.clear();
    m_fonts.clear();
    m_images.clear();
    m_imageIndex.clear();
    m_decoded.clear();
    m_decodedOrder.clear();
}

int TPreparedReport::AddFont(const TReportFont& font)
{
    // A linear search, so adding an equal font again returns the index of the first one.
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (SameFont(m_fonts[i], font)) return int(i);
    m_fonts.push_back(font);
    return int(m_fonts.size() - 1);
}

const TReportFont& TPreparedReport::Font(int index) const
{
    static const TReportFont fallback;
    return index >= 0 && index < int(m_fonts.size()) ? m_fonts[size_t(index)] : fallback;
}

// Stores equal bytes once. The hash only narrows the search; the bytes are compared as well,
// because different images can share a hash.
int TPreparedReport::AddImage(const QByteArray& bytes)
{
    const size_t h = qHash(bytes);
    const auto range = m_imageIndex.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
        if (m_images[size_t(it->second)] == bytes) return it->second;
    m_images.push_back(bytes);
    const int index = int(m_images.size() - 1);
    m_imageIndex.emplace(h, index);
    return index;
}

const QByteArray& TPreparedReport::ImageData(int index) const
{
    static const QByteArray none;
    return index >= 0 && index < int(m_images.size()) ? m_images[size_t(index)] : none;
}

// Decodes on first use and keeps the result. The oldest decoded image goes first, and a hit does
// not renew its place: with 0 to 15 kept, asking for 16 drops 0 even if 0 was just used. m_decoded
// and m_decodedOrder must change together.
QImage TPreparedReport::Image(int index) const
{
    const auto it = m_decoded.find(index);
    if (it != m_decoded.end()) return it->second;
    QImage image;
    image.loadFromData(ImageData(index));
    if (m_decodedOrder.size() >= kDecodedKept) {
        m_decoded.erase(m_decodedOrder.front());
        m_decodedOrder.erase(m_decodedOrder.begin());
    }
    m_decoded.emplace(index, image);
    m_decodedOrder.push_back(index);
    return image;
}

QByteArray TPreparedReport::SaveToData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    buffer.write(kMagic, 4);
    QDataStream s(&buffer);
    // Pins the encoding of Qt types, so files do not change with the Qt version the program is
    // built with; LoadFromData must set the same one.
    s.setVersion(QDataStream::Qt_6_4);
    s << quint32(FormatVersion);
    s << quint32(m_fonts.size());
    for (const TReportFont& f : m_fonts)
        s << f.Family << f.Size << quint8((f.Bold ? 1 : 0) | (f.Italic ? 2 : 0) | (f.Underline ? 4 : 0)) << f.Color.rgba();
    s << quint32(m_images.size());
    for (const QByteArray& image : m_images) s << image;
    s << quint32(Pages.size());
    for (const TPreparedPage& p : Pages) {
        s << qint32(p.PaperWidth) << qint32(p.PaperHeight) << p.Landscape << quint32(p.Objects.size());
        for (const TPreparedObject& o : p.Objects) {
            s << quint8(o.Kind) << qint32(o.X) << qint32(o.Y) << qint32(o.W) << qint32(o.H);
            WriteFrame(s, o.Frame);
            // The flag keeps "no fill" apart from a real colour, as the rgba value alone cannot
            // tell them apart.
            s << (o.Fill.isValid() ? o.Fill.rgba() : QRgb(0)) << o.Fill.isValid();
            // Only the fields its kind uses are written for an object; the others come back with
            // their defaults.
            switch (o.Kind) {
            case TPreparedKind::Text:
                s << o.Text << qint32(o.Font) << quint8(o.HAlign) << quint8(o.VAlign) << o.WordWrap << qint16(o.Rotation);
                break;
            case TPreparedKind::RichText:
                s << o.Text << qint32(o.Font);
                break;
            case TPreparedKind::Gradient:
                s << o.EndColor.rgba() << o.Vertical;
                break;
            case TPreparedKind::Picture:
                s << qint32(o.Image) << o.Stretch;
                break;
            case TPreparedKind::CheckBox:
                s << o.Checked << quint8(o.CheckStyle);
                break;
            default:
                break;
            }
        }
    }
    s << quint32(Outline.size());
    for (const TOutlineItem& item : Outline) s << item.Text << qint32(item.Page) << qint32(item.Top) << qint32(item.Level);
    return data;
}

void TPreparedReport::LoadFromData(const QByteArray& data)
{
    // 8 bytes are the 4 of the magic and the 4 of the version.
    if (data.size() < 8 || memcmp(data.constData(), kMagic, 4) != 0) Damaged();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    QDataStream s(&buffer);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    s >> version;
    if (version < 1 || version > quint32(FormatVersion))
        throw AppError(QStringLiteral("报表文件的版本（%1）不能识别").arg(version));

    // Everything is read into a local report, so a throw on the way leaves this one as it was.
    TPreparedReport r;
    // The smallest font: 4 bytes for the length of the family name, 8 for the size, 1 for the
    // style and 4 for the colour.
    const quint32 fonts = ReadCount(s, 4 + 8 + 1 + 4);
    for (quint32 i = 0; i < fonts; ++i) {
        TReportFont f;
        quint8 style = 0;
        QRgb color = 0;
        s >> f.Family >> f.Size >> style >> color;
        f.Bold = style & 1;
        f.Italic = style & 2;
        f.Underline = style & 4;
        f.Color = QColor::fromRgba(color);
        if (s.status() != QDataStream::Ok || !(f.Size > 0 && f.Size <= 1000)) Damaged();
        r.m_fonts.push_back(f);
    }
    const quint32 images = ReadCount(s, 4);
    for (quint32 i = 0; i < images; ++i) {
        QByteArray image;
        s >> image;
        if (s.status() != QDataStream::Ok) Damaged();
        r.m_images.push_back(image);
        // Rebuilds the lookup that is not stored, so AddImage finds loaded images too.
        r.m_imageIndex.emplace(qHash(image), int(i));
    }
    const quint32 pages = ReadCount(s, 13);
    r.Pages.reserve(pages);
    for (quint32 i = 0; i < pages; ++i) {
        TPreparedPage p;
        qint32 w = 0, h = 0;
        quint32 objects = 0;
        s >> w >> h >> p.Landscape;
        if (s.status() != QDataStream::Ok || w <= 0 || h <= 0 || w > kMaxPaper || h > kMaxPaper) Damaged();
        p.PaperWidth = w;
        p.PaperHeight = h;
        // The smallest object: kind 1, position and size 16, frame 13, fill with its flag 5.
        objects = ReadCount(s, 1 + 16 + 13 + 5);
        p.Objects.reserve(objects);
        for (quint32 j = 0; j < objects; ++j) {
            TPreparedObject o;
            quint8 kind = 0;
            qint32 x = 0, y = 0, ow = 0, oh = 0;
            QRgb fill = 0;
            bool hasFill = false;
            s >> kind >> x >> y >> ow >> oh;
            // Checked before the cast. Version 1 allows kinds up to CheckBox, later ones up to
            // Gradient, so the numeric values of the enum are part of the format.
            if (kind > quint8(version < 2 ? TPreparedKind::CheckBox : TPreparedKind::Gradient)) Damaged();
            o.Kind = TPreparedKind(kind);
            o.X = x;
            o.Y = y;
            o.W = ow;
            o.H = oh;
            ReadFrame(s, o.Frame);
            s >> fill >> hasFill;
            if (hasFill) o.Fill = QColor::fromRgba(fill);
            switch (o.Kind) {
            case TPreparedKind::Text: {
                qint32 font = 0;
                quint8 halign = 0, valign = 0;
                qint16 rotation = 0;
                s >> o.Text >> font >> halign >> valign >> o.WordWrap >> rotation;
                if (font < 0 || font >= qint32(r.m_fonts.size()) || halign > 2 || valign > 2 ||
                    (rotation != 0 && rotation != 90 && rotation != 270))
                    Damaged();
                o.Font = font;
                o.HAlign = THAlign(halign);
                o.VAlign = TVAlign(valign);
                o.Rotation = rotation;
                break;
            }
            case TPreparedKind::Picture: {
                qint32 image = 0;
                s >> image >> o.Stretch;
                if (image < 0 || image >= qint32(r.m_images.size())) Damaged();
                o.Image = image;
                break;
            }
            case TPreparedKind::CheckBox: {
                quint8 style = 0;
                s >> o.Checked >> style;
                if (style > 1) Damaged();
                o.CheckStyle = TCheckStyle(style);
                break;
            }
            case TPreparedKind::RichText: {
                qint32 font = 0;
                s >> o.Text >> font;
                if (font < 0 || font >= qint32(r.m_fonts.size())) Damaged();
                o.Font = font;
                break;
            }
            case TPreparedKind::Gradient: {
                QRgb end = 0;
                s >> end >> o.Vertical;
                o.EndColor = QColor::fromRgba(end);
                break;
            }
            default:
                break;
            }
            if (s.status() != QDataStream::Ok) Damaged();
            p.Objects.push_back(std::move(o));
        }
        r.Pages.push_back(std::move(p));
    }
    const quint32 outline = ReadCount(s, 16);
    for (quint32 i = 0; i < outline; ++i) {
        TOutlineItem item;
        qint32 page = 0, top = 0, level = 0;
        s >> item.Text >> page >> top >> level;
        // An entry must point at a page already read: with 3 pages, 0 to 2 pass, and without pages
        // any entry is refused.
        if (s.status() != QDataStream::Ok || page < 0 || page >= qint32(r.Pages.size()) || level < 0 || level > 100)
            Damaged();
        item.Page = page;
        item.Top = top;
        item.Level = level;
        r.Outline.push_back(item);
    }
    if (s.status() != QDataStream::Ok) Damaged();

    // Reading has succeeded by now. Clear also drops the decoded images, whose indexes belong to
    // the old table.
    Clear();
    Pages = std::move(r.Pages);
    Outline = std::move(r.Outline);
    m_fonts = std::move(r.m_fonts);
    m_images = std::move(r.m_images);
    m_imageIndex = std::move(r.m_imageIndex);
}

void TPreparedReport::SaveToFile(const QString& fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save keeps the previous file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToData()) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法保存文件：%1").arg(fileName));
}

void TPreparedReport::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("无法打开文件：%1").arg(fileName));
    LoadFromData(file.readAll());
}
