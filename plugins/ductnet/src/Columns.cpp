#include "Columns.h"

#include <algorithm>
#include <stdexcept>

namespace ductnet {

Columns::Columns(std::shared_ptr<const Names> names, std::vector<QVariant> values) : m_data(std::make_shared<Data>())
{
    values.resize(std::min(values.size(), names ? names->size() : 0));
    m_data->names = std::move(names);
    m_data->values = std::move(values);
}

const QVariant* Columns::find(const std::string& name) const
{
    if (!m_data)
        return nullptr;
    for (size_t i = 0; i < m_data->values.size(); ++i)
        if ((*m_data->names)[i] == name)
            return &m_data->values[i];
    return nullptr;
}

const QVariant& Columns::at(const std::string& name) const
{
    if (const QVariant* v = find(name))
        return *v;
    throw std::out_of_range("no column " + name);
}

Columns::Data& Columns::own()
{
    // Records are filled on the thread that reads them, before they are
    // shared: values held by a copy as well are copied here first.
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() > 1)
        m_data = std::make_shared<Data>(*m_data);
    return *m_data;
}

void Columns::emplace(const std::string& name, const QVariant& value)
{
    if (find(name))
        return;
    Data& d = own();
    const size_t n = d.values.size();
    if (!d.names || d.names->size() <= n || (*d.names)[n] != name) {
        // The names so far and this one. The rows of a query come one after
        // the other on a thread: the names the last row grew to serve the
        // next rows, as long as they match.
        thread_local std::shared_ptr<const Names> last;
        std::vector<std::string> names;
        if (d.names)
            names.assign(d.names->begin(), d.names->begin() + std::ptrdiff_t(n));
        names.push_back(name);
        if (last && last->size() >= names.size() && std::equal(names.begin(), names.end(), last->begin())) {
            d.names = last;
        } else {
            d.names = std::make_shared<const Names>(std::move(names));
            last = d.names;
        }
    }
    d.values.push_back(value);
}

} // namespace ductnet
