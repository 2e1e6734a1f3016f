// Every action a record page enables on a row works for everyone who sees it: for each kind of
// account that holds a function opening the page (the bureau's administrator and user, the central
// school, a school's administrator and user, the kindergarten's administrator and teacher), the
// page is walked to its rows and a change of a field is saved, 增加 adds a row like the current one
// and 删除 takes a row away, each only where the page enables it. The server must take what the
// page lets the user do: a refusal for the user's kind, his school or the row's state is a fault;
// a refusal that names the value the test chose (a copy's key that exists, a score out of range) is
// the test's own and tells nothing. Pages come from the registry, so a page added later is covered.
#include "app/tests/page_walk.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/CcLabel.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Packet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace page_actions_server_tests {

namespace {

// The kinds of account, each with its accounts in the order a page is tried: the first that
// holds a function opening the page and shows it rows (a senior school's page at the senior
// school). A kind with grants is an account given those functions besides its own, as the bureau or
// an administrator may give them: only their pages are tried. A kind on its own node is shown each
// page on the index node that names the account itself (a teacher among the teachers whose grants
// the page sets), where the page has one, and its buttons are pressed there too.
struct Kind {
    const char* Name;
    std::vector<const char*> Accounts;
    std::vector<int> Grants = {};
    bool OwnNode = false;
};
const Kind kKinds[] = {
    {"bureau administrator", {server::demo::kBureauAdmin}},
    {"bureau user", {server::demo::kBureauUser}},
    {"central school", {server::demo::kCentralSchoolAdmin}},
    {"school administrator", {server::demo::kSchool1Admin, server::demo::kSchool3Admin, server::demo::kSchool7Admin, server::demo::kSchool2Admin}},
    {"school user", {server::demo::kSchool1User, server::demo::kSchool3User, server::demo::kSchool7User, server::demo::kSchool2User}},
    {"kindergarten administrator", {server::demo::kKindergartenAdmin}},
    {"kindergarten teacher", {server::demo::kKindergartenUser}},
    {"central school holding the bureau's settings", {server::demo::kCentralSchoolAdmin}, {851}},
    {"bureau user holding the school's users and rights", {server::demo::kBureauUser}, {821}},
    {"school user holding the school's users and rights", {server::demo::kSchool1User}, {821}},
    {"school user holding the course set-up, on his own node", {server::demo::kSchool1User}, {1301}, true},
    {"senior school user holding the course set-up, on his own node", {server::demo::kSchool3User}, {1299}, true},
};

// The pages are dealt round the shards by name, so that each shard stays well inside the time a
// test may take.
constexpr int kShards = 32;
// The fields a change is tried on before the page counts as taking none the test could make.
constexpr int kMostFields = 4;

enum class Action { Change,
                    Insert,
                    Delete,
                    Button }; // another button of the page

const char* ActionName(Action a)
{
    switch (a) {
    case Action::Change:
        return "保存";
    case Action::Insert:
        return "增加";
    case Action::Delete:
        return "删除";
    case Action::Button:
        return "按钮";
    }
    return "";
}

// Refusals the server may give an action the page enables, each with why in a user's words:
// the page, the action, the kind of account ("" for every kind), words of the refusal.
struct Refusal {
    const char* Page;
    Action What;
    const char* KindName;
    const char* Words;
    const char* Why;
};
const std::vector<Refusal> kRightfulRefusals = {
    {"TKcJxbManForm", Action::Delete, "", "该教学班已有学生选课",
     "a teaching class that students have chosen goes only after their choices are taken back, or they would lose their module"},
    {"TMbCommManForm", Action::Delete, "", "该代码已被使用", "a code that records use cannot be deleted, or those records would show no text"},
    {"TSysNewsManForm", Action::Delete, "", "只能修改或删除本人发布的公告",
     "an announcement is taken off the board by the one who published it: a school does not remove the bureau's or another school's"},
    {"TXxNjManForm", Action::Delete, "", "该年级已有班级或学生", "a grade that has classes or students cannot go before them"},
    {"TYdZrXqnManForm", Action::Delete, "", "对方学校已同意该转学申请",
     "a transfer the other school has agreed to is no longer the applicant's to withdraw"},
    {"TYeBjManForm", Action::Delete, "", "该班级还有幼儿", "a class that still has children cannot be deleted; they would have no class"},
};

// Refusals of enabled actions the server gives still, each a fault to mend: "PAGE ACTION words".
// Each run prints the entries it meets and those it no longer meets, which are to be taken out.
const QStringList kNotYetTaken = {};

// Words of a refusal of the value the test chose for a new row or a field rather than of the
// action: a copy of a row meets the row it copies.
const char* const kValueWords[] = {"重复", "已存在", "已经存在", "已有", "不能为空", "不能相同"};

struct Said {
    QStringList Server; // the server's refusals
    QStringList Page;   // what the page said (its checks, its questions)
};

class PageActions : public pagewalk::PageWalk, public ::testing::WithParamInterface<int> {
protected:
    QStringList notes;  // what could not be tried, and why (printed)
    QStringList faults; // what fails the test
    QStringList notYet; // refusals of the not-yet list met (printed)
    QSet<QString> met;  // entries of the not-yet list met
    QString kindName;   // the kind of the account signed in

