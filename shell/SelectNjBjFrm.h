#pragma once
// TSelectNjBjForm ("年级选择" / "班级选择"): picks a grade or a class of a school from a tree of
// school types (or stages), their schools and the schools' grades or classes.
#include "core/forms/DialogFrm.h"

class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class TPickTree;

class TSelectNjBjForm : public TDialogForm {
    Q_OBJECT
public:
    // Kind: False grades, True classes. Mode chooses the top level: False school types, True stages.
    TSelectNjBjForm(bool Kind, bool Mode, const QString& Address, const QString& AppId, QWidget* parent = nullptr);

    QLabel* lblNote = nullptr;
    QLineEdit* edtNJBJ = nullptr;
    TPickTree* tvData = nullptr;

    QByteArray CallQueryTree(int Op, const QString& Code1, const QString& Code2);
    void LoadTopNodes();
    void LoadTreeSchools(QTreeWidgetItem* node);
    void LoadGradesOrClasses(QTreeWidgetItem* node);
    void tvDataClick(QTreeWidgetItem* node);
    void actOkExecute();

    // The choice, valid once a grade or class node was clicked.
    QString Name, Code, GradeCode, SchoolName, SchoolCode;

private:
    void AddChildren(QTreeWidgetItem* node, const QByteArray& packet, bool withGrade);

    bool m_kind;
    bool m_mode;
    QString m_word;
    QString m_address;
    QString m_appId;
};

int ShowSelectNjBjForm(bool Kind, bool Mode, const QString& Address, QString& Name, QString& Code, QString& GradeCode,
                       QString& SchoolName, QString& SchoolCode, const QString& AppId);
