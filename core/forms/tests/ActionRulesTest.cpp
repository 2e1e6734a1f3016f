#include "core/forms/DialogFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/tests/FormsFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace action_rules_tests {

// OK once a name is typed, unless the dialog holds it; "检查" follows the name too, as a control
// without an action. Nothing but the rule list refreshes them.
class TNameDialog : public TDialogForm {
public:
    explicit TNameDialog(QWidget* parent = nullptr) : TDialogForm(parent)
    {
        edtName = new QLineEdit(Body());
        btnCheck = new QPushButton(QStringLiteral("检查"), Body());
        BodyLayout()->addWidget(edtName);
        BodyLayout()->addWidget(btnCheck);
        const auto named = [this] { return !Held && !edtName->text().isEmpty(); };
        EnableWhen(actOk, named);
        EnableWhen(btnCheck, named);
        FollowRules();
    }
    QLineEdit* edtName = nullptr;
    QPushButton* btnCheck = nullptr;
    bool Held = false;
};

struct TStep {
    const char* What;
    std::function<void(TNameDialog&)> Act;
    bool Enabled; // OK, its button and "检查" after the event loop ran
};

TEST_F(FormsTest, ADialogsActionsFollowTheirRules)
{
    CreateProgressForms();
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"typed input",
         {{"a name typed", [](TNameDialog& d) { QTest::keyClicks(d.edtName, QStringLiteral("Li")); }, true},
          {"rubbed out",
           [](TNameDialog& d) {
               d.edtName->selectAll();
               QTest::keyClick(d.edtName, Qt::Key_Backspace);
           },
           false}}},
        {"input in a dialog it opened",
         {{"a name set by the program: nothing asked for an update", [](TNameDialog& d) { d.edtName->setText(QStringLiteral("李")); }, false},
          {"a key in the opened dialog",
           [](TNameDialog& d) {
               // It stays open, so the focus does not come back to the opener.
               auto* inner = new TNameDialog(&d);
               inner->show();
               QTest::keyClicks(inner->edtName, QStringLiteral("x"));
           },
           true}}},
        {"a progress window",
         {{"a name typed", [](TNameDialog& d) { QTest::keyClicks(d.edtName, QStringLiteral("Li")); }, true},
          {"the window shows",
           [](TNameDialog&) {
               ProgressForm->ProgressStart(10, true);
               ProgressForm->ProgressStep(1, QStringLiteral("x"));
           },
           false},
          {"the window hides", [](TNameDialog&) { ProgressForm->ProgressHide(); }, true}}},
        {"a requested update",
         {{"a name typed", [](TNameDialog& d) { QTest::keyClicks(d.edtName, QStringLiteral("Li")); }, true},
          {"held, asked for an update",
           [](TNameDialog& d) {
               d.Held = true;
               d.RequestUpdateActions();
           },
           false},
          {"let go, updated at once",
           [](TNameDialog& d) {
               d.Held = false;
               d.UpdateActions();
           },
           true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNameDialog dialog;
        dialog.show();
        // Its own activation and focus have come and gone before the steps.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.actOk->isEnabled()) << "no name yet";
        for (const TStep& step : c.Steps) {
            SCOPED_TRACE(step.What);
            step.Act(dialog);
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog.actOk->isEnabled(), step.Enabled);
            EXPECT_EQ(dialog.bbtnOk->isEnabled(), step.Enabled);
            EXPECT_EQ(dialog.btnCheck->isEnabled(), step.Enabled);
        }
    }
    FreeProgressForms();
}

// A question asked in the middle of a run opens over the progress window: the user must be able to
// answer it. A run the dialog starts itself turns its actions off again.
TEST_F(FormsTest, ADialogOpenedOverAProgressWindowCanBeAnswered)
{
    CreateProgressForms();
    ProgressForm->ProgressStart(10, true);
    ProgressForm->ProgressStep(1, QStringLiteral("x"));
    ASSERT_TRUE(TActionRules::ProgressShown());
    {
        TNameDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.edtName, QStringLiteral("Li"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.actOk->isEnabled());
        EXPECT_TRUE(dialog.btnCheck->isEnabled());

        ProgressForm->ProgressHide();
        ProgressForm->ProgressStart(10, true);
        ProgressForm->ProgressStep(1, QStringLiteral("y"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.actOk->isEnabled()) << "a run after the first one ended";
        ProgressForm->ProgressHide();
    }
    FreeProgressForms();
}

// A dialog beneath a progress window may be the one whose run it shows: its close box and Escape
// are refused until the window hides. A question opened over the window closes as ever.
TEST_F(FormsTest, ADialogBeneathAProgressWindowDoesNotCloseUntilItHides)
{
    CreateProgressForms();
    TNameDialog beneath;
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&beneath));
    ProgressForm->ProgressStart(10, true);
    ProgressForm->ProgressStep(1, QStringLiteral("x"));
    const std::pair<const char*, std::function<void(QDialog&)>> closers[] = {
        {"the close box", [](QDialog& d) { d.close(); }},
        {"Escape", [](QDialog& d) { d.reject(); }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        close(beneath);
        EXPECT_TRUE(beneath.isVisible());
        TNameDialog over;
        over.show();
        close(over);
        EXPECT_FALSE(over.isVisible());
    }
    ProgressForm->ProgressHide();
    beneath.close();
    EXPECT_FALSE(beneath.isVisible());
    EXPECT_EQ(beneath.result(), QDialog::Rejected);
    FreeProgressForms();
}

} // namespace action_rules_tests
