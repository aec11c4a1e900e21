// The texts the path tools push through the scene hub: a fixed prefix and
// its payload (names as UTF-8).
#pragma once

namespace flythrough {

constexpr const char* kListText = "路径管理:";         // every name, each followed by ","
constexpr const char* kSetCurrentText = "设为当前:";   // one name
constexpr const char* kRenameText = "漫游路径重命名:"; // old name, one blank, new name
constexpr const char* kDeleteText = "删除漫游路径:";   // one name
constexpr const char* kClearCurrentText = "清除当前:"; // the name chosen; no path stays current
constexpr const char* kHidePathText = "hidepath:";
constexpr const char* kPathNameText = "漫游路径名称:"; // the drawn path's name

} // namespace flythrough
