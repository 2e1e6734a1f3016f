#pragma once
// A declared procedure's values filled by name, for the lists too long to read by position:
//
//   protocol::Values<open_xs_cj_save::Proc>{{"ID", id}, {"XN", year}, {"XQ", term}}
//
// Each name is checked against the declaration while compiling, so a misspelt or dropped name
// does not compile; a value not named goes as "". A record whose fields carry the declared names
// fills the whole list at once. The list converts to the values after the standard head, in the
// declared order.
#include "protocol/Procedure.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <type_traits>

namespace protocol {

// A value name of P, known to exist when the program compiles.
template <const Procedure& P>
struct ValueName {
    int Index; // among P's values, the head not counted

    consteval ValueName(const char* name)
        : Index(P.Position(name) - P.HeadSize())
    {
        if (Index < 0)
            throw "the procedure declares no value of this name";
    }
};

template <const Procedure& P>
class Values {
public:
    struct Named {
        ValueName<P> Name;
        QVariant Value;
    };

    Values(std::initializer_list<Named> values)
        : m_values(qsizetype(P.Values.size()), QVariant(QString()))
    {
        for (const Named& v : values)
            m_values[v.Name.Index] = v.Value;
    }

    // Every value from valueOf(name), as from a record whose fields carry the declared names.
    template <class F>
        requires std::is_invocable_r_v<QVariant, F, const char*>
    explicit Values(F valueOf)
    {
        for (const char* name : P.Values)
            m_values << valueOf(name);
    }

    Values& Set(ValueName<P> name, const QVariant& value)
    {
        m_values[name.Index] = value;
        return *this;
    }

    const QVariantList& List() const { return m_values; }
    operator const QVariantList&() const { return m_values; }

private:
    QVariantList m_values;
};

} // namespace protocol
