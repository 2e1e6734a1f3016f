#pragma once
// A selector page: the first page of a function whose work is split over a few pages. It shows a
// title, one link per page with its icon before it and a line of explanation beside it, and a closing link; a link
// switches to its page and hands it the selector's datum. A function's selector is a description
// registered under the class name the function-form table gives (PageRegistry::registerSelector);
// CONTRIBUTING.md shows one. Texts are UTF-8.
#include "shell/NormalFrm.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

class QLabel;

namespace teqa {

// The record a selector hands the page a link opens; that page copies it when it is shown. The
// selector keeps one for as long as it is open, so what one click (or its question) chose is
// offered again on the next.
struct SelectorDatum {
    std::shared_ptr<void> Value;
    const std::type_info* Type = nullptr;       // Value's own type, which the links set
    const void* Handed = nullptr;               // Value as the record type the pages read
    const std::type_info* HandedType = nullptr;
};

// A datum of type T, handed over as its base Handed (the exam's records derive from one).
template <class T, class Handed = T>
SelectorDatum newDatum()
{
    static_assert(std::is_base_of_v<Handed, T>, "a datum is handed over as itself or one of its bases");
    auto value = std::make_shared<T>();
    return {value, &typeid(T), static_cast<const Handed*>(value.get()), &typeid(Handed)};
}

struct SelectorLink;

// Run on a click before the link's page opens: it sets the datum and may ask the user. False keeps
// the selector shown (a question cancelled, or a link that does its work in a dialog).
using BeforeOpenStep = std::function<bool(SelectorDatum& ADatum, const SelectorLink& ALink)>;

// A step over the datum T: AStep(T&) or AStep(T&, const SelectorLink&), returning nothing (the
// page opens) or whether the page opens.
template <class T, class F>
BeforeOpenStep sets(F AStep)
{
    return [AStep](SelectorDatum& d, const SelectorLink& link) -> bool {
        if (!d.Value || *d.Type != typeid(T))
            throw std::logic_error("a selector link sets a datum of another type");
        T& value = *static_cast<T*>(d.Value.get());
        if constexpr (std::is_invocable_v<F, T&, const SelectorLink&>) {
            if constexpr (std::is_void_v<std::invoke_result_t<F, T&, const SelectorLink&>>) {
                AStep(value, link);
                return true;
            } else {
                return AStep(value, link);
            }
        } else if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
            AStep(value);
            return true;
        } else {
            return AStep(value);
        }
    };
}

// A link that does its work itself (opens a dialog) and switches to no page.
BeforeOpenStep runs(std::function<void()> AWork);

// A link's TargetPage when it switches to no page of the function.
inline constexpr int kNoPage = -1;

// A rule over the signed-in user and his school, read when the selector opens.
using SessionRule = std::function<bool()>;

struct SelectorLink {
    SelectorLink(const char* AName, const char* ACaption, const char* AExplanation, int ATargetPage, const char* AGroup = "",
                 bool ADisabled = false, SessionRule AEnabledWhen = {}, BeforeOpenStep ABeforeOpen = {}, SessionRule AShownWhen = {})
        : Name(AName), Caption(ACaption), Explanation(AExplanation), TargetPage(ATargetPage), Group(AGroup), Disabled(ADisabled),
          EnabledWhen(std::move(AEnabledWhen)), BeforeOpen(std::move(ABeforeOpen)), ShownWhen(std::move(AShownWhen))
    {
    }
    // Most links run a step on a click, and some are offered by a rule: the step comes first. The
    // step is a BeforeOpenStep (teqa::sets, teqa::runs); a bare lambda would also read as Disabled.
    SelectorLink(const char* AName, const char* ACaption, const char* AExplanation, int ATargetPage, const char* AGroup,
                 BeforeOpenStep ABeforeOpen, SessionRule AEnabledWhen = {}, SessionRule AShownWhen = {})
        : SelectorLink(AName, ACaption, AExplanation, ATargetPage, AGroup, false, std::move(AEnabledWhen), std::move(ABeforeOpen),
                       std::move(AShownWhen))
    {
    }

    const char* Name;        // the link label's name ("lblJL"); its explanation is Name + "Explain"
    const char* Caption;
    const char* Explanation;
    int TargetPage;          // the function's page the link switches to; kNoPage: none
    const char* Group;       // a grey bold caption over the links that share it; empty: none
    bool Disabled;           // shown greyed, does nothing
    SessionRule EnabledWhen; // empty: enabled; off, the link and its explanation are greyed
    BeforeOpenStep BeforeOpen;
    SessionRule ShownWhen;   // empty: shown; off, the link is hidden
};

struct SelectorDesc {
    const char* Title;         // the window title and the page's title line
    const char* Caption = "";  // the panel caption while the page is shown, the title just after
                               // opening; empty: the function's caption throughout
    std::vector<SelectorLink> Links = {};
    SelectorDatum (*Datum)() = nullptr; // the record the links hand over; none: the pages get nullptr
    BeforeOpenStep BeforeOpen = {};     // run for every link before the link's own
    bool GreyOff = false;               // a link that is off shows grey, not in the links' blue
    const char* Note = "";              // a line under the closing link
    bool ShadowTitle = false;           // the title stands over a grey copy of itself ("lblTitle2")
    // For a selector that serves several functions: a text of the page (the title, a link's
    // caption or explanation) as the function of that caption shows it; none: as written.
    QString (*Wording)(const QString& AText, const QString& AFunction) = nullptr;
};

} // namespace teqa

class TLinkSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TLinkSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    // The link of that name ("lblClose": the closing link); nullptr when there is none.
    QLabel* Link(const char* AName) const;
    const teqa::SelectorDesc& Desc() const { return m_desc; }
    // The datum as the pages read it; nullptr without one.
    const void* HandedDatum() const { return m_datum.Handed; }
    template <class T>
    const T* Handed() const
    {
        if (m_datum.Handed && *m_datum.HandedType != typeid(T))
            throw std::logic_error("the selector hands over a datum of another type");
        return static_cast<const T*>(m_datum.Handed);
    }

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    // A click on a link: runs its steps before opening, then switches to the link's page.
    virtual void OpenLink(const teqa::SelectorLink& ALink);
    teqa::SelectorDatum& Datum() { return m_datum; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The links one under the other, each explanation beside its link, wrapped at the page's width.
    void PlaceLinks();
    // The icon before that link.
    QLabel* IconOf(const QLabel* ALink) const;
    // The text as this page's function shows it.
    QString Shown(const char* AText) const;

    struct TPlacedLink {
        QLabel* Group; // the grey caption over the link, nullptr when it starts no group
        QLabel* Icon;
        QLabel* Link;
        QLabel* Explain;
        bool Grouped;
    };
    const teqa::SelectorDesc& m_desc;
    teqa::SelectorDatum m_datum;
    std::vector<std::pair<QLabel*, const teqa::SelectorLink*>> m_links; // each link and its description
    std::vector<TPlacedLink> m_placed;
    std::map<QLabel*, QLabel*> m_icons; // each icon and the link it stands for
    QLabel* m_close = nullptr;
    QLabel* m_note = nullptr;
};
