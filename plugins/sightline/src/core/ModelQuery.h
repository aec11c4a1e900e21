// The model query's data: the text a pick sends ("QueryModelInfo:" then id,
// x, y, z with ten significant digits, and the name last, so that a comma
// in a name cannot shift the numbers) and the model's row of the attribute
// file's table objAttribute (opened read-only; never created).
#pragma once

#include <osg/Vec3d>

#include <string>
#include <utility>
#include <vector>

namespace sightline {

extern const char* const kQueryPrefix; // "QueryModelInfo:"

struct QueryFields {
    std::string id, x, y, z, name;
};

std::string queryText(long long id, const std::string& name, const osg::Vec3d& pos);
// False unless the text begins with the prefix; missing fields stay empty.
bool readQueryText(const std::string& text, QueryFields& out);

// The (column, value) pairs of the first row of objAttribute whose id is
// `id`, in column order (NULL as empty). False with a reason when the file
// is missing or unreadable or lacks the table; true (maybe no pairs) else.
bool queryModelAttributes(const std::string& path, long long id, std::vector<std::pair<std::string, std::string>>& out,
                          std::string* why = nullptr);

} // namespace sightline
