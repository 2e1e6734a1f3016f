#pragma once
// The viewer of one announcement: the archive's page "newsd.html" filled with the item.
#include "core/forms/DialogFrm.h"

class QTextBrowser;
class QUrl;

class TNewsShowForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TNewsShowForm(QWidget* parent = nullptr);

    QTextBrowser* WebDetail = nullptr;
    QString Title, Author, DateText, AttachmentName, ServerFileName, Content, Publisher;

    // Fills the page (nothing shown without "newsd.html").
    void FormShow();
    void LinkClicked(const QUrl& Url);
};

int ShowNews(const QString& Title, const QString& Author, const QString& DateText, const QString& AttachmentName,
             const QString& ServerFileName, const QString& Content, const QString& Publisher);
