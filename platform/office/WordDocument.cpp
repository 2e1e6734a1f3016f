#include "platform/office/WordDocument.h"

#include "platform/dataset/AppError.h"

#include <QDir>
#include <QFile>

namespace {

const QString kBodyPart = QStringLiteral("word/document.xml");

// One <w:t> element of the body: where its content lies in the XML and its decoded text.
struct TTextNode {
    qsizetype OpenStart;    // '<' of <w:t ...>
    qsizetype ContentStart; // after '>'
    qsizetype ContentEnd;   // '<' of </w:t>
    QString Text;           // decoded
    qsizetype Offset;       // where Text starts in the flattened text
};

QString DecodeXml(QStringView s)
{
    if (!s.contains(QLatin1Char('&'))) return s.toString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        if (semi < 0) {
            out += s.mid(i);
            break;
        }
        const QStringView name = s.mid(i + 1, semi - i - 1);
        if (name == QLatin1String("amp")) out += QLatin1Char('&');
        else if (name == QLatin1String("lt")) out += QLatin1Char('<');
        else if (name == QLatin1String("gt")) out += QLatin1Char('>');
        else if (name == QLatin1String("quot")) out += QLatin1Char('"');
        else if (name == QLatin1String("apos")) out += QLatin1Char('\'');
        else if (name.startsWith(QLatin1String("#x"))) out += QChar(char16_t(name.mid(2).toUInt(nullptr, 16)));
        else if (name.startsWith(QLatin1Char('#'))) out += QChar(char16_t(name.mid(1).toUInt()));
        else out += s.mid(i, semi - i + 1);
        i = semi;
    }
    return out;
}

QString EncodeXml(const QString& s)
{
    QString out = s.toHtmlEscaped(); // & < > "
    // Characters XML 1.0 does not allow would make the document unreadable.
    out.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); });
    return out;
}

// The element name of the tag starting at '<' (without "/" and attributes).
QStringView TagName(const QString& xml, qsizetype lt, bool& closing, qsizetype& end)
{
    qsizetype i = lt + 1;
    closing = i < xml.size() && xml[i] == QLatin1Char('/');
    if (closing) ++i;
    const qsizetype start = i;
    while (i < xml.size() && !xml[i].isSpace() && xml[i] != QLatin1Char('>') && xml[i] != QLatin1Char('/')) ++i;
    end = xml.indexOf(QLatin1Char('>'), i);
    return QStringView(xml).mid(start, i - start);
}

// Walks the body and lists its text elements; Flat receives the text with a break character
// wherever a paragraph, tab or line break separates text.
QList<TTextNode> ScanText(const QString& xml, QString& flat)
{
    QList<TTextNode> nodes;
    flat.clear();
    qsizetype pos = 0;
    while ((pos = xml.indexOf(QLatin1Char('<'), pos)) >= 0) {
        bool closing = false;
        qsizetype end = -1;
        const QStringView name = TagName(xml, pos, closing, end);
        if (end < 0) break;
        const bool selfClosing = xml[end - 1] == QLatin1Char('/');
        if (name == QLatin1String("w:t") && !closing) {
            if (selfClosing) {
                pos = end + 1;
                continue;
            }
            const qsizetype close = xml.indexOf(QLatin1String("</w:t>"), end + 1);
            if (close < 0) break;
            TTextNode n{pos, end + 1, close, DecodeXml(QStringView(xml).mid(end + 1, close - end - 1)), flat.size()};
            flat += n.Text;
            nodes.append(std::move(n));
            pos = close + 6;
            continue;
        }
        if (name == QLatin1String("w:p") || name == QLatin1String("w:br") || name == QLatin1String("w:cr"))
            flat += QLatin1Char('\n');
        else if (name == QLatin1String("w:tab") && !closing)
            flat += QLatin1Char('\t');
        pos = end + 1;
    }
    return nodes;
}

} // namespace

void TWordDocument::Open(const QString& fileName)
{
    m_entries.clear();
    m_body = -1;
    m_fileName = fileName;
    if (ReadZipPackage(fileName, m_entries, 64LL << 20))
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].Name == kBodyPart) m_body = i;
    if (m_body < 0) {
        m_entries.clear();
        throw AppError(QStringLiteral("无法读取Word文档%1").arg(QDir::toNativeSeparators(fileName)));
    }
}

bool TWordDocument::ReplaceFirst(const QString& placeholder, const QString& value)
{
    if (m_body < 0 || placeholder.isEmpty()) return false;
    QString xml = QString::fromUtf8(m_entries[m_body].Data);
    QString flat;
    const QList<TTextNode> nodes = ScanText(xml, flat);
    const qsizetype at = flat.indexOf(placeholder);
    if (at < 0) return false;
    const qsizetype stop = at + placeholder.size();

    // The nodes that hold the placeholder's characters; rewritten from the last so that the
    // earlier positions stay valid.
    int first = -1, last = -1;
    for (int i = 0; i < nodes.size(); ++i) {
        const TTextNode& n = nodes[i];
        if (n.Offset + n.Text.size() <= at || n.Text.isEmpty()) continue;
        if (n.Offset >= stop) break;
        if (first < 0) first = i;
        last = i;
    }
    for (int i = last; i >= first; --i) {
        const TTextNode& n = nodes[i];
        const qsizetype from = qMax<qsizetype>(0, at - n.Offset);
        const qsizetype to = qMin<qsizetype>(n.Text.size(), stop - n.Offset);
        QString text = n.Text.left(from) + (i == first ? value : QString()) + n.Text.mid(to);
        xml.replace(n.ContentStart, n.ContentEnd - n.ContentStart, EncodeXml(text));
        // Leading or trailing blanks of the new text must survive the reader.
        const QStringView open = QStringView(xml).mid(n.OpenStart, n.ContentStart - n.OpenStart);
        if (!open.contains(QLatin1String("xml:space")))
            xml.replace(n.OpenStart, n.ContentStart - n.OpenStart, QStringLiteral("<w:t xml:space=\"preserve\">"));
    }
    m_entries[m_body].Data = xml.toUtf8();
    return true;
}

void TWordDocument::SaveAs(const QString& fileName)
{
    if (m_body < 0 || !WriteZipPackage(fileName, m_entries))
        throw AppError(QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName)));
    m_fileName = fileName;
}

QString TWordDocument::Text() const
{
    if (m_body < 0) return QString();
    QString flat;
    ScanText(QString::fromUtf8(m_entries[m_body].Data), flat);
    // A paragraph's start and end both mark a break; one "\n" per paragraph is enough.
    QString out;
    for (const QChar c : flat)
        if (c != QLatin1Char('\n') || !out.endsWith(QLatin1Char('\n'))) out += c;
    if (out.startsWith(QLatin1Char('\n'))) out.remove(0, 1);
    return out;
}
