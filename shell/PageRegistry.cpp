/*
 * Turns page class names into page objects: registration stores a factory under the name, and
 * create looks it up, falling back to a placeholder page, so a caller never has to handle a
 * missing class.
 */
#include "shell/PageRegistry.h"

#include "shell/LinkSelectFrm.h"
#include "shell/NormalFrm.h"
#include "shell/PlaceholderFrm.h"

#include <algorithm>

QStringList PageRegistry::registeredNames() const
{
    // QHash gives its keys in no fixed order; sorting keeps the list the same from run to run.
    QStringList names = m_factories.keys();
    std::sort(names.begin(), names.end());
    return names;
}

TNormalForm* PageRegistry::create(const QString& className, TControlForm* AControlForm, int AIndex,
                                  QWidget* ASheet) const
{
    const auto it = m_factories.constFind(className);
    TNormalForm* page = it != m_factories.constEnd() ? (*it)(AControlForm, AIndex, ASheet)
                                                     : new TPlaceholderForm(AControlForm, AIndex, ASheet, className);
    page->Constructed();
    return page;
}

void PageRegistry::registerSelector(const QString& className, const teqa::SelectorDesc& desc)
{
    // Only the address is kept, here and in the lambda.
    m_selectors.insert(className, &desc);
    add(className, [&desc](TControlForm* panel, int index, QWidget* sheet) -> TNormalForm* {
        return new TLinkSelectForm(desc, panel, index, sheet);
    });
}

void PageRegistry::add(const QString& className, Factory factory) { m_factories.insert(className, std::move(factory)); }

PageRegistry& Pages()
{
    static PageRegistry registry;
    return registry;
}
