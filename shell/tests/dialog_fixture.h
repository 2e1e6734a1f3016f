#pragma once
// The dialogs' fixture: every message box recorded and answered (Yes where it is offered, else
// Ok), every failure the central handler receives recorded, and every modal dialog handed to the
// test's onModal (rejected without one).
#include "core/forms/UiSeams.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

class DialogTest : public ::testing::Test {
protected:
    QStringList messages;                 // message boxes' texts
    QStringList failures;                 // texts of failures the central handler received
    std::function<int(QDialog&)> onModal; // drives the dialog; its return is the dialog's result

    void SetUp() override
    {
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            messages << r.Text;
            return (r.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        CcUi::SetExceptionHook([this](const QString& message, bool) { failures << message; });
        UiSeams::SetModalHook([this](QDialog& d) {
            d.show();
            const int answer = onModal ? onModal(d) : int(QDialog::Rejected);
            d.hide();
            return answer;
        });
    }
    void TearDown() override
    {
        UiSeams::SetMessageHook({});
        UiSeams::SetModalHook({});
        CcUi::SetExceptionHook(nullptr);
    }
};