    struct Marks {
        qsizetype Saves = 0, Executed = 0, Refusals = 0, Messages = 0, Failures = 0;
    };
    Marks Mark() const { return {calls->Saves.size(), calls->Executed.size(), calls->Refusals.size(), messages.size(), failures.size()}; }

    // The server's refusals since from: of calls, of whole change sets and of their rows.
    Said Since(const Marks& from) const
    {
        Said said;
        for (qsizetype i = from.Refusals; i < calls->Refusals.size(); ++i)
            said.Server << calls->Refusals[i].second.simplified();
        for (qsizetype i = from.Saves; i < calls->Saves.size(); ++i) {
            if (calls->Saves[i].Answer.isEmpty())
                continue;
            for (const TRowOutcome& row : DecodeApplyAnswer(calls->Saves[i].Answer).Rows)
                if (!row.Applied)
                    said.Server << row.Message.simplified();
        }
        said.Page = messages.mid(from.Messages) + failures.mid(from.Failures);
        return said;
    }

    // The page's change log dropped, as a user's cancel drops it, so that nothing is left unsaved
    // for the next action.
    static void Drop(TManBaseNormalForm& page)
    {
        TClientDataSet* ds = page.EditDataSet();
        if (!ds || !ds->Active())
            return;
        if (ds->State() != dsBrowse)
            ds->Cancel();
        if (ds->ChangeCount() > 0)
            ds->CancelUpdates();
    }

    bool accepting = false; // the dialogs an action shows are confirmed as they open

    void SetUp() override
    {
        PageWalk::SetUp();
        UiSeams::SetModalHook([this](QDialog&) {
            ++modals;
            return int(accepting ? QDialog::Accepted : QDialog::Rejected);
        });
        // A file to import or attach is the user's to choose: none is.
        UiSeams::SetFileDialogHook([](const UiSeams::TFileDialogRequest&) { return QString(); });
    }
    void TearDown() override
    {
        UiSeams::SetFileDialogHook({});
        PageWalk::TearDown();
    }

    // Runs the action's button as the user presses it, every question answered yes and every
    // dialog it opens confirmed as it stands.
    void Press(QAction* action)
    {
        answers.assign(4, QMessageBox::Yes);
        accepting = true;
        try {
            action->trigger();
        } catch (const AppError& e) {
            messages << e.message();
        }
        ReturnToLoop();
        accepting = false;
        answers.clear();
    }

    bool Rightful(const QString& page, Action what, const QString& refusal) const
    {
        for (const Refusal& r : kRightfulRefusals)
            if (page == QLatin1String(r.Page) && what == r.What && (!*r.KindName || kindName == QLatin1String(r.KindName))
                && refusal.contains(QString::fromUtf8(r.Words)))
                return true;
        return false;
    }

    // A refusal of the value: it names a field of the page's dataset, by its name or its label.
    static bool NamesAValue(TManBaseNormalForm& page, const QString& refusal)
    {
        if (std::any_of(std::begin(kValueWords), std::end(kValueWords), [&](const char* w) { return refusal.contains(QString::fromUtf8(w)); }))
            return true;
        TClientDataSet* ds = page.EditDataSet();
        for (int i = 0; ds && i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (f->FieldName().size() >= 2 && refusal.contains(f->FieldName(), Qt::CaseSensitive))
                return true;
            const QString label = f->DisplayLabel().trimmed();
            if (label.size() >= 2 && label != f->FieldName() && refusal.contains(label))
                return true;
        }
        return false;
    }

