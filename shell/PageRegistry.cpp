#include "shell/PageRegistry.h"

#include "shell/PlaceholderFrm.h"

#include <algorithm>

QStringList PageRegistry::registeredNames() const
{
    QStringList names = m_factories.keys();
    std::sort(names.begin(), names.end());
    return names;
}

TNormalForm* PageRegistry::create(const QString& className, TControlForm* AControlForm, int AIndex,
                                  QWidget* ASheet) const
{
    const auto it = m_factories.constFind(className);
    if (it != m_factories.constEnd())
        return (*it)(AControlForm, AIndex, ASheet);
    return new TPlaceholderForm(AControlForm, AIndex, ASheet, className);
}

void PageRegistry::add(const QString& className, Factory factory) { m_factories.insert(className, factory); }

PageRegistry& Pages()
{
    static PageRegistry registry;
    return registry;
}
