// What the test's own process writes to its standard output and error (the
// descriptors, whatever writes to them: std::cout, printf, a library's
// messages) while a CapturedOutput lives, for a test that reads a program's
// console in its own process (header only). text() ends the capture.
//
//     suitetest::CapturedOutput out;
//     dialog.pushButtonOK->click();
//     EXPECT_TRUE(out.text().contains("无法写入"));
#pragma once

#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace suitetest {

class CapturedOutput
{
public:
    CapturedOutput() : m_file(std::tmpfile())
    {
        flush();
        for (int fd : {1, 2}) {
            m_saved[fd - 1] = ::dup(fd);
            ::dup2(::fileno(m_file), fd);
        }
    }
    ~CapturedOutput()
    {
        restore();
        std::fclose(m_file);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written so far (UTF-8); the capture ends.
    QString text()
    {
        restore();
        std::string all;
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            all.append(buffer, n);
        return QString::fromStdString(all);
    }

private:
    static void flush()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore()
    {
        flush();
        for (int fd : {1, 2})
            if (m_saved[fd - 1] >= 0) {
                ::dup2(m_saved[fd - 1], fd);
                ::close(m_saved[fd - 1]);
                m_saved[fd - 1] = -1;
            }
    }
    std::FILE* m_file;
    int m_saved[2] = {-1, -1};
};

// `text` without the lines GDAL's and OpenCV's own error handlers print
// ("ERROR 1: ...", "Warning 1: ...", "[ WARN:0@1.2] ..."), for a test that
// reads what a program says among what the libraries under it say.
inline QString withoutLibraryDiagnostics(const QString& text)
{
    QString kept;
    for (const QString& line : text.split('\n', Qt::KeepEmptyParts)) {
        const bool diagnostic = line.startsWith("ERROR ") || line.startsWith("Warning ") || line.startsWith("[ WARN:") ||
                                line.startsWith("[ERROR:");
        if (!diagnostic)
            kept += line + '\n';
    }
    kept.chop(1); // the split's last part has no line end
    return kept;
}

} // namespace suitetest
