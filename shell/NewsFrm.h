#pragma once
// The news board of the main window: the pages of the server's archive "news.zip" (unpacked into
// the client folder's "Docs/"), filled with the announcements of "login_open_sys_news": the latest
// items of each publishing unit, a unit's full list twenty items a page, and the item viewer.
//
// The pages are shown in a QTextBrowser, which has no document model of its own: TNewsPage fills
// the pages' elements (found by id or name, ignoring case) in their HTML text, and the links that
// act carry what they act on in their href ("news.html?id=5", "newsm.html?unit=2&page=3").
#include "platform/dataset/ClientDataSet.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTextBrowser;
class QUrl;

// An HTML page whose elements are addressed by their id or name attribute.
class TNewsPage {
public:
    explicit TNewsPage(const QString& Html = QString()) : m_html(Html) {}
    const QString& Html() const { return m_html; }
    bool Has(const QString& Name) const;
    // The element's content becomes the text, escaped; false when the page lacks the element.
    bool SetInnerText(const QString& Name, const QString& Text);
    bool SetInnerHtml(const QString& Name, const QString& Html);
    bool SetAttribute(const QString& Name, const QString& Attribute, const QString& Value);
    QString Attribute(const QString& Name, const QString& Attribute) const;
    // Calls Href for every anchor with its attributes (names in lower case); a non-empty answer
    // becomes the anchor's new href.
    void RewriteAnchors(const std::function<QString(const QMap<QString, QString>& Attributes)>& Href);

private:
    QString m_html;
};

// Unpacks the archive into Folder, overwriting, and deletes the archive afterwards. Entries that
// would land outside Folder (absolute names, "..", drive letters) and links are refused: their
// names are answered and nothing of them is written.
QStringList UnpackNewsArchive(const QString& ArchivePath, const QString& Folder);
// "title(publisher y/m/d)"; a title longer than 17 characters is cut to 17 and "...".
QString FormatNewsLine(const QString& Title, const QString& Publisher, const QDate& Date);
// 8 for application id "3", else 6.
int NewsSlotsPerUnit();
// The attachment's file name on the server: GUID_ID + FILEEXT of the current row.
QString NewsAttachmentName(TClientDataSet& News);

class TNewsForm : public QWidget {
    Q_OBJECT
public:
    explicit TNewsForm(QWidget* parent = nullptr);

    QTextBrowser* WebNews = nullptr;
    TClientDataSet NewsData; // the rows of the page last filled
    int NewsPage = 1;        // 1 the board, 2 a unit's list
    TNewsPage Page;          // the page shown

    // The board at window show: fetches and unpacks the archive when the board page is missing,
    // then fills it. False (and the board hidden) when there is no board; no message.
    bool LoadBoard();
    // "刷新公告": the board again, without fetching the archive.
    void Refresh();
    void FillNewsBoard();
    void ShowUnitNews(int Unit, int PageNo);
    int NewsPageCount(int Unit, int PageNo);
    // A link of the shown page was clicked.
    void LinkClicked(const QUrl& Url);
    // Opens the item with that id from NewsData; an unknown id does nothing.
    void ShowItem(int Id);

    // "login_open_sys_news".
    static QByteArray OpenSysNews(int Op, const QString& Data, int PageNo);
    static QString DocsFolder();

private:
    bool LoadPage(const QString& FileName);
    void Show();
};
