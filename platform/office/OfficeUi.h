#pragma once
// The office documents' seams: the client cache of server files, the server procedure call and
// the session values that "pub_open_print_yd" takes, code-table texts, the shared progress window,
// message boxes and the desktop's program for opening a finished document. The client's start-up
// routes them to the server data module, the code-table cache and the progress window; tests
// pre-answer them. The defaults open files with QDesktopServices, show plain message boxes, do no
// progress, and raise for anything that needs the server.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct TOfficeUi {
    // Makes LocalFile a current copy of the server file ServerPath + FileName (download when
    // missing or out of version).
    std::function<void(const QString& serverPath, const QString& fileName, const QString& localFile)> GetSystemFile;
    // A server procedure whose answer is a dataset packet.
    std::function<QByteArray(const QString& procName, const QVariantList& params)> OpenServerProc;
    // The session's user kind, user id, county code (SXM) and school year (XN), in this order.
    std::function<QStringList()> SessionValues;
    // The text field TextField of the row of code table Code whose KeyField is Value ("" when none).
    std::function<QString(const QString& code, const QString& keyField, const QString& value, const QString& textField)>
        CodeToText;
    // Opens a file with the program the desktop associates with it; false when there is none.
    std::function<bool(const QString& fileName)> OpenDocument;
    // A message box with a single Yes button.
    std::function<void(const QString& text)> Information;
    // The shared progress window: start (maximum, cancel button shown), step (true once the user
    // pressed "终止"), hide.
    std::function<void(int maximum, bool showCancel)> ProgressStart;
    std::function<bool(int position, const QString& hint)> ProgressStep;
    std::function<void()> ProgressHide;
    // Processes pending window messages without user input.
    std::function<void()> ProcessMessages;

    static const TOfficeUi& Current();
    static void Set(const TOfficeUi& hooks); // members left empty keep the defaults
    static TOfficeUi Defaults();
};
