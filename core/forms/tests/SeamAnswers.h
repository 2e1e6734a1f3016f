#pragma once
// Answers every seam through which the client talks to the user, the way a test wants: the
// message boxes and modal windows of the Cc controls and the forms, the file dialogs, the grid's
// and the report output's seams (routed to the same hooks as the client's start-up does) and,
// unless told otherwise, the central exception handler. Installed for the helper's lifetime;
// everything asked is recorded.
#include "core/forms/ClientUi.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/GridUi.h"
#include "platform/report/ReportUi.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <deque>
#include <functional>

class TSeamAnswers {
public:
    // catchErrors: failures reach Errors instead of the central handler.
    explicit TSeamAnswers(bool catchErrors = true) : m_catchErrors(catchErrors)
    {
        InstallPlatformUi();
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            Messages << r.Text;
            Captions << r.Caption;
            Parents << r.Parent;
            if (!Answers.empty()) {
                const QMessageBox::StandardButton answer = Answers.front();
                Answers.pop_front();
                return answer;
            }
            return (r.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        UiSeams::SetModalHook([this](QDialog& d) {
            ModalTitles << d.windowTitle();
            return OnModal ? OnModal(d) : int(QDialog::Rejected);
        });
        UiSeams::SetFileDialogHook([this](const UiSeams::TFileDialogRequest& r) {
            FileRequests << r;
            if (Files.empty())
                return QString();
            const QString file = Files.front();
            Files.pop_front();
            return file;
        });
        if (catchErrors)
            CcUi::SetExceptionHook([this](const QString& message, bool silent) {
                Errors << (silent ? QStringLiteral("<silent>") : message);
            });
    }
    ~TSeamAnswers()
    {
        UiSeams::SetMessageHook({});
        UiSeams::SetModalHook({});
        UiSeams::SetFileDialogHook({});
        if (m_catchErrors)
            CcUi::SetExceptionHook({});
        TGridUi::Set(TGridUi());
        TReportUi::Set(TReportUi());
    }
    TSeamAnswers(const TSeamAnswers&) = delete;
    TSeamAnswers& operator=(const TSeamAnswers&) = delete;

    QStringList Messages;                            // every message box's text
    QStringList Captions;                            // and its caption
    QList<QWidget*> Parents;                         // and the window it stands over
    std::deque<QMessageBox::StandardButton> Answers; // the next boxes' buttons; then Yes when offered, else OK
    std::function<int(QDialog&)> OnModal;            // answers modal windows; unset: rejected
    QStringList ModalTitles;
    std::deque<QString> Files;                       // the next file dialogs' choices; then cancelled
    QList<UiSeams::TFileDialogRequest> FileRequests;
    QStringList Errors;                              // failures; "<silent>" for a silent abort

private:
    bool m_catchErrors;
};
