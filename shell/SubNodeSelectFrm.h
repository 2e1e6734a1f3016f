#pragma once
// TSubNodeSelectForm: the folder page. A function node without pages of its own opens it; it
// lists the node's child functions as links, each with its explanation below.
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"

#include "platform/dataset/ClientDataSet.h"

#include <QList>

class QLabel;
class QScrollArea;

class TSubNodeSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TSubNodeSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TSubNodeSelectForm() override;

    // Explanations are shown in pieces of this many characters, one a line.
    static constexpr int ExplainLineLength = 68;

    QWidget* pnlMain = nullptr;
    QScrollArea* sbMain = nullptr;
    // The page's own copy of the navigator's function rows: filtering it leaves the navigator's
    // rows (and its tree) untouched.
    TClientDataSet cdsNodes;
    // One link and one explanation per child function, in the rows' order. A link's node id is
    // its "Tag" property.
    QList<QLabel*> Links;
    QList<QLabel*> Explains;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void BuildLinks();

    // The explanation's text: pieces of ExplainLineLength characters, each followed by a line break.
    static QString SplitExplain(const QString& Text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearLinks();
    QWidget* m_content = nullptr;
};

// Registers the shell's own page classes (the folder page). Called at the client's start next to
// the feature libraries' registrations.
void registerShellPages(PageRegistry& registry);