    // Judges what the server said to an action the page enabled: true when it took it. detail
    // names what the action changed.
    bool Judge(const QString& className, TManBaseNormalForm& page, Action what, const Said& said, bool valueMayFail,
               const QString& detail = QString())
    {
        for (const QString& refusal : said.Server) {
            if (Rightful(className, what, refusal))
                continue;
            const auto known = std::find_if(kNotYetTaken.begin(), kNotYetTaken.end(), [&](const QString& entry) {
                return entry.section(u' ', 0, 1) == className + u' ' + QString::fromUtf8(ActionName(what))
                       && refusal.contains(entry.section(u' ', 2));
            });
            if (known != kNotYetTaken.end()) {
                met << *known;
                notYet << QStringLiteral("%1 as %2 (%3): %4").arg(*known, SysInfo.LoginName, kindName, detail);
                return false;
            }
            if (valueMayFail && NamesAValue(page, refusal)) {
                notes << QStringLiteral("%1 as %2 (%3): %4 refused the test's value: %5")
                             .arg(className, SysInfo.LoginName, kindName, QString::fromUtf8(ActionName(what)), refusal);
                return false;
            }
            faults << QStringLiteral("%1 as %2 (%3): %4 enabled and refused: %5%6")
                          .arg(className, SysInfo.LoginName, kindName, QString::fromUtf8(ActionName(what)), refusal,
                               detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
            return false;
        }
        return true;
    }

    // The fields a user changes on the page: its shown, writable text edits and editable grid
    // columns bound to a column of its table the server lets be changed.
    static QList<TField*> ChangeableFields(TManBaseNormalForm& page)
    {
        QList<TField*> fields;
        TClientDataSet* ds = page.EditDataSet();
        const server::TableDef* table = server::ServerSchema()->Table(page.TableName);
        if (!table)
            return fields;
        const auto writable = [&](TField* f) {
            const server::ColumnDef* c = f ? table->Column(f->FieldName()) : nullptr;
            return c && f->FieldKind() == fkData && !f->ClientOnly() && !f->ReadOnly() && !c->ReadOnly && !server::IsAuditColumn(c->Name)
                   && c->Type == server::ColumnType::Text && !table->PrimaryKey.contains(c->Name, Qt::CaseInsensitive)
                   && !fields.contains(f);
        };
        for (TCcDBEdit* edit : page.findChildren<TCcDBEdit*>()) {
            TField* f = edit->DataSource() && edit->DataSource()->DataSet() == ds ? ds->FindField(edit->DataField()) : nullptr;
            if (writable(f) && edit->isVisibleTo(&page) && edit->isEnabled() && !edit->ReadOnly() && edit->KeyMode() == kmNone)
                fields << f;
        }
        for (TDBGridEh* grid : page.findChildren<TDBGridEh*>()) {
            if (grid->DataSet() != ds || grid->ReadOnly() || !grid->isVisibleTo(&page) || !grid->isEnabled())
                continue;
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                TColumnEh* col = grid->Column(i);
                TField* f = col ? col->Field() : nullptr;
                // A column shows only while its field is visible too.
                if (writable(f) && col->Visible && f->Visible() && !col->ReadOnly && col->CheckKeys.isEmpty() && grid->Model()->CellEditable(0, i))
                    fields << f;
            }
        }
        return fields;
    }

    // A value beside old a user could type instead: its last digit or letter changed.
    static QString Beside(const QString& old)
    {
        QString text = old;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            const QChar c = text[i];
            if (c >= u'0' && c <= u'9') {
                text[i] = c == u'9' ? u'8' : QChar(c.unicode() + 1);
                return text;
            }
            if ((c >= u'a' && c <= u'y') || (c >= u'A' && c <= u'Y')) {
                text[i] = QChar(c.unicode() + 1);
                return text;
            }
        }
        return old + QStringLiteral("1");
    }

    // A change of a field the page lets the user change, saved by the page's own save.
    void TryChange(const QString& className, TManBaseNormalForm& page)
    {
        TClientDataSet* ds = page.EditDataSet();
        const QList<TField*> fields = ChangeableFields(page);
        int tried = 0;
        for (TField* f : fields) {
            if (tried >= kMostFields)
                break;
            int row = -1; // a row showing a value of the field, so that the change is one a user makes
            for (int r = 0; r < ds->RowCount() && row < 0; ++r)
                if (!ds->TextAt(r, f->Index()).trimmed().isEmpty())
                    row = r;
            if (row < 0)
                continue;
            ++tried;
            const Marks before = Mark();
            try {
                ds->SetRecNo(row + 1);
                ds->Edit();
                f->SetAsString(Beside(ds->TextAt(row, f->Index()).left(f->Size() > 0 ? f->Size() : 4000)));
                ds->Post();
            } catch (const AppError&) {
                Drop(page);
                continue; // the page refuses the value itself
            }
            if (!page.actSave->isEnabled()) {
                Drop(page);
                return; // the page keeps the change from the server: it does not enable the save
            }
            Press(page.actSave);
            const Said said = Since(before);
            Drop(page);
            if (calls->Saves.size() == before.Saves && calls->Executed.size() == before.Executed && said.Server.isEmpty())
                continue; // the page refused it before sending
            const QString detail = QStringLiteral("%1 of row %2").arg(f->FieldName()).arg(row + 1);
            if (Judge(className, page, Action::Change, said, true, detail) || said.Server.isEmpty())
                return;
            if (!faults.isEmpty() && faults.last().startsWith(className + u' '))
                return;
        }
    }

