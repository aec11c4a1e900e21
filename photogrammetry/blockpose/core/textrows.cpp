/*
 * Reads and writes the text exchange files and cuts their lines into fields and numbers. A reader
 * passes a line from ReadTextLines through SplitWhite and then ReadNumbers. Failures come back as
 * false, with no message.
 */
#include "blockpose/TextRows.h"

#include "blockpose/CText.h"
#include "compat/files.h"
#include "compat/textcodec.h"

#include <cstdio>

namespace blockpose {

bool ReadTextLines(const char* path, std::vector<std::string>& lines)
{
    // The lines CStdioFile::ReadString gives (split at "\n", one "\r" before
    // it dropped, a last line without "\n" kept, text in GB18030 turned into
    // UTF-8), from the file read at once: the exchange files of a bundle run
    // are read back after every run.
    lines.clear();
    if (!path)
        return false;
    FILE* file = std::fopen(compat::NativePath(path).c_str(), "rb");
    if (!file)
        return false;
    std::string text;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A final newline adds no empty line: "a\n" gives one line and "a\nb" gives two, while an
        // empty line in the middle is kept as an empty string.
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        if (end > at && text[end - 1] == '\r')
            --end;
        lines.push_back(compat::LocalToUtf8(text.substr(at, end - at)));
        at = next;
    }
    return true;
}

std::vector<std::string> SplitWhite(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !blank(line[i]))
            ++i;
        // Blanks at the end of the line leave an empty run here, which is not a field.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// On false, out may already hold the numbers before the bad field.
bool ReadNumbers(const std::vector<std::string>& fields, size_t first, int count, double* out)
{
    if (fields.size() < first + size_t(count))
        return false;
    for (int i = 0; i < count; ++i)
        if (!CParseDouble(fields[first + size_t(i)], out[i]))
            return false;
    return true;
}

bool WriteTextFile(const char* path, const std::string& text)
{
    if (!path || !*path)
        return false;
    const std::string target = compat::NativePath(path);
    // The text goes to a temporary file first and is renamed only once complete, so a failed write
    // does not leave a half-written target.
    const std::string temp = target + ".tmp";
    FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    ok = std::fflush(fp) == 0 && ok;
    // fclose stands before "&& ok" so that the file is closed even after a failed write.
    ok = std::fclose(fp) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace blockpose
