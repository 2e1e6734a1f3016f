#pragma once
// The about box and the version strings of a program file.
#include <QDialog>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

// The product name, copyright and maker that the version block of our programs stands for.
inline constexpr const char* kProductName = "学籍管理系统";
inline constexpr const char* kLegalCopyright = "版权所有 (C) 2003-2026";
inline constexpr const char* kCompanyName = "栖禾教育软件";

// Reads the version block of a file: product version "a.b.c", file version "a.b.c.d" and the
// product name. A file without a block leaves the three strings unchanged.
void GetFileVersionStrings(const QString& FileName, QString& ProductVersion, QString& FileVersion,
                           QString& ProductName);

// The copyright and the maker of a file with a version block; a file without one leaves both
// unchanged.
void GetFileCopyright(const QString& FileName, QString& LegalCopyright, QString& CompanyName);

// A number of kilobytes with a comma between every group of three digits from the right.
QString FormatThousands(quint64 Value);
// "系统信息：内存：1,048,576 KB  CPU：" + the processor.
QString MemoryLineText(quint64 KB, const QString& Processor);
// The processor text of a processor level (x86 family): 3..6 by name, else "级别 %1".
QString ProcessorLevelText(int Level);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* lblProductName = nullptr;
    QLabel* lblProductNameEx = nullptr;
    QLabel* lblProductVersion = nullptr;
    QLabel* lblProductVersionPt = nullptr;
    QLabel* lblLegalCopyright = nullptr;
    QLabel* lblOS = nullptr;
    QLabel* lblMemory = nullptr;
    // The support contacts of the settings; the e-mail and web values open mail and the page.
    QLabel* LabelTeleValue = nullptr;
    QLabel* LabeleMailValue = nullptr;
    QLabel* LabelHomeValue = nullptr;
    QLabel* LabelQQValue = nullptr;
    QPushButton* btnOK = nullptr;
    // The title and caption pictures; both drag the frameless window.
    QLabel* ImageTitle = nullptr;
    QLabel* ImageCaption = nullptr;

    void ShowVersionInfo(const QString& FileName);
    // The contacts of the client settings into the value labels.
    void ShowSupportContacts();
    void ShowSystemInfo();
    // Closing fades the window out over 400 ms before it hides.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_fading = false;
};

// The non-visual component on the main window whose only action shows the about box.
class TCcAbout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QFont Font;        // kept, no effect on the box
    QStringList Items; // kept, no effect on the box
    void ShowAboutBox();
};
