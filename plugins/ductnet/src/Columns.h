// Every column of a record (a line's or a point's) by name, in the order
// the query gave them, where the first value of a name stays.
//
// Records of one table have the same columns: their names are kept once and
// shared, each record holding only its values. The copies of a record share
// its values too until a copy stores a column of its own, so that the copies
// the scene nodes carry do not each hold the columns again.
#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <array>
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

// How the columns of a query go into records of one kind (CPPipeLine,
// CPPoint), found once for the query: the field each column fills
// (Record::fieldOf) and, for the first column of each name, its place in
// the attributes, whose names all rows share.
template <class Record> class ColumnPlan
{
public:
    explicit ColumnPlan(const QSqlRecord& description) : m_names(std::make_shared<Columns::Names>())
    {
        for (int i = 0; i < description.count(); ++i) {
            const std::string name = description.fieldName(i).toStdString();
            m_fields.push_back(Record::fieldOf(name));
            if (std::find(m_names->begin(), m_names->end(), name) == m_names->end()) {
                m_names->push_back(name);
                m_kept.push_back(i);
            }
        }
        m_row.resize(m_fields.size());
        m_recent.resize(m_kept.size());
        m_next.resize(m_kept.size());
    }

    // The number of columns a row of the query has.
    size_t columns() const { return m_fields.size(); }

    // The query's current row into the record, as storing its columns one
    // by one does: a field takes the last column of its name, the
    // attributes the first. `row` is the query, or a copy of its row: what
    // answers value(i) for each column i.
    template <class Row> void read(const Row& row, Record& record, Columns& attributes)
    {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            m_row[i] = row.value(int(i));
            record.fill(m_fields[i], m_row[i]);
        }
        std::vector<QVariant> values;
        values.reserve(m_kept.size());
        for (size_t k = 0; k < m_kept.size(); ++k)
            values.push_back(shared(k, m_row[size_t(m_kept[k])]));
        attributes = Columns(m_names, std::move(values));
    }

private:
    // A text a column gave a few rows before (a material, a section): that
    // value, whose characters the rows then share; else the value itself.
    const QVariant& shared(size_t column, const QVariant& value)
    {
        if (value.type() != QVariant::String || value.isNull())
            return value;
        const QString text = value.toString();
        for (const QVariant& seen : m_recent[column])
            if (seen.isValid() && seen.toString() == text)
                return seen;
        m_recent[column][m_next[column]++ % kRecent] = value;
        return value;
    }
    static constexpr size_t kRecent = 4;
    std::vector<std::array<QVariant, kRecent>> m_recent; // non-null texts only
    std::vector<unsigned> m_next;

    std::shared_ptr<Columns::Names> m_names;
    std::vector<typename Record::Field> m_fields;
    std::vector<int> m_kept;
    std::vector<QVariant> m_row;
};

} // namespace ductnet
