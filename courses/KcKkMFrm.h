#pragma once
// TKcKkManForm: the modules each class opens this term as a whole, and who teaches them. Every
// change is made on the server at once (open, delete, teacher, copies); nothing waits for a save.
#include "courses/KcSetupFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TKcKkManForm : public TKcSetupForm {
    Q_OBJECT
public:
    TKcKkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsKK;
    TClientDataSet cdsMK;    // chosen in the picker, or last year's
    TClientDataSet cdsClass; // the classes to copy to
    TClientDataSet cdsRkjs;  // the school's teachers
    TClientDataSet cdsMbXK;  // the school's courses with modules: XKM, XKSM
    bool ShowClassHint = true;

    QAction* actCopy = nullptr;
    QAction* actCopy2 = nullptr;
    QAction* actAddRKJS = nullptr;

    void UpdatePanelState() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCopyExecute();
    void actCopy2Execute();
    void actAddRKJSExecute();

    // "open_xx_bjkc_mk" for the node's class.
    QByteArray OpenModules(int AOp, const QString& AXkm = QString(), const QString& AMkm = QString(), const QString& AValue1 = QString(),
                           const QString& AValue2 = QString());

protected:
    void LoadNode() override;
    void ApplyNode() override;
    QString NodePanelCaption() const override;

private:
    // Opens each listed module the class does not hold yet; with AAskFirst op 2 before op 3.
    void OpenListed(bool ATickedOnly, bool AAskFirst);
    QString m_schoolOfCourses;
};
