// Every text edit of a record page that is bound to a column of the page's table stops at the
// column's width and says so while the user types: a limit below the width refuses what the server
// would keep, a limit above it (or none) lets the user type what the save then refuses or loses.
// The test walks every registered page as its users reach it, and in each bound edit the user may
// type in types as many characters as the column holds, then one more, as an input method hands
// them over; the edit must keep the first and refuse the second with its limit shown.
#include "app/tests/page_walk.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/DBCtrls.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/LineLimit.h"
#include "server/core/Schema.h"
#include "server/procedures/Procedures.h"

#include <QInputMethodEvent>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

// Its own namespace: the test files of a binary are compiled together.
namespace page_text_limits_tests {

namespace {

// The pages are dealt round the shards by name, so that each shard stays well inside the time a
// test may take.
constexpr int kShards = 16;
// Wider columns hold memos the edits do not bound by a number a user types to the end.
constexpr int kWidest = 4000;

// Edits whose limit is not their column's width on purpose: "PAGE FIELD" and why. (A number typed
// into a text column, a height or an amount, stops at the longest value its range allows: such
// edits are not typed into here, their ranges are the page-rule test's.)
const std::map<QString, QString> kOwnLength = {
    {QStringLiteral("TXxXXCodeManForm XXDM"),
     QStringLiteral("a new school's code is six digits: the edit takes digits only, six at most, as its grey \"6位数字\" says")},
    {QStringLiteral("TXxXXCodeManForm PXH"),
     QStringLiteral("the school's sort number is exactly three digits: the edit takes digits only, three at most, as its grey "
                    "\"3位数字\" says")},
    {QStringLiteral("TXxXXCodeManForm QTDM"),
     QStringLiteral("the exam code the province's exam office gives a school is six digits, which the senior auxiliary number "
                    "carries: the edit takes six digits at most, as its grey \"6位数字\" says")},
};
// The fitness results typed as signed numbers or as 分'秒 (a minus sign or a quote, which no number
// key set takes): each stops at its item's own form.
const char* const kFitnessForms[] = {"LWTQQ", "M1000", "M800", "M400", "M508"};

using pagewalk::Trimmed;

// What the user sees of an edit: its text, the limit it showed, whether it takes input.
struct Typed {
    QString Text;
    QString Tip;
};

class TextLimits : public pagewalk::LookingWalk, public ::testing::WithParamInterface<int> {
protected:
    // Text handed over by the input method at the cursor, replacing the selection: how a word
    // typed in Chinese arrives, all its characters at once.
    static void Commit(QWidget* edit, const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(edit, &event);
    }

    static Typed Read(QWidget* edit)
    {
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            return {line->text(), LimitTipText(edit)};
        return {static_cast<QPlainTextEdit*>(edit)->toPlainText(), LimitTipText(edit)};
    }

    // Enters the edit as a user does: an edit of a field the user may change takes input then.
    static void Enter(QWidget* edit)
    {
        edit->setFocus(Qt::MouseFocusReason);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
    }

    // Types width characters in place of the entered edit's text, then one more at the end; the
    // fault, or empty.
    static QString TypeInto(QWidget* edit, int width, QChar filler)
    {
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->selectAll();
        else
            static_cast<QPlainTextEdit*>(edit)->selectAll();
        Commit(edit, QString(width, filler));
        const Typed full = Read(edit);
        if (full.Text.size() != width)
            return QStringLiteral("kept %1 of the %2 characters its column holds").arg(full.Text.size()).arg(width);
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->end(false);
        else
            static_cast<QPlainTextEdit*>(edit)->moveCursor(QTextCursor::End);
        Commit(edit, QString(filler));
        const Typed over = Read(edit);
        if (over.Text.size() > width)
            return QStringLiteral("took %1 characters where its column holds %2").arg(over.Text.size()).arg(width);
        if (over.Tip.isEmpty())
            return QStringLiteral("refused character %1 without showing its limit").arg(width + 1);
        return QString();
    }

