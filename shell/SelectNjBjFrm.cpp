/*
 * Offers a tree of three levels and returns a grade or class from the third. Kind chooses what the
 * third level holds, and Mode which operations fill the first two; children are fetched when their
 * parent is first clicked. A click on the third level fills the form's public strings, which
 * ShowSelectNjBjForm copies to the caller after OK. LoadTopNodes has to run before the dialog is
 * shown, as the constructor leaves the tree empty.
 */
#include "shell/SelectNjBjFrm.h"

#include "shell/PickTree.h"
#include "core/forms/UiSeams.h"

#include "platform/dataset/ClientDataSet.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSelectNjBjForm::TSelectNjBjForm(bool Kind, bool Mode, const QString& Address, const QString& AppId, QWidget* parent)
    : TDialogForm(parent), m_kind(Kind), m_mode(Mode), m_word(Kind ? QStringLiteral("班级") : QStringLiteral("年级")),
      m_address(Address), m_appId(AppId)
{
    setWindowTitle(QStringLiteral("%1选择").arg(m_word));
    resize(380, 460);
    lblNote = new QLabel(QStringLiteral("请选中一个%1，选中后双击或按确定返回。当前所选%1如下：").arg(m_word), Body());
    lblNote->setWordWrap(true);
    edtNJBJ = new QLineEdit(Body());
    edtNJBJ->setObjectName(QStringLiteral("edtNJBJ"));
    edtNJBJ->setReadOnly(true);
    tvData = new TPickTree(Body());
    BodyLayout()->addWidget(lblNote);
    BodyLayout()->addWidget(edtNJBJ);
    BodyLayout()->addWidget(tvData, 1);

    connect(tvData, &TPickTree::NodeClicked, this, [this](QTreeWidgetItem* node) { UiSeams::Guard([&] { tvDataClick(node); }); });
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
}

QByteArray TSelectNjBjForm::CallQueryTree(int Op, const QString& Code1, const QString& Code2)
{
    return CallQueryTreeProc(m_address, m_appId, Op, Code1, Code2);
}

// Reads the packet by position, column 0 as code and column 1 as text. A null node puts the rows
// at the top level.
void TSelectNjBjForm::AddChildren(QTreeWidgetItem* node, const QByteArray& packet, bool withGrade)
{
    TClientDataSet rows;
    rows.SetData(packet);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString code = rows.Fields(0)->AsString();
        // Grade and code share one node string: NJM "07" and code "03" are stored as "0703".
        // tvDataClick cuts after two characters, so NJM must be exactly that long.
        if (withGrade)
            TPickTree::AddNode(tvData, node, rows.Fields(1)->AsString(),
                               rows.FieldByName(QStringLiteral("NJM"))->AsString() + code, 2);
        else
            TPickTree::AddNode(tvData, node, rows.Fields(1)->AsString(), code, 0);
    }
}

void TSelectNjBjForm::LoadTopNodes()
{
    tvData->clear();
    AddChildren(nullptr, CallQueryTree(m_mode ? 12 : 11, QString(), QString()), false);
}

void TSelectNjBjForm::LoadTreeSchools(QTreeWidgetItem* node)
{
    AddChildren(node, CallQueryTree(m_mode ? 22 : 21, TPickTree::NodeCode(node), QString()), false);
    TPickTree::SetFetched(node);
}

void TSelectNjBjForm::LoadGradesOrClasses(QTreeWidgetItem* node)
{
    // The school's code goes as the second argument here, while LoadTreeSchools sends its node's
    // code as the first.
    AddChildren(node, CallQueryTree(m_kind ? 31 : 32, QString(), TPickTree::NodeCode(node)), true);
    TPickTree::SetFetched(node);
}

void TSelectNjBjForm::tvDataClick(QTreeWidgetItem* node)
{
    const int level = TPickTree::Level(node);
    if (level < 2) {
        // A node whose fetch threw is still unmarked, so the next click tries again.
        if (!TPickTree::Fetched(node)) {
            tvData->setEnabled(false);
            try {
                if (level == 0)
                    LoadTreeSchools(node);
                else
                    LoadGradesOrClasses(node);
            } catch (...) {
                tvData->setEnabled(true);
                throw;
            }
            tvData->setEnabled(true);
        }
        // A click above the third level drops the earlier choice. The empty line then makes
        // actOkExecute raise, so a choice no longer selected cannot be returned.
        edtNJBJ->clear();
        Name.clear();
        Code.clear();
        GradeCode.clear();
        SchoolName.clear();
        SchoolCode.clear();
        node->setExpanded(true);
        return;
    }
    const QString code = TPickTree::NodeCode(node);
    edtNJBJ->setText(node->text(0));
    SchoolCode = TPickTree::NodeCode(node->parent());
    SchoolName = node->parent()->text(0);
    // Undoes the joining in AddChildren: "0703" gives GradeCode "07" and Code "03".
    GradeCode = code.left(2);
    Code = code.mid(2);
    Name = node->text(0);
}

void TSelectNjBjForm::actOkExecute()
{
    CheckAndRaise(edtNJBJ->text().isEmpty(), QStringLiteral("请先选中一个%1").arg(m_word), nullptr);
    accept();
}

int ShowSelectNjBjForm(bool Kind, bool Mode, const QString& Address, QString& Name, QString& Code, QString& GradeCode,
                       QString& SchoolName, QString& SchoolCode, const QString& AppId)
{
    TSelectNjBjForm form(Kind, Mode, Address, AppId);
    form.LoadTopNodes();
    const int result = UiSeams::ExecModal(form);
    // On cancel the five outputs keep the caller's values.
    if (result == QDialog::Accepted) {
        Name = form.Name;
        Code = form.Code;
        GradeCode = form.GradeCode;
        SchoolName = form.SchoolName;
        SchoolCode = form.SchoolCode;
    }
    return result;
}
