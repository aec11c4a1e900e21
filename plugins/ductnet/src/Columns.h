// Every column of a record (a line's or a point's) by name, in the order
// the query gave them, where the first value of a name stays.
//
// Records of one table have the same columns: their names are kept once and
// shared, each record holding only its values. The copies of a record share
// its values too until a copy stores a column of its own, so that the copies
// the scene nodes carry do not each hold the columns again.
#pragma once

#include <QVariant>

#include <memory>
#include <string>
#include <vector>

namespace ductnet {

class Columns
{
public:
    using Names = std::vector<std::string>;
    Columns() = default;
    // A row read whole: its values, one for each of the (distinct) names.
    Columns(std::shared_ptr<const Names> names, std::vector<QVariant> values);

    // Stores (name, value) unless the name is there already.
    void emplace(const std::string& name, const QVariant& value);
    // The value of a name; std::out_of_range when there is none.
    const QVariant& at(const std::string& name) const;
    size_t count(const std::string& name) const { return find(name) ? 1 : 0; }
    size_t size() const { return m_data ? m_data->values.size() : 0; }

private:
    struct Data
    {
        std::shared_ptr<const Names> names; // at least as many as values
        std::vector<QVariant> values;
    };
    const QVariant* find(const std::string& name) const;
    Data& own();
    std::shared_ptr<Data> m_data;
};

} // namespace ductnet
