// What Tilestitch tells its user in a box, read from the console: where no
// window shows boxes (the command-line tool, these tests), each box is
// printed there as one line, among the library's own progress lines (fits,
// histograms, skipped files). Tilestitch's boxes are these few texts.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace tilestitchtest {

inline const std::vector<std::string>& boxTexts()
{
    static const std::vector<std::string> texts = {"无正确的外方位元素", "无正确的焦距", "无法计算转换矩阵",
                                                   "无正确的相机参数", "输入的Pixel_Scale为0，请重新输入"};
    return texts;
}

// The console lines that are Tilestitch's boxes, in order.
inline std::vector<std::string> boxesOn(const QString& console)
{
    std::vector<std::string> boxes;
    for (const QString& line : console.split('\n')) {
        const std::string text = line.toStdString();
        for (const std::string& box : boxTexts())
            if (text == box)
                boxes.push_back(text);
    }
    return boxes;
}

} // namespace tilestitchtest
