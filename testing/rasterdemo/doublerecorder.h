// What a test double of a run-time bound library records: one line per call,
// "name(arg, arg, ...)" (texts quoted, doubles %.17g, floats %.9g, window ids
// as decimal numbers), with the calling thread. Included once per double.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// extern "C" keeps the name unmangled, so a run-time lookup finds it by its plain text; default
// visibility keeps it exported even when the build hides symbols.
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace recorder {

struct Call
{
    std::string text;
    // A hash of the thread's id, because a plain number can cross the C interface. It is good for
    // comparing calls with each other, not for naming a thread.
    size_t thread;
};

// Guards calls(). A function-local static is built on first use, so recording works even during
// another file's static initialisation.
inline std::mutex& mutex()
{
    static std::mutex m;
    return m;
}
inline std::vector<Call>& calls()
{
    static std::vector<Call> c;
    return c;
}

// Quoting keeps a null pointer (null) apart from the text "null". Quotes inside the text are not
// escaped.
inline std::string arg(const char* s)
{
    return s ? "\"" + std::string(s) + "\"" : "null";
}
// 17 significant digits bring back the same double when read again; the longest result, with sign
// and exponent, fits the 40 bytes.
inline std::string arg(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}
// Without this overload a float would widen to double and 0.1f would read 0.10000000149011612;
// here it reads 0.100000001.
inline std::string arg(float v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", double(v));
    return b;
}
inline std::string arg(int v)
{
    return std::to_string(v);
}
inline std::string arg(bool v)
{
    return v ? "true" : "false";
}
// Takes the pointers that are not const char*. A plain char* lands here too and is recorded as an
// address, not as text; a null pointer gives 0.
template <class T>
inline std::string arg(T* p)
{
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

inline void join(std::string&) {}
// Peels off one argument per step until the empty overload ends the recursion: 1, true gives "1,
// true". The arg() overloads must stand above this, since for built-in types only those declared
// before the template are found.
template <class A, class... R>
inline void join(std::string& out, A a, R... rest)
{
    out += arg(a);
    if (sizeof...(rest))
        out += ", ";
    join(out, rest...);
}

template <class... A>
inline void record(const char* name, A... args)
{
    std::string line = std::string(name) + "(";
    join(line, args...);
    line += ")";
    // The line is finished before the lock is taken, so threads wait only for the append; the
    // list's order is the order of these appends.
    std::lock_guard<std::mutex> lock(mutex());
    calls().push_back({line, std::hash<std::thread::id>()(std::this_thread::get_id())});
}

} // namespace recorder

// The exported reading side, prefixed with the double's name.
#define DOUBLE_RECORDER(prefix)                                                                                        \
    DOUBLE_EXPORT int prefix##_count()                                                                                 \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(recorder::mutex());                                                           \
        return int(recorder::calls().size());                                                                          \
    }                                                                                                                  \
    DOUBLE_EXPORT const char* prefix##_call(int i)                                                                     \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(recorder::mutex());                                                           \
        return recorder::calls().at(size_t(i)).text.c_str();                                                          \
    }                                                                                                                  \
    DOUBLE_EXPORT size_t prefix##_thread(int i)                                                                        \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(recorder::mutex());                                                           \
        return recorder::calls().at(size_t(i)).thread;                                                                 \
    }                                                                                                                  \
    DOUBLE_EXPORT void prefix##_reset()                                                                                \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(recorder::mutex());                                                           \
        recorder::calls().clear();                                                                                     \
    }
