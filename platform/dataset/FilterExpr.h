#pragma once
// Internal: the filter-text compiler. The text is parsed once into a flat node tree whose field
// references are resolved to stored columns and whose literals are already converted to the
// compared field's type; Eval then reads cells straight from the store and allocates nothing.
#include "platform/dataset/Storage.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FilterExpr {
public:
    FilterExpr();
    ~FilterExpr();
    struct FieldInfo {
        int column = -1;
        TFieldType type = ftUnknown;
    };
    // Resolves a field name; false when the dataset has no stored field of that name.
    using Resolver = std::function<bool(const QString& name, FieldInfo& info)>;

    // Raises AppError on malformed text or unknown fields.
    static std::unique_ptr<FilterExpr> Compile(const QString& text, const Resolver& resolve, bool caseInsensitive);

    bool Eval(const RecordStore& store, uint32_t rec) const { return EvalBool(m_root, store, rec); }

    struct Node;
    struct Val;

private:
    bool EvalBool(int node, const RecordStore& store, uint32_t rec) const;
    Val EvalOperand(int node, const RecordStore& store, uint32_t rec) const;

    std::vector<Node> m_nodes;
    std::deque<std::string> m_texts; // literal texts the nodes point into (stable addresses)
    int m_root = -1;
    bool m_caseInsensitive = false;

    friend class FilterParser;
};
