#pragma once
// The page classes by name. Each subsystem library registers its pages (registerXxxPages) at
// start; the control panel creates pages by the class names of the function-form table. A name
// nobody registered gets a placeholder page that answers the form protocol.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

class QWidget;
class TControlForm;
class TNormalForm;
namespace teqa {
struct SelectorDesc;
}

class PageRegistry {
public:
    using Factory = std::function<TNormalForm*(TControlForm* AControlForm, int AIndex, QWidget* ASheet)>;

    // Registers T under its class name, the name the function-form table gives. Base: the page
    // base the class is declared to derive from (TNormalForm or one of its bases).
    template <class T, class Base = TNormalForm>
    void registerPage()
    {
        static_assert(std::is_base_of_v<TNormalForm, Base>, "a page base derives from TNormalForm");
        static_assert(std::is_base_of_v<Base, T>, "the page class does not derive from its declared base");
        // Without Q_OBJECT the meta object, and so the name, would be its base's.
        static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a page class declares Q_OBJECT");
        add(QString::fromLatin1(T::staticMetaObject.className()), [](TControlForm* panel, int index, QWidget* sheet) -> TNormalForm* {
            return new T(panel, index, sheet);
        });
    }

    // A selector page (TLinkSelectForm) showing that description, which outlives the registry.
    void registerSelector(const QString& className, const teqa::SelectorDesc& desc);
    // The same with a selector class of the area's own (a TLinkSelectForm with rules of its own,
    // made from a description): one class serves every function that shows such a description.
    template <class T>
    void registerSelector(const QString& className, const teqa::SelectorDesc& desc)
    {
        m_selectors.insert(className, &desc);
        add(className, [&desc](TControlForm* panel, int index, QWidget* sheet) -> TNormalForm* {
            return new T(desc, panel, index, sheet);
        });
    }

    bool isRegistered(const QString& className) const { return m_factories.contains(className); }
    // The description a selector was registered with; nullptr for any other class.
    const teqa::SelectorDesc* selector(const QString& className) const { return m_selectors.value(className); }
    QStringList registeredNames() const;
    // A page of that class, or a placeholder page when the class is not registered; either is told
    // it was Constructed before it is returned.
    TNormalForm* create(const QString& className, TControlForm* AControlForm, int AIndex, QWidget* ASheet) const;

private:
    void add(const QString& className, Factory factory);
    QHash<QString, Factory> m_factories;
    QHash<QString, const teqa::SelectorDesc*> m_selectors;
};

// The registry of the run.
PageRegistry& Pages();
