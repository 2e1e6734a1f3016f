#pragma once
// The manage forms' fixture: the demo county's server in-process (a copy per test), signed in as
// a demo account, the code-table cache and the navigator's caches, a control panel on a host
// window whose main-window messages are recorded, and every question, modal dialog and failure
// answered or recorded by the test. Pages open as a function's pages through the registry.
#include "shell/tests/pick_fixture.h"

#include "shell/ControlFrm.h"
#include "core/widgets/CcLabel.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcUi.h"
#include "core/forms/FormMessages.h"
#include "core/MBDM.h"
#include "shell/NaviDm.h"
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"
#include "shell/ShellHub.h"
#include "platform/grid/GridUi.h"
#include "core/forms/ShowUpdateErrorUnit.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>

#include <deque>
#include <memory>

namespace managetest {

inline const QString kSchool = QString::fromLatin1(server::demo::kSchool1);
inline const QString kSchoolName = QString::fromUtf8(server::demo::kSchool1Name);
inline const QString kClass = QString::fromLatin1(server::demo::kHeadTeacherClass);
inline const QString kYear = QString::fromLatin1(server::demo::kSchoolYear);
inline const QString kTerm = QString::fromUtf8(server::demo::kTerm);

// The texts of view's first rows that are wider than their column: what its user sees cut.
inline QStringList CutCells(const QTableView& view, int rows = 50)
{
    QStringList cut;
    const QAbstractItemModel* model = view.model();
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.font = view.font();
    for (int r = 0; r < qMin(rows, model->rowCount()); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            if (!view.isColumnHidden(c) && view.itemDelegateForIndex(index)->sizeHint(option, index).width() > view.columnWidth(c))
                cut << index.data().toString();
        }
    return cut;
}

// The captions of a page's bound edits that a user sees cut: one starting off its panel, narrower
// than its text, or lying under another edit.
inline QStringList CutCaptions(const QWidget& page)
{
    QStringList cut;
    const QList<TCcDBEdit*> edits = page.findChildren<TCcDBEdit*>();
    for (TCcDBEdit* edit : edits) {
        TBoundLabel* label = edit->EditLabel();
        // A caption on a sheet not in view is laid out when its sheet is shown.
        if (!label || label->text().isEmpty() || label->parentWidget() != edit->parentWidget() || !label->isVisibleTo(&page))
            continue;
        const QRect r = label->geometry();
        bool covered = false;
        for (TCcDBEdit* other : edits)
            covered = covered || (other != edit && other->parentWidget() == edit->parentWidget() && other->isVisibleTo(&page)
                                  && other->geometry().intersects(r));
        if (r.left() < 0 || r.width() < label->fontMetrics().horizontalAdvance(label->text()) || covered)
            cut << label->text();
    }
    return cut;
}

inline TNaviNode SchoolNode()
{
    TNaviNode n;
    n.Level = 1;
    n.Level0Code = QString::fromLatin1(server::demo::kCounty);
    n.Level1Code = kSchool;
    n.Level1Name = kSchoolName;
    return n;
}

inline TNaviNode ClassNode(const QString& bjbh = kClass, const QString& grade = QStringLiteral("11"))
{
    TNaviNode n = SchoolNode();
    n.Level = 2;
    n.Level2Code = bjbh;
    n.Level2Name = bjbh;
    n.GradeCode = grade;
    return n;
}

inline TNaviNode StudentNode(const QString& xh, const QString& name, const QString& bjbh = kClass)
{
    TNaviNode n = ClassNode(bjbh);
    n.Level = 3;
    n.Level3Code = xh;
    n.Level3Name = name;
    return n;
}

class ManageTest : public PickTest {
protected:
    std::unique_ptr<QWidget> host;
    TControlForm* panel = nullptr;
    QStringList opened;                             // page classes of the next function
    std::deque<QMessageBox::StandardButton> answers; // the questions' answers, in order (else Ok)
    QList<TNaviNode> selected;                       // WM_SELECT_NODE: the index put back on a node
    QList<TNaviNode> refreshed;                      // WM_REFRESH_NODE: the index reloaded at a level, then the node chosen
    int modals = 0;                                  // modal dialogs shown (the reconcile dialog)

    void SetUp() override
    {
        PickTest::SetUp();
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            messages << r.Text;
            if (answers.empty())
                return QMessageBox::Ok;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
        UiSeams::SetModalHook([this](QDialog&) {
            ++modals;
            return int(QDialog::Rejected);
        });
        // The grids' own refusals (a cell's check) reach the central handler, as in the client.
        TGridUi grid;
        grid.HandleError = [](QWidget*, std::exception_ptr error) { CcUi::HandleException(error); };
        TGridUi::Set(grid);
        SignIn(server::demo::kSchool1Admin);
        InstallReconcileDialog(*RemoteServerDataModule);
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
        NaviDataModule = new TNaviDataModule();
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        panel = new TControlForm(host.get());
        ControlForm = panel;
        host->show();
        SetMainWindowReceiver([this](int message, qintptr wParam, qintptr lParam) {
            if (message == WM_REQUEST_FORMS)
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages(opened, int(opened.size()) - 1);
            else if (message == WM_SELECT_NODE)
                selected << *reinterpret_cast<const TNaviNode*>(wParam);
            else if (message == WM_REFRESH_NODE)
                refreshed << *reinterpret_cast<const TNaviNode*>(wParam);
        });
    }
    void TearDown() override
    {
        SetMainWindowReceiver({});
        TGridUi::Set(TGridUi::Defaults());
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ControlForm = nullptr;
        delete NaviDataModule;
        NaviDataModule = nullptr;
        delete MBDataModule;
        MBDataModule = nullptr;
        PickTest::TearDown();
    }

    // Opens a function with these page classes (registered by the caller); page 0 is shown. A
    // function whose pages call another county's server opens under its own node id, which the
    // tickets for those calls name.
    void OpenFunction(const QStringList& classes, const QString& caption = QStringLiteral("学生备注"), int nodeId = 9001)
    {
        opened = classes;
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.ParentId = 2;
        node.NodeCaption = caption;
        node.NaviLevel1 = 101;
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
    }
    // A student in the navigator's cache as the index tree's student level puts him: these
    // fields' values.
    static void CacheStudent(const QList<QPair<const char*, QString>>& fields)
    {
        TClientDataSet& cache = NaviDataModule->cdsLocalStudent;
        cache.Append();
        for (const auto& [field, value] : fields)
            cache.FieldByName(QLatin1String(field))->SetAsString(value);
        cache.Post();
        cache.MergeChangeLog();
    }
    template <class T>
    T* Page(int i = 0) const
    {
        return static_cast<T*>(panel->PageForm(i));
    }
    // The index tree hands a node to the shown page (AParam 0: chosen by the user).
    void ChooseNode(const TNaviNode& node, int param = 0)
    {
        panel->Dispatch(WM_INDEX_NODE, reinterpret_cast<qintptr>(&node), param);
    }
    // Ctrl+<key> as the main window hands it to the panel.
    void ShortCut(Qt::Key key) { panel->FormShortCut(key, Qt::ControlModifier); }
};

} // namespace managetest
