#pragma once
// A selector page: the first page of a function whose work is split over a few pages. It shows a
// title, one link per page with a line of explanation below it, and a closing link; a link
// switches to its page. A function's selector is a description registered under the class name
// the function-form table gives (PageRegistry::registerSelector); docs/architecture.md shows one.
// Texts are UTF-8.
#include "shell/NormalFrm.h"

#include <utility>
#include <vector>

class QLabel;

namespace teqa {

struct SelectorLink {
    const char* Name;        // the link label's name ("lblJL"); its explanation is Name + "Explain"
    const char* Caption;
    const char* Explanation;
    int TargetPage;          // the function's page the link switches to
    const char* Group = "";  // a grey bold caption over the links that share it; empty: none
    bool Disabled = false;   // shown greyed, does nothing
};

struct SelectorDesc {
    const char* Title;         // the window title and the page's title line
    const char* Caption = "";  // the panel caption while the page is shown, the title just after
                               // opening; empty: the function's caption throughout
    std::vector<SelectorLink> Links = {};
};

} // namespace teqa

class TLinkSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TLinkSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    // The link of that name ("lblClose": the closing link); nullptr when there is none.
    QLabel* Link(const char* AName) const;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    // A click on a link: switches to the link's page. A selector whose links open dialogs instead
    // overrides it.
    virtual void OpenLink(const teqa::SelectorLink& ALink);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The links one under the other, each explanation wrapped at the page's width.
    void PlaceLinks();

    struct TPlacedLink {
        QLabel* Group; // the grey caption over the link, nullptr when it starts no group
        QLabel* Link;
        QLabel* Explain;
        bool Grouped;
    };
    const teqa::SelectorDesc& m_desc;
    std::vector<std::pair<QLabel*, const teqa::SelectorLink*>> m_links; // each link and its description
    std::vector<TPlacedLink> m_placed;
    QLabel* m_close = nullptr;
};
