/*
 * Shows the news as HTML: a template from the Docs folder is loaded, its named elements are filled
 * with server rows, and the result goes to a text browser. Missing templates are first downloaded
 * as an archive and unpacked. Clicks come back to LinkClicked, which reads them according to
 * NewsPage: 1 for the board, 2 for the list of one unit. NewsData holds the rows of the page on
 * display, and ShowItem looks a clicked id up there, so page and rows have to change together.
 */
#include "shell/NewsFrm.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"
#include "protocol/Values.h"

#include "shell/NewsShowFrm.h"

#include "core/MBDM.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBrowser>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <minizip/unzip.h>

namespace {

// NewsPageCount divides by this, so it has to equal the number of rows the server puts on a page.
constexpr int kUnitPageRows = 20;

const QRegularExpression& TagPattern()
{
    // The groups are the closing slash, the element name and the attribute text. The match ends at
    // the first '>', so attribute values must not contain a raw one.
    static const QRegularExpression re(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>"));
    return re;
}

// One parsed tag. Start and End are offsets into the text it was parsed from, so they stop being
// valid once that text is edited before or inside the tag.
struct TTag {
    int Start = -1;
    int End = -1; // after '>'
    QString Name; // lower case
    QList<QPair<QString, QString>> Attributes; // names in lower case, values as written
    bool Closing = false;
    bool SelfClosing = false;

    QString Value(const QString& attribute) const
    {
        for (const auto& a : Attributes)
            if (a.first == attribute)
                return a.second;
        // An attribute written without a value also gives an empty string; HasAttribute tells the
        // two cases apart.
        return QString();
    }
    bool HasAttribute(const QString& attribute) const
    {
        for (const auto& a : Attributes)
            if (a.first == attribute)
                return true;
        return false;
    }
    QString Text() const
    {
        QString t = u'<' + Name;
        for (const auto& a : Attributes)
            t += QStringLiteral(" %1=\"%2\"").arg(a.first, a.second);
        return t + (SelfClosing ? QStringLiteral(" />") : QStringLiteral(">"));
    }
    void Set(const QString& attribute, const QString& value)
    {
        // Escaped because Text writes values back unchanged: "unit=3&page=2" is stored as
        // "unit=3&amp;page=2".
        const QString escaped = value.toHtmlEscaped();
        for (auto& a : Attributes)
            if (a.first == attribute) {
                a.second = escaped;
                return;
            }
        Attributes.append({attribute, escaped});
    }
};

TTag ParseTag(const QRegularExpressionMatch& m)
{
    static const QRegularExpression attr(
        QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?"));
    TTag t;
    t.Start = int(m.capturedStart());
    t.End = int(m.capturedEnd());
    t.Closing = !m.captured(1).isEmpty();
    t.Name = m.captured(2).toLower();
    QString rest = m.captured(3);
    // A slash just before '>' belongs to the tag and not to the last value: <a href=docs/> is
    // self-closing, with href "docs".
    t.SelfClosing = rest.trimmed().endsWith(u'/');
    if (t.SelfClosing)
        rest = rest.trimmed().chopped(1);
    for (auto it = attr.globalMatch(rest); it.hasNext();) {
        const auto a = it.next();
        // The groups hold a double-quoted, single-quoted or bare value. Asking hasCaptured instead
        // of testing for empty text lets alt="" count as a double-quoted value.
        const QString value = a.hasCaptured(2) ? a.captured(2) : a.hasCaptured(3) ? a.captured(3) : a.captured(4);
        t.Attributes.append({a.captured(1).toLower(), value});
    }
    return t;
}

// The start tag of the element named name (name attribute first, then id; both ignoring case)
// and the range of its content.
bool FindElement(const QString& html, const QString& name, TTag& tag, int& innerStart, int& innerEnd)
{
    // The whole document is searched by name before any id is tried, so a name near the end wins
    // over an equal id near the top.
    for (const char* attribute : {"name", "id"}) {
        for (auto it = TagPattern().globalMatch(html); it.hasNext();) {
            const TTag t = ParseTag(it.next());
            if (t.Closing || !t.HasAttribute(QLatin1String(attribute))
                || t.Value(QLatin1String(attribute)).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            tag = t;
            // The empty range is the answer for a self-closing element and for one whose end tag
            // is never found.
            innerStart = innerEnd = t.End;
            if (t.SelfClosing)
                return true;
            // Counts nested elements of the same name. In <div name="x"><div></div>y</div> the
            // depth goes 1, 2, 1, 0, so the content ends at the last tag and not at the first
            // </div>.
            int depth = 1;
            while (it.hasNext()) {
                const TTag n = ParseTag(it.next());
                if (n.Name != t.Name || n.SelfClosing)
                    continue;
                depth += n.Closing ? -1 : 1;
                if (depth == 0) {
                    innerEnd = n.Start;
                    return true;
                }
            }
            return true; // an element without an end tag has no content
        }
    }
    return false;
}

// Trailing digits of a text ("more12" -> 12); -1 when it ends without one.
int TrailingNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const auto m = digits.match(text.trimmed());
    // A run of digits too large for an int gives 0, not -1, because toInt fails with 0.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString UnitName(int unit)
{
    QString text;
    if (MBDataModule)
        MBDataModule->CodeToText(QStringLiteral("XWDW"), QStringLiteral("XWDWM"), text, QStringLiteral("XWDWSM"),
                                 QString::number(unit));
    return text;
}

// A link's action value: "news.html?id=5" -> 5 for "id"; -1 when absent.
int QueryNumber(const QUrl& url, const QString& key)
{
    bool ok = false;
    const int value = QUrlQuery(url).queryItemValue(key).toInt(&ok);
    // A value that is not a number also gives -1, but a negative number passes through, so callers
    // check the range.
    return ok ? value : -1;
}

} // namespace

// ---------------------------------------------------------------- TNewsPage

bool TNewsPage::Has(const QString& Name) const
{
    TTag t;
    int a, b;
    return FindElement(m_html, Name, t, a, b);
}

bool TNewsPage::SetInnerText(const QString& Name, const QString& Text)
{
    // Server text goes into the markup escaped, line breaks kept.
    return SetInnerHtml(Name, Text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

bool TNewsPage::SetInnerHtml(const QString& Name, const QString& Html)
{
    TTag t;
    int start, end;
    // A self-closing element has no room for content, so it is refused like a missing one.
    if (!FindElement(m_html, Name, t, start, end) || t.SelfClosing)
        return false;
    m_html.replace(start, end - start, Html);
    return true;
}

bool TNewsPage::SetAttribute(const QString& Name, const QString& Attribute, const QString& Value)
{
    TTag t;
    int start, end;
    if (!FindElement(m_html, Name, t, start, end))
        return false;
    t.Set(Attribute.toLower(), Value);
    // The whole start tag is written anew, with its content left alone. The offsets serve this one
    // replacement; the next call searches again.
    m_html.replace(t.Start, t.End - t.Start, t.Text());
    return true;
}

QString TNewsPage::Attribute(const QString& Name, const QString& Attribute) const
{
    TTag t;
    int start, end;
    // The value is returned as it stands in the markup, with entities such as &amp; not decoded.
    return FindElement(m_html, Name, t, start, end) ? t.Value(Attribute.toLower()) : QString();
}

void TNewsPage::RewriteAnchors(const std::function<QString(const QMap<QString, QString>& Attributes)>& Href)
{
    // The result is built apart because the match offsets refer to the unchanged m_html. Text from
    // the last rewritten tag onward is copied with the next one, so an anchor for which Href
    // returns "" passes through as it was.
    QString out;
    int from = 0;
    for (auto it = TagPattern().globalMatch(m_html); it.hasNext();) {
        TTag t = ParseTag(it.next());
        if (t.Closing || t.Name != QLatin1String("a"))
            continue;
        QMap<QString, QString> attributes;
        for (const auto& a : t.Attributes)
            attributes.insert(a.first, a.second);
        const QString href = Href(attributes);
        if (href.isEmpty())
            continue;
        t.Set(QStringLiteral("href"), href);
        out += m_html.mid(from, t.Start - from) + t.Text();
        from = t.End;
    }
    m_html = out + m_html.mid(from);
}

// ---------------------------------------------------------------- routines

QStringList UnpackNewsArchive(const QString& ArchivePath, const QString& Folder)
{
    QStringList refused;
    // The absolute path has no trailing slash, which the prefix test on root + '/' below relies
    // on.
    const QString root = QDir(Folder).absolutePath();
    QDir().mkpath(root);
    unzFile zip = unzOpen64(QFile::encodeName(ArchivePath).constData());
    if (zip) {
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            char raw[1024];
            if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
                break;
            // Backslashes are turned first, so that "img\a.gif" splits into folder and file and a
            // ".." between backslashes is recognized too.
            const QString name = QString::fromUtf8(raw).replace(u'\\', u'/');
            // The upper 16 bits of the external attributes carry the Unix file mode, where type
            // 0120000 is a symbolic link. Links are refused because they could lead out of the
            // folder.
            const bool link = ((info.external_fa >> 16) & 0170000) == 0120000;
            const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
            // Only a whole part ".." counts: "../a.gif" is refused, while "a..b/c.gif" is
            // accepted.
            const bool outside = name.startsWith(u'/') || name.contains(u':') || parts.contains(QStringLiteral(".."))
                                 || parts.isEmpty();
            const QString target = QDir::cleanPath(root + u'/' + parts.join(u'/'));
            // The prefix test also catches what the name checks let through: an entry "." cleans
            // to root itself, which does not start with root + '/', and is refused.
            if (link || outside || !target.startsWith(root + u'/')) {
                refused << QString::fromUtf8(raw);
                continue;
            }
            if (name.endsWith(u'/')) {
                QDir().mkpath(target);
                continue;
            }
            // An entry that cannot be opened or read is skipped without being listed among the
            // refused names.
            if (unzOpenCurrentFile(zip) != UNZ_OK)
                continue;
            QByteArray bytes;
            char buffer[65536];
            int n = 0;
            while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, n);
            // Reading must have ended at 0 and not at a negative error code, and closing reports a
            // checksum mismatch. A damaged entry is therefore not written, and a file already
            // there stays.
            const bool complete = unzCloseCurrentFile(zip) == UNZ_OK && n == 0;
            if (!complete)
                continue;
            // An archive may name a file without a separate entry for its folder.
            QDir().mkpath(QFileInfo(target).absolutePath());
            // QSaveFile replaces the target only on commit, so a short write leaves the old file
            // in place.
            QSaveFile out(target);
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
                out.commit();
        }
        unzClose(zip);
    }
    // The archive goes even when it could not be opened, so it is not left behind for a later run.
    QFile::remove(ArchivePath);
    return refused;
}

QString FormatNewsLine(const QString& Title, const QString& Publisher, const QDate& Date)
{
    // 17 characters stay whole; 18 become the first 17 and "...".
    const QString title = Title.size() > 17 ? Title.left(17) + QStringLiteral("...") : Title;
    // Month and day are not padded: 2024/3/5. An invalid date shows as 0/0/0.
    return title + QStringLiteral("(%1 %2/%3/%4)").arg(Publisher).arg(Date.year()).arg(Date.month()).arg(Date.day());
}

// FillNewsBoard computes slot numbers from this, so the slots in news.html must be numbered with
// the same count per unit.
int NewsSlotsPerUnit() { return SysInfo.AppId == QLatin1String("3") ? 8 : 6; }

QString NewsAttachmentName(TClientDataSet& News)
{
    return News.FieldByName(QStringLiteral("GUID_ID"))->AsString() + News.FieldByName(QStringLiteral("FILEEXT"))->AsString();
}

// ---------------------------------------------------------------- TNewsForm

TNewsForm::TNewsForm(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebNews = new QTextBrowser(this);
    WebNews->setObjectName(QStringLiteral("NewsBoard"));
    // The browser must not follow links itself: their targets are commands for LinkClicked, not
    // documents to load.
    WebNews->setOpenLinks(false);
    WebNews->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(WebNews);
    connect(WebNews, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { UiSeams::Guard([this, url]() { LinkClicked(url); }); });
}

QString TNewsForm::DocsFolder() { return ClientFolder(SysInfo.AppId) + QStringLiteral("Docs/"); }

QByteArray TNewsForm::OpenSysNews(int Op, const QString& Data, int PageNo)
{
    // The form uses operation 1 for the board, 21 for a unit's row count and 22 for one page of
    // its rows. The board passes no unit and page -1.
    return teqa::openProc(protocol::login_open_sys_news::Proc, Op,
                          protocol::Values<protocol::login_open_sys_news::Proc>{
                              {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"unit", Data}, {"user", SysInfo.UserName},
                              {"school", SchoolInfo.XXDM}, {"page", PageNo}});
}

bool TNewsForm::LoadBoard()
{
    bool shown = false;
    try {
        const QString page = DocsFolder() + QStringLiteral("news.html");
        // The download happens only when news.html is missing; a template already on disk is used
        // as it is.
        if (!QFile::exists(page)) {
            const QString archive = DocsFolder() + QStringLiteral("news.zip");
            QDir().mkpath(DocsFolder());
            if (MBDataModule)
                MBDataModule->GetSystemFile(QStringLiteral("Docs\\"), QStringLiteral("news.zip"), archive);
            else
                RemoteServerDataModule->DownloadFile(QStringLiteral("Docs\\"), QStringLiteral("news.zip"), archive, SysInfo.AppId,
                                                     false, true, QString());
            UnpackNewsArchive(archive, DocsFolder());
        }
        // Tested again because unpacking can end without producing the page.
        if (QFile::exists(page)) {
            NewsPage = 1;
            FillNewsBoard();
            shown = true;
        }
    } catch (...) {
        shown = false; // no board for this run; the main window goes on without it
    }
    setVisible(shown);
    return shown;
}

void TNewsForm::Refresh()
{
    // Returns to the board even from a unit's list. Unlike LoadBoard, it lets a failure reach the
    // caller and leaves the visibility alone.
    NewsPage = 1;
    if (QFile::exists(DocsFolder() + QStringLiteral("news.html")))
        FillNewsBoard();
}

bool TNewsForm::LoadPage(const QString& FileName)
{
    QFile f(DocsFolder() + FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Each fill starts from the file again, so nothing written into the previous page remains.
    Page = TNewsPage(QString::fromUtf8(f.readAll()));
    return true;
}

void TNewsForm::Show()
{
    // Set before the HTML, so that relative pictures in the template are looked up in the Docs
    // folder.
    WebNews->setSearchPaths({DocsFolder()});
    WebNews->setHtml(Page.Html());
}

void TNewsForm::FillNewsBoard()
{
    if (!LoadPage(QStringLiteral("news.html")))
        return;
    NewsData.SetData(OpenSysNews(1, QString(), -1));
    const int slots_ = NewsSlotsPerUnit();
    int k = 0;
    int unit = -1;
    for (NewsData.First(); !NewsData.Eof(); NewsData.Next()) {
        const int u = NewsData.FieldByName(QStringLiteral("XWDWM"))->AsInteger();
        // k is the item's position within its unit, starting at 1. It restarts whenever the unit
        // changes, so the rows must come grouped by unit.
        k = u == unit ? k + 1 : 1;
        unit = u;
        // A unit shows at most its slots: more would overwrite the next unit's.
        if (k > slots_ || u < 1)
            continue;
        // Slots run on through the units: with 6 per unit, the third item of unit 2 goes to 3 + (2
        // - 1) * 6 = 9.
        const QString slot = QString::number(k + (u - 1) * slots_);
        const QString id = NewsData.FieldByName(QStringLiteral("ID"))->AsString();
        const QDate date = NewsData.FieldByName(QStringLiteral("LRRQ"))->Value().toDate();
        if (Page.SetInnerText(slot, FormatNewsLine(NewsData.FieldByName(QStringLiteral("TITLE"))->AsString(),
                                                   NewsData.FieldByName(QStringLiteral("XXMC"))->AsString(), date))) {
            Page.SetAttribute(slot, QStringLiteral("href"), QStringLiteral("news.html?id=") + id);
            // The id comes last because a slot known only by its id can no longer be found by its
            // number afterwards. For named slots, a news id equal to another slot's number does no
            // harm, since names are searched first.
            Page.SetAttribute(slot, QStringLiteral("id"), id);
        }
    }
    // A unit's "more" link carries its unit number (all trailing digits of its name).
    Page.RewriteAnchors([](const QMap<QString, QString>& a) {
        // An anchor named "more12" that points to newsm.html gets "newsm.html?unit=12". The item
        // links set above point to news.html and return "", which keeps them as they are.
        const int u = TrailingNumber(a.value(QStringLiteral("name")));
        if (!a.value(QStringLiteral("href")).contains(QLatin1String("newsm.html"), Qt::CaseInsensitive) || u < 0)
            return QString();
        return QStringLiteral("newsm.html?unit=%1").arg(u);
    });
    NewsPage = 1;
    Show();
}

int TNewsForm::NewsPageCount(int Unit, int PageNo)
{
    // A separate dataset, because NewsData still has to hold the listed rows for ShowItem.
    TClientDataSet count;
    count.SetData(OpenSysNews(21, QString::number(Unit), PageNo));
    const int n = count.IsEmpty() ? 0 : count.Fields(0)->AsInteger();
    // Rounds up: 41 rows give (41 + 19) / 20 = 3 pages, 40 give 2, and none give 0.
    return (n + kUnitPageRows - 1) / kUnitPageRows;
}

void TNewsForm::ShowUnitNews(int Unit, int PageNo)
{
    if (!LoadPage(QStringLiteral("newsm.html")))
        return;
    NewsData.SetData(OpenSysNews(22, QString::number(Unit), PageNo));
    // The unit is kept in the page itself; LinkClicked reads it back from this attribute.
    Page.SetAttribute(QStringLiteral("xwdwm"), QStringLiteral("code"), QString::number(Unit));
    Page.SetInnerText(QStringLiteral("xwdwm"), UnitName(Unit));
    QString list;
    for (NewsData.First(); !NewsData.Eof(); NewsData.Next()) {
        const QString id = NewsData.FieldByName(QStringLiteral("ID"))->AsString();
        const QString line = FormatNewsLine(NewsData.FieldByName(QStringLiteral("TITLE"))->AsString(),
                                            NewsData.FieldByName(QStringLiteral("XXMC"))->AsString(),
                                            NewsData.FieldByName(QStringLiteral("LRRQ"))->Value().toDate());
        // The line is escaped here because SetInnerHtml inserts its text as markup. Both values go
        // into one arg call, so a "%1" inside a title is not replaced.
        list += QStringLiteral("<li><a href=\"news.html?id=%1\" id=\"%1\">%2</a></li>").arg(id, line.toHtmlEscaped());
    }
    Page.SetInnerHtml(QStringLiteral("table"), list);
    const int n = NewsPageCount(Unit, PageNo);
    Page.SetInnerText(QStringLiteral("pageCount"), QStringLiteral("第%1页/共%2页").arg(PageNo).arg(n));
    Page.SetAttribute(QStringLiteral("pageCount"), QStringLiteral("code"), QString::number(n));
    // A link that does not apply only loses its text; its attributes stay as the template has
    // them.
    const auto pageLink = [&](const QString& name, bool shown, int target, const QString& text) {
        Page.SetInnerText(name, shown ? text : QString());
        if (shown) {
            Page.SetAttribute(name, QStringLiteral("code"), QString::number(target));
            Page.SetAttribute(name, QStringLiteral("href"), QStringLiteral("newsm.html?unit=%1&page=%2").arg(Unit).arg(target));
        }
    };
    // On page 2 of 2 the previous link leads to page 1 and the next link is empty, since 2 < 2 is
    // false. A unit without news has 0 pages, so page 1 shows neither.
    pageLink(QStringLiteral("prevPage"), PageNo >= 2, PageNo - 1, QStringLiteral("上一页"));
    pageLink(QStringLiteral("nextPage"), PageNo < n, PageNo + 1, QStringLiteral("下一页"));
    NewsPage = 2;
    Show();
}

void TNewsForm::LinkClicked(const QUrl& Url)
{
    // Lower case serves only the comparisons; numbers are read from the original Url.
    const QString href = Url.toString().toLower();
    if (NewsPage == 1) {
        if (href.contains(QLatin1String("newsm.html"))) {
            const int unit = QueryNumber(Url, QStringLiteral("unit"));
            if (unit >= 0)
                ShowUnitNews(unit, 1);
        } else if (href.contains(QLatin1String("news.html"))) {
            ShowItem(QueryNumber(Url, QStringLiteral("id")));
        }
        return;
    }
    // A unit's list: its unit is the one the page names.
    bool ok = false;
    // When the page has no numeric code the click is ignored.
    const int unit = Page.Attribute(QStringLiteral("xwdwm"), QStringLiteral("code")).toInt(&ok);
    if (!ok)
        return;
    if (href.contains(QLatin1String("newsm.html"))) {
        const int target = QueryNumber(Url, QStringLiteral("page"));
        if (target >= 1)
            ShowUnitNews(unit, target);
    } else if (href.contains(QLatin1String("id="))) {
        // This test has to come before the one for news.html: an item link "news.html?id=5"
        // matches both, while a bare "news.html" leads back to the board.
        ShowItem(QueryNumber(Url, QStringLiteral("id")));
    } else if (href.contains(QLatin1String("news.html"))) {
        FillNewsBoard();
    }
}

void TNewsForm::ShowItem(int Id)
{
    // Only rows of the page on display can be found. An absent id arrives as -1 and ends here.
    if (Id < 0 || !NewsData.Active() || !NewsData.Locate(QStringLiteral("ID"), Id))
        return;
    const QString file = NewsData.FieldByName(QStringLiteral("FILENAME"))->AsString();
    // The attachment name is built only when FILENAME is filled. All values come from the row
    // Locate has just made current.
    ShowNews(NewsData.FieldByName(QStringLiteral("TITLE"))->AsString(), NewsData.FieldByName(QStringLiteral("LRR"))->AsString(),
             NewsData.FieldByName(QStringLiteral("LRRQ"))->AsString(), file, file.isEmpty() ? QString() : NewsAttachmentName(NewsData),
             NewsData.FieldByName(QStringLiteral("XWNR"))->AsString(), NewsData.FieldByName(QStringLiteral("XXMC"))->AsString());
}
