#pragma once
// TNaviForm: the navigator the main window creates. It adds to the base the function-form table
// (which pages a function opens), the five server loaders of the index levels and the status text.
#include "shell/NaviBFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "protocol/Procedure.h"

class TNaviForm : public TNaviBaseForm {
    Q_OBJECT
public:
    // Signs the tree in from the server: needs the session, the server data module and the
    // navigator's data module (created here when missing).
    explicit TNaviForm(QWidget* parent = nullptr);
    ~TNaviForm() override;

    // Receives every index-level packet; the loaders return it.
    TClientDataSet ScratchData;

    // The status text of the navigator for the session.
    static QString NaviStatusText();

protected:
    void CreateFunctionForms(int NodeId, TRequestObj* Request) override;
    void ShowNaviStatus() override;
    TClientDataSet* OpenDataFirst(int Kind, int NodeId) override;
    TClientDataSet* OpenDataSecond(int Kind, int NodeId, const QString& Level0Code) override;
    TClientDataSet* OpenDataThird(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                  bool& HasSex) override;
    TClientDataSet* OpenDataFourth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                   const QString& Level2Code, bool& HasSex) override;
    TClientDataSet* OpenDataFifth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                  const QString& Level2Code, const QString& Level3Code, bool& HasSex) override;
    void ClassReloaded(const TNaviNode& classNode) override;

private:
    // The eight values every loader sends first.
    static QVariantList LevelParams(int Kind, int NodeId);
    TClientDataSet* Load(const protocol::Procedure& proc, QVariantList params, const QString& address = QString());
    bool m_ownsDataModule = false;
};
