#pragma once
// The client's help, shown in a window of its own: the help is plain HTML, and a desktop
// without a web browser would otherwise show nothing at all on F1.
#include <QDialog>
#include <QString>

class QTextBrowser;

class THelpViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewerForm(QWidget* parent = nullptr);
    QTextBrowser* Browser = nullptr;
    // Shows the file (links inside it stay in the window; links out go to the system).
    void ShowFile(const QString& fileName);
};

// The one help window of parent (made on first use), showing the file, raised. AppError
// "无法打开帮助文件%1!" when the file is missing.
THelpViewerForm* ShowHelpViewer(QWidget* parent, const QString& fileName);