    // Types into every bound text edit of the page shown; false where it showed no rows and
    // another account that opens it is still to try.
    bool Cover(const QString& className, int nodeId, bool lastAccount)
    {
        QString why;
        bool noRows = false;
        messages.clear();
        TManBaseNormalForm* page = Show(className, nodeId, why, noRows, [](TManBaseNormalForm& p) { return HasRows(p); });
        if (noRows && !lastAccount)
            return false;
        if (!page || page->TableName.isEmpty() || !page->EditDataSet()) {
            notes << QStringLiteral("%1: saves no table (%2)").arg(className, why.isEmpty() ? QStringLiteral("no table") : why);
            return true;
        }
        if (!why.isEmpty()) {
            notes << QStringLiteral("%1: %2").arg(className, why);
            return true;
        }
        const server::TableDef* table = server::ServerSchema()->Table(page->TableName);
        if (!table) {
            notes << QStringLiteral("%1: its table %2 is not the server's").arg(className, page->TableName);
            return true;
        }
        TClientDataSet* ds = page->EditDataSet();
        QList<QWidget*> edits;
        for (TCcDBEdit* edit : page->findChildren<TCcDBEdit*>())
            edits << edit;
        for (TDBMemo* memo : page->findChildren<TDBMemo*>())
            edits << memo;
        // Edits of a new row only (a status change's details) are typed into on a row the page adds.
        QSet<QWidget*> typed;
        for (const bool adding : {false, true}) {
            if (adding) {
                // Only the base's 增加: a page may give its button another task (an import).
                if (!page->actInsert || !page->actInsert->isEnabled() || !page->actInsert->isVisible()
                    || !page->actInsert->text().startsWith(QStringLiteral("增加")))
                    break;
                page->actInsert->trigger();
                ReturnToLoop();
                if (ds->State() != dsInsert)
                    break;
            }
            for (QWidget* edit : edits) {
                auto* line = qobject_cast<TCcDBEdit*>(edit);
                auto* memo = qobject_cast<TDBMemo*>(edit);
                TDataSource* source = line ? line->DataSource() : memo->DataSource();
                const QString fieldName = line ? line->DataField() : memo->DataField();
                TField* f = source && source->DataSet() == ds ? ds->FindField(fieldName) : nullptr;
                const server::ColumnDef* column = f && f->FieldKind() == fkData ? table->Column(f->FieldName()) : nullptr;
                if (!column || column->Type != server::ColumnType::Text || column->Size <= 0 || column->Size > kWidest)
                    continue;
                // What the user cannot type in: shown only, or a code chosen from its table.
                if (edit->isHidden() || !edit->isEnabled() || (line ? line->ReadOnly() : memo->ReadOnly()))
                    continue;
                if (line && (line->KeyMode() == kmMB || line->KeyMode() == kmSX) && line->CodeTable())
                    continue;
                if (line && (line->KeySet() == ksNumber || line->KeySet() == ksReal))
                    continue;
                if (kOwnLength.count(className + u' ' + column->Name))
                    continue;
                if (className == QLatin1String("TXsTZManForm")
                    && std::any_of(std::begin(kFitnessForms), std::end(kFitnessForms), [&](const char* n) { return column->Name == QLatin1String(n); }))
                    continue;
                Enter(edit);
                if (typed.contains(edit) || (line ? line->isReadOnly() : memo->isReadOnly()))
                    continue;
                typed << edit;
                const QChar filler = line && line->KeySet() != ksNone ? (AllCharsInSet(QStringLiteral("1"), line->KeySet()) ? u'1' : u'A') : QChar(0x5B57);
                const QString caption = line && line->EditLabel() ? Trimmed(line->EditLabel()->text()) : f->DisplayLabel();
                ++looked;
                const QString fault = TypeInto(edit, column->Size, filler);
                if (!fault.isEmpty())
                    faults << QStringLiteral("%1 %2 (%3, %4.%5): %6").arg(className, edit->objectName(), caption, table->Name, column->Name, fault);
                // What was typed is dropped, so that the next edit starts from the stored row.
                if (ds->State() == dsEdit)
                    ds->Cancel();
                if (ds->ChangeCount() > 0)
                    ds->CancelUpdates();
                ReturnToLoop();
            }
            if (ds->State() != dsBrowse)
                ds->Cancel();
            if (ds->ChangeCount() > 0)
                ds->CancelUpdates();
            ReturnToLoop();
        }
        return true;
    }
};

TEST_P(TextLimits, EveryBoundTextEditStopsAtItsColumnsWidthAndSaysSo)
{
    LookAtPages(GetParam(), kShards, [this](const QString& c, int nodeId, bool lastAccount) { return Cover(c, nodeId, lastAccount); });
    Report("Edits typed into", "edits whose limit is not their column's width");
}

INSTANTIATE_TEST_SUITE_P(Shards, TextLimits, ::testing::Range(0, kShards));

} // namespace

} // namespace page_text_limits_tests
