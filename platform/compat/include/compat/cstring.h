// CString: the MFC-style text class of the ported code, over std::string.
// Texts are bytes (UTF-8 inside the suite); only the members the code uses.
#pragma once

#include "compat/compat_export.h"

#include <locale.h>

#include <string>
#include <vector>

class COMPAT_EXPORT CString
{
public:
    CString() = default;
    CString(const char* s) : m_s(s ? s : "") {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}
    CString(char c, int count = 1) : m_s(count > 0 ? size_t(count) : 0, c) {}

    operator const char*() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int i) const { return m_s.at(size_t(i)); }
    char operator[](int i) const { return GetAt(i); }

    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // -1 when not found.
    int Find(const char* sub, int start = 0) const;
    int Find(char c, int start = 0) const;
    int ReverseFind(char c) const;

    // Number of replacements / removals.
    int Replace(const char* from, const char* to);
    int Replace(char from, char to);
    int Remove(char c);

    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& MakeUpper();
    CString& MakeLower();

    // <0, 0, >0 as strcmp.
    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    // Formatted in the C locale (a point before decimals), as the C runtime
    // of the original platform did, whatever locale the program switched to.
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
    CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
    CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
    CString& operator+=(char c) { m_s += c; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_s < a.m_s; }

private:
    std::string m_s;
};

// MFC's growable text array.
class COMPAT_EXPORT CStringArray
{
public:
    int GetSize() const { return int(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int Add(const CString& s) { m_items.push_back(s); return GetSize() - 1; }
    void RemoveAll() { m_items.clear(); }
    const CString& GetAt(int i) const { return m_items.at(size_t(i)); }
    CString& operator[](int i) { return m_items.at(size_t(i)); }
    const CString& operator[](int i) const { return m_items.at(size_t(i)); }

private:
    std::vector<CString> m_items;
};

namespace compat {

// The C locale, for formatting and reading numbers of files.
COMPAT_EXPORT locale_t CLocale();
// snprintf in the C locale: numbers written to files always use a point.
COMPAT_EXPORT std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace compat
