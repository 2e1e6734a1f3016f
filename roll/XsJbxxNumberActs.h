#pragma once
// The student register's number menus: beside the identity-card number ("验"), the auxiliary
// record number and the card number, a button pops up the checks of the current number, of a
// class, grade or school, the change of the current number and the renumbering of a grade.
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPushButton;
class TXsJbxxManForm;

class TXsJbxxNumberActs : public QObject {
    Q_OBJECT
public:
    explicit TXsJbxxNumberActs(TXsJbxxManForm* APage);

    QPushButton* bbtnSFZ = nullptr;
    QPushButton* bbtnXJFH = nullptr;
    QPushButton* btnYJKH = nullptr;
    QMenu* ppmSFZ = nullptr;
    QMenu* ppmXJFH = nullptr;
    QMenu* ppmYJKH = nullptr;
    QAction* actSfzCheckCurr = nullptr;
    QAction* actSfzCheckSn = nullptr;
    QAction* actSfzCheckBj = nullptr;
    QAction* actSfzCheckNj = nullptr;
    QAction* actSfzCheckXx = nullptr;
    QAction* actXjfhCheckCurr = nullptr;
    QAction* actXjfhMod = nullptr;
    QAction* actXjfhCheckBj = nullptr;
    QAction* actXjfhCheckNj = nullptr;
    QAction* actXjfhRebuild = nullptr;
    QAction* actYjkhMod = nullptr;
    QAction* actYjkhRebuild = nullptr;

    void actSfzCheckCurrExecute();
    void actSfzCheckSnExecute();
    void actSfzCheckExecute(int AMode);
    void actXjfhCheckCurrExecute();
    void actXjfhModExecute();
    void actXjfhCheckExecute(int AMode);
    void actYjkhModExecute();
    void actYjkhRebuildExecute();

    // The school's QTDM, PXH and YJNZM (op 51).
    void GetNumberingBase(QString& AQTDM, QString& APXH, QString& AYJNZM);
    static bool IsNewXjfhRule();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The enable rules of the actions and of the three buttons, kept by the page.
    void AddRules();
    QString GradeName() const;
    QString Field(const char* AName) const;
    void Reload();
    void RenumberClassXnbh(const QString& ABJBH, const QString& ABJMC, int APosition, const QString& ABase, int& ACounter);

    TXsJbxxManForm* m_page;
};
