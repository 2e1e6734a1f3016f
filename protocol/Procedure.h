#pragma once
// What client and server agree on for a procedure the client calls: its name, the names of the
// values that follow the standard head [op, user kind, user id, county] in the order the client
// sends them, and the operation codes it answers. The client fills a call from it and the
// server reads the values by these names, so the two never depend on counting positions alike.
//
// Each procedure is declared once, in a namespace named after it, beside the enum of its
// operation codes:
//
//   namespace protocol::open_xs_jl {
//   enum Op { Entry = 1, Query = 2 };
//   inline constexpr Procedure Proc{"open_xs_jl", {"school", "class", "year", "term", "grade"}, {Entry, Query}};
//   }
#include <cstddef>
#include <initializer_list>

namespace protocol {

struct Procedure {
    const char* Name;
    std::initializer_list<const char*> Values; // after the standard head
    std::initializer_list<int> Ops;            // the operations the client calls
    // No standard head: the values are the whole array (op code 0).
    bool FreeLayout = false;

    constexpr int HeadSize() const { return FreeLayout ? 0 : kHeadSize; }
    // The position of a value in the whole parameter array (the head counted), -1 for a name
    // the procedure lacks.
    constexpr int Position(const char* name) const
    {
        int i = HeadSize();
        for (const char* v : Values) {
            if (Same(v, name))
                return i;
            ++i;
        }
        return -1;
    }

    // op code, user kind, user id, county code
    static constexpr int kHeadSize = 4;

private:
    static constexpr bool Same(const char* a, const char* b)
    {
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }
};

} // namespace protocol