    // 增加 where the page enables it: the new row filled, where the page leaves it empty, with the
    // values of the row it was added beside, and saved. True when the server stored it.
    bool TryInsert(const QString& className, TManBaseNormalForm& page)
    {
        if (!page.actInsert->isEnabled() || !page.actInsert->isVisible())
            return false;
        TClientDataSet* ds = page.EditDataSet();
        QMap<QString, QString> beside;
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (TField* f = ds->Fields(i); f->FieldKind() == fkData)
                beside[f->FieldName()] = f->AsString();
        const Marks before = Mark();
        const int rows = ds->RowCount();
        Press(page.actInsert);
        ds = page.EditDataSet();
        if (!ds || !ds->Active() || (ds->State() != dsInsert && ds->RowCount() <= rows)) {
            const Said said = Since(before);
            if (!said.Server.isEmpty())
                Judge(className, page, Action::Insert, said, false);
            else
                notes << QStringLiteral("%1 as %2: 增加 added no row (%3)").arg(className, SysInfo.LoginName, said.Page.join(u'|'));
            Drop(page);
            return false;
        }
        try {
            if (ds->State() == dsBrowse)
                ds->Edit();
            for (auto it = beside.begin(); it != beside.end(); ++it) {
                TField* f = ds->FindField(it.key());
                if (f && !f->ReadOnly() && f->AsString().isEmpty() && !it.value().isEmpty()
                    && it.key().compare(QLatin1String("GUID_ID"), Qt::CaseInsensitive) != 0)
                    f->SetAsString(it.value());
            }
            ds->Post();
        } catch (const AppError& e) {
            notes << QStringLiteral("%1 as %2: the copy added is refused by the page: %3").arg(className, SysInfo.LoginName, e.message());
            Drop(page);
            return false;
        }
        const bool sent = page.actSave->isEnabled();
        if (sent)
            Press(page.actSave);
        const Said said = Since(before);
        Drop(page);
        if (!sent || said.Server.isEmpty())
            return sent && calls->Saves.size() > before.Saves;
        Judge(className, page, Action::Insert, said, true);
        return false;
    }

    // 删除 where the page enables it, on the row 增加 added, else on the last row; saved where the
    // page keeps the deletion for its save.
    void TryDelete(const QString& className, TManBaseNormalForm& page, bool added)
    {
        TClientDataSet* ds = page.EditDataSet();
        if (!ds || !ds->Active() || ds->IsEmpty())
            return;
        if (!added)
            ds->SetRecNo(ds->RowCount());
        if (!page.actDelete->isEnabled() || !page.actDelete->isVisible())
            return;
        const Marks before = Mark();
        Press(page.actDelete);
        ds = page.EditDataSet();
        if (ds && ds->Active() && ds->ChangeCount() > 0 && page.actSave->isEnabled())
            Press(page.actSave);
        Judge(className, page, Action::Delete, Since(before), false);
        Drop(page);
    }

    // The page's own buttons besides the base's, each pressed where it is enabled (返回 leaves the
    // page and is not).
    void TryButtons(const QString& className, TManBaseNormalForm& page)
    {
        const QList<QAction*> base{page.actClose, page.actSave, page.actInsert, page.actDelete, page.actCancel};
        for (QAction* action : page.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            page.UpdateActions();
            if (base.contains(action) || action->text().startsWith(QStringLiteral("返回")) || !action->isEnabled() || !action->isVisible())
                continue;
            const Marks before = Mark();
            Press(action);
            Judge(className, page, Action::Button, Since(before), false, action->text());
            Drop(page);
        }
    }

