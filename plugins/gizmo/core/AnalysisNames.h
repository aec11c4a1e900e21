// Names that reach SQL or the file system: the analysis name (whitelisted,
// then quoted as an identifier) and the walk of the unit tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gizmo {

// Letters, digits, "_" and any non-ASCII character (Chinese names), 1 to 40
// bytes; nothing that could end a quoted identifier, a path or a statement.
bool isValidAnalysisName(const std::string& name);

// The obstacle table of an analysis, quoted: `jcjk_database`.`<name>_table`.
// Empty when the name is not valid.
std::string resultTableName(const std::string& name);

// The user's unit and every unit below it, level by level; `childrenOf`
// gives the units whose parent is the given one. A unit met again (a cycle
// in the tree, or a unit under two parents) is not walked twice.
std::vector<std::string> walkUnits(const std::string& start,
                                   const std::function<std::vector<std::string>(const std::string&)>& childrenOf);

} // namespace gizmo