    // The index item naming the signed-in account, searched below item as far as budget goes (the
    // navigator loads a level as it is expanded).
    static QTreeWidgetItem* OwnItem(QTreeWidgetItem* item, int& budget)
    {
        if (budget-- <= 0)
            return nullptr;
        const TNaviNode* n = TNaviBaseForm::IndexNode(item);
        if (!n || n->Level < 0 || n->Level > 4)
            return nullptr;
        const QString codes[] = {n->Level0Code, n->Level1Code, n->Level2Code, n->Level3Code, n->Level4Code};
        if (codes[n->Level] == SysInfo.UserId)
            return item;
        if (n->Level == 4)
            return nullptr;
        item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem* own = OwnItem(item->child(i), budget))
                return own;
        return nullptr;
    }

    // The page on the account's own node; false where its index has none or it shows no rows there.
    bool ShowOwnNode(TManBaseNormalForm& page)
    {
        int budget = 200;
        QTreeWidget* tree = navi->tvTreeData;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* own = OwnItem(tree->topLevelItem(i), budget)) {
                ChooseNode(*TNaviBaseForm::IndexNode(own));
                ReturnToLoop();
                return HasRows(page);
            }
        return false;
    }

    // The page's actions tried as the signed-in account; false when it showed no rows.
    bool Try(const QString& className, int nodeId, bool ownNode)
    {
        messages.clear();
        QString why;
        bool noRows = false;
        TManBaseNormalForm* page = Show(className, nodeId, why, noRows, [](TManBaseNormalForm& shown) { return HasRows(shown); });
        if (!page || page->TableName.isEmpty() || !page->EditDataSet())
            return true; // a page that saves no table has no row actions
        if (noRows)
            return false;
        if (ownNode && !ShowOwnNode(*page))
            return true;
        TryChange(className, *page);
        const bool added = HasRows(*page) && TryInsert(className, *page);
        TryDelete(className, *page, added);
        if (ownNode)
            TryButtons(className, *page);
        return true;
    }
};

TEST_P(PageActions, EveryActionAPageEnablesIsTakenByTheServer)
{
    const int shard = GetParam();
    QStringList classes = ::Pages().registeredNames();
    std::sort(classes.begin(), classes.end());
    QStringList mine;
    for (int i = 0; i < classes.size(); ++i)
        if (i % kShards == shard)
            mine << classes[i];
    for (const Kind& kind : kKinds) {
        kindName = QLatin1String(kind.Name);
        QSet<QString> done; // pages this kind has shown rows of, or that no account of it can show
        for (const char* account : kind.Accounts) {
            if (!kind.Grants.empty()) {
                const QString id = gateway->Db()
                                       .Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(account)})
                                       .toString();
                server::rights::GrantFunctions(gateway->Db(), id, true, QList<int>(kind.Grants.begin(), kind.Grants.end()));
            }
            try {
                SignInAs(account);
            } catch (const AppError& e) {
                // A page of the users tried before changed this account's name or password.
                notes << QStringLiteral("%1: could not sign in again: %2").arg(QLatin1String(account), e.message());
                continue;
            }
            const QSet<int> held = HeldNodes();
            for (const QString& c : mine) {
                if (done.contains(c))
                    continue;
                for (int nodeId : FunctionRowIds()) {
                    if (!held.contains(nodeId) || !FunctionPages(nodeId).Classes.contains(c)
                        || (!kind.Grants.empty() && std::find(kind.Grants.begin(), kind.Grants.end(), nodeId) == kind.Grants.end()))
                        continue;
                    try {
                        if (Try(c, nodeId, kind.OwnNode))
                            done << c;
                    } catch (const AppError& e) {
                        notes << QStringLiteral("%1 as %2: raised \"%3\"").arg(c, SysInfo.LoginName, e.message().simplified());
                        done << c;
                    }
                    break;
                }
            }
        }
    }
    std::cout << "Not tried:\n  " << notes.join(QStringLiteral("\n  ")).toStdString() << "\n";
    std::cout << "Refused still (" << notYet.size() << "):\n  " << notYet.join(QStringLiteral("\n  ")).toStdString() << "\n";
    QStringList taken;
    for (const QString& entry : kNotYetTaken)
        if (mine.contains(entry.section(u' ', 0, 0)) && !met.contains(entry))
            taken << entry;
    std::cout << "Taken by now, to be taken off the not-yet list:\n  " << taken.join(QStringLiteral("\n  ")).toStdString() << "\n";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " actions enabled and refused:\n" << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shards, PageActions, ::testing::Range(0, kShards));

} // namespace

} // namespace page_actions_server_tests
